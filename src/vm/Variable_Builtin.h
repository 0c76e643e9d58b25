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
    // A variable an instance keeps in a float of its own, which the getter gives as a real and
    // the setter takes from any real without fail: the float's byte offset in the instance, so
    // that the interpreter reads it directly; -1 for every other variable.
    int32_t floatField = -1;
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

// A built-in variable's routines by name; a null setter makes it read-only.
struct BuiltinVariableRoutines
{
    const char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
    int32_t floatField = -1; // see BuiltinVariableEntry
};
// Gives each registered name of the table its routines; names not registered are skipped.
void BindBuiltinVariables(const BuiltinVariableRoutines* table, size_t count);
// Gives the argument variables and the constants their routines.
void ArgumentVariables_Register();

// The owners of the built-in variables above the interpreter give the registered names their
// routines when the tables are made; each fills its entries when it is linked in, and an empty
// entry leaves its names raising "not available".
struct BuiltinVariableBinders
{
    void (*instances)(); // the instance's own variables
    void (*events)();    // the event variables
    void (*game)();      // the game state (which binds the room's through room)
    void (*room)();      // the room's caption, colour, transition, view and background variables
    void (*os)();        // the operating-system variables, registered last in the global group
    void (*rollback)();  // the rollback variables, registered after them
};
extern BuiltinVariableBinders g_BuiltinVariableBinders;

void BuiltinVariables_Free();
