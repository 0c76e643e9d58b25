#pragma once
// Registration of a name table of built-in variables whose routines are not built yet: each gets
// a getter (and, unless read-only, a setter) that raises "<name> is not available in this build".

#include "vm/RuntimeError.h"
#include "vm/Variable_Builtin.h"

#include <cstddef>
#include <utility>

struct BuiltinVariableSpec
{
    const char* name;
    bool writable;
};

template <const BuiltinVariableSpec* Table, size_t I> bool BuiltinVariableNotAvailable(CInstance*, int, RValue*)
{
    RuntimeError("%s is not available in this build", Table[I].name);
    return false;
}

template <const BuiltinVariableSpec* Table, size_t N> void RegisterBuiltinVariableTable()
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        (RegisterBuiltinVariable(Table[I].name, BuiltinVariableNotAvailable<Table, I>,
                                 Table[I].writable ? BuiltinVariableNotAvailable<Table, I> : nullptr),
         ...);
    }(std::make_index_sequence<N>{});
}
