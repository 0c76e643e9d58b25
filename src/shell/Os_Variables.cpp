// Read-only built-in variables of the operating-system queries, registered last in the global group.
#include "vm/Variable_Builtin_Table.h"

#include <iterator>

namespace {
constexpr BuiltinVariableSpec kOsVariables[] = {
    {"os_type", false}, {"os_device", false}, {"os_version", false}, {"os_browser", false},
    {"browser_width", false}, {"browser_height", false},
};
} // namespace

// STAND-IN: the getters raise "not available" until the operating-system queries is built.
static void OsVariables_Register()
{
    RegisterBuiltinVariableTable<kOsVariables, std::size(kOsVariables)>();
}

namespace {
const bool s_BinderInstalled = (g_BuiltinVariableBinders.os = OsVariables_Register, true);
} // namespace
