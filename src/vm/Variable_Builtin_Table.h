#pragma once
// Registration of a name table of built-in variables. A variable whose routines are built gets them;
// any other gets a getter (and, unless read-only, a setter) that raises "<name> is not available in
// this build".

#include "vm/RuntimeError.h"
#include "vm/Variable_Builtin.h"

#include <array>
#include <cstddef>
#include <utility>

struct BuiltinVariableSpec
{
    const char* name;
    bool writable;
};

// A subsystem's own table of BuiltinVariableRoutines (vm/Variable_Builtin.h) is closed by a
// null entry.

// The built routines of a name; false while its subsystem is not built.
bool BuiltinVariable_Implemented(const char* name, BuiltinVarGetter* getter, BuiltinVarSetter* setter);
// Adds a table of built routines (ended by a null name); the subsystem that owns them adds it
// while the program starts.
void BuiltinVariable_AddRoutines(const BuiltinVariableRoutines* table);

template <const BuiltinVariableSpec* Table, size_t I> bool BuiltinVariableNotAvailable(CInstance*, int, RValue*)
{
    RuntimeError("%s is not available in this build", Table[I].name);
    return false;
}

template <const BuiltinVariableSpec* Table, size_t... I>
constexpr std::array<BuiltinVarGetter, sizeof...(I)> BuiltinVariableNotAvailableRoutines(std::index_sequence<I...>)
{
    return {BuiltinVariableNotAvailable<Table, I>...};
}

template <const BuiltinVariableSpec* Table, size_t N> void RegisterBuiltinVariableTable()
{
    static constexpr std::array<BuiltinVarGetter, N> routines =
        BuiltinVariableNotAvailableRoutines<Table>(std::make_index_sequence<N>{});
    for (size_t i = 0; i < N; ++i) {
        BuiltinVarGetter getter = nullptr;
        BuiltinVarSetter setter = nullptr;
        if (BuiltinVariable_Implemented(Table[i].name, &getter, &setter))
            RegisterBuiltinVariable(Table[i].name, getter, Table[i].writable ? setter : nullptr);
        else
            RegisterBuiltinVariable(Table[i].name, routines[i], Table[i].writable ? routines[i] : nullptr);
    }
}
