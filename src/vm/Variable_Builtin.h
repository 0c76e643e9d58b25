#pragma once
// The built-in variable registry as the object model uses it.

#include <cstdint>

// STAND-IN: the registry of built-in variables comes with the built-in variables; until then
// no name is a built-in variable.
int32_t FindBuiltinVariable(const char* name);
const char* GetBuiltinVariableName(int32_t id);
