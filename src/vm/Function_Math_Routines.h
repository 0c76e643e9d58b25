#pragma once
// The built routines of the numbers, strings, arrays and types family, one table per group; the
// family registers them with its names.
#include "vm/Function_Table.h"

BuiltinRoutines Math_NumberRoutines();
BuiltinRoutines Math_StringRoutines();
BuiltinRoutines Math_ArrayRoutines();
BuiltinRoutines Math_TypeRoutines();
