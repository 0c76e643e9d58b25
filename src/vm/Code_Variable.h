#pragma once

// Variable-name tables: every variable name of the game has a numeric id that compiled code uses.
// Ids 0..99999 are built-in variables (or, for global names, global-object slots), 100000 and up
// user variables (100000 + position in the variable-name list), -1 none.

#include <cstdint>

inline constexpr int32_t FIRST_USER_VARIABLE_ID = 100000;

// Set by the game data loader: bytecode version 15 or later.
extern bool g_NewCodeFormat;

// Frees both lists and the name hash and makes them again with these capacities. The shared
// prototypes, whose members are kept under the old ids, are forgotten with them.
void Variable_InitTables(int globalCapacity, int variableCapacity);

// Appends a global variable name (its position is its slot in the global object).
int Variable_AddGlobalName(const char* name);

// Id of a name defined by the game data: global slot, known id, built-in id, or a new user id.
int Variable_DefineInstance(const char* name);
// Id of a name met while the game runs, creating a user id when the name is new.
int Variable_FindId(const char* name);
// Name of an id, or "<unknown variable>" / "<unknown built-in variable>".
const char* Variable_GetName(int id);
// The same, with "" where Variable_GetName has no name.
inline const char* Variable_NameOrEmpty(int id)
{
    const char* name = Variable_GetName(id);
    return name ? name : "";
}
// Id of a known name, or -1; never creates one.
int Variable_HashLookup(const char* name);
int Variable_Lookup(const char* name);
// Older code format: built-in id, else the plain list's first id for the name, else a new one.
int Variable_FindGlobal(const char* name);
// Records a name under an id that the game data fixes.
void Variable_AddToHash(const char* name, int id);
// Built-in id, else for scope kinds 0, 1, 2 and 4 the name hash's id; otherwise -1.
int Variable_FindForDebugger(const char* name, int scopeKind);

// Sets the current tables aside (fresh empty ones take their place) and puts them back: for
// tools and tests that must not disturb the ids of the objects that already exist.
struct VariableTables;
VariableTables* Variable_DetachTables();
void Variable_AttachTables(VariableTables* tables);

// Sizes of the variable-name list, for the loader's checks and for tests.
int Variable_NameListCount();
int Variable_NameListCapacity();
