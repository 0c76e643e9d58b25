// Extension function ids: the directory the game data declares and the bindings preparation makes.
#include "vm/Code_Function.h"
#include "vm/Extension_Calls.h"

#include <utility>

namespace {

std::vector<ExtensionFunctionInfo> s_directory;

struct Binding
{
    int32_t dllIndex = -1;
    int32_t kind = EXTENSION_BINDING_NONE;
};
std::vector<Binding> s_bindings;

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
    s_bindings.assign(largestId >= 0 ? size_t(largestId) + 1 : 0, Binding{});
}

void Extension_BindNative(int32_t id, int32_t dllIndex)
{
    if (id < 0 || size_t(id) >= s_bindings.size())
        return;
    s_bindings[size_t(id)] = Binding{dllIndex, EXTENSION_BINDING_NATIVE};
}

int32_t Extension_LargestId()
{
    return int32_t(s_bindings.size()) - 1;
}

bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result)
{
    if (id < 0 || size_t(id) >= s_bindings.size())
        return false;
    const Binding& binding = s_bindings[size_t(id)];
    if (binding.kind != EXTENSION_BINDING_NATIVE)
        return false;
    DLL_Call(self, other, binding.dllIndex, argc, args, result);
    return true;
}
