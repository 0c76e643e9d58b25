#include "vm/Code_Variable.h"

#include "vm/RValue.h"
#include "vm/Variable_Builtin.h"

#include <cstring>
#include <vector>

// STAND-IN: the variable-name tables (name hash, global-name list, loader definitions) come with
// the interpreter's loader; this keeps a plain list of run-time names so ids are stable.
namespace {
std::vector<char*>& Names()
{
    static std::vector<char*> names;
    return names;
}
}  // namespace

int32_t Variable_Lookup(const char* name)
{
    if (!name)
        return -1;
    std::vector<char*>& names = Names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::strcmp(names[i], name) == 0)
            return FIRST_USER_VARIABLE_ID + static_cast<int32_t>(i);
    }
    return -1;
}

int32_t Variable_FindId(const char* name)
{
    int32_t id = Variable_Lookup(name);
    if (id >= 0 || !name)
        return id;
    int32_t builtin = FindBuiltinVariable(name);
    if (builtin >= 0)
        return builtin;
    Names().push_back(StringDup(name));
    return FIRST_USER_VARIABLE_ID + static_cast<int32_t>(Names().size() - 1);
}

const char* Variable_GetName(int32_t id)
{
    if (id < FIRST_USER_VARIABLE_ID)
        return GetBuiltinVariableName(id);
    size_t k = static_cast<size_t>(id - FIRST_USER_VARIABLE_ID);
    return k < Names().size() ? Names()[k] : "<unknown variable>";
}
