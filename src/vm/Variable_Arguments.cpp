// The built-in variables that give running code its arguments, and the constants that the
// language spells as variables.
#include "vm/Code_Main.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"
#include "vm/Variable_Builtin.h"

#include <cstdio>
#include <limits>
#include <utility>

namespace {

// Shared by the single-argument setters and both routines of argument; the argumentN getters do
// not use it, because a missing argument reads there as undefined.
constexpr const char* kArgumentError = "illegal access of argument, argument is not provided to script";

// Reads argument N of the running script; index picks an element inside that argument's value. The
// result is set to undefined first, so the early return for a missing argument still succeeds.
// With g_ArgCount 2, argument1 is read and argument2 gives undefined, since 2 >= 2.
template <int N> bool GetArgumentN(CInstance*, int index, RValue* value)
{
    RValue_Free(value);
    RValue_SetUndefined(value);
    if (N >= g_ArgCount || !g_pArgs)
        return true;
    return RValue_GetIndexed(value, &g_pArgs[N], nullptr, index, false, false);
}

// Unlike the getter, this fails on a missing argument, as there is no cell in g_pArgs to store
// into.
template <int N> bool SetArgumentN(CInstance*, int index, RValue* value)
{
    if (N >= g_ArgCount || !g_pArgs) {
        RuntimeError("%s", kArgumentError);
        return false;
    }
    RValue_SetIndexed(&g_pArgs[N], value, nullptr, index);
    return true;
}

// Here the array index is the argument's number, so argument[2] copies g_pArgs[2] whole; a number
// outside the provided arguments raises the error.
bool GetArgument(CInstance*, int index, RValue* value)
{
    if (index < 0 || index >= g_ArgCount || !g_pArgs) {
        RuntimeError("%s", kArgumentError);
        return false;
    }
    RValue_Assign(value, &g_pArgs[index]);
    return true;
}

bool SetArgument(CInstance*, int index, RValue* value)
{
    // The setter takes an index outside 0 to 15 as 0: index 16 writes argument 0 if at least one
    // argument was given.
    if (index < 0 || index > 15)
        index = 0;
    if (index >= g_ArgCount || !g_pArgs) {
        RuntimeError("%s", kArgumentError);
        return false;
    }
    RValue_Assign(&g_pArgs[index], value);
    return true;
}

bool GetArgumentCount(CInstance*, int, RValue* value)
{
    RValue_Free(value);
    RValue_SetReal(value, g_ArgCount);
    return true;
}

bool GetArgumentRelative(CInstance*, int, RValue* value)
{
    RValue_Free(value);
    RValue_SetReal(value, 0.0);
    return true;
}

bool GetUndefined(CInstance*, int, RValue* value)
{
    RValue_Free(value);
    RValue_SetUndefined(value);
    return true;
}

bool GetNaN(CInstance*, int, RValue* value)
{
    RValue_Free(value);
    RValue_SetReal(value, std::numeric_limits<double>::quiet_NaN());
    return true;
}

bool GetInfinity(CInstance*, int, RValue* value)
{
    RValue_Free(value);
    RValue_SetReal(value, std::numeric_limits<double>::infinity());
    return true;
}

// The old content is released before v64 overwrites the payload that it is released through.
bool GetPointer(RValue* value, int64_t bits)
{
    RValue_Free(value);
    value->v64 = bits;
    value->flags = 0;
    value->kind = VALUE_PTR;
    return true;
}
bool GetPointerNull(CInstance*, int, RValue* value) { return GetPointer(value, 0); }
bool GetPointerInvalid(CInstance*, int, RValue* value) { return GetPointer(value, -1); }

// Replaces the routines of an already registered name and leaves its id alone; an unregistered
// name is skipped, so the names must be registered first.
void Implement(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter)
{
    const int id = FindBuiltinVariable(name);
    if (id < 0)
        return;
    g_BuiltinVariables[id].getter = getter;
    g_BuiltinVariables[id].setter = setter;
    g_BuiltinVariables[id].canSet = setter != nullptr;
}

template <int... N> void ImplementArgumentN(std::integer_sequence<int, N...>)
{
    // The fold runs left to right and Implement only looks the name up, so one buffer serves all
    // 16 names; the longest, "argument15", takes 11 bytes with its terminator.
    char name[16];
    ((std::snprintf(name, sizeof name, "argument%d", N), Implement(name, GetArgumentN<N>, SetArgumentN<N>)), ...);
}

} // namespace

void ArgumentVariables_Register()
{
    Implement("argument_relative", GetArgumentRelative, nullptr);
    Implement("argument", GetArgument, SetArgument);
    ImplementArgumentN(std::make_integer_sequence<int, 16>{});
    Implement("argument_count", GetArgumentCount, nullptr);
    Implement("undefined", GetUndefined, nullptr);
    Implement("NaN", GetNaN, nullptr);
    Implement("infinity", GetInfinity, nullptr);
    Implement("pointer_null", GetPointerNull, nullptr);
    Implement("pointer_invalid", GetPointerInvalid, nullptr);
}
