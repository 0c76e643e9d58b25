/*
 * Keeps the table of native routines and turns names into function ids. Function_Add appends a
 * record, with its name copied by KeepName into blocks of the registry, and enters the name in a
 * hash index unless an earlier record has it. Function_Find asks scripts, then extensions, then
 * that index; Function_Replace and Function_IsReferenced use the index alone. A built-in's id is
 * its position in the table, so the order of Function_Add calls decides it, and Function_Clear
 * makes numbering start again at 0.
 */
#include "vm/Code_Function.h"

#include "core/Memory_Manager.h"
#include "core/NameHashMap.h"
#include "vm/Script_Main.h"

#include <cstddef>
#include <cstring>
#include <memory>

RFunction* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinCount = 0;
int32_t g_BuiltinCapacity = 0;

namespace {

constexpr int32_t kGrowth = 500;

// Room for every built-in a full registration makes, so the index never grows while loading.
constexpr int kIndexCapacity = 4096;
constexpr size_t kNameBlockSize = 16 * 1024;

// The registry's copies of the names, in blocks that never move, so the records and the index
// can point at them until Function_Clear.
struct NameBlock
{
    NameBlock* next;
    size_t used;
    size_t size;
    char text[1];
};

struct Registry
{
    NameBlock* names = nullptr;
    // The first record of each name; later records of the same name are reached only by index.
    std::unique_ptr<NameHashMap> firstByName;
};

Registry g_Registry;

// Looks only at the newest block. With 4 bytes left there, "abc" and its terminator still fit,
// while "abcd" needs 5 and opens a new block; a name longer than a block gets one of its own size.
const char* KeepName(const char* name)
{
    const size_t length = std::strlen(name) + 1;
    NameBlock* block = g_Registry.names;
    if (block == nullptr || block->size - block->used < length) {
        const size_t size = length > kNameBlockSize ? length : kNameBlockSize;
        block = static_cast<NameBlock*>(MM_ALLOC(offsetof(NameBlock, text) + size, false));
        if (block == nullptr)
            return nullptr;
        block->next = g_Registry.names;
        block->used = 0;
        block->size = size;
        g_Registry.names = block;
    }
    char* kept = block->text + block->used;
    std::memcpy(kept, name, length);
    block->used += length;
    return kept;
}

NameHashMap& FirstByName()
{
    if (!g_Registry.firstByName)
        g_Registry.firstByName = std::make_unique<NameHashMap>(kIndexCapacity);
    return *g_Registry.firstByName;
}

// The id of the first record of that name, or -1.
int32_t FirstRecord(const char* name)
{
    // A lookup before the first Function_Add finds nothing and does not create the index.
    return g_Registry.firstByName ? g_Registry.firstByName->Lookup(name, FUNCTION_ID_NONE) : FUNCTION_ID_NONE;
}

} // namespace

void Function_Add(const char* name, TRoutine routine, int32_t argumentCount, int32_t flag)
{
    if (g_BuiltinCount == g_BuiltinCapacity) {
        // Growth can move the array, so an id stays good across calls while a pointer to a record
        // may not.
        auto* grown = static_cast<RFunction*>(
            MM_REALLOC(g_BuiltinFunctions, sizeof(RFunction) * size_t(g_BuiltinCapacity + kGrowth)));
        if (grown == nullptr)
            return;
        g_BuiltinFunctions = grown;
        g_BuiltinCapacity += kGrowth;
    }
    // The name is copied before an id is taken, so a failed copy leaves no gap in the numbering.
    const char* kept = KeepName(name != nullptr ? name : "");
    if (kept == nullptr)
        return;
    const int32_t id = g_BuiltinCount++;
    RFunction& record = g_BuiltinFunctions[id];
    record.m_name = kept;
    record.m_routine = routine;
    record.m_argumentCount = argumentCount;
    record.m_spare = -1;
    record.m_inPlace = false;
    record.m_pure = false;
    record.m_referenced = false;
    NameHashMap& index = FirstByName();
    // If ids 7 and 12 share a name, lookups keep giving 7.
    if (index.Find(kept) == nullptr)
        index.Insert(kept, id);
}

bool Function_Find(const char* name, int32_t* id)
{
    *id = FUNCTION_ID_NONE;
    if (name == nullptr || name[0] == '\0')
        return false;
    // A script hides an extension function or built-in of the same name. Script 3 comes back as
    // 100003, extension function 3 as 500003.
    int script = Script_FindIndex(name);
    if (script >= 0) {
        *id = FUNCTION_ID_SCRIPT_BASE + script;
        return true;
    }
    const int32_t extension = Extension_FindFunctionId(name);
    if (extension >= 0) {
        *id = FUNCTION_ID_EXTENSION_BASE + extension;
        return true;
    }
    const int32_t builtin = FirstRecord(name);
    if (builtin < 0)
        return false;
    *id = builtin;
    return true;
}

bool Function_IsReferenced(const char* name)
{
    const int32_t id = name != nullptr ? FirstRecord(name) : -1;
    return id >= 0 && g_BuiltinFunctions[id].m_referenced;
}

void Function_MarkReferenced(int32_t id)
{
    if (id >= 0 && id < g_BuiltinCount)
        g_BuiltinFunctions[id].m_referenced = true;
}

void Function_ClearReferences()
{
    for (int32_t id = 0; id < g_BuiltinCount; ++id)
        g_BuiltinFunctions[id].m_referenced = false;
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
    // Tested first because extension ids also pass the script test: 500002 asks for extension
    // function 2, 100002 gives -1.
    if (id >= FUNCTION_ID_EXTENSION_BASE)
        return Extension_GetFunctionArgCount(id - FUNCTION_ID_EXTENSION_BASE);
    if (id >= FUNCTION_ID_SCRIPT_BASE)
        return -1;
    if (id < 0 || id >= g_BuiltinCount)
        return -100;
    return g_BuiltinFunctions[id].m_argumentCount;
}

void Function_Replace(const char* name, TRoutine routine, bool inPlace)
{
    if (name == nullptr)
        return;
    const int32_t id = FirstRecord(name);
    if (id >= 0) {
        g_BuiltinFunctions[id].m_routine = routine;
        g_BuiltinFunctions[id].m_inPlace = inPlace;
        // The mark spoke for the old routine, so it does not pass to the new one.
        g_BuiltinFunctions[id].m_pure = false;
    }
}

void Function_Clear()
{
    MM_FREE(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    // The index goes before the name blocks its keys point into.
    g_Registry.firstByName.reset();
    while (NameBlock* block = g_Registry.names) {
        // The next pointer lies inside the block, so it is read before the block is freed.
        g_Registry.names = block->next;
        MM_FREE(block);
    }
    g_BuiltinCount = 0;
    g_BuiltinCapacity = 0;
}

void Function_FreeTable()
{
    Function_Clear();
}
