#pragma once
#include "vm/RValue.h"

// STAND-IN: the ds value comparison (-1, 0 or 1): numbers by the sign of a - b, equal within
// the tolerance; the real one also orders every other kind the ds way.
int DS_CompareValues(const RValue* a, const RValue* b, double tolerance);
