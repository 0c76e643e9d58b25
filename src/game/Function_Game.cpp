// Built-in family: instances, motion, collisions, paths, rooms and the game. The order fixes the ids.
#include "game/Function_Game_Grids.h"
#include "game/Function_Game_Planners.h"
#include "game/Function_Game.h"
#include "game/Function_Game_Saved.h"
#include "vm/Function_Table.h"

#include "game/Function_Game_Routines.h"

namespace {

// Registers the game family of script built-ins from a list of names and several lists of
// routines. kGameBuiltins gives each name its argument count and, through its position, its id;
// kGameRoutines pairs names with the functions that carry them out. Function_Game_Init hands both
// over together with the routine lists for grids, planners and saved games. Inserting, removing or
// moving a row in kGameBuiltins shifts the ids of the rows behind it: move_random, place_free and
// place_empty stand at 0, 1 and 2 within the family, and a new first row would make them 1, 2 and
// 3.
constexpr BuiltinSpec kGameBuiltins[] = {
    {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
    {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact_solid", 2}, {"move_contact_all", 2},
    {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_bounce_solid", 1}, {"move_bounce_all", 1},
    {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2}, {"distance_to_point", 2},
    {"distance_to_object", 1}, {"path_start", 4}, {"path_end", 0}, {"mp_linear_step", 4},
    {"mp_linear_path", 5}, {"mp_linear_step_object", 4}, {"mp_linear_path_object", 5},
    {"mp_potential_settings", 4}, {"mp_potential_step", 4}, {"mp_potential_path", 6},
    {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6}, {"mp_grid_create", 6},
    {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 3},
    {"mp_grid_clear_rectangle", 5}, {"mp_grid_add_cell", 3}, {"mp_grid_get_cell", 3},
    {"mp_grid_add_rectangle", 5}, {"mp_grid_add_instances", 3}, {"mp_grid_path", 7}, {"mp_grid_draw", 1},
    {"mp_grid_to_ds_grid", 1}, {"collision_point", 5}, {"collision_point_list", 7},
    {"collision_rectangle", 7}, {"collision_rectangle_list", 9}, {"collision_circle", 6},
    {"collision_circle_list", 8}, {"collision_ellipse", 7}, {"collision_ellipse_list", 9},
    {"collision_line", 7}, {"collision_line_list", 9}, {"instance_find", 2}, {"instance_exists", 1},
    {"instance_number", 1}, {"instance_position", 3}, {"instance_position_list", 4}, {"instance_nearest", 3},
    {"instance_furthest", 3}, {"instance_place", 3}, {"instance_place_list", 5}, {"instance_create_depth", 4},
    {"instance_create_layer", 4}, {"instance_copy", 1}, {"instance_change", 2}, {"instance_destroy", -1},
    {"position_empty", 2}, {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4},
    {"instance_id_get", 1}, {"instance_deactivate_all", 1}, {"instance_deactivate_object", 1},
    {"instance_deactivate_region", 6}, {"instance_activate_all", 0}, {"instance_activate_object", 1},
    {"instance_activate_region", 5}, {"room_goto", 1}, {"room_goto_previous", 0}, {"room_goto_next", 0},
    {"room_previous", 1}, {"room_next", 1}, {"room_restart", 0}, {"game_end", -1}, {"game_restart", 0},
    {"game_load", 1}, {"game_save", 1}, {"game_save_buffer", 1}, {"game_load_buffer", 1},
    {"transition_define", 2}, {"transition_exists", 1}, {"sleep", 1}, {"scheduler_resolution_set", 1},
    {"scheduler_resolution_get", 0}, {"point_in_rectangle", 6}, {"point_in_triangle", 8},
    {"point_in_circle", 5}, {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10},
    {"rectangle_in_circle", 7},
};

// Rows here do not follow the order of kGameBuiltins: instance_exists leads this table while
// move_random leads the other. The name is therefore the link between the two and must be spelled
// the same in both, while the order of these rows carries no meaning. The argument count is not
// repeated here, so a routine that reads more arguments needs its count changed in kGameBuiltins.
// transition_define and transition_exists share one routine. The kInPlace mark stands on
// place_free, place_empty, place_meeting, point_in_rectangle and point_in_circle;
// point_in_triangle does not carry it. The mp_ names are absent because GridRoutines and
// PlannerRoutines supply them.
constexpr BuiltinRoutine kGameRoutines[] = {
    {"instance_exists", F_InstanceExists}, {"instance_number", F_InstanceNumber},
    {"instance_destroy", F_InstanceDestroy}, {"instance_id_get", F_InstanceIdGet},
    {"instance_find", F_InstanceFind}, {"instance_create_depth", F_InstanceCreateDepth},
    {"instance_create_layer", F_InstanceCreateLayer}, {"instance_change", F_InstanceChange},
    {"position_change", F_PositionChange}, {"position_destroy", F_PositionDestroy},
    {"instance_nearest", F_InstanceNearest}, {"instance_furthest", F_InstanceFurthest},
    {"instance_position", F_InstancePosition}, {"instance_position_list", F_InstancePositionList},
    {"instance_place", F_InstancePlace}, {"instance_place_list", F_InstancePlaceList},
    {"instance_deactivate_all", F_InstanceDeactivateAll},
    {"instance_deactivate_object", F_InstanceDeactivateObject},
    {"instance_deactivate_region", F_InstanceDeactivateRegion}, {"instance_activate_all", F_InstanceActivateAll},
    {"instance_activate_object", F_InstanceActivateObject},
    {"instance_activate_region", F_InstanceActivateRegion}, {"instance_copy", F_InstanceCopy},
    {"room_goto", F_RoomGoto}, {"room_goto_previous", F_RoomGotoPrevious}, {"room_goto_next", F_RoomGotoNext},
    {"room_previous", F_RoomPrevious}, {"room_next", F_RoomNext}, {"room_restart", F_RoomRestart},
    {"game_end", F_GameEnd}, {"game_restart", F_GameRestart}, {"transition_define", F_TransitionMinusOne},
    {"transition_exists", F_TransitionMinusOne}, {"sleep", F_Sleep},
    {"scheduler_resolution_set", F_SchedulerResolutionSet},
    {"scheduler_resolution_get", F_SchedulerResolutionGet},
    {"collision_point", F_CollisionPoint}, {"collision_point_list", F_CollisionPointList}, {"collision_rectangle", F_CollisionRectangle}, {"collision_rectangle_list", F_CollisionRectangleList}, {"collision_circle", F_CollisionCircle}, {"collision_circle_list", F_CollisionCircleList}, {"collision_ellipse", F_CollisionEllipse}, {"collision_ellipse_list", F_CollisionEllipseList}, {"collision_line", F_CollisionLine}, {"collision_line_list", F_CollisionLineList}, {"position_empty", F_PositionEmpty}, {"position_meeting", F_PositionMeeting}, {"motion_set", F_MotionSet}, {"motion_add", F_MotionAdd}, {"move_towards_point", F_MoveTowardsPoint}, {"move_snap", F_MoveSnap}, {"place_snapped", F_PlaceSnapped}, {"move_wrap", F_MoveWrap}, {"move_random", F_MoveRandom}, {"move_contact_solid", F_MoveContactSolid}, {"move_contact_all", F_MoveContactAll}, {"move_outside_solid", F_MoveOutsideSolid}, {"move_outside_all", F_MoveOutsideAll}, {"move_bounce_solid", F_MoveBounceSolid}, {"move_bounce_all", F_MoveBounceAll}, {"place_free", F_PlaceFree, kInPlace}, {"place_empty", F_PlaceEmpty, kInPlace}, {"place_meeting", F_PlaceMeeting, kInPlace}, {"distance_to_point", F_DistanceToPoint}, {"distance_to_object", F_DistanceToObject}, {"path_start", F_PathStart}, {"path_end", F_PathEnd}, {"point_in_rectangle", F_PointInRectangle, kInPlace}, {"point_in_circle", F_PointInCircle, kInPlace}, {"point_in_triangle", F_PointInTriangle}, {"rectangle_in_rectangle", F_RectangleInRectangle}, {"rectangle_in_circle", F_RectangleInCircle}, {"rectangle_in_triangle", F_RectangleInTriangle},
};

} // namespace

// One step of the family registration, whose steps run in a fixed order. Because ids come from
// order, a new built-in needs a row in kGameBuiltins as well as a routine; a routine row alone
// gives it neither an id nor an argument count.
void Function_Game_Init()
{
    // The names come first, then the lists that may supply their routines. For example,
    // mp_grid_path has its count of 7 in kGameBuiltins and no row in kGameRoutines; GridRoutines
    // supplies F_MpGridPath for it. In the same way mp_linear_step gets its routine from
    // PlannerRoutines. The arrays behind those two lists are constants at namespace scope, so they
    // stay valid after this call returns.
    FUNCTION_ADD_TABLE(kGameBuiltins, kGameRoutines, GridRoutines(), PlannerRoutines(), SavedGameRoutines());
}
