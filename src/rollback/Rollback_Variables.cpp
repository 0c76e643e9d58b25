// Read-only built-in variables of the rollback multiplayer session, registered last in the global group.
#include "vm/Variable_Builtin_Table.h"

#include <iterator>

namespace {
constexpr BuiltinVariableSpec kRollbackVariables[] = {
    {"rollback_current_frame", false}, {"rollback_confirmed_frame", false}, {"rollback_event_id", false},
    {"rollback_event_param", false}, {"rollback_game_running", false}, {"rollback_api_server", false},
};
} // namespace

// STAND-IN: the getters raise "not available" until the rollback multiplayer session is built.
static void RegisterRollbackVariables()
{
    RegisterBuiltinVariableTable<kRollbackVariables, std::size(kRollbackVariables)>();
}

namespace {
const bool s_BinderInstalled = (g_BuiltinVariableBinders.rollback = RegisterRollbackVariables, true);
} // namespace
