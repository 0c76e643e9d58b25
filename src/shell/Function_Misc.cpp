// Built-in family: events, external calls, debug, alarms, variables, collector, dates and more. The order fixes the ids.
#include "shell/Function_Misc.h"
#include "vm/Function_Table.h"

#include "vm/Function_Date.h"
#include "shell/Function_Misc_Routines.h"
#include "shell/Function_Os.h"
#include "game/Function_Variable.h"
#include "vm/Function_Language_Routines.h"

namespace {

// Each row gives a name, an argument count and, for the external calls, a condition. Because the
// position of a row decides its id, inserting or moving a row shifts the ids of the rows after it.
// A count of -1 leaves the number open, and the routine checks argc itself, as gif_open and
// external_define do. Nor is a listed count a ceiling for the routine: gif_add_surface is listed
// with 3, yet it reads an offset and a quality when more arguments arrive.
constexpr BuiltinSpec kMiscBuiltins[] = {
    {"event_inherited", 0}, {"event_perform", 2}, {"event_perform_async", 2}, {"event_user", 1},
    {"event_perform_object", 3}, {"external_define", -1, BuiltinWhen::ExternalCalls},
    {"external_call", -1, BuiltinWhen::ExternalCalls}, {"external_free", 1, BuiltinWhen::ExternalCalls},
    {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", 1}, {"show_debug_overlay", 1},
    {"debug_event", 1}, {"debug_get_callstack", 0}, {"gif_add_surface", 3}, {"gif_save", 2},
    {"gif_save_buffer", 1}, {"gif_open", -1}, {"alarm_set", 2}, {"alarm_get", 1},
    {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_set", 2},
    {"variable_instance_exists", 2}, {"variable_instance_get", 2}, {"variable_instance_set", 3},
    {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1}, {"variable_struct_exists", 2},
    {"variable_struct_get", 2}, {"variable_struct_set", 3}, {"variable_struct_set_pre", 3},
    {"variable_struct_set_post", 3}, {"variable_struct_get_names", 1}, {"variable_struct_names_count", 1},
    {"variable_struct_remove", 2}, {"gc_collect", 0}, {"gc_enable", 1}, {"gc_is_enabled", 0},
    {"gc_get_stats", 0}, {"gc_target_frame_time", 1}, {"gc_get_target_frame_time", 1},
    {"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0},
    {"date_current_datetime", 0}, {"date_create_datetime", 6}, {"date_valid_datetime", 6},
    {"date_inc_year", 2}, {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2},
    {"date_inc_hour", 2}, {"date_inc_minute", 2}, {"date_inc_second", 2}, {"date_get_year", 1},
    {"date_get_month", 1}, {"date_get_week", 1}, {"date_get_day", 1}, {"date_get_hour", 1},
    {"date_get_minute", 1}, {"date_get_second", 1}, {"date_get_weekday", 1}, {"date_get_day_of_year", 1},
    {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1}, {"date_get_second_of_year", 1},
    {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2}, {"date_day_span", 2},
    {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2}, {"date_compare_datetime", 2},
    {"date_compare_date", 2}, {"date_compare_time", 2}, {"date_date_of", 1}, {"date_time_of", 1},
    {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1}, {"date_days_in_month", 1},
    {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1}, {"date_set_timezone", 1},
    {"date_get_timezone", 0}, {"game_set_speed", 2}, {"game_get_speed", 2}, {"extension_exists", 1},
    {"extension_get_options", 1}, {"extension_get_option_count", 1}, {"extension_get_option_names", 1},
    {"extension_get_option_value", 2},
};

// A table of one row, so that this routine can be passed on in the same form as the tables the
// other sources return.
constexpr BuiltinRoutine kCallstackRoutines[] = {{"debug_get_callstack", F_DebugGetCallstack}};

} // namespace

// Joins two kinds of table: kMiscBuiltins holds names and argument counts, the routine tables hold
// names and functions. The name is all they have in common, so it must be spelled the same in
// both. The rows of a routine table may stand in another order than the specs, as the GIF ones do,
// since only the order of kMiscBuiltins matters for the ids.
void Function_Misc_Init()
{
    FUNCTION_ADD_TABLE(kMiscBuiltins, Date_Routines(), MiscRoutines_Routines(), MiscEvents_Routines(),
                       MiscGif_Routines(), MiscExternal_Routines(), Variable_Routines(), kCallstackRoutines, Clipboard_Routines());
}
