// The built-in variables in their fixed registration order, which fixes their ids. The routines
// belong to the subsystems that own each variable's value.
#include "vm/Variable_Builtin_Table.h"

#include <iterator>

namespace {

// Instance group: reached through an instance, ids from 0.
constexpr BuiltinVariableSpec kInstanceVariables[] = {
    {"x", true}, {"y", true}, {"xprevious", true}, {"yprevious", true}, {"xstart", true}, {"ystart", true},
    {"hspeed", true}, {"vspeed", true}, {"direction", true}, {"speed", true}, {"friction", true},
    {"gravity", true}, {"gravity_direction", true}, {"in_collision_tree", false}, {"object_index", false},
    {"id", false}, {"alarm", true}, {"solid", true}, {"visible", true}, {"managed", false},
    {"persistent", true}, {"depth", true}, {"bbox_left", false}, {"bbox_right", false}, {"bbox_top", false},
    {"bbox_bottom", false}, {"sprite_index", true}, {"image_index", true}, {"image_single", true},
    {"image_number", false}, {"sprite_width", false}, {"sprite_height", false}, {"sprite_xoffset", false},
    {"sprite_yoffset", false}, {"image_xscale", true}, {"image_yscale", true}, {"image_angle", true},
    {"image_alpha", true}, {"image_blend", true}, {"image_speed", true}, {"mask_index", true},
    {"path_index", false}, {"path_position", true}, {"path_positionprevious", true}, {"path_speed", true},
    {"path_scale", true}, {"path_orientation", true}, {"path_endaction", true}, {"timeline_index", true},
    {"timeline_position", true}, {"timeline_speed", true}, {"timeline_running", true},
    {"timeline_loop", true}, {"async_load", false}, {"event_data", false}, {"phy_rotation", true},
    {"phy_position_x", true}, {"phy_position_y", true}, {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true}, {"phy_linear_velocity_y", true}, {"phy_speed_x", true},
    {"phy_speed_y", true}, {"phy_angular_damping", true}, {"phy_linear_damping", true}, {"phy_bullet", true},
    {"phy_fixed_rotation", true}, {"phy_active", true}, {"phy_mass", false}, {"phy_inertia", false},
    {"phy_com_x", false}, {"phy_com_y", false}, {"phy_speed", false}, {"phy_dynamic", false},
    {"phy_kinematic", false}, {"phy_sleeping", false}, {"phy_position_xprevious", false},
    {"phy_position_yprevious", false}, {"phy_collision_points", false}, {"phy_collision_x", false},
    {"phy_collision_y", false}, {"phy_col_normal_x", false}, {"phy_col_normal_y", false},
    {"display_aa", false}, {"delta_time", false}, {"webgl_enabled", false}, {"layer", true},
    {"in_sequence", false}, {"sequence_instance", false},
};

// Global group: argument_relative, argument and argument0 to argument15 come first, in this
// order, because the interpreter reaches arguments by id arithmetic from the group's start.
constexpr BuiltinVariableSpec kGlobalVariables[] = {
    {"argument_relative", false}, {"argument", true}, {"argument0", true}, {"argument1", true},
    {"argument2", true}, {"argument3", true}, {"argument4", true}, {"argument5", true}, {"argument6", true},
    {"argument7", true}, {"argument8", true}, {"argument9", true}, {"argument10", true}, {"argument11", true},
    {"argument12", true}, {"argument13", true}, {"argument14", true}, {"argument15", true},
    {"argument_count", false}, {"debug_mode", false}, {"pointer_invalid", false}, {"pointer_null", false},
    {"undefined", false}, {"NaN", false}, {"infinity", false}, {"room", true}, {"room_first", false},
    {"room_last", false}, {"transition_kind", true}, {"transition_steps", true}, {"score", true},
    {"lives", true}, {"health", true}, {"game_id", false}, {"game_display_name", false},
    {"game_project_name", false}, {"game_save_id", false}, {"working_directory", false},
    {"temp_directory", false}, {"program_directory", false}, {"instance_count", false},
    {"instance_id", false}, {"room_width", true}, {"room_height", true}, {"room_caption", true},
    {"room_speed", true}, {"room_persistent", true}, {"background_color", true},
    {"background_showcolor", true}, {"background_colour", true}, {"background_showcolour", true},
    {"background_visible", true}, {"background_foreground", true}, {"background_index", true},
    {"background_x", true}, {"background_y", true}, {"background_width", false}, {"background_height", false},
    {"background_htiled", true}, {"background_vtiled", true}, {"background_xscale", true},
    {"background_yscale", true}, {"background_hspeed", true}, {"background_vspeed", true},
    {"background_blend", true}, {"background_alpha", true}, {"view_enabled", true}, {"view_current", false},
    {"view_visible", true}, {"view_xview", true}, {"view_yview", true}, {"view_wview", true},
    {"view_hview", true}, {"view_xport", true}, {"view_yport", true}, {"view_wport", true},
    {"view_hport", true}, {"view_angle", true}, {"view_hborder", true}, {"view_vborder", true},
    {"view_hspeed", true}, {"view_vspeed", true}, {"view_object", true}, {"view_surface_id", true},
    {"view_camera", true}, {"mouse_x", false}, {"mouse_y", false}, {"mouse_button", true},
    {"mouse_lastbutton", true}, {"keyboard_key", true}, {"keyboard_lastkey", true},
    {"keyboard_lastchar", true}, {"keyboard_string", true}, {"cursor_sprite", true}, {"show_score", true},
    {"show_lives", true}, {"show_health", true}, {"caption_score", true}, {"caption_lives", true},
    {"caption_health", true}, {"fps", false}, {"fps_real", false}, {"current_time", false},
    {"current_year", false}, {"current_month", false}, {"current_day", false}, {"current_weekday", false},
    {"current_hour", false}, {"current_minute", false}, {"current_second", false}, {"event_type", false},
    {"event_number", false}, {"event_object", false}, {"event_action", false}, {"error_occurred", true},
    {"error_last", true}, {"application_surface", false}, {"font_texture_page_size", true},
};

} // namespace

// All the binders start as null. This is constant initialization, done before any dynamic
// initializer runs, so a subsystem may store its binder from a static initializer in another
// source file without having it cleared afterwards.
BuiltinVariableBinders g_BuiltinVariableBinders = {};

// A name whose owner binds no routines keeps a getter and setter that raise "<name> is not
// available in this build"; the owners' binders put theirs in place.
void RegisterInstanceBuiltinVariables()
{
    // Each row takes the next free id, so on an emptied registry x gets 0, y gets 1 and alarm gets
    // 16. Inserting a row in the middle of the table shifts the ids of all the rows after it, and
    // of the whole global group.
    RegisterBuiltinVariableTable<kInstanceVariables, std::size(kInstanceVariables)>();
    // Runs after the table, because binding finds entries by name and skips those not yet
    // registered. The global names do not exist at this point, so a global variable listed by this
    // binder would be passed over silently.
    if (g_BuiltinVariableBinders.instances)
        g_BuiltinVariableBinders.instances();
}

// Registers the global names after the instance group, then replaces routines in steps: first the
// arguments and constants, then the subsystems' own. Each step works on entries by name and leaves
// the ids as the table set them.
void RegisterGlobalBuiltinVariables()
{
    // Has to be taken before the table is registered, while the count still equals the first
    // global id. IsInstanceBuiltin treats ids below this value as instance variables; taken later,
    // it would make global built-ins pass for variables of an instance.
    g_FirstGlobalBuiltinVariable = g_BuiltinVariableCount;
    // With the group starting at S, argument_relative gets S, argument gets S + 1 and argumentN
    // gets S + 2 + N, so argument3 is S + 5. New rows must therefore not be put before or among
    // the argument rows.
    RegisterBuiltinVariableTable<kGlobalVariables, std::size(kGlobalVariables)>();
    // Needs the names registered just above. It overwrites whatever routines the table
    // registration chose for the arguments and constants.
    ArgumentVariables_Register();
    // The order decides which routines stay when two binders name the same variable: the later one
    // wins. A null binder is skipped and its variables keep the routines they already have. The
    // room binder is not in this list, since the game binder is the one that brings it in.
    for (void (*bind)() : {g_BuiltinVariableBinders.events, g_BuiltinVariableBinders.game, g_BuiltinVariableBinders.os,
                           g_BuiltinVariableBinders.rollback})
        if (bind)
            bind();
}

// Replaces the routines of registered variables row by row, leaving their names and ids alone. The
// order of the rows is free, except that the last of two rows with the same name wins. The loop is
// bounded by count, so this table needs no closing null entry; if one is counted in, its null name
// finds no id and the row is skipped.
void BindBuiltinVariables(const BuiltinVariableRoutines* table, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int id = FindBuiltinVariable(table[i].name);
        if (id < 0)
            continue;
        BuiltinVariableEntry& entry = g_BuiltinVariables[id];
        entry.getter = table[i].getter;
        entry.setter = table[i].setter;
        // Write access follows the row's setter and not the writable mark of the name table. A
        // variable listed as writable becomes read-only when its row has a null setter, and one
        // listed as read-only becomes writable when its row has one. WriteObjectVariable tests
        // canSet as well as the setter, so the two must change together.
        entry.canSet = table[i].setter != nullptr;
        // Copied even when it is -1, so binding a variable again with a row that names no float
        // also ends the direct reads of the old offset.
        entry.floatField = table[i].floatField;
    }
}
