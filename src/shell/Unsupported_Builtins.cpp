// The fixed answers of built-ins that belong to other platforms (consoles, phones, Windows 8
// and UWP): registered under their names so that games written for those platforms still run.
#include "shell/Unsupported_Builtins.h"

#include "core/Console.h"

namespace {

// Answer -1. psn_account_id_for_pad is registered twice; both of its places find it here.
constexpr const char* kAnswerMinusOne[] = {
    "ps4_share_screenshot_enable", "ps4_share_video_enable", "ps4_touchpad_mouse_enable", "xboxone_get_user_count",
    "xboxone_get_user", "xboxone_get_activating_user", "xboxone_user_is_active", "xboxone_user_is_guest",
    "xboxone_user_is_signed_in", "xboxone_user_is_remote", "xboxone_gamedisplayname_for_user",
    "xboxone_appdisplayname_for_user", "xboxone_user_id_for_user", "xboxone_agegroup_for_user",
    "xboxone_gamerscore_for_user", "xboxone_reputation_for_user", "xboxone_user_for_pad", "xboxone_pad_count_for_user",
    "xboxone_pad_for_user", "xboxone_sponsor_for_user", "xboxone_show_account_picker",
    "xboxone_sprite_add_from_gamerpicture", "xboxone_show_profile_card_for_user", "xboxone_verify_string_async",
    "xboxone_generate_player_session_id", "xboxone_set_savedata_user", "xboxone_get_savedata_user",
    "xboxone_get_file_error", "xboxone_was_terminated", "xboxone_is_suspending", "xboxone_is_constrained",
    "xboxone_suspend", "xboxone_show_help", "xboxone_check_privilege", "xboxone_fire_event",
    "xboxone_get_stats_for_user", "xboxone_stats_setup", "xboxone_stats_set_stat_real", "xboxone_stats_set_stat_int",
    "xboxone_stats_set_stat_string", "xboxone_stats_delete_stat", "xboxone_stats_get_stat",
    "xboxone_stats_get_stat_names", "xboxone_stats_add_user", "xboxone_stats_remove_user", "xboxone_stats_flush_user",
    "xboxone_stats_get_leaderboard", "xboxone_stats_get_social_leaderboard", "xboxone_achievements_set_progress",
    "xboxone_get_achievement", "xboxseriesxs_set_high_frame_rate", "xboxseriesxs_get_high_frame_rate",
    "xboxseriesxs_supports_high_frame_rate", "xboxone_set_rich_presence", "xboxone_matchmaking_create",
    "xboxone_matchmaking_find", "xboxone_matchmaking_start", "xboxone_matchmaking_stop",
    "xboxone_matchmaking_session_get_users", "xboxone_matchmaking_session_leave", "xboxone_matchmaking_send_invites",
    "xboxone_matchmaking_set_joinable_session", "xboxone_matchmaking_join_invite", "xboxone_matchmaking_join_session",
    "xboxone_matchmaking_set_find_timeout", "xboxone_chat_add_user_to_channel",
    "xboxone_chat_remove_user_from_channel", "xboxone_chat_set_muted", "xboxone_chat_get_muted",
    "xboxone_chat_add_user", "xboxone_chat_remove_user", "xboxone_chat_set_communication_relationship",
    "xboxone_set_service_configuration_id", "xboxone_read_player_leaderboard", "xboxlive_get_user_count",
    "xboxlive_get_user", "xboxlive_get_activating_user", "xboxlive_user_is_active", "xboxlive_user_is_guest",
    "xboxlive_user_is_signed_in", "xboxlive_user_is_signing_in", "xboxlive_user_is_remote",
    "xboxlive_gamedisplayname_for_user", "xboxlive_appdisplayname_for_user", "xboxlive_gamertag_for_user",
    "xboxlive_user_id_for_user", "xboxlive_agegroup_for_user", "xboxlive_gamerscore_for_user",
    "xboxlive_reputation_for_user", "xboxlive_user_for_pad", "xboxlive_pad_count_for_user", "xboxlive_pad_for_user",
    "xboxlive_sponsor_for_user", "xboxlive_show_account_picker", "xboxlive_sprite_add_from_gamerpicture",
    "xboxlive_show_profile_card_for_user", "xboxlive_verify_string_async", "xboxlive_get_token_and_signature",
    "xboxlive_generate_player_session_id", "xboxlive_read_player_leaderboard",
    "xboxlive_achievement_show_achievements", "xboxlive_achievement_load_friends",
    "xboxlive_achievement_load_leaderboard", "xboxlive_set_savedata_user", "xboxlive_get_savedata_user",
    "xboxlive_get_file_error", "uwp_was_terminated", "uwp_is_suspending", "uwp_is_constrained", "uwp_suspend",
    "uwp_show_help", "uwp_check_privilege", "xboxlive_fire_event", "xboxlive_get_stats_for_user",
    "xboxlive_stats_setup", "xboxlive_stats_set_stat_real", "xboxlive_stats_set_stat_int",
    "xboxlive_stats_set_stat_string", "xboxlive_stats_delete_stat", "xboxlive_stats_get_stat",
    "xboxlive_stats_get_stat_names", "xboxlive_stats_add_user", "xboxlive_stats_remove_user",
    "xboxlive_stats_flush_user", "xboxlive_stats_get_leaderboard", "xboxlive_stats_get_social_leaderboard",
    "xboxlive_achievements_set_progress", "xboxlive_set_rich_presence", "xboxlive_matchmaking_create",
    "xboxlive_matchmaking_find", "xboxlive_matchmaking_start", "xboxlive_matchmaking_stop",
    "xboxlive_matchmaking_session_get_users", "xboxlive_matchmaking_session_leave",
    "xboxlive_matchmaking_send_invites", "xboxlive_matchmaking_set_joinable_session",
    "xboxlive_matchmaking_join_invite", "xboxlive_matchmaking_join_session", "xboxlive_matchmaking_set_find_timeout",
    "xboxlive_chat_add_user_to_channel", "xboxlive_chat_remove_user_from_channel", "xboxlive_chat_set_muted",
    "xboxlive_chat_get_muted", "xboxlive_chat_add_user", "xboxlive_chat_remove_user",
    "xboxlive_chat_set_communication_relationship", "xboxlive_set_service_configuration_id", "psn_save_data_backup",
    "psn_get_leaderboard_score_range", "psn_default_user_name", "psn_name_for_pad", "psn_account_id_for_pad",
    "psn_unlock_trophy", "psn_get_trophy_unlock_state", "psn_init_np_libs", "psn_exit_np_libs",
    "psn_get_leaderboard_score", "psn_post_leaderboard_score", "psn_post_leaderboard_score_comment",
    "psn_check_np_availability", "psn_tick_error_dialog", "psn_get_friends_scores", "psn_name_for_user",
    "psn_default_user", "psn_user_for_pad", "matchmaking_reset_create_params", "matchmaking_add_create_param",
    "matchmaking_session_create", "matchmaking_session_get_users", "matchmaking_session_get_owner",
    "matchmaking_session_set_closed", "matchmaking_session_set_open", "matchmaking_session_set_hidden",
    "matchmaking_reset_find_params", "matchmaking_add_find_param", "matchmaking_session_find",
    "matchmaking_session_join", "matchmaking_session_leave", "matchmaking_session_update", "matchmaking_start",
    "matchmaking_stop", "matchmaking_session_invite_start", "matchmaking_send_invites_no_ui",
    "matchmaking_send_invites", "matchmaking_tick_invites", "matchmaking_join_invite",
    "psn_matchmaking_create_game_session", "psn_set_content_restriction", "psn_load_modules", "psn_get_avatar_url",
    "psn_get_tus_data", "psn_set_tus_data", "psn_get_tus_variable", "psn_set_tus_variable", "psn_delete_tus_data",
    "psn_content_restriction_add", "psn_mask_profanity", "psn_tick", "psn_init_trophy", "psn_init_leaderboard",
    "psn_np_status", "psn_show_error_dialog", "ps4_gamepad_reset_color", "ps4_gamepad_reset_colour",
    "vrq_start_movie_recording", "vrq_stop_movie_recording", "vrq_pause_movie_recording", "vrq_resume_movie_recording",
    "ps5_share_features_enable", "ps5_share_features_disable", "ps5_gamepad_reset_color", "ps5_gamepad_reset_colour",
    "ps5_gamepad_set_vibration_mode", "ps5_gamepad_set_trigger_effect_off", "ps5_gamepad_set_trigger_effect_feedback",
    "ps5_gamepad_set_trigger_effect_weapon", "ps5_gamepad_set_trigger_effect_vibration",
    "ps5_gamepad_get_trigger_effect_state", "ps5_set_high_frame_rate", "psn_communication_restriction_status",
    "psn_post_uds_event", "switch_get_operation_mode", "switch_get_performance_mode", "switch_set_performance_config",
    "switch_set_cpu_boost_mode", "switch_get_performance_config", "switch_language_get_desired_language",
    "switch_set_local_network_mode", "switch_controller_vibration_permitted", "switch_controller_show_strap_guide",
    "switch_controller_support_show", "switch_controller_support_set_defaults", "switch_controller_support_set_all",
    "switch_controller_support_set_identification_color", "switch_controller_support_set_identification_colour",
    "switch_controller_support_set_show_explain_text", "switch_controller_support_set_show_identification_colors",
    "switch_controller_support_set_show_identification_colours", "switch_controller_support_set_left_justify",
    "switch_controller_support_set_permit_joycon_dual", "switch_controller_support_set_singleplayer_only",
    "switch_controller_support_set_maintain_connections", "switch_controller_support_set_player_min",
    "switch_controller_support_set_player_max", "switch_controller_support_set_explain_text",
    "switch_controller_support_get_player_count", "switch_controller_support_get_selected_id",
    "switch_controller_joycon_set_holdtype", "switch_controller_joycon_get_holdtype",
    "switch_controller_joycon_left_connected", "switch_controller_joycon_right_connected",
    "switch_controller_set_supported_styles", "switch_controller_get_supported_styles",
    "switch_controller_set_handheld_activation_mode", "switch_controller_get_handheld_activation_mode",
    "switch_controller_vibrate_hd", "switch_controller_acceleration", "switch_controller_angular_velocity",
    "switch_controller_direction", "switch_controller_angle", "switch_controller_is_at_rest",
    "switch_controller_get_sixaxis_handle_count", "switch_controller_set_gyro_zero_drift_mode",
    "switch_controller_get_gyro_zero_drift_mode", "switch_controller_is_sensor_fusion_enabled",
    "switch_controller_enable_sensor_fusion", "switch_controller_set_sensor_fusion_params",
    "switch_controller_get_sensor_fusion_params", "switch_controller_reset_sensor_fusion_params",
    "switch_screenshot_disable", "switch_screenshot_enable", "switch_screenshot_set_orientation",
    "switch_recording_enable", "switch_recording_disable", "switch_save_data_mount", "switch_save_data_commit",
    "switch_save_data_unmount", "switch_theme_set", "switch_add_ssl_certificate", "switch_set_net_autoconnect",
    "switch_accounts_get_accounts", "switch_accounts_get_nickname", "switch_accounts_get_handle",
    "switch_accounts_open_preselected_user", "switch_accounts_open_user", "switch_accounts_close_user",
    "switch_accounts_login_user", "switch_accounts_is_user_open", "switch_accounts_is_user_online",
    "switch_accounts_select_account", "switch_accounts_get_online_token", "switch_accounts_network_service_available",
    "switch_irsensor_get_mode", "switch_irsensor_set_mode", "switch_accounts_get_netid",
    "switch_irsensor_common_config_set_all", "switch_irsensor_common_config_set_exposure_time",
    "switch_irsensor_common_config_set_light_target", "switch_irsensor_common_config_set_gain",
    "switch_irsensor_common_config_is_negative_image_used", "switch_irsensor_cluster_config_set_defaults",
    "switch_irsensor_cluster_config_set_window_of_interest",
    "switch_irsensor_cluster_config_set_object_pixel_count_min",
    "switch_irsensor_cluster_config_set_object_pixel_count_max",
    "switch_irsensor_cluster_config_set_object_intensity_min",
    "switch_irsensor_cluster_config_set_external_light_filtering", "switch_irsensor_cluster_create_state_buffer",
    "switch_irsensor_moment_config_set_defaults", "switch_irsensor_moment_config_set_window_of_interest",
    "switch_irsensor_moment_config_set_preprocess", "switch_irsensor_moment_config_set_preprocess_intensity_threshold",
    "switch_irsensor_moment_create_state_buffer", "switch_irsensor_image_config_set_defaults",
    "switch_irsensor_image_config_set_format", "switch_irsensor_image_config_set_orig_format",
    "switch_irsensor_image_config_set_trimming_format", "switch_irsensor_image_config_set_trimming_start",
    "switch_irsensor_image_config_set_external_light_filtering", "switch_irsensor_image_create_state_buffers",
    "switch_irsensor_hand_config_set_mode", "switch_irsensor_hand_create_state_buffers", "switch_bnvib_load",
    "switch_bnvib_unload", "switch_bnvib_get_value", "switch_bnvib_is_looping", "switch_bnvib_get_loop_end_position",
    "switch_bnvib_get_loop_interval", "switch_bnvib_get_loop_start_position", "switch_bnvib_get_length",
    "switch_bnvib_get_sampling_rate", "switch_matchmaking_start", "switch_matchmaking_stop",
    "switch_matchmaking_session_create", "switch_matchmaking_session_leave", "switch_matchmaking_session_find",
    "switch_matchmaking_session_join", "switch_matchmaking_session_autojoin", "switch_gameserver_login_user",
    "switch_gameserver_logout_user", "switch_controller_get_default joycon_assignment",
    "switch_controller_set_default_joycon_assignment", "switch_controller_start_lr_assignment",
    "switch_controller_stop_lr_assignment", "switch_leaderboard_get_scores", "switch_leaderboard_post_score",
    "switch_leaderboard_post_common_data", "switch_error_show_os_code", "switch_error_get_os_code_info",
    "switch_error_begin", "switch_error_end", "switch_error_set_application_code", "switch_error_set_dialog_message",
    "switch_error_set_fullscreen_message", "switch_error_set_language_code", "switch_free_communication_start",
    "switch_free_communication_end", "switch_free_communication_available", "switch_check_profanity",
    "switch_mask_profanity",
};

// Answer 0.
constexpr const char* kAnswerZero[] = {
    "push_local_notification", "push_get_first_local_notification", "push_get_next_local_notification",
    "push_cancel_local_notification", "push_get_application_badge_number", "push_set_application_badge_number",
    "achievement_available", "achievement_post_score", "achievement_post", "achievement_increment",
    "achievement_event", "achievement_login", "achievement_logout", "achievement_reset",
    "achievement_show_achievements", "achievement_show", "achievement_show_leaderboards", "achievement_load_friends",
    "achievement_load_leaderboard", "achievement_get_pic", "achievement_get_info", "achievement_load_progress",
    "achievement_send_challenge", "achievement_get_challenges", "achievement_show_challenge_notifications",
    "clickable_add", "clickable_add_ext", "clickable_change", "clickable_change_ext", "clickable_delete",
    "clickable_exists", "clickable_set_style", "achievement_login_status", "winphone_tile_title",
    "winphone_tile_count", "winphone_tile_back_title", "winphone_tile_back_content", "winphone_tile_back_content_wide",
    "winphone_tile_front_image", "winphone_tile_front_image_small", "winphone_tile_front_image_wide",
    "winphone_tile_back_image", "winphone_tile_back_image_wide", "winphone_tile_background_color",
    "winphone_tile_background_colour", "winphone_tile_icon_image", "winphone_tile_small_icon_image",
    "winphone_tile_wide_content", "winphone_tile_cycle_images", "winphone_tile_small_background_image",
    "extension_stubfunc_real",
};

// The string counterpart of "extension_stubfunc_real", which stands in the zero table. It needs a
// routine of its own because its answer must be of string type, where the two shared stubs store a
// real.
void ExtensionStubString(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "");
}

// SameRoutineFor pairs every name of the array with the one routine, so the answer a name gives
// depends solely on the array it stands in. To support another name, add it to the array with the
// right answer; the length is deduced from the initializer, so there is no count to keep in step.
// Keep a name out of the other array, or it would be offered with two different answers. The stub
// is defined further down and is known here through its declaration in the header.
constexpr auto kMinusOneRoutines = SameRoutineFor(kAnswerMinusOne, UnsupportedStub);
// Built in the same way from the other array. Moving a name between the two arrays changes what a
// game reads back from -1 to 0 or the reverse, with no other edit needed.
constexpr auto kZeroRoutines = SameRoutineFor(kAnswerZero, UnsupportedStubZero);
// Written out by hand, as a name and its routine, because there is a single entry; another
// built-in that answers with a string can be added as a further pair.
constexpr BuiltinRoutine kStringRoutines[] = {{"extension_stubfunc_string", ExtensionStubString}};

} // namespace

// The shared routine behind the whole -1 table. It cannot tell under which name it was called, and
// it ignores the instances, the argument count and the arguments, so a call with too few or too
// many arguments gets the same answer. It prints nothing, so such a call leaves no trace in the
// console.
void UnsupportedStub(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The result is a real, including for names that suggest a string or a handle, so a script
    // that uses the answer as text is handed a number.
    RValue_SetReal(&result, -1.0);
}

// Works like UnsupportedStub but answers 0, for the names in kAnswerZero. The two are separate
// routines because the built-in signature carries no table entry or name from which one routine
// could choose its answer.
void UnsupportedStubZero(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 0.0);
}

// Unlike the two silent stubs above, this one reports the call before it answers 0. It is not part
// of the tables in this file, so it has to be registered by whoever uses it.
void Win8_NotSupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Printed on every call, with no check for an earlier report, so a game that calls such a
    // built-in once per frame adds one line per frame to the debug console.
    g_pDebugConsole->Printf("Windows8 functionality not supported\n");
    // The result is set after the message, and the call returns normally: the script carries on
    // with 0 and no error is raised.
    RValue_SetReal(&result, 0.0);
}

// The same behaviour as Win8_NotSupported with its own message, so the console shows which family
// of built-ins the game tried to use. It too is absent from the tables here.
void UWP_NotSupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_pDebugConsole->Printf("Windows UWP functionality not supported\n");
    RValue_SetReal(&result, 0.0);
}

// Hands out the table of names that answer -1. The tables sit in the unnamed namespace, so this
// function and the two after it are the way for other code to reach them. The table is a constant
// that lasts for the whole process, so the result can be used at any point of the start sequence,
// and a repeated call gives the same entries.
BuiltinRoutines UnsupportedMinusOne_Routines()
{
    return kMinusOneRoutines;
}

// Hands out the table of names that answer 0. It is kept apart from the -1 table, so a caller that
// wants the full set of names has to ask for all three tables.
BuiltinRoutines UnsupportedZero_Routines()
{
    return kZeroRoutines;
}

// Hands out the one-entry string table in the same form as the two larger ones, so a caller can
// treat the three alike.
BuiltinRoutines UnsupportedString_Routines()
{
    return kStringRoutines;
}
