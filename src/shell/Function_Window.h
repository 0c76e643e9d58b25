#pragma once
// The window_ and display_ built-ins of the graphics family.
#include "vm/Function_Table.h"

// The window and display built-ins whose routines are built, closed by a null entry.
extern const BuiltinRoutine g_WindowRoutines[];
