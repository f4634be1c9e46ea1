// The fixed rows of the built-in variable table in id order: the instance
// variables, then the globals. Compiled games and saved games hold these ids:
// a row is never moved or removed, only added at the end of its part. The
// accessors are bound by the folders that own the state the rows read.
#include "interpreter/builtin_variables.h"

#include <cstring>
#include <string_view>

#include "foundation/builtins.h"

namespace {

constexpr const char* kFixedRowNames[] = {
    // Instance variables.
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "object_index", "id", "alarm", "solid", "visible", "persistent", "depth",
    "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index", "image_index", "image_single", "image_number",
    "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_xscale", "image_yscale", "image_angle",
    "image_alpha", "image_blend", "image_speed", "mask_index", "path_index", "path_position", "path_positionprevious",
    "path_speed", "path_scale", "path_orientation", "path_endaction", "timeline_index", "timeline_position",
    "timeline_speed", "timeline_running", "timeline_loop", "async_load", "event_data",
    // Physics: the settable ones, then the read-only ones.
    "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping", "phy_bullet",
    "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic",
    "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points",
    "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
    // The display, the frame time and the instance's layer.
    "display_aa", "delta_time", "webgl_enabled", "layer",
    // Globals: arguments and constants.
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined",
    // Room and game.
    "room", "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives", "health", "game_id",
    "game_guid", "game_display_name", "game_project_name", "game_save_id", "working_directory", "temp_directory",
    "program_directory", "instance_count", "instance_id", "room_width", "room_height", "room_caption", "room_speed",
    "room_persistent", "background_color", "background_showcolor", "background_colour", "background_showcolour",
    // The running room's backgrounds and views.
    "background_visible", "background_foreground", "background_index", "background_x", "background_y",
    "background_width", "background_height", "background_htiled", "background_vtiled", "background_xscale",
    "background_yscale", "background_hspeed", "background_vspeed", "background_blend", "background_alpha",
    "view_enabled", "view_current", "view_visible", "view_xview", "view_yview", "view_wview", "view_hview",
    "view_xport", "view_yport", "view_wport", "view_hport", "view_angle", "view_hborder", "view_vborder", "view_hspeed",
    "view_vspeed", "view_object", "view_surface_id", "view_camera",
    // Input, display, clock and calendar.
    "mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar",
    "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health", "caption_score", "caption_lives",
    "caption_health", "fps", "fps_real", "current_time", "current_year", "current_month", "current_day",
    "current_weekday", "current_hour", "current_minute", "current_second",
    // The running event, errors and the rest. The operating-system variables,
    // when listed, come last.
    "event_type", "event_number", "event_object", "event_action", "secure_mode", "error_occurred", "error_last",
    "application_surface", "font_texture_page_size",
    "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height"};

constexpr int32_t kFixedRowCount = static_cast<int32_t>(sizeof kFixedRowNames / sizeof kFixedRowNames[0]);
// The globals start at argument_relative.
constexpr int32_t FirstGlobal() {
  int32_t id = 0;
  while (std::string_view(kFixedRowNames[id]) != "argument_relative") ++id;
  return id;
}
constexpr int32_t kFirstGlobal = FirstGlobal();
static_assert(kFixedRowCount <= BUILTIN_VARIABLE_CAPACITY, "the fixed rows fit the table");

// The fixed rows by name: an open-addressed table of ids made when the
// program is compiled, so finding a row at start builds and writes nothing.
constexpr uint32_t kIndexSlots = 512;
static_assert(kIndexSlots >= 2 * uint32_t(kFixedRowCount), "the index stays at most half full");
struct SFixedIndex {
  int16_t ids[kIndexSlots];  // -1: an empty slot
};
constexpr bool SameText(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }
constexpr SFixedIndex BuildIndex() {
  SFixedIndex index{};
  for (int16_t& id : index.ids) id = -1;
  for (int32_t id = 0; id < kFixedRowCount; ++id) {
    uint32_t at = Builtin_NameHash(kFixedRowNames[id]) & (kIndexSlots - 1);
    for (; index.ids[at] >= 0; at = (at + 1) & (kIndexSlots - 1)) {
      // Two rows of one name would make the second unreachable.
      if (SameText(kFixedRowNames[index.ids[at]], kFixedRowNames[id])) throw "a fixed row's name is given twice";
    }
    index.ids[at] = int16_t(id);
  }
  return index;
}
constexpr SFixedIndex kIndex = BuildIndex();

}  // namespace

int32_t Variable_BuiltIn_FixedId(const char* name) {
  if (!name) return -1;
  for (uint32_t at = Builtin_NameHash(name) & (kIndexSlots - 1);; at = (at + 1) & (kIndexSlots - 1)) {
    const int32_t id = kIndex.ids[at];
    if (id < 0) return -1;
    if (std::strcmp(kFixedRowNames[id], name) == 0) return id;
  }
}

const SBuiltinVariableList& Variable_BuiltIn_List() {
  static const SBuiltinVariableList list{kFixedRowNames, kFixedRowCount, kFirstGlobal};
  return list;
}
