// Built-in family: the camera and view built-ins, registered at the first initialisation before every family. The order fixes the ids.
#include "room/Room_Views.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kCameraBuiltins[] = {
    {"camera_create", 0}, {"camera_create_view", 4}, {"camera_destroy", 1}, {"camera_apply", 1},
    {"camera_get_active", 0}, {"camera_get_default", 0}, {"camera_set_default", 1},
    {"camera_set_view_mat", 2}, {"camera_set_proj_mat", 2}, {"camera_set_update_script", 2},
    {"camera_set_begin_script", 2}, {"camera_set_end_script", 2}, {"camera_set_view_pos", 3},
    {"camera_set_view_size", 3}, {"camera_set_view_speed", 3}, {"camera_set_view_border", 3},
    {"camera_set_view_angle", 2}, {"camera_set_view_target", 2}, {"camera_get_view_mat", 1},
    {"camera_get_proj_mat", 1}, {"camera_get_update_script", 1}, {"camera_get_begin_script", 1},
    {"camera_get_end_script", 1}, {"camera_get_view_x", 1}, {"camera_get_view_y", 1},
    {"camera_get_view_width", 1}, {"camera_get_view_height", 1}, {"camera_get_view_speed_x", 1},
    {"camera_get_view_speed_y", 1}, {"camera_get_view_border_x", 1}, {"camera_get_view_border_y", 1},
    {"camera_get_view_angle", 1}, {"camera_get_view_target", 1},
    {"view_get_camera", 1}, {"view_get_visible", 1}, {"view_get_xport", 1}, {"view_get_yport", 1},
    {"view_get_wport", 1}, {"view_get_hport", 1}, {"view_get_surface_id", 1}, {"view_set_camera", 2},
    {"view_set_visible", 2}, {"view_set_xport", 2}, {"view_set_yport", 2}, {"view_set_wport", 2},
    {"view_set_hport", 2}, {"view_set_surface_id", 2},
};

} // namespace

void RegisterCameraFunctions()
{
    FUNCTION_ADD_TABLE(kCameraBuiltins);
}
