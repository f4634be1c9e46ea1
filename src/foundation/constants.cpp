// The constant table: names and values appended in order, searched from the
// newest entry.
#include "foundation/constants.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/resource_names.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "foundation/value_helpers.h"

namespace {
// The built-in constants keep their names where the program holds them;
// the names of other entries are copies the table owns.
struct SConstant {
  const char* name;
  bool ownsName;
  SValue value;
};
SConstant* g_entries = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;
constinit TConstantDefiner g_platformDefiner = nullptr;

void Append(const char* name, bool ownsName, const SValue& value) {
  if (g_count == g_capacity) {
    // Doubling from room for the built-in constants (nearly 500).
    g_capacity = g_capacity ? g_capacity * 2 : 512;
    MemoryManager::ReAllocRef(g_entries, uint64_t(g_capacity) * sizeof(SConstant), __FILE__, __LINE__);
  }
  SConstant& entry = g_entries[g_count++];
  entry.name = name;
  entry.ownsName = ownsName;
  entry.value = SValue_MakeUndefined();
  SValue_Copy(entry.value, value);
}

void AddBuiltIn(const char* name, double value) {
  SValue v = SValue_MakeUndefined();
  SValue_SetReal(v, value);
  Append(name, false, v);
}

// An identifier names the first resource of that name in this order of kinds.
constexpr EResourceKind kIdentifierKinds[] = {
    RESOURCE_SPRITE, RESOURCE_SOUND,    RESOURCE_OBJECT, RESOURCE_AUDIO, RESOURCE_BACKGROUND, RESOURCE_PATH,
    RESOURCE_FONT,   RESOURCE_TIMELINE, RESOURCE_SCRIPT, RESOURCE_ROOM,  RESOURCE_SHADER};

// A run of names with the values first, first + 1, ...
void Run(double first, std::initializer_list<const char*> names) {
  for (const char* name : names) AddBuiltIn(name, first++);
}
void One(const char* name, double value) { AddBuiltIn(name, value); }

void DefineAudio() {
  Run(0, {"audio_falloff_none", "audio_falloff_inverse_distance", "audio_falloff_inverse_distance_clamped",
          "audio_falloff_linear_distance", "audio_falloff_linear_distance_clamped", "audio_falloff_exponent_distance",
          "audio_falloff_exponent_distance_clamped"});
  One("audio_old_system", 0);
  One("audio_new_system", 1);
  Run(0, {"audio_mono", "audio_stereo", "audio_3d"});
}

bool ValidName(const char* text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!text || !letter(text[0])) return false;
  for (const char* p = text + 1; *p; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
  return true;
}
}  // namespace

void Code_Constant_Add(const char* name, const SValue& value) { Append(VM_StrDup(name), true, value); }

void Code_Constant_AddReal(const char* name, double value) {
  SValue v = SValue_MakeUndefined();
  SValue_SetReal(v, value);
  Code_Constant_Add(name, v);
}

SValue* Code_Constant_Find(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = g_count - 1; i >= 0; --i)
    if (strcasecmp(g_entries[i].name, name) == 0) return &g_entries[i].value;
  return nullptr;
}

bool Code_Constant_Resolve(const char* name, SValue& result) {
  SValue_SetReal(result, -1.0);
  if (!name) return false;
  for (EResourceKind kind : kIdentifierKinds) {
    int32_t index = Resource_Find(kind, name);
    if (index >= 0) {
      SValue_SetReal(result, index);
      return true;
    }
  }
  for (int32_t i = g_count - 1; i >= 0; --i) {
    if (std::strcmp(g_entries[i].name, name) != 0) continue;
    SValue_Clear(result);
    SValue_Copy(result, g_entries[i].value);
    return true;
  }
  return false;
}

void Support_TrimString(char*& out, const char* text) {
  VM_Free(out);
  out = nullptr;
  if (!text) return;
  auto blank = [](char c) { return static_cast<signed char>(c) <= 32; };
  const char* start = text;
  while (*start && blank(*start)) ++start;
  const char* end = start + std::strlen(start);
  while (end > start && blank(end[-1])) --end;
  size_t length = size_t(end - start);
  out = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
  std::memcpy(out, start, length);
  out[length] = '\0';
}

bool Code_Constant_AddChecked(const char* name) {
  char* trimmed = nullptr;
  Support_TrimString(trimmed, name);
  bool valid = ValidName(trimmed);
  if (valid) {
    Code_Constant_AddReal(trimmed, 0.0);
  } else {
    char message[1024];
    std::snprintf(message, sizeof message, "Constant name %s  is not valid.", trimmed ? trimmed : "");
    Trace_ShowMessage(message);
  }
  MemoryManager::Free(trimmed);
  return valid;
}

int32_t Code_Constant_Count() { return g_count; }
const char* Code_Constant_Name(int32_t index) {
  return index >= 0 && index < g_count ? g_entries[index].name : nullptr;
}
const SValue* Code_Constant_Value(int32_t index) {
  return index >= 0 && index < g_count ? &g_entries[index].value : nullptr;
}

void Code_Constant_Free() {
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_entries[i].ownsName) VM_Free(const_cast<char*>(g_entries[i].name));
    SValue_Clear(g_entries[i].value);
  }
  MemoryManager::Free(g_entries);
  g_entries = nullptr;
  g_count = 0;
  g_capacity = 0;
}

void Code_Constant_Init() {
  const bool version2 = Run_Version2;
  One("self", -1);
  One("other", -2);
  One("all", -3);
  One("noone", -4);
  One("global", -5);
  One("local", -7);
  One("true", 1);
  One("false", 0);
  One("pi", static_cast<double>(3.14159265358979323846f));
  Run(1, {"pr_pointlist", "pr_linelist", "pr_linestrip", "pr_trianglelist", "pr_trianglestrip", "pr_trianglefan"});
  One("c_aqua", 16776960);
  One("c_black", 0);
  One("c_blue", 16711680);
  One("c_dkgray", 4210752);
  One("c_fuchsia", 16711935);
  One("c_gray", 8421504);
  One("c_green", 32768);
  One("c_lime", 65280);
  One("c_ltgray", 12632256);
  One("c_maroon", 128);
  One("c_navy", 8388608);
  One("c_olive", 32896);
  One("c_purple", 8388736);
  One("c_red", 255);
  One("c_silver", 12632256);
  One("c_teal", 8421376);
  One("c_white", 16777215);
  One("c_yellow", 65535);
  One("c_orange", 4235519);
  Run(0, {"bm_normal", "bm_add", "bm_max", "bm_subtract"});
  Run(1, {"bm_zero", "bm_one", "bm_src_color"});
  One("bm_src_colour", 3);
  One("bm_inv_src_color", 4);
  Run(4, {"bm_inv_src_colour", "bm_src_alpha", "bm_inv_src_alpha", "bm_dest_alpha", "bm_inv_dest_alpha",
          "bm_dest_color"});
  Run(9, {"bm_dest_colour", "bm_inv_dest_colour", "bm_src_alpha_sat"});
  if (version2) {
    Run(0, {"tf_point", "tf_linear", "tf_anisotropic"});
    Run(0, {"mip_off", "mip_on", "mip_markedonly"});
  }
  DefineAudio();
  Run(0, {"fa_left", "fa_center", "fa_right"});
  Run(0, {"fa_top", "fa_middle", "fa_bottom"});
  Run(-1, {"mb_any", "mb_none", "mb_left", "mb_right", "mb_middle"});
  One("vk_nokey", 0);
  One("vk_anykey", 1);
  One("vk_enter", 13);
  One("vk_return", 13);
  Run(16, {"vk_shift", "vk_control", "vk_alt"});
  One("vk_escape", 27);
  One("vk_space", 32);
  One("vk_backspace", 8);
  One("vk_tab", 9);
  One("vk_pause", 19);
  One("vk_printscreen", 44);
  One("vk_left", 37);
  One("vk_right", 39);
  One("vk_up", 38);
  One("vk_down", 40);
  One("vk_home", 36);
  One("vk_end", 35);
  One("vk_delete", 46);
  One("vk_insert", 45);
  One("vk_pageup", 33);
  One("vk_pagedown", 34);
  Run(112, {"vk_f1", "vk_f2", "vk_f3", "vk_f4", "vk_f5", "vk_f6", "vk_f7", "vk_f8", "vk_f9", "vk_f10"});
  One("vk_f11", 128);
  One("vk_f12", 129);
  Run(96, {"vk_numpad0", "vk_numpad1", "vk_numpad2", "vk_numpad3", "vk_numpad4", "vk_numpad5", "vk_numpad6",
           "vk_numpad7", "vk_numpad8", "vk_numpad9"});
  One("vk_divide", 111);
  One("vk_multiply", 106);
  One("vk_subtract", 109);
  One("vk_add", 107);
  One("vk_decimal", 110);
  One("vk_lshift", 160);
  One("vk_lcontrol", 162);
  One("vk_lalt", 164);
  One("vk_rshift", 161);
  One("vk_rcontrol", 163);
  One("vk_ralt", 165);
  Run(32769, {"gp_face1", "gp_face2", "gp_face3", "gp_face4", "gp_shoulderl", "gp_shoulderr", "gp_shoulderlb",
              "gp_shoulderrb", "gp_select", "gp_start", "gp_stickl", "gp_stickr", "gp_padu", "gp_padd", "gp_padl",
              "gp_padr", "gp_axislh", "gp_axislv", "gp_axisrh", "gp_axisrv"});
  One("ev_create", 0);
  One("ev_destroy", 1);
  One("ev_clean_up", 12);
  One("ev_step", 3);
  One("ev_alarm", 2);
  One("ev_keyboard", 5);
  One("ev_mouse", 6);
  One("ev_collision", 4);
  Run(7, {"ev_other", "ev_draw", "ev_keypress", "ev_keyrelease", "ev_trigger"});
  if (version2) Run(12, {"ev_cleanup", "ev_gesture", "ev_pre_create"});
  Run(0, {"ev_left_button", "ev_right_button", "ev_middle_button", "ev_no_button", "ev_left_press",
          "ev_right_press", "ev_middle_press", "ev_left_release", "ev_right_release", "ev_middle_release",
          "ev_mouse_enter", "ev_mouse_leave", "ev_global_press", "ev_global_release"});
  Run(16, {"ev_joystick1_left", "ev_joystick1_right", "ev_joystick1_up", "ev_joystick1_down"});
  Run(21, {"ev_joystick1_button1", "ev_joystick1_button2", "ev_joystick1_button3", "ev_joystick1_button4",
           "ev_joystick1_button5", "ev_joystick1_button6", "ev_joystick1_button7", "ev_joystick1_button8"});
  Run(31, {"ev_joystick2_left", "ev_joystick2_right", "ev_joystick2_up", "ev_joystick2_down"});
  Run(36, {"ev_joystick2_button1", "ev_joystick2_button2", "ev_joystick2_button3", "ev_joystick2_button4",
           "ev_joystick2_button5", "ev_joystick2_button6", "ev_joystick2_button7", "ev_joystick2_button8"});
  Run(50, {"ev_global_left_button", "ev_global_right_button", "ev_global_middle_button", "ev_global_left_press",
           "ev_global_right_press", "ev_global_middle_press", "ev_global_left_release", "ev_global_right_release",
           "ev_global_middle_release"});
  One("ev_mouse_wheel_up", 60);
  One("ev_mouse_wheel_down", 61);
  Run(0, {"ev_outside", "ev_boundary", "ev_game_start", "ev_game_end", "ev_room_start", "ev_room_end",
          "ev_no_more_lives", "ev_animation_end", "ev_end_of_path", "ev_no_more_health", "ev_user0", "ev_user1",
          "ev_user2", "ev_user3", "ev_user4", "ev_user5", "ev_user6", "ev_user7", "ev_user8", "ev_user9",
          "ev_user10", "ev_user11", "ev_user12", "ev_user13", "ev_user14", "ev_user15"});
  One("ev_close_button", 30);
  Run(0, {"ev_step_normal", "ev_step_begin", "ev_step_end"});
  if (version2) {
    Run(0, {"ev_gesture_tap", "ev_gesture_double_tap", "ev_gesture_drag_start", "ev_gesture_dragging",
            "ev_gesture_drag_end", "ev_gesture_flick", "ev_gesture_pinch_start", "ev_gesture_pinch_in",
            "ev_gesture_pinch_out", "ev_gesture_pinch_end", "ev_gesture_rotate_start", "ev_gesture_rotating",
            "ev_gesture_rotate_end"});
    Run(64, {"ev_global_gesture_tap", "ev_global_gesture_double_tap", "ev_global_gesture_drag_start",
             "ev_global_gesture_dragging", "ev_global_gesture_drag_end", "ev_global_gesture_flick",
             "ev_global_gesture_pinch_start", "ev_global_gesture_pinch_in", "ev_global_gesture_pinch_out",
             "ev_global_gesture_pinch_end", "ev_global_gesture_rotate_start", "ev_global_gesture_rotating",
             "ev_global_gesture_rotate_end"});
  }
  Run(62, {"ev_async", "ev_dialog", "ev_gui"});
  Run(67, {"ev_cloud", "ev_networking", "ev_steam", "ev_social", "ev_push_notification", "ev_save_load",
           "ev_audio_recording", "ev_audio_playback", "ev_system_event"});
  One("ty_real", 0);
  One("ty_string", 1);
  if (!Run_CommandLineFlags.steam) {
    One("dll_cdecl", 0);
    One("dll_stdcall", 1);
  }
  One("fa_readonly", 1);
  One("fa_hidden", 2);
  One("fa_sysfile", 4);
  One("fa_volumeid", 8);
  One("fa_directory", 16);
  One("fa_archive", 32);
  One("cr_default", 0);
  Run(-1, {"cr_none"});
  One("cr_arrow", -2);
  One("cr_cross", -3);
  One("cr_beam", -4);
  One("cr_size_nesw", -6);
  One("cr_size_ns", -7);
  One("cr_size_nwse", -8);
  One("cr_size_we", -9);
  One("cr_uparrow", -10);
  One("cr_hourglass", -11);
  One("cr_drag", -12);
  One("cr_nodrop", -13);
  One("cr_hsplit", -14);
  One("cr_vsplit", -15);
  One("cr_multidrag", -16);
  One("cr_sqlwait", -17);
  One("cr_no", -18);
  One("cr_appstart", -19);
  One("cr_help", -20);
  One("cr_handpoint", -21);
  One("cr_size_all", -22);
  Run(0, {"pt_shape_pixel", "pt_shape_disk", "pt_shape_square", "pt_shape_line", "pt_shape_star",
          "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
          "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"});
  Run(0, {"ps_distr_linear", "ps_distr_gaussian", "ps_distr_invgaussian"});
  Run(0, {"ps_shape_rectangle", "ps_shape_ellipse", "ps_shape_diamond", "ps_shape_line"});
  Run(0, {"ps_force_constant", "ps_force_linear", "ps_force_quadratic"});
  One("ps_deflect_vertical", 0);
  One("ps_deflect_horizontal", 1);
  Run(0, {"ps_change_all", "ps_change_shape", "ps_change_motion"});
  Run(0, {"ef_explosion", "ef_ring", "ef_ellipse", "ef_firework", "ef_smoke", "ef_smokeup", "ef_star", "ef_spark",
          "ef_flare", "ef_cloud", "ef_rain", "ef_snow"});
  Run(0, {"display_landscape", "display_portrait", "display_landscape_flipped", "display_portrait_flipped"});
  One("os_unknown", -1);
  One("os_win32", 0);
  One("os_windows", 0);
  One("os_macosx", 1);
  if (!version2) One("os_psp", 2);
  Run(3, {"os_ios", "os_android", "os_symbian", "os_linux", "os_winphone", "os_tizen", "os_win8native", "os_wiiu",
          "os_3ds", "os_psvita", "os_bb10", "os_ps4", "os_xboxone", "os_ps3", "os_xbox360", "os_uwp"});
  Run(0, {"phy_joint_anchor_1_x", "phy_joint_anchor_1_y", "phy_joint_anchor_2_x", "phy_joint_anchor_2_y",
          "phy_joint_reaction_force_x", "phy_joint_reaction_force_y", "phy_joint_reaction_torque"});
  One("phy_joint_angle", 8);
  One("phy_joint_motor_speed", 7);
  Run(9, {"phy_joint_motor_torque", "phy_joint_max_motor_torque", "phy_joint_translation", "phy_joint_speed",
          "phy_joint_motor_force", "phy_joint_max_motor_force", "phy_joint_length_1", "phy_joint_length_2",
          "phy_joint_damping_ratio", "phy_joint_frequency"});
  One("phy_debug_render_shapes", 1);
  One("phy_debug_render_joints", 2);
  One("phy_debug_render_coms", 4);
  One("phy_debug_render_aabb", 8);
  One("phy_debug_render_obb", 16);
  One("phy_debug_render_core_shapes", 32);
  One("phy_debug_render_collision_pairs", 64);
  DefineAudio();
  Run(0, {"matrix_view", "matrix_projection", "matrix_world"});
  Run(0, {"ov_friends", "ov_community", "ov_players", "ov_settings", "ov_gamegroup", "ov_achievements"});
  Run(0, {"lb_sort_none", "lb_sort_ascending", "lb_sort_descending"});
  Run(0, {"lb_disp_none", "lb_disp_numeric", "lb_disp_time_sec", "lb_disp_time_ms"});
  One("ugc_result_success", 1);
  One("ugc_filetype_community", 0);
  One("ugc_filetype_microtrans", 1);
  Run(0, {"ugc_visibility_public", "ugc_visibility_friends_only", "ugc_visibility_private"});
  Run(0, {"ugc_query_RankedByVote", "ugc_query_RankedByPublicationDate",
          "ugc_query_AcceptedForGameRankedByAcceptanceDate", "ugc_query_RankedByTrend",
          "ugc_query_FavoritedByFriendsRankedByPublicationDate", "ugc_query_CreatedByFriendsRankedByPublicationDate",
          "ugc_query_RankedByNumTimesReported", "ugc_query_CreatedByFollowedUsersRankedByPublicationDate",
          "ugc_query_NotYetRated", "ugc_query_RankedByTotalVotesAsc", "ugc_query_RankedByVotesUp",
          "ugc_query_RankedByTextSearch"});
  Run(0, {"ugc_sortorder_CreationOrderDesc", "ugc_sortorder_CreationOrderAsc", "ugc_sortorder_TitleAsc",
          "ugc_sortorder_LastUpdatedDesc", "ugc_sortorder_SubscriptionDateDesc", "ugc_sortorder_VoteScoreDesc",
          "ugc_sortorder_ForModeration"});
  Run(0, {"ugc_list_Published", "ugc_list_VotedOn", "ugc_list_VotedUp", "ugc_list_VotedDown",
          "ugc_list_WillVoteLater", "ugc_list_Favorited", "ugc_list_Subscribed", "ugc_list_UsedOrPlayed",
          "ugc_list_Followed"});
  Run(0, {"ugc_match_Items", "ugc_match_Items_Mtx", "ugc_match_Items_ReadyToUse", "ugc_match_Collections",
          "ugc_match_Artwork", "ugc_match_Videos", "ugc_match_Screenshots", "ugc_match_AllGuides",
          "ugc_match_WebGuides", "ugc_match_IntegratedGuides", "ugc_match_UsableInGame",
          "ugc_match_ControllerBindings"});
  One("timezone_local", 0);
  One("timezone_utc", 1);
  Run(0, {"buffer_fixed", "buffer_grow", "buffer_wrap", "buffer_fast", "buffer_vbuffer", "buffer_network"});
  Run(1, {"buffer_u8", "buffer_s8", "buffer_u16", "buffer_s16", "buffer_u32", "buffer_s32", "buffer_f16",
          "buffer_f32", "buffer_f64", "buffer_bool", "buffer_string", "buffer_u64", "buffer_text"});
  Run(0, {"buffer_seek_start", "buffer_seek_relative", "buffer_seek_end"});
  if (g_platformDefiner) g_platformDefiner();
}

void Code_Constant_SetPlatformDefiner(TConstantDefiner definer) { g_platformDefiner = definer; }
