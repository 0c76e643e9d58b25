// Built-in family: dialogs, highscores, keyboard and mouse, then the gesture settings. The order fixes the ids.
#include "shell/Function_Gesture.h"
#include "shell/Function_Interaction_Dialogs.h"
#include "shell/Function_Interaction_HighScores.h"
#include "shell/Function_Interaction.h"
#include "shell/Function_Interaction_Input.h"
#include "vm/Function_Table.h"

namespace {

// Gives each script name its argument count, and its place here decides its id, so entries must
// not be reordered. The counts matter to the handlers: the dialog functions read their arguments
// by index without looking at the number passed, so get_open_filename needs its 2 and
// get_open_filename_ext its 4. A count may exceed what is used, as load_info takes 1 and ignores
// it.
constexpr BuiltinSpec kInteractionBuiltins[] = {
    {"show_message", 1}, {"show_question", 1}, {"show_message_async", 1}, {"show_question_async", 1},
    {"show_error", 2}, {"show_info", 0}, {"load_info", 1}, {"highscore_clear", 0}, {"highscore_add", 2},
    {"highscore_value", 1}, {"highscore_name", 1}, {"draw_highscore", 4}, {"get_integer", 2},
    {"get_integer_async", 2}, {"get_string", 2}, {"get_string_async", 2}, {"get_login_async", 2},
    {"get_open_filename", 2}, {"get_save_filename", 2}, {"get_open_filename_ext", 4},
    {"get_save_filename_ext", 4}, {"keyboard_get_numlock", 0}, {"keyboard_set_numlock", 1},
    {"keyboard_key_press", 1}, {"keyboard_key_release", 1}, {"keyboard_set_map", 2}, {"keyboard_get_map", 1},
    {"keyboard_unset_map", 0}, {"keyboard_check", 1}, {"keyboard_check_pressed", 1},
    {"keyboard_check_released", 1}, {"keyboard_check_direct", 1}, {"mouse_check_button", 1},
    {"mouse_check_button_pressed", 1}, {"mouse_check_button_released", 1}, {"mouse_wheel_up", 0},
    {"mouse_wheel_down", 0}, {"keyboard_virtual_show", 4}, {"keyboard_virtual_hide", 0},
    {"keyboard_virtual_status", 0}, {"keyboard_virtual_height", 0}, {"keyboard_clear", 1}, {"mouse_clear", 1},
    {"io_clear", 0}, {"device_mouse_dbclick_enable", 0}, {"browser_input_capture", 1},
    {"gesture_drag_time", 1}, {"gesture_drag_distance", 1}, {"gesture_flick_speed", 1},
    {"gesture_double_tap_time", 1}, {"gesture_double_tap_distance", 1}, {"gesture_pinch_distance", 1},
    {"gesture_pinch_angle_towards", 1}, {"gesture_pinch_angle_away", 1}, {"gesture_rotate_time", 1},
    {"gesture_rotate_angle", 1}, {"gesture_tap_count", 1}, {"gesture_get_drag_time", 0},
    {"gesture_get_drag_distance", 0}, {"gesture_get_flick_speed", 0}, {"gesture_get_double_tap_time", 0},
    {"gesture_get_double_tap_distance", 0}, {"gesture_get_pinch_distance", 0},
    {"gesture_get_pinch_angle_towards", 0}, {"gesture_get_pinch_angle_away", 0},
    {"gesture_get_rotate_time", 0}, {"gesture_get_rotate_angle", 0}, {"gesture_get_tap_count", 0},
};

} // namespace

// Names and ids come from the one table above, while the functions behind them are gathered from
// four lists kept in other files.
void Function_Interaction_Init()
{
    // These lists don't follow the order of the ids: high scores come first here, while the ids
    // begin with show_message. Entries therefore pair up by name, and a name must be spelt the
    // same in both places.
    FUNCTION_ADD_TABLE(kInteractionBuiltins, HighScoreRoutines(), DialogRoutines(), InputQueryRoutines(),
                       Gesture_Routines());
}
