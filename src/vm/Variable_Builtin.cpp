#include "vm/Variable_Builtin.h"

// STAND-IN: see the declaration.
int32_t FindBuiltinVariable(const char*) { return -1; }

// STAND-IN: see the declaration.
const char* GetBuiltinVariableName(int32_t) { return "<unknown built-in variable>"; }
