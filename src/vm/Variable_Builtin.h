#pragma once
// The built-in variable registry: the variables that no script declares (an instance's x, the
// room's room_speed, the script's argument0, ...), each a getter and an optional setter registered
// once per start-up under its script name. A variable's id is its registration position:
// the instance group first, then the global group from g_FirstGlobalBuiltinVariable.

#include <cstddef>
#include <cstdint>

class CInstance;
struct RValue;

using BuiltinVarGetter = bool (*)(CInstance* self, int arrayIndex, RValue* value);
using BuiltinVarSetter = bool (*)(CInstance* self, int arrayIndex, RValue* value);

struct BuiltinVariableEntry
{
    char* name;               // the registry's own copy
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;  // null: read-only
    uint8_t canSet;
};

constexpr int MAX_BUILTIN_VARIABLES = 500;

extern BuiltinVariableEntry g_BuiltinVariables[MAX_BUILTIN_VARIABLES];
extern int g_BuiltinVariableCount;
extern int g_FirstGlobalBuiltinVariable;

// Makes a fresh name map and registers both groups (start-up, each pass).
void InitBuiltinVariables();
void RegisterInstanceBuiltinVariables();
void RegisterGlobalBuiltinVariables();
// Appends a built-in variable; its id (the registration position), or -1 when the table is full.
int RegisterBuiltinVariable(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter);
// Empties the registry (ids restart at 0).
void FreeBuiltinVariables();

// Id of a registered name, or -1. Names are compared, not only their hashes.
int FindBuiltinVariable(const char* name);
// Registered name of an id, or "<unknown built-in variable>".
const char* GetBuiltinVariableName(int id);
int BuiltinVariableCount();

// Bind the game instance's variables and the event variables to their routines.
void InstanceVariables_Bind();
// A built-in variable's routines by name; a null setter makes it read-only.
struct BuiltinVariableRoutines
{
    const char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
};
// Gives each registered name of the table its routines; names not registered are skipped.
void BindBuiltinVariables(const BuiltinVariableRoutines* table, size_t count);
// Binds the room and game-state variables (room, room_speed, fps, delta_time, score, ...).
void GameVariables_Bind();
// Binds the room's caption, colour, transition, view and background variables.
void RoomVariables_Bind();
// Binds the score display, error, clock, instance list, renderer, identity and folder variables.
void GameStateVariables_Bind();
void EventVariables_Bind();

// Registered last in the global group by the operating-system and rollback subsystems.
void OsVariables_Register();
// Gives the argument variables and the constants their routines.
void ArgumentVariables_Register();
void RegisterRollbackVariables();

void BuiltinVariables_Free();
