// Arrays built by native code for scripts: appended copies and arrays made from value pairs.
#include "support/Script_Objects.h"

#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <gtest/gtest.h>

TEST(ArrayValues, AppendedValuesAreCopiesAndPairsChooseTheirText)
{
    RValue made;
    RValue_SetUndefined(&made);
    ArrayFromValues(&made, 3, 1.5, static_cast<const char*>(nullptr), 0.0, "name", 7.0, static_cast<const char*>(nullptr));
    ASSERT_EQ(RValue_Kind(&made), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(made.pArray->m_length, 3);
    EXPECT_EQ(made.pArray->m_elements[0].val, 1.5);
    EXPECT_EQ(ValueText(&made.pArray->m_elements[1]), "name");
    EXPECT_EQ(made.pArray->m_elements[2].val, 7.0);

    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, "appended");
    ArrayAppendValue(made.pArray, &text);
    RValue_Free(&text); // the array holds its own copy
    ASSERT_EQ(made.pArray->m_length, 4);
    EXPECT_EQ(ValueText(&made.pArray->m_elements[3]), "appended");
    RValue_Free(&made);
}
