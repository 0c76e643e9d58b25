#pragma once
// The window built-ins of the graphics family, offered to it through g_pWindowRoutines.
#include "vm/Function_Table.h"

BuiltinRoutines Window_Routines();
