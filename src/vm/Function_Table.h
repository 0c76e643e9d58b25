#pragma once
// Registration of a family's built-ins. Each family registers its name table, in its fixed order
// (the order fixes the ids that compiled code calls), together with the tables of its built
// routines: a name with a routine runs it, any other gets a body that raises "<name> is not
// available in this build".

#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>

// When a built-in is registered at all.
enum class BuiltinWhen : uint8_t
{
    Always,
    Version2Data,  // only for game data of major version 2 or later
    ExternalCalls, // left out by header window flag 0x1000 or "-steam"
};

struct BuiltinSpec
{
    const char* name;
    int32_t argumentCount; // -1: any number
    BuiltinWhen when = BuiltinWhen::Always;
};

// How the interpreter may call a built routine.
enum class BuiltinCall : uint8_t
{
    Full,
    // The routine never runs code of the game (no events, no script or method calls, no
    // conversions that call a method) and never changes which instance or frame is running; it
    // may raise an error. The dispatch loop then calls it on its arguments where they lie,
    // without the bookkeeping a call that may run code needs.
    InPlace,
    // InPlace, and more: given only real arguments the routine raises no error, changes nothing
    // (no game state, no random numbers, no instance) and reads no instance. A translated
    // numeric statement may then call it on its registers without leaving the statement.
    Pure,
};

// A name of the family's table and its built routine.
struct BuiltinRoutine
{
    const char* name;
    TRoutine routine;
    BuiltinCall call = BuiltinCall::Full;
};

constexpr BuiltinCall kInPlace = BuiltinCall::InPlace;
constexpr BuiltinCall kPure = BuiltinCall::Pure;

using BuiltinRoutines = std::span<const BuiltinRoutine>;

// Set by the header's window flag 0x1000 or by "-steam": external_define, external_call and
// external_free are not registered.
extern bool g_NoExternalCalls;

// Registers every entry of the family's name table that its condition keeps, with the routine of
// that name from the routine tables or else with its not-available body, and counts the built
// routines (Function_Implemented.cpp). A routine whose name the table lacks is noted there as
// unplaced.
void Function_AddFamily(std::span<const BuiltinSpec> names, const TRoutine* notAvailable,
                        std::initializer_list<BuiltinRoutines> routines);

template <const BuiltinSpec* Table, size_t I>
void BuiltinNotAvailable(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RuntimeError("%s is not available in this build", Table[I].name);
}

template <const BuiltinSpec* Table, size_t... I>
constexpr std::array<TRoutine, sizeof...(I)> BuiltinNotAvailableBodies(std::index_sequence<I...>)
{
    return {BuiltinNotAvailable<Table, I>...};
}

template <const BuiltinSpec* Table, size_t N>
void Function_AddTable(std::initializer_list<BuiltinRoutines> routines)
{
    static constexpr std::array<TRoutine, N> bodies = BuiltinNotAvailableBodies<Table>(std::make_index_sequence<N>{});
    Function_AddFamily(std::span<const BuiltinSpec>(Table, N), bodies.data(), routines);
}

// FUNCTION_ADD_TABLE(names, routines...): the family's name table and its routine tables.
#define FUNCTION_ADD_TABLE(table, ...) Function_AddTable<table, std::size(table)>({__VA_ARGS__})

// The built routine registered under a name, or null while none is.
TRoutine Function_Implemented(const char* name);
// How many built-ins have built routines (for the README and the tests).
size_t Function_ImplementedCount();
// The name of built routine i, for listing them.
const char* Function_ImplementedName(size_t i);
// Routines that a family offered under a name its table does not carry (always empty in a sound
// build: each would never be called).
std::span<const char* const> Function_UnplacedRoutines();

// Counted by Function_AddFamily: a built routine, and a routine that found no name.
void Function_CountBuilt(const char* name, TRoutine routine);
void Function_CountUnplaced(const char* name);
