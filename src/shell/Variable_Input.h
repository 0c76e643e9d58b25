#pragma once
// The keyboard and mouse built-in variables (keyboard_key, mouse_x ...).
#include "vm/Variable_Builtin_Table.h"

extern const BuiltinVariableRoutines g_InputVariables[];
