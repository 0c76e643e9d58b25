#pragma once

#include "vm/RValue.h"

// Script-style comparisons. Answers are numbers (1 true, 0 false); LessThan answers undefined
// when a NaN takes part. Statuses are those of the conversions (vm/JS_Convert.h).

int LooseEquals(RValue* answer, const RValue* x, const RValue* y);
bool StrictEquals(const RValue* x, const RValue* y);
// leftFirst: x is converted to a primitive before y.
int LessThan(RValue* answer, const RValue* x, const RValue* y, bool leftFirst);

inline int JS_LooseEquals(RValue* answer, const RValue* x, const RValue* y) { return LooseEquals(answer, x, y); }
inline bool JS_StrictEquals(const RValue* x, const RValue* y) { return StrictEquals(x, y); }
inline int JS_LessThan(RValue* answer, const RValue* x, const RValue* y, bool leftFirst)
{
    return LessThan(answer, x, y, leftFirst);
}
