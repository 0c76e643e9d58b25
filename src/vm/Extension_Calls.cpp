// Extension function ids: the directory the game data declares and the bindings preparation makes.
#include "vm/Code_Function.h"
#include "vm/Extension_Calls.h"

#include <unordered_map>
#include <utility>

namespace {

std::vector<ExtensionFunctionInfo> s_directory;

struct Binding
{
    int32_t dllIndex = -1;
    int32_t kind = EXTENSION_BINDING_NONE;
};
// Keyed by id: ids come from the game data and may be far apart, so a table indexed by id could
// be made as large as the largest id asks.
std::unordered_map<int32_t, Binding> s_bindings;
int32_t s_largestId = -1;

} // namespace

void Extension_SetFunctionDirectory(std::vector<ExtensionFunctionInfo> functions)
{
    s_directory = std::move(functions);
}

int32_t Extension_FindFunctionId(const char* name)
{
    if (name == nullptr)
        return -1;
    for (const ExtensionFunctionInfo& f : s_directory)
        if (f.name == name)
            return f.id;
    return -1;
}

int32_t Extension_GetFunctionArgCount(int32_t id)
{
    for (const ExtensionFunctionInfo& f : s_directory)
        if (f.id == id)
            return f.argumentCount;
    return -100;
}

void Extension_ResetBindings(int32_t largestId)
{
    s_bindings.clear();
    s_largestId = largestId < 0 ? -1 : largestId;
}

void Extension_BindNative(int32_t id, int32_t dllIndex)
{
    if (id < 0 || id > s_largestId)
        return;
    s_bindings[id] = Binding{dllIndex, EXTENSION_BINDING_NATIVE};
}

bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result)
{
    if (id < 0 || id > s_largestId)
        return false;
    const auto found = s_bindings.find(id);
    if (found == s_bindings.end() || found->second.kind != EXTENSION_BINDING_NATIVE)
        return false;
    DLL_Call(self, other, found->second.dllIndex, argc, args, result);
    return true;
}
