#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// STAND-IN: the built-in variable registry. The real one registers the engine's two groups of
// built-in variables (instance group, then global group) with their getter and setter routines
// at start-up; this stand-in keeps only the registration mechanism and the name lookups that
// the variable-name tables need.

using BuiltinVarGetter = bool (*)(CInstance* self, int arrayIndex, RValue* value);
using BuiltinVarSetter = bool (*)(CInstance* self, int arrayIndex, RValue* value);

// Appends a built-in variable; its id is its registration position.
int RegisterBuiltinVariable(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter);
// Empties the registry (ids restart at 0).
void FreeBuiltinVariables();

// Id of a registered name, or -1.
int FindBuiltinVariable(const char* name);
// Registered name of an id, or "<unknown built-in variable>".
const char* GetBuiltinVariableName(int id);
int BuiltinVariableCount();
