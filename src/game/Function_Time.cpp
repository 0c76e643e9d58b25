// Built-in family: time sources. The order fixes the ids.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kTimeBuiltins[] = {
    {"time_source_create", -1}, {"time_source_destroy", -1}, {"time_source_start", 1},
    {"time_source_stop", 1}, {"time_source_pause", 1}, {"time_source_resume", 1}, {"time_source_reset", 1},
    {"time_source_reconfigure", -1}, {"time_source_get_period", 1}, {"time_source_get_reps_completed", 1},
    {"time_source_get_reps_remaining", 1}, {"time_source_get_units", 1},
    {"time_source_get_time_remaining", 1}, {"time_source_get_state", 1}, {"time_source_get_parent", 1},
    {"time_source_get_children", 1}, {"time_source_exists", 1}, {"time_seconds_to_bpm", 1},
    {"time_bpm_to_seconds", 1},
};

} // namespace

void Function_Time_Init()
{
    FUNCTION_ADD_TABLE(kTimeBuiltins);
}
