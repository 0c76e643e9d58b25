/*
 * Checks the text made from values, the guard that stops self-containing arrays from recursing
 * forever, and that numbers ignore the process locale. Primitive kinds run through a table of
 * value and expected text, while arrays are built by a helper and printed whole. The guard is a
 * sorted table of pointers shared by all printing, so it must be empty of an array again once its
 * text is done or has failed. The last test changes the locale of the whole process, and its
 * fixture restores it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <string>

#include "Error_Capture.h"
#include "Value_Factory.h"
#include "vm/Builtin_Args.h"
#include "vm/JS_Convert.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Value_Convert.h"
#include "vm/Value_Text.h"
#include "support/Script_Objects.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An array value of the given elements (taken over).
Val ValArrayOf(std::initializer_list<Val> elements)
{
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    array->Resize(int32_t(elements.size()));
    int32_t i = 0;
    // The elements of an initializer list are const and cannot be moved from, so the array gets
    // its own hold on each value and the temporaries release theirs.
    for (const Val& e : elements)
        RValue_Assign(&array->m_elements[i++], e.get());
    RValue v;
    v.pArray = array;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    // The new array's reference passes to the Val, which releases it at the end of its life.
    return Val::Adopt(v);
}

TEST(ValueText, PrimitiveKinds)
{
    struct Case {
        Val value;
        const char* text;
    };
    // A whole real within the signed 64-bit range prints without decimals, any other finite one
    // with two. Thus 1e18 is plain but 1e20 ends in .00. At the edges, 2^63 is just too large,
    // -2^63 still fits, and the next double below it, 2048 less, does not. Negative zero loses its
    // sign. A pointer shows its low 32 bits as eight upper-case hex digits, except that 0 reads
    // "null".
    const Case cases[] = {
        {Val::Real(2), "2"},
        {Val::Real(2.5), "2.50"},
        {Val::Real(-7), "-7"},
        {Val::Real(-0.5), "-0.50"},
        {Val::Real(-0.0), "0"},
        {Val::Real(1.0 / 3), "0.33"},
        {Val::Real(1e18), "1000000000000000000"},
        {Val::Real(1e20), "100000000000000000000.00"},
        {Val::Real(9223372036854775808.0), "9223372036854775808.00"},
        {Val::Real(-9223372036854775808.0), "-9223372036854775808"},
        {Val::Real(-9223372036854777856.0), "-9223372036854777856.00"},
        {Val::Real(NAN), "NaN"},
        {Val::Real(-kInfinity), "-inf"},
        {Val::Real(kInfinity), "inf"},
        {Val::Str("top"), "top"},
        {Val::Str(nullptr), ""},
        {Val::Int32(-12), "-12"},
        {Val::Int64(-9000000000LL), "-9000000000"},
        {Val::Bool(true), "1"},
        {Val::Bool(false), "0"},
        {Val::Ref(100005), "ref 100005"},
        {Val::Undefined(), "undefined"},
        {Val::Ptr(0x1234567890ABCDEFull), "90ABCDEF"},
        {Val::Ptr(0xbeef), "0000BEEF"},
        {Val::Ptr(0), "null"},
        {Val::Null(), ""},
        {Val::Kind(VALUE_VEC3), ""},
        {Val::Kind(VALUE_ITERATOR), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueText(c.value), c.text) << c.text;
    // Unset is kept out of the table because it raises an error, while null and the two kinds
    // before this line give empty text.
    EXPECT_EQ(RuntimeErrorOf([] { ValueText(Val::Unset()); }), "STRING argument is unset");
}

TEST(ValueText, ArraysQuoteStringsAndStopAtRecursion)
{
    Val nested = ValArrayOf({Val::Real(1), Val::Str("a"), ValArrayOf({})});
    // Strings are quoted inside an array but not on their own, and an empty array keeps both inner
    // spaces.
    EXPECT_EQ(ValueText(nested), "[ 1,\"a\",[  ] ]");

    Val self = ValArrayOf({Val::Real(0)});
    // Element 0 now refers to the array that holds it. Printing enters the array once, meets it
    // again and puts the warning in place of the element, inside the outer brackets.
    RValue_Assign(&self.get()->pArray->m_elements[0], self.get());
    EXPECT_EQ(ValueText(self), "[ \"Warning: recursive array found\" ]");
    // Break the cycle so the array's reference is dropped like any other.
    RValue_Empty(&self.get()->pArray->m_elements[0]);

    RValue nullArray;
    nullArray.pArray = nullptr;
    nullArray.flags = 0;
    nullArray.kind = VALUE_ARRAY;
    // A null array gives the same warning, but with no brackets around it as no array was entered.
    EXPECT_EQ(ValueText(&nullArray), "\"Warning: recursive array found\"");

    // The same array twice side by side is no recursion.
    Val inner = ValArrayOf({Val::Str("x")});
    // Both elements share one array. It has to leave the guard when its first text is done, or the
    // second would be reported as recursion.
    Val twice = ValArrayOf({inner, inner});
    EXPECT_EQ(ValueText(twice), "[ [ \"x\" ],[ \"x\" ] ]");
}

TEST(ValueText, GuardIsClearedAfterAnError)
{
    Val broken = ValArrayOf({Val::Unset()});
    // The error leaves the printing while the array is still entered in the guard, so the entry
    // must be removed on this path too.
    EXPECT_EQ(RuntimeErrorOf([&] { ValueText(broken); }), "STRING argument is unset");
    Val fine = ValArrayOf({Val::Real(3)});
    EXPECT_EQ(ValueText(fine), "[ 3 ]");
    // An entry left behind would make a later array at the same address look recursive.
    EXPECT_FALSE(FindInSortedPointerTable(broken.get()->pArray));
}

TEST(VisitedSet, SortedInsertAndCheckedRemove)
{
    int a = 0;
    int b = 0;
    // The order of two locals in memory is not fixed, so the lower and the higher address are
    // found at run time.
    const void* low = &a < &b ? static_cast<const void*>(&a) : &b;
    const void* high = &a < &b ? static_cast<const void*>(&b) : &a;
    const int32_t highAt = VisitedSet_Insert(high);
    const int32_t lowAt = VisitedSet_Insert(low);
    // The lower pointer goes in before the higher one and takes its index, moving the higher one
    // up by one.
    EXPECT_EQ(lowAt, highAt);
    EXPECT_TRUE(FindInSortedPointerTable(low));
    EXPECT_TRUE(FindInSortedPointerTable(high));
    VisitedSet_Remove(lowAt, high); // wrong position: left as it is
    EXPECT_TRUE(FindInSortedPointerTable(high));
    VisitedSet_Remove(lowAt, low);
    // With the lower pointer gone the higher one has moved back down, so the same index now fits
    // it.
    VisitedSet_Remove(lowAt, high);
    EXPECT_FALSE(FindInSortedPointerTable(low));
    EXPECT_FALSE(FindInSortedPointerTable(high));
}

// Number text and parsing must not follow the process locale: a comma-decimal locale changes
// nothing.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Systems spell the name of this locale differently, so the first one that the C library
        // accepts is used.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                try {
                    // The C++ library may refuse a name that the C library took. The C locale is
                    // already switched by then, so the test can still run.
                    std::locale::global(std::locale(name));
                } catch (const std::runtime_error&) {
                }
                m_active = true;
                return;
            }
        }
    }
    // Both locales belong to the process, and this runs after a skip or a failed assertion too, so
    // later tests see the classic one.
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
        ArgScratch_Reset();
    }
    bool m_active = false;
};

TEST_F(CommaDecimalLocale, NumbersReadAndPrintWithAPoint)
{
    if (!m_active)
        GTEST_SKIP() << "no comma-decimal locale installed";
    // Makes sure that the locale really writes a comma; otherwise the checks below would prove
    // nothing.
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');

    Val n;
    // A parser that followed the locale would stop at the point and read "1.5" as 1. In the same
    // way "0.75" below would become 0, and so false.
    ASSERT_EQ(ToNumber(n.get(), Val::Str("1.5"), 0), CONVERT_OK);
    EXPECT_EQ(n.get()->val, 1.5);
    Val t;
    ASSERT_EQ(ToString(t.get(), Val::Real(0.25)), CONVERT_OK);
    EXPECT_EQ(TextOf(t), "0.25");
    EXPECT_EQ(ValueText(Val::Real(2.5)), "2.50");
    EXPECT_DOUBLE_EQ(RValue_ToReal(Val::Str("2.5")), 2.5);
    EXPECT_TRUE(RValue_ToBool(Val::Str("0.75")));
    EXPECT_STREQ(ZqGS(Val::Real(-1.25), 0), "-1.25");
    EXPECT_DOUBLE_EQ(ZqGR(Val::Str("3.5"), 0), 3.5);
}

} // namespace
