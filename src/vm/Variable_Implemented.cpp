// The one list of built-in variable tables whose routines are built.
#include "vm/Variable_Builtin_Table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Filled while the program starts, by each owner of built routines, before any table registers.
std::vector<const BuiltinVariableRoutines*>& VariableTables()
{
    static std::vector<const BuiltinVariableRoutines*> tables;
    return tables;
}

} // namespace

void BuiltinVariable_AddRoutines(const BuiltinVariableRoutines* table)
{
    std::vector<const BuiltinVariableRoutines*>& tables = VariableTables();
    if (std::find(tables.begin(), tables.end(), table) == tables.end())
        tables.push_back(table);
}

bool BuiltinVariable_Implemented(const char* name, BuiltinVarGetter* getter, BuiltinVarSetter* setter)
{
    for (const BuiltinVariableRoutines* table : VariableTables())
        for (; table->name != nullptr; ++table)
            if (std::strcmp(table->name, name) == 0) {
                *getter = table->getter;
                *setter = table->setter;
                return true;
            }
    return false;
}
