/*
 * Keeps the built-in variables in a fixed array indexed by id, with a name map beside it that
 * turns a script name into that id. Registration appends to both, so ids are dense and follow call
 * order. InitBuiltinVariables empties everything before it registers the two groups, which makes
 * the ids come out the same on each pass.
 */
#include "vm/Variable_Builtin.h"

#include "core/NameHashMap.h"
#include "core/Message_Box.h"
#include "vm/RValue.h"

#include <cstring>
#include <memory>

BuiltinVariableEntry g_BuiltinVariables[MAX_BUILTIN_VARIABLES];
int g_BuiltinVariableCount = 0;
int g_FirstGlobalBuiltinVariable = 0;

namespace {

std::unique_ptr<NameHashMap>& Names()
{
    static std::unique_ptr<NameHashMap> names = std::make_unique<NameHashMap>(128);
    return names;
}

} // namespace

int RegisterBuiltinVariable(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter)
{
    if (name == nullptr)
        return -1;
    // The table does not grow: once it is full, a message is shown and nothing is added.
    if (g_BuiltinVariableCount == MAX_BUILTIN_VARIABLES) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return -1;
    }
    const int id = g_BuiltinVariableCount;
    BuiltinVariableEntry& entry = g_BuiltinVariables[id];
    StringFree(entry.name);
    entry.name = StringDup(name);
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    // Registration clears the direct float access; a later BindBuiltinVariables can set it.
    entry.floatField = -1;
    // The map keeps the key pointer: the registry's copy lives as long as the entry.
    Names()->Insert(entry.name, id);
    ++g_BuiltinVariableCount;
    return id;
}

void FreeBuiltinVariables()
{
    for (BuiltinVariableEntry& entry : g_BuiltinVariables) {
        StringFree(entry.name);
        entry = BuiltinVariableEntry{};
    }
    g_BuiltinVariableCount = 0;
    g_FirstGlobalBuiltinVariable = 0;
    // The old map's keys point at the names freed above, so the map has to be replaced too.
    Names() = std::make_unique<NameHashMap>(128);
}

void BuiltinVariables_Free()
{
    FreeBuiltinVariables();
}

// The instance group must come first, as the global group starts at whatever count it leaves.
void InitBuiltinVariables()
{
    FreeBuiltinVariables();
    RegisterInstanceBuiltinVariables();
    RegisterGlobalBuiltinVariables();
}

int FindBuiltinVariable(const char* name)
{
    if (name == nullptr)
        return -1;
    // The map compares the names themselves: two names whose masked hashes agree must not make a
    // game variable bind to the wrong built-in.
    return Names()->Lookup(name, -1);
}

const char* GetBuiltinVariableName(int id)
{
    if (id < 0 || id >= g_BuiltinVariableCount)
        return "<unknown built-in variable>";
    return g_BuiltinVariables[id].name;
}

int BuiltinVariableCount()
{
    return g_BuiltinVariableCount;
}
