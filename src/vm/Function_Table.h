#pragma once
// Registration of a family's name table. Every built-in of every family is registered in its
// fixed order, because the order fixes the ids that compiled code calls. A built-in whose routine
// is built is found in the one list of built routines (Function_Implemented); any other gets a
// body that raises "<name> is not available in this build".

#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"

#include <array>
#include <cstddef>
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

// A name and its built routine, in a family's own table closed by a null entry.
struct BuiltinRoutine
{
    const char* name;
    TRoutine routine;
};

// The built routine of a name, or null while its Part is not built.
TRoutine Function_Implemented(const char* name);
// Counts a routine that a family puts in place after registration as built.
void Function_MarkBuilt(const char* name);
// How many built-ins have built routines (for the README and the tests).
size_t Function_ImplementedCount();
// The name of built routine i, for listing them.
const char* Function_ImplementedName(size_t i);

// Registers one entry unless its condition leaves it out.
void Function_AddSpec(const BuiltinSpec& spec, TRoutine notAvailable);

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

template <const BuiltinSpec* Table, size_t N> void Function_AddTable()
{
    static constexpr std::array<TRoutine, N> bodies = BuiltinNotAvailableBodies<Table>(std::make_index_sequence<N>{});
    for (size_t i = 0; i < N; ++i)
        Function_AddSpec(Table[i], bodies[i]);
}

#define FUNCTION_ADD_TABLE(table) Function_AddTable<table, sizeof(table) / sizeof(table[0])>()
