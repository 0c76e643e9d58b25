#include "vm/Array_Compare.h"

#include "vm/Value_Compare.h"

namespace {

// Arrays that hold themselves, directly or through each other, would compare without end: past
// this depth the elements still unchecked count as equal.
constexpr int ARRAY_COMPARE_MAX_DEPTH = 256;

int Compare(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b, int depth)
{
    if (a == b || depth > ARRAY_COMPARE_MAX_DEPTH)
        return 0;
    int32_t lengthA = a != nullptr ? a->m_length : 0;
    int32_t lengthB = b != nullptr ? b->m_length : 0;
    int result = lengthB - lengthA;
    for (int32_t i = 0; result == 0 && i < lengthA; ++i) {
        const RValue* x = &a->m_elements[i];
        const RValue* y = &b->m_elements[i];
        if (RValue_Kind(x) == VALUE_ARRAY && RValue_Kind(y) == VALUE_ARRAY)
            result = Compare(y->pArray, x->pArray, depth + 1);
        else
            result = DS_CompareValues(y, x, g_Epsilon);
    }
    return result;
}

} // namespace

int Array_Compare(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b)
{
    return Compare(a, b, 0);
}
