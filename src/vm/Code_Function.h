#pragma once
// The built-in function registry: every native routine that scripts reach, by name and by index.
// A built-in's index is its position in registration order, and compiled code calls it by that
// index, so families register in one fixed order at start-up and records never move.

#include <cstddef>
#include <cstdint>

class CInstance;
struct RValue;

// The built-in function form: result (preset to undefined by the caller), self, other, argument
// count and the first argument.
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Function id space shared by built-ins, scripts and extension functions.
constexpr int32_t FUNCTION_ID_NONE = -1;
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_SCRIPT_INDIRECT = 499999;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

struct RFunction
{
    const char* m_name; // the whole name, kept by the registry until Function_Clear
    TRoutine m_routine;
    int32_t m_argumentCount; // -1: any number
    int32_t m_spare;         // -1; nothing reads it
    // The dispatch loop may call the routine in place (see BuiltinCall::InPlace); a routine
    // given by Function_Add or Function_Replace is called the full way.
    bool m_inPlace;
    // Also: a translated numeric statement may call it on real arguments (see BuiltinCall::Pure);
    // false for a routine given by Function_Add or Function_Replace.
    bool m_pure;
    // The loaded game's code names the built-in (its function chunk has a record of it).
    bool m_referenced;
};

extern RFunction* g_BuiltinFunctions;
extern int32_t g_BuiltinCount;
extern int32_t g_BuiltinCapacity;

// Appends one record, copying the name whole; flag is accepted and ignored.
void Function_Add(const char* name, TRoutine routine, int32_t argumentCount, int32_t flag = 0);
// Script, then extension function, then built-in of that exact name; id -1 and false when none.
bool Function_Find(const char* name, int32_t* id);
// Whether the loaded game's code names the built-in; marks are set as the game's function chunk
// is read and all cleared before.
bool Function_IsReferenced(const char* name);
void Function_MarkReferenced(int32_t id);
void Function_ClearReferences();
// Fills the outputs for 0 <= index < count; otherwise writes nothing.
void Function_GetByIndex(int32_t index, const char** name, TRoutine* routine, int32_t* argumentCount);
// Registered count; -1 for scripts; the extension function's count; -100 for anything else.
int32_t Function_GetArgCount(int32_t id);
// Gives the first record of that name a new routine, keeping its index and count; inPlace says
// whether the dispatch loop may call the new routine in place.
void Function_Replace(const char* name, TRoutine routine, bool inPlace = false);
// Frees the table and its names (shutdown).
void Function_Clear();

// The id of the first extension function of that name in package, file and function order, or -1.
int32_t Extension_FindFunctionId(const char* name);
// The declared argument count of the first extension function with that id, or -100 when none.
int32_t Extension_GetFunctionArgCount(int32_t id);

void Function_FreeTable();
