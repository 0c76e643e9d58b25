// Built-in family: rollback multiplayer. The order fixes the ids.
#include "rollback/Function_Multiplayer.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kMultiplayerBuiltins[] = {
    {"rollback_define_player", 1}, {"rollback_define_input", 1}, {"rollback_define_mock_input", 1},
    {"rollback_define_input_frame_delay", 1}, {"rollback_create_game", 1}, {"rollback_join_game", 1},
    {"rollback_start_game", 1}, {"rollback_leave_game", 1}, {"rollback_get_input", 1},
    {"rollback_get_info", 1}, {"rollback_use_random_input", 1}, {"rollback_display_events", 1},
    {"rollback_sync_on_frame", 1},
};

} // namespace

void Function_Multiplayer_Init()
{
    FUNCTION_ADD_TABLE(kMultiplayerBuiltins);
}
