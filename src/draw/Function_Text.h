#pragma once
// The text state, text drawing, measuring and font data built-ins of the graphics family.
#include "vm/Function_Table.h"

BuiltinRoutines Text_Routines();
