// The constant table: the rows of the built-in and the platform's constants
// where the program holds them, then the entries added while a game runs,
// searched from the newest entry.
#include "foundation/constants.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/resource_names.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"

namespace {
// The literal has the f suffix, so pi is rounded to float before it is widened: scripts see about
// 3.1415927410, which differs from the double value of pi from the eighth significant digit on.
constexpr double kPi = static_cast<double>(3.14159265358979323846f);

// The built-in constants, in the order they are defined; a run without
// version-2 content, or in Steam mode, leaves the tables marked so out.
constexpr SConstantRow kCore[] = {
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1},
    {"false", 0}, {"pi", kPi},
    {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4}, {"pr_trianglestrip", 5},
    {"pr_trianglefan", 6},
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752}, {"c_fuchsia", 16711935},
    {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280}, {"c_ltgray", 12632256}, {"c_maroon", 128},
    {"c_navy", 8388608}, {"c_olive", 32896}, {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256},
    {"c_teal", 8421376}, {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_one", 2},
    {"bm_src_color", 3}, {"bm_src_colour", 3}, {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4},
    {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8},
    {"bm_dest_color", 9}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
};
// A run condition belongs to a whole table, not to a row, so these rows stand apart from their
// neighbours to be left out together.
constexpr SConstantRow kTextureFilters[] = {
    {"tf_point", 0}, {"tf_linear", 1}, {"tf_anisotropic", 2},
    {"mip_off", 0}, {"mip_on", 1}, {"mip_markedonly", 2},
};
// kBuiltIns names this table at two places, so its 12 rows count as 24 in Code_Constant_Count and
// shift the index of what follows. A lookup by name stops at the second listing.
constexpr SConstantRow kAudio[] = {
    {"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1}, {"audio_falloff_inverse_distance_clamped", 2},
    {"audio_falloff_linear_distance", 3}, {"audio_falloff_linear_distance_clamped", 4},
    {"audio_falloff_exponent_distance", 5}, {"audio_falloff_exponent_distance_clamped", 6}, {"audio_old_system", 0},
    {"audio_new_system", 1}, {"audio_mono", 0}, {"audio_stereo", 1}, {"audio_3d", 2},
};
// The function keys do not run on evenly: vk_f1 to vk_f10 are 112 to 121, but vk_f11 is 128 and
// vk_f12 is 129. Adding an offset to vk_f1 therefore works up to vk_f10.
constexpr SConstantRow kInput[] = {
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16}, {"vk_control", 17},
    {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8}, {"vk_tab", 9}, {"vk_pause", 19},
    {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39}, {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36},
    {"vk_end", 35}, {"vk_delete", 46}, {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34}, {"vk_f1", 112},
    {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117}, {"vk_f7", 118}, {"vk_f8", 119},
    {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 128}, {"vk_f12", 129}, {"vk_numpad0", 96}, {"vk_numpad1", 97},
    {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100}, {"vk_numpad5", 101}, {"vk_numpad6", 102},
    {"vk_numpad7", 103}, {"vk_numpad8", 104}, {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106},
    {"vk_subtract", 109}, {"vk_add", 107}, {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162},
    {"vk_lalt", 164}, {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165},
    {"gp_face1", 32769}, {"gp_face2", 32770}, {"gp_face3", 32771}, {"gp_face4", 32772}, {"gp_shoulderl", 32773},
    {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775}, {"gp_shoulderrb", 32776}, {"gp_select", 32777},
    {"gp_start", 32778}, {"gp_stickl", 32779}, {"gp_stickr", 32780}, {"gp_padu", 32781}, {"gp_padd", 32782},
    {"gp_padl", 32783}, {"gp_padr", 32784}, {"gp_axislh", 32785}, {"gp_axislv", 32786}, {"gp_axisrh", 32787},
    {"gp_axisrv", 32788},
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_clean_up", 12}, {"ev_step", 3}, {"ev_alarm", 2}, {"ev_keyboard", 5},
    {"ev_mouse", 6}, {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9}, {"ev_keyrelease", 10},
    {"ev_trigger", 11},
};
// ev_cleanup has the same value, 12, as ev_clean_up in kInput. The spelling in kInput has no run
// condition, so it is found in runs where this one is not.
constexpr SConstantRow kEventKindsVersion2[] = {
    {"ev_cleanup", 12}, {"ev_gesture", 13}, {"ev_pre_create", 14},
};
// Values start again from 0 for several groups: ev_left_button, ev_outside and ev_step_normal are
// all 0. A number cannot be turned back into one name without knowing its group.
constexpr SConstantRow kEventNumbers[] = {
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
    {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
    {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
    {"ev_global_press", 12}, {"ev_global_release", 13}, {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17},
    {"ev_joystick1_up", 18}, {"ev_joystick1_down", 19}, {"ev_joystick1_button1", 21}, {"ev_joystick1_button2", 22},
    {"ev_joystick1_button3", 23}, {"ev_joystick1_button4", 24}, {"ev_joystick1_button5", 25},
    {"ev_joystick1_button6", 26}, {"ev_joystick1_button7", 27}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36}, {"ev_joystick2_button2", 37}, {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39}, {"ev_joystick2_button5", 40}, {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42}, {"ev_joystick2_button8", 43}, {"ev_global_left_button", 50},
    {"ev_global_right_button", 51}, {"ev_global_middle_button", 52}, {"ev_global_left_press", 53},
    {"ev_global_right_press", 54}, {"ev_global_middle_press", 55}, {"ev_global_left_release", 56},
    {"ev_global_right_release", 57}, {"ev_global_middle_release", 58}, {"ev_mouse_wheel_up", 60},
    {"ev_mouse_wheel_down", 61}, {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3},
    {"ev_room_start", 4}, {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7},
    {"ev_end_of_path", 8}, {"ev_no_more_health", 9}, {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12},
    {"ev_user3", 13}, {"ev_user4", 14}, {"ev_user5", 15}, {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18},
    {"ev_user9", 19}, {"ev_user10", 20}, {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24},
    {"ev_user15", 25}, {"ev_close_button", 30}, {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2},
};
// A global gesture is its plain counterpart plus 64: ev_gesture_tap is 0 and ev_global_gesture_tap
// 64, ev_gesture_rotate_end is 12 and ev_global_gesture_rotate_end 76. Keep that distance when a
// pair is added.
constexpr SConstantRow kGestureEvents[] = {
    {"ev_gesture_tap", 0}, {"ev_gesture_double_tap", 1}, {"ev_gesture_drag_start", 2}, {"ev_gesture_dragging", 3},
    {"ev_gesture_drag_end", 4}, {"ev_gesture_flick", 5}, {"ev_gesture_pinch_start", 6}, {"ev_gesture_pinch_in", 7},
    {"ev_gesture_pinch_out", 8}, {"ev_gesture_pinch_end", 9}, {"ev_gesture_rotate_start", 10},
    {"ev_gesture_rotating", 11}, {"ev_gesture_rotate_end", 12}, {"ev_global_gesture_tap", 64},
    {"ev_global_gesture_double_tap", 65}, {"ev_global_gesture_drag_start", 66}, {"ev_global_gesture_dragging", 67},
    {"ev_global_gesture_drag_end", 68}, {"ev_global_gesture_flick", 69}, {"ev_global_gesture_pinch_start", 70},
    {"ev_global_gesture_pinch_in", 71}, {"ev_global_gesture_pinch_out", 72}, {"ev_global_gesture_pinch_end", 73},
    {"ev_global_gesture_rotate_start", 74}, {"ev_global_gesture_rotating", 75}, {"ev_global_gesture_rotate_end", 76},
};
constexpr SConstantRow kAsyncEvents[] = {
    {"ev_async", 62}, {"ev_dialog", 63}, {"ev_gui", 64}, {"ev_cloud", 67}, {"ev_networking", 68}, {"ev_steam", 69},
    {"ev_social", 70}, {"ev_push_notification", 71}, {"ev_save_load", 72}, {"ev_audio_recording", 73},
    {"ev_audio_playback", 74}, {"ev_system_event", 75},
    {"ty_real", 0}, {"ty_string", 1},
};
constexpr SConstantRow kLibraryCalls[] = {
    {"dll_cdecl", 0}, {"dll_stdcall", 1},
};
// The fa_ rows here are single bits that can be combined, such as fa_readonly with fa_hidden
// giving 3. They share their prefix with the alignment rows of kInput, whose values are plain
// numbers.
constexpr SConstantRow kFilesToSystems[] = {
    {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
    {"fa_archive", 32},
    {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4}, {"cr_size_nesw", -6},
    {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9}, {"cr_uparrow", -10}, {"cr_hourglass", -11},
    {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14}, {"cr_vsplit", -15}, {"cr_multidrag", -16},
    {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19}, {"cr_help", -20}, {"cr_handpoint", -21},
    {"cr_size_all", -22},
    {"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2}, {"pt_shape_line", 3}, {"pt_shape_star", 4},
    {"pt_shape_circle", 5}, {"pt_shape_ring", 6}, {"pt_shape_sphere", 7}, {"pt_shape_flare", 8},
    {"pt_shape_spark", 9}, {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11}, {"pt_shape_smoke", 12},
    {"pt_shape_snow", 13},
    {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1}, {"ps_distr_invgaussian", 2}, {"ps_shape_rectangle", 0},
    {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2}, {"ps_shape_line", 3}, {"ps_force_constant", 0},
    {"ps_force_linear", 1}, {"ps_force_quadratic", 2}, {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1},
    {"ps_change_all", 0}, {"ps_change_shape", 1}, {"ps_change_motion", 2},
    {"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2}, {"ef_firework", 3}, {"ef_smoke", 4}, {"ef_smokeup", 5},
    {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8}, {"ef_cloud", 9}, {"ef_rain", 10}, {"ef_snow", 11},
    {"display_landscape", 0}, {"display_portrait", 1}, {"display_landscape_flipped", 2},
    {"display_portrait_flipped", 3},
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1},
};
constexpr SConstantRow kOldSystems[] = {
    {"os_psp", 2},
};
// phy_joint_angle (8) is listed before phy_joint_motor_speed (7), so a row's place in the table
// does not give its value. The phy_debug_render rows are bits: shapes with joints gives 3.
constexpr SConstantRow kSystemsAndJoints[] = {
    {"os_ios", 3}, {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13}, {"os_ps4", 14},
    {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18},
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
    {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17},
    {"phy_joint_frequency", 18}, {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2},
    {"phy_debug_render_coms", 4}, {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16},
    {"phy_debug_render_core_shapes", 32}, {"phy_debug_render_collision_pairs", 64},
};
// Two groups share the buffer_ prefix and overlap in value: buffer_grow and buffer_u8 are both 1.
// Values need to be unique within a group, not across the table.
constexpr SConstantRow kServicesAndBuffers[] = {
    {"matrix_view", 0}, {"matrix_projection", 1}, {"matrix_world", 2},
    {"ov_friends", 0}, {"ov_community", 1}, {"ov_players", 2}, {"ov_settings", 3}, {"ov_gamegroup", 4},
    {"ov_achievements", 5},
    {"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2}, {"lb_disp_none", 0},
    {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2}, {"lb_disp_time_ms", 3},
    {"ugc_result_success", 1}, {"ugc_filetype_community", 0}, {"ugc_filetype_microtrans", 1},
    {"ugc_visibility_public", 0}, {"ugc_visibility_friends_only", 1}, {"ugc_visibility_private", 2},
    {"ugc_query_RankedByVote", 0}, {"ugc_query_RankedByPublicationDate", 1},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2}, {"ugc_query_RankedByTrend", 3},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5}, {"ugc_query_RankedByNumTimesReported", 6},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7}, {"ugc_query_NotYetRated", 8},
    {"ugc_query_RankedByTotalVotesAsc", 9}, {"ugc_query_RankedByVotesUp", 10}, {"ugc_query_RankedByTextSearch", 11},
    {"ugc_sortorder_CreationOrderDesc", 0}, {"ugc_sortorder_CreationOrderAsc", 1}, {"ugc_sortorder_TitleAsc", 2},
    {"ugc_sortorder_LastUpdatedDesc", 3}, {"ugc_sortorder_SubscriptionDateDesc", 4},
    {"ugc_sortorder_VoteScoreDesc", 5}, {"ugc_sortorder_ForModeration", 6}, {"ugc_list_Published", 0},
    {"ugc_list_VotedOn", 1}, {"ugc_list_VotedUp", 2}, {"ugc_list_VotedDown", 3}, {"ugc_list_WillVoteLater", 4},
    {"ugc_list_Favorited", 5}, {"ugc_list_Subscribed", 6}, {"ugc_list_UsedOrPlayed", 7}, {"ugc_list_Followed", 8},
    {"ugc_match_Items", 0}, {"ugc_match_Items_Mtx", 1}, {"ugc_match_Items_ReadyToUse", 2},
    {"ugc_match_Collections", 3}, {"ugc_match_Artwork", 4}, {"ugc_match_Videos", 5}, {"ugc_match_Screenshots", 6},
    {"ugc_match_AllGuides", 7}, {"ugc_match_WebGuides", 8}, {"ugc_match_IntegratedGuides", 9},
    {"ugc_match_UsableInGame", 10}, {"ugc_match_ControllerBindings", 11},
    {"timezone_local", 0}, {"timezone_utc", 1},
    {"buffer_fixed", 0}, {"buffer_grow", 1}, {"buffer_wrap", 2}, {"buffer_fast", 3}, {"buffer_vbuffer", 4},
    {"buffer_network", 5}, {"buffer_u8", 1}, {"buffer_s8", 2}, {"buffer_u16", 3}, {"buffer_s16", 4},
    {"buffer_u32", 5}, {"buffer_s32", 6}, {"buffer_f16", 7}, {"buffer_f32", 8}, {"buffer_f64", 9},
    {"buffer_bool", 10}, {"buffer_string", 11}, {"buffer_u64", 12}, {"buffer_text", 13}, {"buffer_seek_start", 0},
    {"buffer_seek_relative", 1}, {"buffer_seek_end", 2},
};

// The audio constants are defined twice, so they are listed twice.
constexpr SConstantRows kBuiltIns[] = {
    {kCore},
    {kTextureFilters, BUILTIN_VERSION2_ONLY},
    {kAudio},
    {kInput},
    {kEventKindsVersion2, BUILTIN_VERSION2_ONLY},
    {kEventNumbers},
    {kGestureEvents, BUILTIN_VERSION2_ONLY},
    {kAsyncEvents},
    {kLibraryCalls, BUILTIN_NOT_STEAM},
    {kFilesToSystems},
    {kOldSystems, BUILTIN_VERSION1_ONLY},
    {kSystemsAndJoints},
    {kAudio},
    {kServicesAndBuffers},
};
// Fourteen listed tables and one more make 15 slots. Select does not test the limit; it holds
// because Code_Constant_Init resets the count and offers each listing once.
constexpr size_t kMaxSelected = sizeof kBuiltIns / sizeof kBuiltIns[0] + 1;  // and the platform's

// The tables Code_Constant_Init selected, oldest first, and their rows' count.
constinit SConstantRows g_selected[kMaxSelected];
uint32_t g_selectedCount = 0;
// The boundary in the table's index space: indices below it are selected rows, and those from it
// upward are entries of g_added.
int32_t g_rowCount = 0;
// Being constant-initialised, it has its empty value before any dynamic initialiser runs, so rows
// set that early are not wiped out afterwards.
constinit SConstantRows g_platformRows;

// Entries added while a game runs, after the rows; their names are the table's copies.
struct SAddedConstant {
  // Held by the entry itself, so a pointer to it lasts until g_added is reallocated or the table
  // is freed.
  SValue value;
  // Made by VM_StrDup and released by VM_Free in Code_Constant_Free. It is a block of its own, so
  // growing the array leaves the text where it is.
  char* name;
  // Must be Constant_NameHash(name): FindNewest compares no text where the hashes differ, so an
  // entry with another hash would never be found.
  uint32_t nameHash;
};
// One block that grows by reallocation and can move, so a reference to an entry must be taken
// after the growth.
SAddedConstant* g_added = nullptr;
int32_t g_addedCount = 0;
int32_t g_addedCapacity = 0;

// Takes the table into this run if its condition holds. The descriptor is copied and the rows stay
// where they are. An empty table, such as platform rows that were not set, uses no slot.
void Select(const SConstantRows& table, bool version2, bool steam) {
  if (!Builtin_RunsNow(table.runs, version2, steam) || table.count == 0) return;
  g_selected[g_selectedCount++] = table;
  // Must grow together with g_selectedCount, because RowAt relies on the selected counts adding up
  // to g_rowCount.
  g_rowCount += int32_t(table.count);
}

// The newest entry of that name as same() compares names (only where the
// hashes agree): the added entries from the newest, then the selected rows
// from the last.
template <typename TSame>
const SValue* FindNewest(const char* name, TSame same) {
  // The hash ignores ASCII case, so it serves as a first test for both the caseless and the exact
  // comparison. "C_RED" hashes like "c_red"; Code_Constant_Find accepts that pair and
  // Code_Constant_Resolve rejects it through strcmp.
  const uint32_t hash = Constant_NameHash(name);
  // Going backwards gives shadowing without removing anything: an added "c_red" is met before the
  // built-in row with 255.
  for (int32_t i = g_addedCount - 1; i >= 0; --i)
    if (g_added[i].nameHash == hash && same(g_added[i].name, name)) return &g_added[i].value;
  // The index is unsigned, so it is tested before it is decremented: the loop ends after table 0
  // and does not run at all when nothing is selected.
  for (uint32_t t = g_selectedCount; t-- > 0;) {
    const SConstantRow* rows = g_selected[t].rows;
    for (uint32_t i = g_selected[t].count; i-- > 0;)
      if (rows[i].nameHash == hash && same(rows[i].name, name)) return &rows[i].value;
  }
  return nullptr;
}

// The selected row of that index (below g_rowCount).
const SConstantRow& RowAt(int32_t index) {
  // Takes off the size of each table passed until the index falls inside one. In a version-2 run
  // index 60 passes the 52 rows of kCore, leaving 8, then the 6 of kTextureFilters, leaving 2: the
  // third row of kAudio. Nothing here stops an index that is too large, so callers check it first.
  uint32_t t = 0;
  while (uint32_t(index) >= g_selected[t].count) index -= int32_t(g_selected[t++].count);
  return g_selected[t].rows[index];
}

// An identifier names the first resource of that name in this order of kinds.
constexpr EResourceKind kIdentifierKinds[] = {
    RESOURCE_SPRITE, RESOURCE_SOUND,    RESOURCE_OBJECT, RESOURCE_AUDIO, RESOURCE_BACKGROUND, RESOURCE_PATH,
    RESOURCE_FONT,   RESOURCE_TIMELINE, RESOURCE_SCRIPT, RESOURCE_ROOM,  RESOURCE_SHADER};

// Accepts an ASCII letter or underscore followed by letters, digits and underscores: "_a1" passes,
// while "1a" and "a-b" fail. It looks at the spelling alone, so a name that is already defined
// passes too.
bool ValidName(const char* text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // An empty string fails here as well, since its terminator is not a letter; the loop below can
  // therefore start at the second byte.
  if (!text || !letter(text[0])) return false;
  for (const char* p = text + 1; *p; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
  return true;
}
}  // namespace

// Adds without looking for the name, so a duplicate stays in the table, is counted, and hides the
// older entry from lookups. The name and value are copied into an entry the table releases in
// Code_Constant_Free.
void Code_Constant_Add(const char* name, const SValue& value) {
  // Capacity goes 0, 16, 32, 64 and so on, which keeps reallocations rare when many constants are
  // added.
  if (g_addedCount == g_addedCapacity) {
    g_addedCapacity = g_addedCapacity ? g_addedCapacity * 2 : 16;
    MemoryManager::ReAllocRef(g_added, uint64_t(g_addedCapacity) * sizeof(SAddedConstant), __FILE__, __LINE__);
  }
  // Bound after the growth above, because the block may have moved.
  SAddedConstant& entry = g_added[g_addedCount++];
  entry.name = VM_StrDup(name);
  entry.nameHash = Constant_NameHash(name);
  // The slot is raw memory from the reallocation, so it gets a well-defined value before
  // SValue_Copy uses it as a destination.
  entry.value = SValue_MakeUndefined();
  SValue_Copy(entry.value, value);
}

// Wraps the number in a temporary SValue; Code_Constant_Add makes the table's own copy, so the
// temporary may go when this returns.
void Code_Constant_AddReal(const char* name, double value) {
  SValue v = SValue_MakeUndefined();
  SValue_SetReal(v, value);
  Code_Constant_Add(name, v);
}

// The result points into the table and is not the caller's to free. For a row it stays good as
// long as the program's data; for an added entry, until a later add reallocates the array or the
// table is freed.
const SValue* Code_Constant_Find(const char* name) {
  if (!name) return nullptr;
  return FindNewest(name, [](const char* a, const char* b) { return strcasecmp(a, b) == 0; });
}

// Assets win over constants: a sprite with the same name as a constant hides it, and the caller
// receives the sprite's index as a real. Both searches here respect case, unlike
// Code_Constant_Find.
bool Code_Constant_Resolve(const char* name, SValue& result) {
  // Set before anything can fail, so a null name and an unknown name both leave the real -1.
  SValue_SetReal(result, -1.0);
  if (!name) return false;
  // The order of kIdentifierKinds decides between assets of one name: if a sprite and a script
  // share it, the sprite's index is returned.
  for (EResourceKind kind : kIdentifierKinds) {
    int32_t index = Resource_Find(kind, name);
    // Index 0 is a valid asset; a negative answer means that this kind has no such name and the
    // next kind is tried.
    if (index >= 0) {
      SValue_SetReal(result, index);
      return true;
    }
  }
  const SValue* found = FindNewest(name, [](const char* a, const char* b) { return std::strcmp(a, b) == 0; });
  if (!found) return false;
  // Drops the provisional -1 before the constant's value, which need not be a real, is copied in.
  SValue_Clear(result);
  SValue_Copy(result, *found);
  return true;
}

void Support_TrimString(char*& out, const char* text) {
  // The old text goes before the new one is read, so text must not point into out's block, and out
  // must be null or hold text it owns.
  VM_Free(out);
  out = nullptr;
  if (!text) return;
  // The byte is compared as signed, so 128 to 255 count as blank too: 0xE9 becomes -23 and is
  // trimmed at either end. In the middle of the text such bytes stay.
  auto blank = [](char c) { return static_cast<signed char>(c) <= 32; };
  // The scan tests for the terminator separately because its value, 0, also counts as blank;
  // without that test, blank text would be read past its end.
  const char* start = text;
  while (*start && blank(*start)) ++start;
  // The backward scan stops at start, so text of nothing but blanks ends with length 0 rather than
  // running in front of the buffer.
  const char* end = start + std::strlen(start);
  while (end > start && blank(end[-1])) --end;
  size_t length = size_t(end - start);
  // One byte more than the length, for the terminator. Blank text thus gives an allocated empty
  // string, and a null result means that the input was null.
  out = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
  std::memcpy(out, start, length);
  out[length] = '\0';
}

// Validity concerns the trimmed name alone: " lives " defines "lives". A name already in use is
// accepted as well, so "c_red" would from then on be found with 0 instead of 255.
bool Code_Constant_AddChecked(const char* name) {
  char* trimmed = nullptr;
  Support_TrimString(trimmed, name);
  bool valid = ValidName(trimmed);
  if (valid) {
    Code_Constant_AddReal(trimmed, 0.0);
  } else {
    // snprintf cuts a long name to fit and still ends the text, so the length of the name is not
    // limited here.
    char message[1024];
    std::snprintf(message, sizeof message, "Constant name %s  is not valid.", trimmed ? trimmed : "");
    // Blocks until the message box is dismissed, so the caller gets its false only after that.
    Trace_ShowMessage(message);
  }
  // The trimmed text can go on both paths: the table made its own copy and the message was
  // formatted into a local buffer.
  MemoryManager::Free(trimmed);
  return valid;
}

// Counts entries, not distinct names: shadowed ones and the repeated audio rows are included.
int32_t Code_Constant_Count() { return g_rowCount + g_addedCount; }
// Index order is the selected rows, then the added entries, oldest first. With 500 rows, index 499
// is the last row and 503 is g_added[3]. An index out of range gives null.
const char* Code_Constant_Name(int32_t index) {
  if (index < 0 || index >= Code_Constant_Count()) return nullptr;
  return index < g_rowCount ? RowAt(index).name : g_added[index - g_rowCount].name;
}
// Uses the same index split as Code_Constant_Name, so one index gives the name and value of the
// same entry; the two must change together.
const SValue* Code_Constant_Value(int32_t index) {
  if (index < 0 || index >= Code_Constant_Count()) return nullptr;
  return index < g_rowCount ? &RowAt(index).value : &g_added[index - g_rowCount].value;
}

// Releases what the added entries own; the rows belong to the program and are merely deselected.
// g_platformRows is kept, so the next Code_Constant_Init selects the platform's rows again.
void Code_Constant_Free() {
  for (int32_t i = 0; i < g_addedCount; ++i) {
    VM_Free(g_added[i].name);
    SValue_Clear(g_added[i].value);
  }
  MemoryManager::Free(g_added);
  // A null pointer with zero capacity is the state from which Code_Constant_Add starts a new
  // block, so the table can be used again after this.
  g_added = nullptr;
  g_addedCount = 0;
  g_addedCapacity = 0;
  g_selectedCount = 0;
  g_rowCount = 0;
}

// Can be called again for another run: the flags are read anew and the selection is rebuilt. Added
// entries keep their place among themselves, but their indices shift when the number of rows
// changes.
void Code_Constant_Init() {
  const bool version2 = Run_Version2;
  const bool steam = Run_CommandLineFlags.steam;
  // Without this reset a second call would append to the earlier selection and run over the end of
  // g_selected.
  g_selectedCount = 0;
  g_rowCount = 0;
  for (const SConstantRows& table : kBuiltIns) Select(table, version2, steam);
  // Selected last, so a platform row hides a built-in one of the same name, while added entries
  // still hide both.
  Select(g_platformRows, version2, steam);
}

// Takes effect at the next Code_Constant_Init; a selection already made keeps the descriptor it
// copied.
void Code_Constant_SetPlatformRows(const SConstantRows& rows) { g_platformRows = rows; }
