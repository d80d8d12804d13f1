// Names of functions that only other platforms implement: consoles, online
// services, phone tiles, push notifications, achievements, clickable areas,
// analytics and store apps. Games written for those platforms call them, so
// each name is registered and answers a fixed value without doing anything;
// the argument counts are the registered ones (-1: any number).
#include "lib/PlatformStubs.h"

#include <cstddef>

#include "core/Console.h"
#include "core/RValue.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Turns constexpr tables of names and argument counts into function table entries, with many names
// sharing one tiny routine. Control runs in two stages. A registrar at the end passes a table and
// a routine to AddAll, which makes one Function_Add call per row; later, a call to one of those
// names lands in the shared routine, which writes its constant and returns. The table a row sits
// in therefore decides what a game gets back, and moving a row to another table changes the
// answer. The code keeps no mutable state of its own, and none of the registrars relies on another
// having run.
struct StubName {
    // The exact spelling a game calls, so a changed letter here registers a different function.
    // The tables fill it with string literals, which live as long as the program, so the pointer
    // stays valid after registration and nothing has to free it.
    const char* name;
    // Signed, because -1 is a legal value here. It is handed to Function_Add unchanged, and the
    // stub routines never look at the count they are called with. A row that leaves it out still
    // compiles and gets 0 from aggregate initialisation: {"kz_share"} would register a function
    // without arguments instead of one with 3.
    int argc;
};

// Answered with 0.
constexpr StubName kZeroNames[] = {
    {"push_local_notification", 4}, {"push_get_first_local_notification", 1},
    {"push_get_next_local_notification", 1}, {"push_cancel_local_notification", 1},
    {"push_get_application_badge_number", 0}, {"push_set_application_badge_number", 1}, {"achievement_available", 0},
    {"achievement_post_score", 2}, {"achievement_post", 2}, {"achievement_increment", 2}, {"achievement_event", 1},
    {"achievement_login", 0}, {"achievement_logout", 0}, {"achievement_reset", 0},
    {"achievement_show_achievements", 0}, {"achievement_show", 2}, {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0}, {"achievement_load_leaderboard", 4}, {"achievement_get_pic", 1},
    {"achievement_get_info", 1}, {"achievement_load_progress", 0}, {"achievement_send_challenge", 5},
    {"achievement_get_challenges", 0}, {"achievement_show_challenge_notifications", 3},
    {"achievement_login_status", 0}, {"clickable_add", 6}, {"clickable_add_ext", 8}, {"clickable_change", 4},
    {"clickable_change_ext", 5}, {"clickable_delete", 1}, {"clickable_exists", 1}, {"clickable_set_style", 2},
    {"analytics_event", 1}, {"analytics_event_ext", -1}, {"winphone_tile_title", 1}, {"winphone_tile_count", 1},
    {"winphone_tile_back_title", 1}, {"winphone_tile_back_content", 1}, {"winphone_tile_back_content_wide", 1},
    {"winphone_tile_front_image", 1}, {"winphone_tile_front_image_small", 1}, {"winphone_tile_front_image_wide", 1},
    {"winphone_tile_back_image", 1}, {"winphone_tile_back_image_wide", 1}, {"winphone_tile_background_color", 1},
    {"winphone_tile_background_colour", 1}, {"winphone_tile_icon_image", 1}, {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2}, {"winphone_tile_cycle_images", -1},
    {"winphone_tile_small_background_image", 1}, {"extension_stubfunc_real", 0}, {"kzc_rewarded_ad", 6},
    {"kzc_file_sync", -1}, {"kz_share", 3},
};

// Answered with -1.
constexpr StubName kMinusOneNames[] = {
    {"ps4_share_screenshot_enable", 1}, {"ps4_share_video_enable", 1}, {"ps4_touchpad_mouse_enable", 1},
    {"ps4_gamepad_reset_color", 1}, {"ps4_gamepad_reset_colour", 1}, {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1}, {"xboxone_get_activating_user", 1}, {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1}, {"xboxone_user_is_signed_in", 1}, {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1}, {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_classic_gamertag_for_user", 1}, {"xboxone_modern_gamertag_for_user", 1},
    {"xboxone_modern_gamertag_suffix_for_user", 1}, {"xboxone_unique_modern_gamertag_for_user", 1},
    {"xboxone_user_id_for_user", 1}, {"xboxone_agegroup_for_user", 1}, {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1}, {"xboxone_user_for_pad", 1}, {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2}, {"xboxone_sponsor_for_user", 2}, {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4}, {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_verify_string_async", 2}, {"xboxone_find_controller_for_user", 1},
    {"xboxone_generate_player_session_id", 0}, {"xboxone_set_savedata_user", 1}, {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0}, {"xboxone_set_savedata_uwp_compatibility", 0}, {"xboxone_was_terminated", 0},
    {"xboxone_is_suspending", 0}, {"xboxone_is_constrained", 0}, {"xboxone_suspend", 0}, {"xboxone_show_help", 1},
    {"xboxone_check_privilege", 3}, {"xboxone_fire_event", -1}, {"xboxone_get_stats_for_user", -1},
    {"xboxone_stats_setup", 2}, {"xboxone_stats_set_stat_real", 3}, {"xboxone_stats_set_stat_int", 3},
    {"xboxone_stats_set_stat_string", 3}, {"xboxone_stats_delete_stat", 2}, {"xboxone_stats_get_stat", 2},
    {"xboxone_stats_get_stat_names", 1}, {"xboxone_stats_add_user", 1}, {"xboxone_stats_remove_user", 1},
    {"xboxone_stats_flush_user", 2}, {"xboxone_stats_get_leaderboard", 6},
    {"xboxone_stats_get_social_leaderboard", 7}, {"xboxone_achievements_set_progress", 3},
    {"xboxone_get_achievement", 2}, {"xboxone_get_achievements", -1}, {"xboxone_streaming_is_enabled", 0},
    {"xboxone_streaming_set_show_controls", 1}, {"xboxone_streaming_get_show_controls", 0},
    {"xboxone_streaming_get_info", 0}, {"xboxone_set_rich_presence", 3}, {"xboxone_update_recent_players", 2},
    {"xboxone_matchmaking_create", 4}, {"xboxone_matchmaking_find", 3}, {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1}, {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1}, {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2}, {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_matchmaking_join_session", 3}, {"xboxone_matchmaking_set_find_timeout", 1},
    {"xboxone_chat_add_user_to_channel", 2}, {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 2}, {"xboxone_chat_get_muted", 1}, {"xboxone_chat_add_user", 1},
    {"xboxone_chat_remove_user", 1}, {"xboxone_chat_set_communication_relationship", 3},
    {"xboxone_set_service_configuration_id", 1}, {"xboxone_read_player_leaderboard", 4},
    {"xboxseriesxs_set_high_frame_rate", 1}, {"xboxseriesxs_get_high_frame_rate", 0},
    {"xboxseriesxs_supports_high_frame_rate", 0}, {"xboxlive_get_user_count", 0}, {"xboxlive_get_user", 1},
    {"xboxlive_get_activating_user", 1}, {"xboxlive_user_is_active", 1}, {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1}, {"xboxlive_user_is_signing_in", 1}, {"xboxlive_user_is_remote", 1},
    {"xboxlive_gamedisplayname_for_user", 1}, {"xboxlive_appdisplayname_for_user", 1},
    {"xboxlive_gamertag_for_user", -1}, {"xboxlive_user_id_for_user", 1}, {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1}, {"xboxlive_reputation_for_user", 1}, {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1}, {"xboxlive_pad_for_user", 2}, {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2}, {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2}, {"xboxlive_verify_string_async", 2},
    {"xboxlive_get_token_and_signature", -1}, {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4}, {"xboxlive_achievement_show_achievements", 0},
    {"xboxlive_achievement_load_friends", 0}, {"xboxlive_achievement_load_leaderboard", 4},
    {"xboxlive_set_savedata_user", 1}, {"xboxlive_get_savedata_user", 0}, {"xboxlive_get_file_error", 0},
    {"xboxlive_fire_event", -1}, {"xboxlive_get_stats_for_user", -1}, {"xboxlive_stats_setup", 2},
    {"xboxlive_stats_set_stat_real", 3}, {"xboxlive_stats_set_stat_int", 3}, {"xboxlive_stats_set_stat_string", 3},
    {"xboxlive_stats_delete_stat", 2}, {"xboxlive_stats_get_stat", 2}, {"xboxlive_stats_get_stat_names", 1},
    {"xboxlive_stats_add_user", 1}, {"xboxlive_stats_remove_user", 1}, {"xboxlive_stats_flush_user", 2},
    {"xboxlive_stats_get_leaderboard", 6}, {"xboxlive_stats_get_social_leaderboard", 7},
    {"xboxlive_achievements_set_progress", 3}, {"xboxlive_get_achievement", 2}, {"xboxlive_get_achievements", -1},
    {"xboxlive_set_rich_presence", 3}, {"xboxlive_matchmaking_create", -1}, {"xboxlive_matchmaking_find", -1},
    {"xboxlive_matchmaking_start", 1}, {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1}, {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3}, {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4}, {"xboxlive_matchmaking_join_session", 3},
    {"xboxlive_matchmaking_set_find_timeout", 1}, {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2}, {"xboxlive_chat_set_muted", 2}, {"xboxlive_chat_get_muted", 1},
    {"xboxlive_chat_add_user", 1}, {"xboxlive_chat_remove_user", 1},
    {"xboxlive_chat_set_communication_relationship", 3}, {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0}, {"uwp_is_suspending", 0}, {"uwp_is_constrained", 0}, {"uwp_suspend", 0},
    {"uwp_show_help", 1}, {"uwp_check_privilege", 3}, {"psn_save_data_backup", 2},
    {"psn_get_leaderboard_score_range", 4}, {"psn_default_user_name", 0}, {"psn_name_for_pad", 1},
    {"psn_age_level_for_pad", 1}, {"psn_account_id_for_pad", 1}, {"psn_unlock_trophy", 2},
    {"psn_get_trophy_unlock_state", 1}, {"psn_init_np_libs", 3}, {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2}, {"psn_post_leaderboard_score", 3}, {"psn_post_leaderboard_score_comment", 4},
    {"psn_check_np_availability", 2}, {"psn_tick_error_dialog", 0}, {"psn_get_friends_scores", 4},
    {"psn_name_for_user", 1}, {"psn_default_user", 0}, {"psn_user_for_pad", 1}, {"psn_country_for_user", 1},
    {"psn_matchmaking_create_game_session", 0}, {"psn_set_content_restriction", 1}, {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1}, {"psn_get_tus_data", 2}, {"psn_set_tus_data", 4}, {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3}, {"psn_delete_tus_data", 2}, {"psn_content_restriction_add", 2},
    {"psn_mask_profanity", 1}, {"psn_tick", 0}, {"psn_init_trophy", 1}, {"psn_init_leaderboard", 1},
    {"psn_np_status", 1}, {"psn_show_error_dialog", 1}, {"psn_webapi_request", 0},
    {"psn_communication_restriction_status", 1}, {"psn_post_uds_event", 3}, {"psn_set_notice_screen_skip_flag", 0},
    {"psn_disable_notice_screen_skip_flag_auto_set", 0}, {"psn_notice_screen_skip_flag", 0},
    {"matchmaking_reset_create_params", 0}, {"matchmaking_add_create_param", 2}, {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1}, {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1}, {"matchmaking_session_set_open", 1},
    {"matchmaking_session_set_hidden", 1}, {"matchmaking_reset_find_params", 0}, {"matchmaking_add_find_param", 3},
    {"matchmaking_session_find", 0}, {"matchmaking_session_join", 1}, {"matchmaking_session_leave", 1},
    {"matchmaking_session_update", 1}, {"matchmaking_start", 2}, {"matchmaking_stop", 0},
    {"matchmaking_session_invite_start", 1}, {"matchmaking_send_invites_no_ui", 4}, {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0}, {"matchmaking_join_invite", 1}, {"kzc_start_movie_recording", 4},
    {"kzc_stop_movie_recording", 1}, {"kzc_pause_movie_recording", 0}, {"kzc_resume_movie_recording", 0},
    {"ps5_touchpad_mouse_enable", 1}, {"ps5_share_features_enable", 1}, {"ps5_share_features_disable", 1},
    {"ps5_gamepad_reset_color", 1}, {"ps5_gamepad_reset_colour", 1}, {"ps5_gamepad_set_vibration_mode", 2},
    {"ps5_gamepad_set_trigger_effect_off", 2}, {"ps5_gamepad_set_trigger_effect_feedback", 3},
    {"ps5_gamepad_set_trigger_effect_weapon", 5}, {"ps5_gamepad_set_trigger_effect_vibration", 5},
    {"ps5_gamepad_get_trigger_effect_state", 2}, {"ps5_set_high_frame_rate", 1}, {"ps5_get_game_presets", 1},
    {"switch_get_operation_mode", 0}, {"switch_get_performance_mode", 0}, {"switch_set_performance_config", 2},
    {"switch_set_cpu_boost_mode", 1}, {"switch_get_performance_config", 1},
    {"switch_language_get_desired_language", 0}, {"switch_set_local_network_mode", 1},
    {"switch_controller_vibration_permitted", 0}, {"switch_controller_show_strap_guide", 0},
    {"switch_controller_support_show", 0}, {"switch_controller_support_set_defaults", 0},
    {"switch_controller_support_set_all", 8}, {"switch_controller_support_set_identification_color", 2},
    {"switch_controller_support_set_identification_colour", 2},
    {"switch_controller_support_set_show_explain_text", 1},
    {"switch_controller_support_set_show_identification_colors", 1},
    {"switch_controller_support_set_show_identification_colours", 1},
    {"switch_controller_support_set_left_justify", 1}, {"switch_controller_support_set_permit_joycon_dual", 1},
    {"switch_controller_support_set_singleplayer_only", 1},
    {"switch_controller_support_set_maintain_connections", 1}, {"switch_controller_support_set_player_min", 1},
    {"switch_controller_support_set_player_max", 1}, {"switch_controller_support_set_explain_text", 2},
    {"switch_controller_support_get_player_count", 0}, {"switch_controller_support_get_selected_id", 0},
    {"switch_controller_joycon_set_holdtype", 1}, {"switch_controller_joycon_get_holdtype", 0},
    {"switch_controller_joycon_left_connected", 1}, {"switch_controller_joycon_right_connected", 1},
    {"switch_controller_set_supported_styles", 1}, {"switch_controller_get_supported_styles", 0},
    {"switch_controller_set_handheld_activation_mode", 1}, {"switch_controller_get_handheld_activation_mode", 0},
    {"switch_controller_vibrate_hd", 6}, {"switch_controller_acceleration", -1},
    {"switch_controller_angular_velocity", -1}, {"switch_controller_direction", -1}, {"switch_controller_angle", -1},
    {"switch_controller_is_at_rest", -1}, {"switch_controller_get_sixaxis_handle_count", 1},
    {"switch_controller_set_gyro_zero_drift_mode", 2}, {"switch_controller_get_gyro_zero_drift_mode", 3},
    {"switch_controller_is_sensor_fusion_enabled", 2}, {"switch_controller_enable_sensor_fusion", 3},
    {"switch_controller_set_sensor_fusion_params", 4}, {"switch_controller_get_sensor_fusion_params", 2},
    {"switch_controller_reset_sensor_fusion_params", 2}, {"switch_screenshot_disable", 0},
    {"switch_screenshot_enable", 0}, {"switch_screenshot_set_orientation", 1}, {"switch_recording_enable", 0},
    {"switch_recording_disable", 0}, {"switch_save_data_mount", 1}, {"switch_save_data_commit", 0},
    {"switch_save_data_unmount", 0}, {"switch_theme_set", 1}, {"switch_add_ssl_certificate", 2},
    {"switch_set_net_autoconnect", 1}, {"switch_accounts_get_accounts", 0}, {"switch_accounts_get_nickname", 1},
    {"switch_accounts_get_handle", 1}, {"switch_accounts_open_preselected_user", 0},
    {"switch_accounts_open_user", 1}, {"switch_accounts_close_user", 1}, {"switch_accounts_login_user", 1},
    {"switch_accounts_is_user_open", 1}, {"switch_accounts_is_user_online", 1},
    {"switch_accounts_select_account", -1}, {"switch_accounts_get_online_token", 1},
    {"switch_accounts_network_service_available", 1}, {"switch_irsensor_get_mode", 1},
    {"switch_irsensor_set_mode", 2}, {"switch_accounts_get_netid", 1}, {"switch_irsensor_common_config_set_all", 5},
    {"switch_irsensor_common_config_set_exposure_time", 2}, {"switch_irsensor_common_config_set_light_target", 2},
    {"switch_irsensor_common_config_set_gain", 2}, {"switch_irsensor_common_config_is_negative_image_used", 2},
    {"switch_irsensor_cluster_config_set_defaults", 1}, {"switch_irsensor_cluster_config_set_window_of_interest", 5},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", 2},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", 2},
    {"switch_irsensor_cluster_config_set_object_intensity_min", 2},
    {"switch_irsensor_cluster_config_set_external_light_filtering", 2},
    {"switch_irsensor_cluster_create_state_buffer", 1}, {"switch_irsensor_moment_config_set_defaults", 1},
    {"switch_irsensor_moment_config_set_window_of_interest", 5}, {"switch_irsensor_moment_config_set_preprocess", 2},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", 2},
    {"switch_irsensor_moment_create_state_buffer", 1}, {"switch_irsensor_image_config_set_defaults", 1},
    {"switch_irsensor_image_config_set_format", 2}, {"switch_irsensor_image_config_set_orig_format", 2},
    {"switch_irsensor_image_config_set_trimming_format", 2}, {"switch_irsensor_image_config_set_trimming_start", 3},
    {"switch_irsensor_image_config_set_external_light_filtering", 2},
    {"switch_irsensor_image_create_state_buffers", 1}, {"switch_irsensor_hand_config_set_mode", 2},
    {"switch_irsensor_hand_create_state_buffers", 1}, {"switch_bnvib_load", 1}, {"switch_bnvib_unload", 1},
    {"switch_bnvib_get_value", 2}, {"switch_bnvib_is_looping", 1}, {"switch_bnvib_get_loop_end_position", 1},
    {"switch_bnvib_get_loop_interval", 1}, {"switch_bnvib_get_loop_start_position", 1},
    {"switch_bnvib_get_length", 1}, {"switch_bnvib_get_sampling_rate", 1}, {"switch_matchmaking_start", 1},
    {"switch_matchmaking_stop", 1}, {"switch_matchmaking_session_create", 7},
    {"switch_matchmaking_session_leave", 2}, {"switch_matchmaking_session_find", 3},
    {"switch_matchmaking_session_join", 2}, {"switch_matchmaking_session_autojoin", 7},
    {"switch_matchmaking_session_close_participation", 2}, {"switch_matchmaking_session_open_participation", 2},
    {"switch_matchmaking_session_update_description", 3}, {"switch_gameserver_login_user", 3},
    {"switch_gameserver_logout_user", 1}, {"switch_controller_get_default_joycon_assignment", 0},
    {"switch_controller_set_default_joycon_assignment", 1}, {"switch_controller_start_lr_assignment", 0},
    {"switch_controller_stop_lr_assignment", 0}, {"switch_leaderboard_get_scores", -1},
    {"switch_leaderboard_post_score", 3}, {"switch_leaderboard_post_common_data", -1},
    {"switch_npln_login_prearranged_user", 3}, {"switch_npln_leaderboard_set_user_data", -1},
    {"switch_npln_leaderboard_get_user_data", 1}, {"switch_npln_leaderboard_set_score", -1},
    {"switch_npln_leaderboard_delete_score", 2}, {"switch_npln_leaderboard_get_scores_range", 6},
    {"switch_npln_leaderboard_get_scores_near", 5}, {"switch_npln_leaderboard_get_scores_near_user", 6},
    {"switch_npln_leaderboard_get_scores_of_users", 5}, {"switch_npln_leaderboard_get_scores_of_friends", 5},
    {"switch_npln_session_create", -1}, {"switch_npln_session_join", -1}, {"switch_npln_session_join_alias", -1},
    {"switch_npln_session_find", -1}, {"switch_npln_session_matchmake", -1}, {"switch_npln_session_destroy", 1},
    {"switch_npln_session_update", 2}, {"switch_npln_session_create_alias", 1}, {"switch_npln_session_send_data", 3},
    {"switch_npln_session_send_reliable", 3}, {"switch_npln_session_stream_open", 2},
    {"switch_npln_session_stream_send", 3}, {"switch_npln_session_stream_close", 2},
    {"switch_error_show_os_code", 1}, {"switch_error_get_os_code_info", 1}, {"switch_error_begin", 0},
    {"switch_error_end", 0}, {"switch_error_set_application_code", 1}, {"switch_error_set_dialog_message", 1},
    {"switch_error_set_fullscreen_message", 1}, {"switch_error_set_language_code", 1},
    {"switch_free_communication_start", 1}, {"switch_free_communication_end", 0},
    {"switch_free_communication_available", 0}, {"switch_check_profanity", 1}, {"switch_mask_profanity", 1},
};

// The Windows 8 live tiles, charms and app bar: 0 and a console note.
constexpr StubName kWindows8Names[] = {
    {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0}, {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0}, {"win8_livetile_queue_enable", 1}, {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6}, {"win8_appbar_remove_element", 1}, {"win8_share_image", 3},
    {"win8_share_screenshot", 2}, {"win8_share_file", 3}, {"win8_share_url", 3}, {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4}, {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1}, {"win8_search_enable", 1},
    {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1}, {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8}, {"win8_secondarytile_delete", 1}, {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1}, {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1}, {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1}, {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

// The same for the Windows store apps.
constexpr StubName kWindowsStoreNames[] = {
    {"uwp_livetile_tile_clear", 0}, {"uwp_livetile_badge_notification", 1}, {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1}, {"uwp_secondarytile_pin", 8}, {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2}, {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1}, {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2}, {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1}, {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1}, {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1}, {"uwp_appbar_enable", 1}, {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1}, {"uwp_device_touchscreen_available", 0},
};

// Serves every row of kZeroNames. The unnamed parameters are the calling instances, the argument
// count and the arguments; they stay in the signature because AddAll takes a TRoutine, and they go
// unread, so a call that passes odd values still gets 0. For example, achievement_post_score
// answers 0 whatever score it is given.
void F_StubZero(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }
// Serves every row of kMinusOneNames. Callers get -1 even where the name suggests a count or a
// yes/no answer: xboxone_get_user_count yields -1, not 0, so a loop that runs while i < count,
// starting from i = 0, does not execute at all. A script that tests such a result against 0 for
// equality takes a different path than it would with a name from kZeroNames.
void F_StubMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, -1); }
// The one routine here whose result is a string value and not a number, so that a script can go on
// to use it as text. It builds the string in result through QXCreateString, where its neighbours
// store a real through SetReal.
void F_StubString(RValue& result, CInstance*, CInstance*, int, RValue*) { QXCreateString(&result, ""); }
// No result: these answer undefined.
void F_StubNoResult(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Shared by every row of kWindows8Names. It differs from F_StubZero only in the console line, so
// moving a row between kWindows8Names and kZeroNames changes what is logged but not what the
// script receives.
void F_Windows8Stub(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Nothing here remembers an earlier call, so the line is sent again on every call: a game that
    // calls one of these names in each of 60 frames sends it 60 times. The text cannot say which
    // function was called, because one routine stands behind all the rows and its parameters do
    // not include the name. The trailing newline is part of the message.
    DebugConsoleOutput("Windows8 functionality not supported\n");
    // Needed besides the message: without it result would keep whatever the caller had put there,
    // as happens with F_StubNoResult, and scripts would no longer see the number 0.
    SetReal(&result, 0);
}

// Shared by every row of kWindowsStoreNames. The uwp_ prefix alone does not lead here:
// uwp_was_terminated, uwp_suspend and a few others are rows of kMinusOneNames, so they answer -1
// silently, while uwp_livetile_tile_clear answers 0 and writes the note.
void F_WindowsStoreStub(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Sent once per call with no limit, like the Windows 8 note. The wording differs from that
    // one, so a log shows which of the two families a game used, though not which function.
    DebugConsoleOutput("Windows UWP functionality not supported\n");
    // The same value as for the Windows 8 names, so a game that picks the win8_ or the uwp_
    // variant of a call can treat both results alike.
    SetReal(&result, 0);
}

// Takes the table by reference to an array, which lets the compiler deduce N from the argument. A
// plain pointer would lose the length, and the range-based loop below would not compile. Rows can
// therefore be added to or removed from a table without a count to keep in step. The routine
// applies to the whole table, so a name that needs another answer has to go in another table or be
// registered on its own, as extension_stubfunc_string is.
template <size_t N>
void AddAll(const StubName (&names)[N], TRoutine routine)
{
    // Rows are registered from first to last, so the order in a table is the order of the
    // Function_Add calls, and a row inserted in the middle moves all later ones back by one. The
    // first row of kZeroNames, for instance, becomes Function_Add("push_local_notification",
    // F_StubZero, 4, true). The last argument is true for every name registered in these
    // functions.
    for (const StubName& s : names) Function_Add(s.name, routine, s.argc, true);
}

} // namespace

// Registers its names one by one instead of through a table, and can be called separately from the
// platform stubs, which lets start-up place the two groups at different points of the registration
// order. It should run once, before scripts look the names up.
void AddWindowStubFunctions()
{
    // F_StubNoResult never touches result, so what the script sees is the value the caller left
    // there before the call. The undefined answer depends on the caller having prepared it that
    // way.
    Function_Add("window_handle", F_StubNoResult, 0, true);
    // Has the same routine and argument count as window_handle, so a script cannot tell the two
    // apart by their results.
    Function_Add("window_device", F_StubNoResult, 0, true);
    // Registered with one argument, unlike the two above. The stub ignores it, so its kind and
    // contents have no effect.
    Function_Add("window_post_message", F_StubNoResult, 1, true);
}

// Covers the names that answer quietly; those that also write a console note are left to
// InitMetroFunctions. The order of the three steps is the order in which the names are registered:
// all zeros, then all minus ones, then the single string function.
void AddPlatformStubFunctions()
{
    // This table also holds extension_stubfunc_real, the numeric counterpart of the string
    // function registered below.
    AddAll(kZeroNames, F_StubZero);
    // By far the longest table, which mixes several platforms. Because the routine is chosen per
    // table, one call covers them all, from ps4_share_screenshot_enable to switch_mask_profanity.
    AddAll(kMinusOneNames, F_StubMinusOne);
    // Registered directly because it is the only name that uses F_StubString, so a table would
    // have a single row. Like extension_stubfunc_real it is declared with 0 arguments.
    Function_Add("extension_stubfunc_string", F_StubString, 0, true);
}

void InitMetroFunctions()
{
    // Each row ends up on F_Windows8Stub, so win8_search_disable, for example, is added with 0
    // arguments and answers 0 after its note.
    AddAll(kWindows8Names, F_Windows8Stub);
    // The two tables cannot be merged by swapping the prefix. They differ in routine and message,
    // in rows (uwp_livetile_notification_template_add has no win8_ twin) and in counts:
    // uwp_appbar_add_element takes 7 arguments, win8_appbar_add_element 6.
    AddAll(kWindowsStoreNames, F_WindowsStoreStub);
}
