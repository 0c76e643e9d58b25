#pragma once
// The built routines of the numbers, strings, arrays and types family, one table per group; the
// family registers them with its names.
#include "vm/Function_Table.h"

BuiltinRoutines Math_NumberRoutines();
BuiltinRoutines Math_StringRoutines();
BuiltinRoutines Math_ArrayRoutines();
BuiltinRoutines Math_TypeRoutines();

// The number a one-argument number built-in gives for a real argument, where its routine is
// RealRoutine of it: a translated statement calls it on a register directly, without building
// values, and gets the very bits the routine gives. Null for any other routine.
using MathRealForm = double (*)(double);
MathRealForm Math_RealFormOf(TRoutine routine);

// Whether routine is array_length's own (array_length_1d shares it): a translated statement may
// then read the length of an array local itself, while the built-in keeps that routine.
bool Math_IsArrayLength(TRoutine routine);
