// Built-in family of instances, motion, collisions, paths and the game, in its fixed registration order.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kGameBuiltins[] = {
    {"move_random", -1}, {"place_free", -1}, {"place_empty", -1}, {"place_meeting", -1},
    {"place_snapped", -1}, {"move_snap", -1}, {"move_towards_point", -1}, {"move_contact_solid", -1},
    {"move_contact_all", -1}, {"move_outside_solid", -1}, {"move_outside_all", -1}, {"move_bounce_solid", -1},
    {"move_bounce_all", -1}, {"move_wrap", -1}, {"motion_set", -1}, {"motion_add", -1},
    {"distance_to_point", -1}, {"distance_to_object", -1}, {"path_start", -1}, {"path_end", -1},
    {"mp_linear_step", -1}, {"mp_linear_path", -1}, {"mp_linear_step_object", -1},
    {"mp_linear_path_object", -1}, {"mp_potential_settings", -1}, {"mp_potential_step", -1},
    {"mp_potential_path", -1}, {"mp_potential_step_object", -1}, {"mp_potential_path_object", -1},
    {"mp_grid_create", -1}, {"mp_grid_destroy", -1}, {"mp_grid_clear_all", -1}, {"mp_grid_clear_cell", -1},
    {"mp_grid_clear_rectangle", -1}, {"mp_grid_add_cell", -1}, {"mp_grid_get_cell", -1},
    {"mp_grid_add_rectangle", -1}, {"mp_grid_add_instances", -1}, {"mp_grid_path", -1}, {"mp_grid_draw", -1},
    {"mp_grid_to_ds_grid", -1}, {"collision_point", -1}, {"collision_point_list", -1},
    {"collision_rectangle", -1}, {"collision_rectangle_list", -1}, {"collision_circle", -1},
    {"collision_circle_list", -1}, {"collision_ellipse", -1}, {"collision_ellipse_list", -1},
    {"collision_line", -1}, {"collision_line_list", -1}, {"instance_find", -1}, {"instance_exists", -1},
    {"instance_number", -1}, {"instance_position", -1}, {"instance_position_list", -1},
    {"instance_nearest", -1}, {"instance_furthest", -1}, {"instance_place", -1}, {"instance_place_list", -1},
    {"instance_create_depth", -1}, {"instance_create_layer", -1}, {"instance_copy", -1},
    {"instance_change", -1}, {"instance_destroy", -1}, {"position_empty", -1}, {"position_meeting", -1},
    {"position_destroy", -1}, {"position_change", -1}, {"instance_id_get", -1},
    {"instance_deactivate_all", -1}, {"instance_deactivate_object", -1}, {"instance_deactivate_region", -1},
    {"instance_activate_all", -1}, {"instance_activate_object", -1}, {"instance_activate_region", -1},
    {"room_goto", -1}, {"room_goto_previous", -1}, {"room_goto_next", -1}, {"room_previous", -1},
    {"room_next", -1}, {"room_restart", -1}, {"game_end", -1}, {"game_restart", -1}, {"game_load", -1},
    {"game_save", -1}, {"game_save_buffer", -1}, {"game_load_buffer", -1}, {"transition_define", -1},
    {"transition_exists", -1}, {"sleep", -1}, {"scheduler_resolution_set", -1},
    {"scheduler_resolution_get", -1}, {"point_in_rectangle", -1}, {"point_in_triangle", -1},
    {"point_in_circle", -1}, {"rectangle_in_rectangle", -1}, {"rectangle_in_triangle", -1},
};

} // namespace

void Function_Game_Init()
{
    FUNCTION_ADD_TABLE(kGameBuiltins);
}
