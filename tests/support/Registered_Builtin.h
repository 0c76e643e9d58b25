#pragma once
// Calls a built-in through the registry, the way compiled code reaches it.
#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <gtest/gtest.h>

// The routine registered under name run over argc arguments; the result as the routine left it
// (undefined when it set none, or when no built-in has the name).
inline RValue CallRegistered(const char* name, RValue* args, int argc)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* registered = nullptr;
    TRoutine routine = nullptr;
    int32_t count = 0;
    Function_GetByIndex(id, &registered, &routine, &count);
    RValue result{};
    RValue_SetUndefined(&result);
    if (routine == nullptr)
        return result;
    g_CurrentBuiltinName = registered;
    routine(result, nullptr, nullptr, argc, args);
    return result;
}
