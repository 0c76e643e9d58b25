// The one list of built-in variable tables whose routines are built.
#include "vm/Variable_Builtin_Table.h"

#include "shell/Variable_Input.h"

#include <cstring>

namespace {

const BuiltinVariableRoutines* const kVariableTables[] = {g_InputVariables};

} // namespace

bool BuiltinVariable_Implemented(const char* name, BuiltinVarGetter* getter, BuiltinVarSetter* setter)
{
    for (const BuiltinVariableRoutines* table : kVariableTables)
        for (; table->name != nullptr; ++table)
            if (std::strcmp(table->name, name) == 0) {
                *getter = table->getter;
                *setter = table->setter;
                return true;
            }
    return false;
}
