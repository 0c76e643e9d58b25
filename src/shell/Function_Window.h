#pragma once
// The window_ and display_ built-ins of the graphics family.
#include "vm/Function_Table.h"

// The built window and display routines of the graphics family.
BuiltinRoutines Window_Routines();
