#pragma once
#include "vm/RValue.h"

// Comparison of two values of any kinds: -1, 0, 1, or -2 for undefined against a number. Arrays
// sort with it and the data structures find and sort their values with it.
int DS_CompareValues(const RValue* first, const RValue* second, double precision, bool raise = false);
