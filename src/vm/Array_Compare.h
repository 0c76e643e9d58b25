#pragma once
// Element-wise comparison of two arrays for array_equals.
#include "vm/RefDynamicArrayOfRValue.h"

// The runtime's comparison tolerance (math_set_epsilon): the one the comparison instruction uses.
extern double& g_Epsilon;

// 0 when the arrays hold equal elements (nested arrays compared the same way), else the sign
// of the first difference: the length difference first, then element by element.
int Array_Compare(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b);
