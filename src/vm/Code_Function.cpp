#include "vm/Code_Function.h"

#include "core/Memory_Manager.h"
#include "shell/Runner_Services.h"
#include "vm/Script_Main.h"

#include <cstring>

RFunction* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinCount = 0;
int32_t g_BuiltinCapacity = 0;

namespace {
constexpr int32_t kGrowth = 500;
}

void Function_Add(const char* name, TRoutine routine, int32_t argumentCount, int32_t flag)
{
    if (g_BuiltinCount == g_BuiltinCapacity) {
        auto* grown = static_cast<RFunction*>(
            MM_REALLOC(g_BuiltinFunctions, sizeof(RFunction) * size_t(g_BuiltinCapacity + kGrowth)));
        if (grown == nullptr)
            return;
        g_BuiltinFunctions = grown;
        g_BuiltinCapacity += kGrowth;
    }
    RFunction& record = g_BuiltinFunctions[g_BuiltinCount++];
    std::memset(record.m_name, 0, sizeof record.m_name);
    if (name != nullptr)
        std::strncpy(record.m_name, name, sizeof record.m_name - 1);
    record.m_routine = routine;
    record.m_argumentCount = argumentCount;
    record.m_spare = -1;
}

bool Function_Find(const char* name, int32_t* id)
{
    *id = FUNCTION_ID_NONE;
    if (name == nullptr || name[0] == '\0')
        return false;
    int script = Script_FindIndex(name);
    if (script >= 0) {
        *id = FUNCTION_ID_SCRIPT_BASE + script;
        return true;
    }
    int extension = Extension_FunctionFind(name);
    if (extension >= 0) {
        *id = FUNCTION_ID_EXTENSION_BASE + extension;
        return true;
    }
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
        if (std::strcmp(g_BuiltinFunctions[i].m_name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

void Function_GetByIndex(int32_t index, const char** name, TRoutine* routine, int32_t* argumentCount)
{
    if (index < 0 || index >= g_BuiltinCount)
        return;
    const RFunction& record = g_BuiltinFunctions[index];
    *name = record.m_name;
    *routine = record.m_routine;
    *argumentCount = record.m_argumentCount;
}

int32_t Function_GetArgCount(int32_t id)
{
    if (id >= FUNCTION_ID_EXTENSION_BASE)
        return Extension_FunctionArgCount(id - FUNCTION_ID_EXTENSION_BASE);
    if (id >= FUNCTION_ID_SCRIPT_BASE)
        return -1;
    if (id < 0 || id >= g_BuiltinCount)
        return -100;
    return g_BuiltinFunctions[id].m_argumentCount;
}

void Function_Replace(const char* name, TRoutine routine)
{
    if (name == nullptr)
        return;
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
        if (std::strcmp(g_BuiltinFunctions[i].m_name, name) == 0) {
            g_BuiltinFunctions[i].m_routine = routine;
            return;
        }
    }
}

void Function_Clear()
{
    MM_FREE(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    g_BuiltinCount = 0;
    g_BuiltinCapacity = 0;
}

void Function_FreeTable()
{
    Function_Clear();
}

// STAND-IN: see the declaration.
int Extension_FunctionFind(const char* name)
{
    return -1;
}

// STAND-IN: see the declaration.
int32_t Extension_FunctionArgCount(int index)
{
    return -100;
}

// STAND-IN: see the declaration.
int32_t Extension_FunctionCount()
{
    return 0;
}
