/*
 * Answers script calls to services this platform lacks: a handler here gives a fixed result, a
 * console line, a runtime error or nothing at all, and contacts no service. Four tables bind
 * script names to handlers with an argument count, many names sharing one handler. Handlers and
 * tables sit in the unnamed namespace, so the three functions at the end are the way in: each
 * passes its tables to Code_Function_RegisterRows. The handlers keep no changing state, so no call
 * depends on an earlier one. Adding a name takes one row, and a new handler only when its answer
 * is new.
 */
#include "platform/stub_families.h"

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"

// The names of other platforms' services, each on a fixed answer, so games
// made for those platforms still load and run here. No stub reads an argument
// unless its comment says so.

namespace {

// Bound to the longest run of rows in kSteamRows, writes and queries alike, so a change to this
// number reaches names such as steam_file_write and steam_get_stat_int together. Neither the
// argument count nor the arguments take part in the result.
VANTOR_BUILTIN(F_Steam_MinusOne) { SValue_SetReal(result, -1.0); }
// Gives 0 to a short run of rows, steam_initialised among them, while steam_is_user_logged_on
// gives -1. Moving a row between the two handlers therefore changes the number a script sees.
VANTOR_BUILTIN(F_Steam_Zero) { SValue_SetReal(result, 0.0); }
// Gives -1 as a 64-bit integer and not as a real, for steam_get_user_steam_id and the four
// steam_ugc_create_query names. A script that looks at the value's kind can tell it from the
// answer of F_Steam_MinusOne, though both hold -1.
VANTOR_BUILTIN(F_Steam_MinusOne64) {
  // Clearing has to come before the field writes, since after them it would wipe the answer. The
  // payload, the flags and the kind are then set by hand, and the three together make the value.
  SValue_Clear(result);
  result.v64 = -1;
  result.flags = 0;
  // The kind must agree with the field filled above: it marks the payload as the integer in v64
  // and not a real in val.
  result.kind = VALUE_INT64;
}
// These names answer with text, so they get an empty string and not -1, and a script that joins or
// measures the answer still works on a string. The result of steam_file_read is the same for each
// file name, as its argument is not looked at.
VANTOR_BUILTIN(F_Steam_EmptyString) { SValue_SetString(result, ""); }
// Leaves result untouched, so the script gets whatever the caller put there before the call. The
// two reset names and steam_ugc_start_item_update are bound to it.
VANTOR_BUILTIN(F_Steam_Nothing) {}
// steam_activate_overlay(kind): the kind is read as a 32-bit integer (a wrong kind is its getter's error).
VANTOR_BUILTIN(F_Steam_ActivateOverlay) {
  // The integer is thrown away; the call matters only for the check inside the getter. The argc
  // test keeps it from reading args[0] when the call came with no arguments.
  if (argc > 0) Arg_GetInt32(args, 0);
  // The kind has no effect on the answer: once the getter returns, 0 and 7 both give -1, and so
  // does a call without arguments.
  SValue_SetReal(result, -1.0);
}

// Serves every row of kWin8Rows, whatever its argument count. Nothing here remembers that the line
// was already printed, so a game that calls one of these names in each step prints it in each
// step.
VANTOR_BUILTIN(F_Win8_NotSupported) {
  DebugConsole->Output("Windows8 functionality not supported\n");
  // The same 0 goes to names that ask a question as to names that give an order, so
  // win8_device_touchscreen_available answers 0.
  SValue_SetReal(result, 0.0);
}

// Gives the same -1 as F_Steam_MinusOne but is bound only in kGenericStubRows, so either answer
// can change without the other. It prints nothing, unlike the Windows handlers, so calls to these
// names leave no line in the console.
VANTOR_BUILTIN(F_GenericStub) { SValue_SetReal(result, -1.0); }

// Handed to Output directly as its format text, so it must stay free of percent signs. The Windows
// Phone handlers share it, and a change of wording reaches them all.
const char kWinPhoneNotSupported[] = "Windows Phone functionality not supported on this platform\n";

// The tile setters of one text: "not supported" for exactly one string, else their own line.
void WinPhoneOneText(SValue& result, int argc, SValue* args, const char* usage) {
  // The count is tested first, so args[0] is not touched when there are no arguments. One string
  // passes; a single real, or two strings, goes to the usage line.
  if (argc == 1 && SValue_Kind(args[0]) == VALUE_STRING) {
    // The text that comes back is dropped. The kind was tested above, so the getter meets a string
    // here, and a wrong kind ends in the usage line and not in a getter's error.
    Arg_GetString(args, 0);
    DebugConsole->Output(kWinPhoneNotSupported);
  } else {
    // The usage text goes through %s, so it is printed as it stands and could hold a percent sign,
    // unlike the shared line above.
    DebugConsole->Output("%s", usage);
  }
  // Both branches end in 0, so a script cannot tell a well-formed call from a wrong one by the
  // result; only the console line differs. No runtime error is raised here, unlike in
  // winphone_tile_cycle_images.
  SValue_SetReal(result, 0.0);
}

// Makes one handler per script name, because the usage line carries that name and WinPhoneOneText
// gets it only as ready text. The body relies on result, argc and args, the parameter names that
// VANTOR_BUILTIN supplies.
#define WINPHONE_TEXT(handler, usage) \
  VANTOR_BUILTIN(handler) { WinPhoneOneText(result, argc, args, usage); }
// An entry of this list and a row of kWinPhoneRows belong together: a script reaches the handler
// only through the table. The script name inside the text is typed by hand and has to be kept
// equal to the table's. For example, winphone_tile_title(5) fails the string test, prints the
// first text and gives 0.
WINPHONE_TEXT(F_WinPhone_TileTitle, "incorrect arguments to winphone_tile_title( title )\n")
WINPHONE_TEXT(F_WinPhone_TileBackTitle, "incorrect arguments to winphone_tile_back_title( title )\n")
WINPHONE_TEXT(F_WinPhone_TileBackContent, "incorrect arguments to winphone_tile_back_content( content )\n")
WINPHONE_TEXT(F_WinPhone_TileBackContentWide, "incorrect arguments to winphone_tile_back_content_wide( content )\n")
WINPHONE_TEXT(F_WinPhone_TileFrontImage, "incorrect arguments to winphone_tile_front_image( filename )\n")
WINPHONE_TEXT(F_WinPhone_TileFrontImageSmall, "incorrect arguments to winphone_tile_front_image_small( filename )\n")
WINPHONE_TEXT(F_WinPhone_TileFrontImageWide, "incorrect arguments to winphone_tile_front_image_wide( filename )\n")
WINPHONE_TEXT(F_WinPhone_TileBackImage, "incorrect arguments to winphone_tile_back_image( filename )\n")
WINPHONE_TEXT(F_WinPhone_TileBackImageWide, "incorrect arguments to winphone_tile_back_image_wide( filename )\n")
WINPHONE_TEXT(F_WinPhone_TileIconImage, "incorrect arguments to winphone_tile_icon_image( filename )\n")
WINPHONE_TEXT(F_WinPhone_TileSmallIconImage, "incorrect arguments to winphone_tile_small_icon_image( filename )\n")
WINPHONE_TEXT(F_WinPhone_TileSmallBackgroundImage,
              "incorrect arguments to winphone_tile_small_background_image( filename )\n")
#undef WINPHONE_TEXT

VANTOR_BUILTIN(F_WinPhone_NotSupported) { DebugConsole->Output(kWinPhoneNotSupported); }
// Tests neither count nor kind, unlike the one-text setters, so winphone_tile_wide_content(1, 2)
// prints the same line as a call with two strings. It also sets 0, where F_WinPhone_NotSupported
// leaves result as it came.
VANTOR_BUILTIN(F_WinPhone_TileWideContent) {
  DebugConsole->Output(kWinPhoneNotSupported);
  SValue_SetReal(result, 0.0);
}
// winphone_tile_cycle_images(file, ...): 1 to 9 arguments, the first a string.
VANTOR_BUILTIN(F_WinPhone_TileCycleImages) {
  // Set before the checks, so that both ways out, the early return and the error at the end, find
  // 0 already in result.
  SValue_SetReal(result, 0.0);
  // The table gives this name -1 as its count, so the limits are kept here: 9 strings pass, 10 go
  // to the usage line. The lower bound comes before the look at args[0], which is not there when
  // the call has no arguments.
  if (argc >= 1 && argc <= 9 && SValue_Kind(args[0]) == VALUE_STRING) {
    // Only the first argument has to be a string; a later one of another kind is passed over
    // without an error. With ("a.png", 5, "b.png") the getter runs for 0 and 2, and the line below
    // is printed once.
    for (int i = 0; i < argc; ++i)
      if (SValue_Kind(args[i]) == VALUE_STRING) Arg_GetString(args, i);
    DebugConsole->Output(kWinPhoneNotSupported);
    return;
  }
  // Reached by no arguments, by more than nine, and by a first argument that is not a string. The
  // expected form is printed before the runtime error is raised, so the line is in the console
  // however the error is handled.
  DebugConsole->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  Error_ShowRuntime("Illegal argument count", false);
}

// A row holds a script name, its handler and a count of arguments. The rows stand in runs by
// handler: the overlay call alone, then -1, 0, the 64-bit -1, the empty string and no answer at
// all. To change what a name gives, change its handler and move it to that run. Counts differ
// freely under one handler, from 0 for steam_get_app_id to 4 for steam_publish_workshop_file,
// since the shared handlers do not look at arguments.
const SBuiltinRow kSteamRows[] = {
    {"steam_activate_overlay", F_Steam_ActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_Steam_MinusOne, 0},
    {"steam_is_overlay_activated", F_Steam_MinusOne, 0},
    {"steam_is_cloud_enabled_for_app", F_Steam_MinusOne, 0},
    {"steam_is_cloud_enabled_for_account", F_Steam_MinusOne, 0},
    {"steam_file_persisted", F_Steam_MinusOne, 1},
    {"steam_get_quota_total", F_Steam_MinusOne, 0},
    {"steam_get_quota_free", F_Steam_MinusOne, 0},
    {"steam_file_write", F_Steam_MinusOne, 3},
    {"steam_file_write_file", F_Steam_MinusOne, 2},
    {"steam_file_delete", F_Steam_MinusOne, 1},
    {"steam_file_exists", F_Steam_MinusOne, 1},
    {"steam_file_size", F_Steam_MinusOne, 1},
    {"steam_file_share", F_Steam_MinusOne, 1},
    {"steam_publish_workshop_file", F_Steam_MinusOne, 4},
    {"steam_is_screenshot_requested", F_Steam_MinusOne, 0},
    {"steam_send_screenshot", F_Steam_MinusOne, 3},
    {"steam_is_user_logged_on", F_Steam_MinusOne, 0},
    {"steam_set_achievement", F_Steam_MinusOne, 1},
    {"steam_get_achievement", F_Steam_MinusOne, 1},
    {"steam_clear_achievement", F_Steam_MinusOne, 1},
    {"steam_set_stat_int", F_Steam_MinusOne, 2},
    {"steam_set_stat_float", F_Steam_MinusOne, 2},
    {"steam_set_stat_avg_rate", F_Steam_MinusOne, 3},
    {"steam_get_stat_int", F_Steam_MinusOne, 1},
    {"steam_get_stat_float", F_Steam_MinusOne, 1},
    {"steam_get_stat_avg_rate", F_Steam_MinusOne, 1},
    {"steam_stats_ready", F_Steam_MinusOne, 0},
    {"steam_create_leaderboard", F_Steam_MinusOne, 3},
    {"steam_upload_score", F_Steam_MinusOne, 2},
    {"steam_download_scores_around_user", F_Steam_MinusOne, 3},
    {"steam_download_scores", F_Steam_MinusOne, 3},
    {"steam_download_friends_scores", F_Steam_MinusOne, 1},
    {"steam_upload_score_buffer", F_Steam_MinusOne, 3},
    {"steam_upload_score_ext", F_Steam_MinusOne, 3},
    {"steam_upload_score_buffer_ext", F_Steam_MinusOne, 4},
    {"steam_get_app_id", F_Steam_MinusOne, 0},
    {"steam_get_user_account_id", F_Steam_MinusOne, 0},
    {"steam_ugc_download", F_Steam_MinusOne, 2},
    {"steam_ugc_create_item", F_Steam_MinusOne, 2},
    {"steam_ugc_set_item_title", F_Steam_MinusOne, 2},
    {"steam_ugc_set_item_description", F_Steam_MinusOne, 2},
    {"steam_ugc_set_item_visibility", F_Steam_MinusOne, 2},
    {"steam_ugc_set_item_tags", F_Steam_MinusOne, 2},
    {"steam_ugc_set_item_content", F_Steam_MinusOne, 2},
    {"steam_ugc_set_item_preview", F_Steam_MinusOne, 2},
    {"steam_ugc_submit_item_update", F_Steam_MinusOne, 2},
    {"steam_ugc_get_item_update_progress", F_Steam_MinusOne, 1},
    {"steam_ugc_subscribe_item", F_Steam_MinusOne, 1},
    {"steam_ugc_unsubscribe_item", F_Steam_MinusOne, 1},
    {"steam_ugc_num_subscribed_items", F_Steam_MinusOne, 0},
    {"steam_ugc_get_subscribed_items", F_Steam_MinusOne, 1},
    {"steam_ugc_get_item_install_info", F_Steam_MinusOne, 2},
    {"steam_ugc_get_item_update_info", F_Steam_MinusOne, 2},
    {"steam_ugc_request_item_details", F_Steam_MinusOne, 2},
    {"steam_ugc_query_set_cloud_filename_filter", F_Steam_MinusOne, 2},
    {"steam_ugc_query_set_match_any_tag", F_Steam_MinusOne, 2},
    {"steam_ugc_query_set_search_text", F_Steam_MinusOne, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_Steam_MinusOne, 2},
    {"steam_ugc_query_add_required_tag", F_Steam_MinusOne, 2},
    {"steam_ugc_query_add_excluded_tag", F_Steam_MinusOne, 2},
    {"steam_ugc_query_set_return_long_description", F_Steam_MinusOne, 2},
    {"steam_ugc_query_set_return_total_only", F_Steam_MinusOne, 2},
    {"steam_ugc_query_set_allow_cached_response", F_Steam_MinusOne, 2},
    {"steam_ugc_send_query", F_Steam_MinusOne, 1},
    {"steam_initialised", F_Steam_Zero, 0},
    {"steam_activate_overlay_browser", F_Steam_Zero, 1},
    {"steam_activate_overlay_user", F_Steam_Zero, 2},
    {"steam_activate_overlay_store", F_Steam_Zero, 1},
    {"steam_get_user_persona_name", F_Steam_Zero, 1},
    {"steam_get_user_steam_id", F_Steam_MinusOne64, 0},
    {"steam_ugc_create_query_user", F_Steam_MinusOne64, 4},
    {"steam_ugc_create_query_user_ex", F_Steam_MinusOne64, 7},
    {"steam_ugc_create_query_all", F_Steam_MinusOne64, 3},
    {"steam_ugc_create_query_all_ex", F_Steam_MinusOne64, 5},
    {"steam_get_persona_name", F_Steam_EmptyString, 0},
    {"steam_file_read", F_Steam_EmptyString, 1},
    {"steam_current_game_language", F_Steam_EmptyString, 1},
    {"steam_available_languages", F_Steam_EmptyString, 1},
    {"steam_reset_all_stats", F_Steam_Nothing, 0},
    {"steam_reset_all_stats_achievements", F_Steam_Nothing, 0},
    {"steam_ugc_start_item_update", F_Steam_Nothing, 2},
};
// All rows share one handler, so only name and count vary, from 0 for win8_livetile_tile_clear to
// 8 for win8_secondarytile_pin. A name that should answer anything but 0 needs a handler of its
// own.
const SBuiltinRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", F_Win8_NotSupported, 4},
    {"win8_livetile_tile_clear", F_Win8_NotSupported, 0},
    {"win8_livetile_badge_notification", F_Win8_NotSupported, 1},
    {"win8_livetile_badge_clear", F_Win8_NotSupported, 0},
    {"win8_livetile_queue_enable", F_Win8_NotSupported, 1},
    {"win8_appbar_enable", F_Win8_NotSupported, 1},
    {"win8_appbar_add_element", F_Win8_NotSupported, 6},
    {"win8_appbar_remove_element", F_Win8_NotSupported, 1},
    {"win8_share_image", F_Win8_NotSupported, 3},
    {"win8_share_screenshot", F_Win8_NotSupported, 2},
    {"win8_share_file", F_Win8_NotSupported, 3},
    {"win8_share_url", F_Win8_NotSupported, 3},
    {"win8_share_text", F_Win8_NotSupported, 3},
    {"win8_settingscharm_add_entry", F_Win8_NotSupported, 2},
    {"win8_settingscharm_add_html_entry", F_Win8_NotSupported, 3},
    {"win8_settingscharm_add_xaml_entry", F_Win8_NotSupported, 4},
    {"win8_settingscharm_set_xaml_property", F_Win8_NotSupported, 4},
    {"win8_settingscharm_get_xaml_property", F_Win8_NotSupported, 3},
    {"win8_settingscharm_remove_entry", F_Win8_NotSupported, 1},
    {"win8_search_enable", F_Win8_NotSupported, 1},
    {"win8_search_disable", F_Win8_NotSupported, 0},
    {"win8_search_add_suggestions", F_Win8_NotSupported, 1},
    {"win8_device_touchscreen_available", F_Win8_NotSupported, 0},
    {"win8_secondarytile_pin", F_Win8_NotSupported, 8},
    {"win8_secondarytile_delete", F_Win8_NotSupported, 1},
    {"win8_secondarytile_badge_notification", F_Win8_NotSupported, 2},
    {"win8_livetile_notification_begin", F_Win8_NotSupported, 1},
    {"win8_livetile_notification_secondary_begin", F_Win8_NotSupported, 2},
    {"win8_livetile_notification_expiry", F_Win8_NotSupported, 1},
    {"win8_livetile_notification_tag", F_Win8_NotSupported, 1},
    {"win8_livetile_notification_text_add", F_Win8_NotSupported, 1},
    {"win8_livetile_notification_image_add", F_Win8_NotSupported, 1},
    {"win8_livetile_notification_end", F_Win8_NotSupported, 0},
};
// All rows answer -1 without a console line. Five of them carry -1 as their count too,
// xboxone_fire_event for one; that number is about the arguments and has nothing to do with the
// answer. The xboxone_ and xboxlive_ names are separate rows even where the rest of the name is
// equal, so a change meant for both has to be made twice.
const SBuiltinRow kGenericStubRows[] = {
    {"ps4_share_screenshot_enable", F_GenericStub, 1},
    {"ps4_share_video_enable", F_GenericStub, 1},
    {"xboxone_get_user_count", F_GenericStub, 0},
    {"xboxone_get_user", F_GenericStub, 1},
    {"xboxone_get_activating_user", F_GenericStub, 1},
    {"xboxone_user_is_active", F_GenericStub, 1},
    {"xboxone_user_is_guest", F_GenericStub, 1},
    {"xboxone_user_is_signed_in", F_GenericStub, 1},
    {"xboxone_user_is_remote", F_GenericStub, 1},
    {"xboxone_gamedisplayname_for_user", F_GenericStub, 1},
    {"xboxone_appdisplayname_for_user", F_GenericStub, 1},
    {"xboxone_user_id_for_user", F_GenericStub, 1},
    {"xboxone_agegroup_for_user", F_GenericStub, 1},
    {"xboxone_gamerscore_for_user", F_GenericStub, 1},
    {"xboxone_reputation_for_user", F_GenericStub, 1},
    {"xboxone_user_for_pad", F_GenericStub, 1},
    {"xboxone_pad_count_for_user", F_GenericStub, 1},
    {"xboxone_pad_for_user", F_GenericStub, 2},
    {"xboxone_sponsor_for_user", F_GenericStub, 2},
    {"xboxone_show_account_picker", F_GenericStub, 2},
    {"xboxone_sprite_add_from_gamerpicture", F_GenericStub, 4},
    {"xboxone_show_profile_card_for_user", F_GenericStub, 2},
    {"xboxone_generate_player_session_id", F_GenericStub, 0},
    {"xboxone_set_savedata_user", F_GenericStub, 1},
    {"xboxone_get_savedata_user", F_GenericStub, 0},
    {"xboxone_get_file_error", F_GenericStub, 0},
    {"xboxone_was_terminated", F_GenericStub, 0},
    {"xboxone_is_suspending", F_GenericStub, 0},
    {"xboxone_is_constrained", F_GenericStub, 0},
    {"xboxone_suspend", F_GenericStub, 0},
    {"xboxone_show_help", F_GenericStub, 1},
    {"xboxone_stats_setup", F_GenericStub, 2},
    {"xboxone_stats_set_stat_real", F_GenericStub, 3},
    {"xboxone_stats_set_stat_int", F_GenericStub, 3},
    {"xboxone_stats_set_stat_string", F_GenericStub, 3},
    {"xboxone_stats_delete_stat", F_GenericStub, 2},
    {"xboxone_stats_get_stat", F_GenericStub, 2},
    {"xboxone_stats_get_stat_names", F_GenericStub, 1},
    {"xboxone_stats_add_user", F_GenericStub, 1},
    {"xboxone_stats_remove_user", F_GenericStub, 1},
    {"xboxone_stats_flush_user", F_GenericStub, 2},
    {"xboxone_stats_get_leaderboard", F_GenericStub, 6},
    {"xboxone_stats_get_social_leaderboard", F_GenericStub, 7},
    {"xboxone_achievements_set_progress", F_GenericStub, 3},
    {"xboxone_set_rich_presence", F_GenericStub, 3},
    {"xboxone_matchmaking_create", F_GenericStub, 4},
    {"xboxone_matchmaking_find", F_GenericStub, 3},
    {"xboxone_matchmaking_start", F_GenericStub, 1},
    {"xboxone_matchmaking_stop", F_GenericStub, 1},
    {"xboxone_matchmaking_session_get_users", F_GenericStub, 1},
    {"xboxone_matchmaking_session_leave", F_GenericStub, 1},
    {"xboxone_matchmaking_send_invites", F_GenericStub, 3},
    {"xboxone_matchmaking_set_joinable_session", F_GenericStub, 2},
    {"xboxone_matchmaking_join_invite", F_GenericStub, 4},
    {"xboxone_matchmaking_join_session", F_GenericStub, 3},
    {"xboxone_chat_add_user_to_channel", F_GenericStub, 2},
    {"xboxone_chat_remove_user_from_channel", F_GenericStub, 2},
    {"xboxone_chat_set_muted", F_GenericStub, 1},
    {"xboxone_set_service_configuration_id", F_GenericStub, 1},
    {"xboxone_read_player_leaderboard", F_GenericStub, 4},
    {"xboxone_check_privilege", F_GenericStub, 3},
    {"xboxone_fire_event", F_GenericStub, -1},
    {"xboxone_get_stats_for_user", F_GenericStub, -1},
    {"xboxlive_get_user_count", F_GenericStub, 0},
    {"xboxlive_get_user", F_GenericStub, 1},
    {"xboxlive_get_activating_user", F_GenericStub, 1},
    {"xboxlive_user_is_active", F_GenericStub, 1},
    {"xboxlive_user_is_guest", F_GenericStub, 1},
    {"xboxlive_user_is_signed_in", F_GenericStub, 1},
    {"xboxlive_user_is_signing_in", F_GenericStub, 1},
    {"xboxlive_user_is_remote", F_GenericStub, 1},
    {"xboxlive_gamedisplayname_for_user", F_GenericStub, 1},
    {"xboxlive_appdisplayname_for_user", F_GenericStub, 1},
    {"xboxlive_gamertag_for_user", F_GenericStub, -1},
    {"xboxlive_user_id_for_user", F_GenericStub, 1},
    {"xboxlive_agegroup_for_user", F_GenericStub, 1},
    {"xboxlive_gamerscore_for_user", F_GenericStub, 1},
    {"xboxlive_reputation_for_user", F_GenericStub, 1},
    {"xboxlive_user_for_pad", F_GenericStub, 1},
    {"xboxlive_pad_count_for_user", F_GenericStub, 1},
    {"xboxlive_pad_for_user", F_GenericStub, 2},
    {"xboxlive_sponsor_for_user", F_GenericStub, 2},
    {"xboxlive_show_account_picker", F_GenericStub, 2},
    {"xboxlive_sprite_add_from_gamerpicture", F_GenericStub, 4},
    {"xboxlive_show_profile_card_for_user", F_GenericStub, 2},
    {"xboxlive_generate_player_session_id", F_GenericStub, 0},
    {"xboxlive_read_player_leaderboard", F_GenericStub, 4},
    {"xboxlive_set_savedata_user", F_GenericStub, 1},
    {"xboxlive_get_savedata_user", F_GenericStub, 0},
    {"xboxlive_get_file_error", F_GenericStub, 0},
    {"xboxlive_stats_setup", F_GenericStub, 2},
    {"xboxlive_stats_set_stat_real", F_GenericStub, 3},
    {"xboxlive_stats_set_stat_int", F_GenericStub, 3},
    {"xboxlive_stats_set_stat_string", F_GenericStub, 3},
    {"xboxlive_stats_delete_stat", F_GenericStub, 2},
    {"xboxlive_stats_get_stat", F_GenericStub, 2},
    {"xboxlive_stats_get_stat_names", F_GenericStub, 1},
    {"xboxlive_stats_add_user", F_GenericStub, 1},
    {"xboxlive_stats_remove_user", F_GenericStub, 1},
    {"xboxlive_stats_flush_user", F_GenericStub, 2},
    {"xboxlive_stats_get_leaderboard", F_GenericStub, 6},
    {"xboxlive_stats_get_social_leaderboard", F_GenericStub, 7},
    {"xboxlive_achievements_set_progress", F_GenericStub, 3},
    {"xboxlive_set_rich_presence", F_GenericStub, 3},
    {"xboxlive_matchmaking_create", F_GenericStub, 4},
    {"xboxlive_matchmaking_find", F_GenericStub, 3},
    {"xboxlive_matchmaking_start", F_GenericStub, 1},
    {"xboxlive_matchmaking_stop", F_GenericStub, 1},
    {"xboxlive_matchmaking_session_get_users", F_GenericStub, 1},
    {"xboxlive_matchmaking_session_leave", F_GenericStub, 1},
    {"xboxlive_matchmaking_send_invites", F_GenericStub, 3},
    {"xboxlive_matchmaking_set_joinable_session", F_GenericStub, 2},
    {"xboxlive_matchmaking_join_invite", F_GenericStub, 4},
    {"xboxlive_matchmaking_join_session", F_GenericStub, 3},
    {"xboxlive_chat_add_user_to_channel", F_GenericStub, 2},
    {"xboxlive_chat_remove_user_from_channel", F_GenericStub, 2},
    {"xboxlive_chat_set_muted", F_GenericStub, 2},
    {"xboxlive_set_service_configuration_id", F_GenericStub, 1},
    {"xboxlive_fire_event", F_GenericStub, -1},
    {"xboxlive_get_stats_for_user", F_GenericStub, -1},
    {"uwp_was_terminated", F_GenericStub, 0},
    {"uwp_is_suspending", F_GenericStub, 0},
    {"uwp_is_constrained", F_GenericStub, 0},
    {"uwp_suspend", F_GenericStub, 0},
    {"uwp_show_help", F_GenericStub, 1},
    {"uwp_check_privilege", F_GenericStub, 3},
    {"psn_get_leaderboard_score_range", F_GenericStub, 4},
    {"psn_default_user_name", F_GenericStub, 0},
    {"psn_name_for_pad", F_GenericStub, 1},
    {"psn_unlock_trophy", F_GenericStub, 2},
    {"psn_get_trophy_unlock_state", F_GenericStub, 1},
    {"psn_init_np_libs", F_GenericStub, 3},
    {"psn_exit_np_libs", F_GenericStub, 0},
    {"psn_get_leaderboard_score", F_GenericStub, 2},
    {"psn_post_leaderboard_score", F_GenericStub, 3},
    {"psn_post_leaderboard_score_comment", F_GenericStub, 4},
    {"psn_check_np_availability", F_GenericStub, 2},
    {"psn_tick_error_dialog", F_GenericStub, 0},
    {"psn_get_friends_scores", F_GenericStub, 4},
    {"psn_name_for_user", F_GenericStub, 1},
    {"psn_default_user", F_GenericStub, 0},
    {"psn_user_for_pad", F_GenericStub, 1},
    {"psn_set_content_restriction", F_GenericStub, 1},
    {"psn_load_modules", F_GenericStub, 0},
    {"psn_get_avatar_url", F_GenericStub, 1},
    {"psn_get_tus_data", F_GenericStub, 2},
    {"psn_set_tus_data", F_GenericStub, 4},
    {"psn_get_tus_variable", F_GenericStub, 2},
    {"psn_set_tus_variable", F_GenericStub, 3},
    {"psn_delete_tus_data", F_GenericStub, 2},
    {"psn_content_restriction_add", F_GenericStub, 2},
    {"psn_net_check", F_GenericStub, 1},
    {"psn_setup_trophies", F_GenericStub, 0},
    {"psn_tick", F_GenericStub, 0},
    {"psn_init_trophy", F_GenericStub, 1},
    {"psn_np_status", F_GenericStub, 1},
    {"psn_show_error_dialog", F_GenericStub, 1},
    {"psn_check_free_space", F_GenericStub, 2},
    {"matchmaking_reset_create_params", F_GenericStub, 0},
    {"matchmaking_add_create_param", F_GenericStub, 2},
    {"matchmaking_session_create", F_GenericStub, 2},
    {"matchmaking_session_get_users", F_GenericStub, 1},
    {"matchmaking_session_get_owner", F_GenericStub, 1},
    {"matchmaking_session_set_closed", F_GenericStub, 1},
    {"matchmaking_session_set_open", F_GenericStub, 1},
    {"matchmaking_session_set_hidden", F_GenericStub, 1},
    {"matchmaking_reset_find_params", F_GenericStub, 0},
    {"matchmaking_add_find_param", F_GenericStub, 3},
    {"matchmaking_session_find", F_GenericStub, 0},
    {"matchmaking_session_join", F_GenericStub, 1},
    {"matchmaking_session_leave", F_GenericStub, 1},
    {"matchmaking_session_update", F_GenericStub, 1},
    {"matchmaking_start", F_GenericStub, 2},
    {"matchmaking_stop", F_GenericStub, 0},
    {"matchmaking_session_invite_start", F_GenericStub, 1},
    {"matchmaking_send_invites_no_ui", F_GenericStub, 4},
    {"matchmaking_send_invites", F_GenericStub, 3},
    {"matchmaking_tick_invites", F_GenericStub, 0},
    {"matchmaking_join_invite", F_GenericStub, 1},
    {"video_open", F_GenericStub, 1},
    {"video_close", F_GenericStub, 0},
    {"video_draw", F_GenericStub, 0},
    {"video_set_volume", F_GenericStub, 1},
};
// The first twelve rows point at the handlers made by WINPHONE_TEXT, one each. The three on
// F_WinPhone_NotSupported print without setting result, both spellings of the background colour
// among them. The last row has -1 because its handler takes a varying number of arguments and
// checks it itself.
const SBuiltinRow kWinPhoneRows[] = {
    {"winphone_tile_title", F_WinPhone_TileTitle, 1},
    {"winphone_tile_back_title", F_WinPhone_TileBackTitle, 1},
    {"winphone_tile_back_content", F_WinPhone_TileBackContent, 1},
    {"winphone_tile_back_content_wide", F_WinPhone_TileBackContentWide, 1},
    {"winphone_tile_front_image", F_WinPhone_TileFrontImage, 1},
    {"winphone_tile_front_image_small", F_WinPhone_TileFrontImageSmall, 1},
    {"winphone_tile_front_image_wide", F_WinPhone_TileFrontImageWide, 1},
    {"winphone_tile_back_image", F_WinPhone_TileBackImage, 1},
    {"winphone_tile_back_image_wide", F_WinPhone_TileBackImageWide, 1},
    {"winphone_tile_icon_image", F_WinPhone_TileIconImage, 1},
    {"winphone_tile_small_icon_image", F_WinPhone_TileSmallIconImage, 1},
    {"winphone_tile_small_background_image", F_WinPhone_TileSmallBackgroundImage, 1},
    {"winphone_tile_count", F_WinPhone_NotSupported, 1},
    {"winphone_tile_background_color", F_WinPhone_NotSupported, 1},
    {"winphone_tile_background_colour", F_WinPhone_NotSupported, 1},
    {"winphone_tile_wide_content", F_WinPhone_TileWideContent, 2},
    {"winphone_tile_cycle_images", F_WinPhone_TileCycleImages, -1},
};

}  // namespace

// Keeps no note of having run, so a second call would hand the same rows over again.
void InitSteamFunctions() { Code_Function_RegisterRows(kSteamRows); }
// Only the Windows 8 names go in here. The Windows Phone ones, though close in wording, come with
// StubFamilies_RegisterDeviceStubs.
void InitWin8Functions() { Code_Function_RegisterRows(kWin8Rows); }
// Registers two tables in one call, so a caller cannot take the phone names without the generic
// ones.
void StubFamilies_RegisterDeviceStubs() {
  // The two tables have no name in common, so their order does not decide which handler a name
  // gets.
  Code_Function_RegisterRows(kWinPhoneRows);
  Code_Function_RegisterRows(kGenericStubRows);
}
