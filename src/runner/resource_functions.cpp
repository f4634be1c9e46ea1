// The resource area's registration routine, the lookups of assets by name and
// the cache stubs.
#include "runner/resource_functions.h"

#include "audio/audio_services.h"
#include "drawing/drawing_services.h"
#include "drawing/sprite.h"
#include "foundation/args.h"
#include "foundation/constants.h"
#include "foundation/run_globals.h"
#include "interpreter/scripts.h"
#include "rendering/rendering_services.h"
#include "world/object_types.h"
#include "world/path_table.h"
#include "world/room_table.h"
#include "world/timelines.h"

namespace {

// Which content a name is registered for.
enum EContent : uint8_t { kAll, kVersion1Only, kVersion2Only };

struct SResourceEntry {
  const char* name;
  TBuiltinHandler handler;
  int32_t argumentCount;
  uint8_t flag;
  EContent content;
};

const SResourceEntry kResourceFunctions[] = {
    // Sprites.
    {"sprite_name", F_Sprite_Name, 1, 0, kAll},
    {"sprite_exists", F_Sprite_Exists, 1, 0, kAll},
    {"sprite_get_name", F_Sprite_Name, 1, 0, kAll},
    {"sprite_get_number", F_Sprite_Get_Number, 1, 0, kAll},
    {"sprite_get_width", F_Sprite_Get_Width, 1, 0, kAll},
    {"sprite_get_height", F_Sprite_Get_Height, 1, 0, kAll},
    {"sprite_get_transparent", F_Sprite_Get_Transparent, 1, 0, kAll},
    {"sprite_get_smooth", F_Sprite_Get_Smooth, 1, 0, kAll},
    {"sprite_get_preload", F_Sprite_Get_Preload, 1, 0, kAll},
    {"sprite_get_xoffset", F_Sprite_Get_XOffset, 1, 0, kAll},
    {"sprite_get_yoffset", F_Sprite_Get_YOffset, 1, 0, kAll},
    {"sprite_get_bbox_mode", F_Sprite_Get_BBox_Mode, 1, 0, kAll},
    {"sprite_get_bbox_left", F_Sprite_Get_BBox_Left, 1, 0, kAll},
    {"sprite_get_bbox_right", F_Sprite_Get_BBox_Right, 1, 0, kAll},
    {"sprite_get_bbox_top", F_Sprite_Get_BBox_Top, 1, 0, kAll},
    {"sprite_get_bbox_bottom", F_Sprite_Get_BBox_Bottom, 1, 0, kAll},
    {"sprite_get_precise", F_Sprite_Get_Precise, 1, 0, kAll},
    {"sprite_collision_mask", F_Sprite_Collision_Mask, 9, 0, kAll},
    {"sprite_set_cache_size", F_Resource_Cache_Stub, 2, 0, kAll},
    {"sprite_set_cache_size_ext", F_Resource_Cache_Stub, 3, 0, kAll},
    {"font_set_cache_size", F_Resource_Cache_Stub, 2, 0, kAll},
    {"sprite_get_tpe", F_Resource_Cache_Stub, 2, 0, kAll},
    {"sprite_set_offset", F_Sprite_Set_Offset, 3, 1, kAll},
    {"sprite_set_bbox_mode", F_Sprite_Set_BBox_Mode, 2, 1, kAll},
    {"sprite_set_bbox", F_Sprite_Set_BBox, 5, 1, kAll},
    {"sprite_set_precise", F_Sprite_Set_Precise, 2, 1, kAll},
    {"sprite_set_alpha_from_sprite", F_Sprite_Set_Alpha_From_Sprite, 2, 1, kAll},
    {"sprite_add", F_Sprite_Add, 6, 1, kAll},
    {"sprite_create_from_screen", F_Sprite_Create_From_Screen, 8, 1, kAll},
    {"sprite_add_from_screen", F_Sprite_Add_From_Screen, 7, 1, kAll},
    {"sprite_create_from_surface", F_Sprite_Create_From_Surface, 9, 1, kAll},
    {"sprite_add_from_surface", F_Sprite_Add_From_Surface, 8, 1, kAll},
    {"sprite_replace", F_Sprite_Replace, 7, 1, kAll},
    {"sprite_add_sprite", F_Sprite_Unsupported, 1, 1, kAll},
    {"sprite_replace_sprite", F_Sprite_Unsupported, 2, 1, kAll},
    {"sprite_save_strip", F_Sprite_Save_Strip, 2, 1, kAll},
    {"sprite_delete", F_Sprite_Delete, 1, 1, kAll},
    {"sprite_duplicate", F_Sprite_Duplicate, 1, 1, kAll},
    {"sprite_assign", F_Sprite_Assign, 2, 1, kAll},
    {"sprite_merge", F_Sprite_Merge, 2, 1, kAll},
    {"sprite_save", F_Sprite_Save, 3, 1, kAll},
    {"sprite_prefetch", F_Sprite_Prefetch, 1, 1, kAll},
    {"sprite_prefetch_multi", F_Sprite_Prefetch_Multi, 1, 1, kAll},
    {"sprite_flush", F_Sprite_Flush, 1, 1, kAll},
    {"sprite_flush_multi", F_Sprite_Flush_Multi, 1, 1, kAll},
    {"sprite_set_speed", F_Sprite_Set_Speed, 3, 1, kVersion2Only},
    {"sprite_get_speed_type", F_Sprite_Get_Speed_Type, 1, 1, kVersion2Only},
    {"sprite_get_speed", F_Sprite_Get_Speed, 1, 1, kVersion2Only},
    // Backgrounds.
    {"background_name", F_Background_Name, 1, 0, kAll},
    {"background_exists", F_Background_Exists, 1, 0, kAll},
    {"background_get_name", F_Background_Name, 1, 0, kAll},
    {"background_get_width", F_Background_Get_Width, 1, 0, kAll},
    {"background_get_height", F_Background_Get_Height, 1, 0, kAll},
    {"background_get_transparent", F_Background_Get_Transparent, 1, 0, kAll},
    {"background_get_smooth", F_Background_Get_Smooth, 1, 0, kAll},
    {"background_get_preload", F_Background_Get_Preload, 1, 0, kAll},
    {"background_set_alpha_from_background", F_Background_Set_Alpha_From_Background, 2, 1, kAll},
    {"background_create_color", F_Background_Create_Colour, 3, 1, kAll},
    {"background_create_colour", F_Background_Create_Colour, 3, 1, kAll},
    {"background_replace", F_Background_Replace, 4, 1, kAll},
    {"background_create_from_screen", F_Background_Create_From_Screen, 6, 1, kAll},
    {"background_create_from_surface", F_Background_Create_From_Surface, 7, 1, kAll},
    {"background_create_gradient", F_Background_Create_Gradient, 5, 1, kAll},
    {"background_add", F_Background_Add, 3, 1, kAll},
    {"background_add_background", F_Sprite_Unsupported, 1, 1, kAll},
    {"background_replace_background", F_Sprite_Unsupported, 2, 1, kAll},
    {"background_delete", F_Background_Delete, 1, 1, kAll},
    {"background_duplicate", F_Background_Duplicate, 1, 1, kAll},
    {"background_assign", F_Background_Assign, 2, 1, kAll},
    {"background_save", F_Background_Save, 2, 1, kAll},
    {"background_prefetch", F_Background_Prefetch, 1, 1, kAll},
    {"background_prefetch_multi", F_Background_Prefetch_Multi, 1, 1, kAll},
    {"background_flush", F_Background_Flush, 1, 1, kAll},
    {"background_flush_multi", F_Background_Flush_Multi, 1, 1, kAll},
    // Sounds.
    {"sound_name", F_Sound_Name, 1, 0, kAll},
    {"sound_exists", F_Sound_Exists, 1, 0, kAll},
    {"sound_get_name", F_Sound_Name, 1, 0, kAll},
    {"sound_get_kind", F_Sound_Get_Kind, 1, 0, kAll},
    {"sound_get_preload", F_Sound_Get_Preload, 1, 0, kAll},
    {"sound_discard", F_Sound_Discard, 1, 0, kAll},
    {"sound_restore", F_Sound_Restore, 1, 0, kAll},
    {"sound_add", F_Sound_Add, 3, 1, kAll},
    {"sound_replace", F_Sound_Replace, 4, 1, kAll},
    {"sound_delete", F_Sound_Delete, 1, 1, kAll},
    {"audio_delete", F_Sound_Delete, 1, 1, kAll},
    // Fonts.
    {"font_name", F_Font_Name, 1, 0, kAll},
    {"font_exists", F_Font_Exists, 1, 0, kAll},
    {"font_get_name", F_Font_Name, 1, 0, kAll},
    {"font_get_fontname", F_Font_Get_FontName, 1, 0, kAll},
    {"font_get_size", F_Font_Get_Size, 1, 0, kAll},
    {"font_get_bold", F_Font_Get_Bold, 1, 0, kAll},
    {"font_get_italic", F_Font_Get_Italic, 1, 0, kAll},
    {"font_get_first", F_Font_Get_First, 1, 0, kAll},
    {"font_get_last", F_Font_Get_Last, 1, 0, kAll},
    {"font_add_enable_aa", F_Font_Add_Enable_AA, 1, 1, kAll},
    {"font_add_get_enable_aa", F_Font_Add_Get_Enable_AA, 0, 1, kAll},
    {"font_add", F_Font_Add, 6, 1, kAll},
    {"font_add_sprite", F_Font_Add_Sprite, 4, 1, kAll},
    {"font_add_sprite_ext", F_Font_Add_Sprite_Ext, 4, 1, kAll},
    {"font_replace_sprite", F_Font_Replace_Sprite, 5, 1, kAll},
    {"font_replace_sprite_ext", F_Font_Replace_Sprite_Ext, 5, 1, kAll},
    {"font_delete", F_Font_Delete, 1, 1, kAll},
    {"font_set_dynamic_texture_size", F_Font_Set_Dynamic_Texture_Size, 1, 1, kAll},
    {"font_get_dynamic_texture_size", F_Font_Get_Dynamic_Texture_Size, 0, 1, kAll},
    // Scripts.
    {"script_name", F_Script_Name, 1, 0, kAll},
    {"script_exists", F_Script_Exists, 1, 0, kAll},
    {"script_get_name", F_Script_Name, 1, 0, kAll},
    {"script_get_text", F_Script_Get_Text, 1, 0, kAll},
    {"script_execute", F_Script_Execute, -1, 0, kAll},
    // Paths.
    {"path_name", F_Path_Name, 1, 0, kAll},
    {"path_exists", F_Path_Exists, 1, 0, kAll},
    {"path_get_name", F_Path_Name, 1, 0, kAll},
    {"path_get_length", F_Path_Get_Length, 1, 0, kAll},
    {"path_get_time", F_Path_Get_Time, 2, 0, kAll},
    {"path_get_kind", F_Path_Get_Kind, 1, 0, kAll},
    {"path_get_closed", F_Path_Get_Closed, 1, 0, kAll},
    {"path_get_precision", F_Path_Get_Precision, 1, 0, kAll},
    {"path_get_number", F_Path_Get_Number, 1, 0, kAll},
    {"path_get_point_x", F_Path_Get_Point_X, 2, 0, kAll},
    {"path_get_point_y", F_Path_Get_Point_Y, 2, 0, kAll},
    {"path_get_point_speed", F_Path_Get_Point_Speed, 2, 0, kAll},
    {"path_get_x", F_Path_Get_X, 2, 0, kAll},
    {"path_get_y", F_Path_Get_Y, 2, 0, kAll},
    {"path_get_speed", F_Path_Get_Speed, 2, 0, kAll},
    {"path_set_kind", F_Path_Set_Kind, 2, 1, kAll},
    {"path_set_closed", F_Path_Set_Closed, 2, 1, kAll},
    {"path_set_precision", F_Path_Set_Precision, 2, 1, kAll},
    {"path_add", F_Path_Add, 0, 1, kAll},
    {"path_duplicate", F_Path_Duplicate, 1, 1, kAll},
    {"path_assign", F_Path_Assign, 2, 1, kAll},
    {"path_append", F_Path_Append, 2, 1, kAll},
    {"path_delete", F_Path_Delete, 1, 1, kAll},
    {"path_add_point", F_Path_Add_Point, 4, 1, kAll},
    {"path_insert_point", F_Path_Insert_Point, 5, 1, kAll},
    {"path_change_point", F_Path_Change_Point, 5, 1, kAll},
    {"path_delete_point", F_Path_Delete_Point, 2, 1, kAll},
    {"path_clear_points", F_Path_Clear_Points, 1, 1, kAll},
    {"path_reverse", F_Path_Reverse, 1, 1, kAll},
    {"path_mirror", F_Path_Mirror, 1, 1, kAll},
    {"path_flip", F_Path_Flip, 1, 1, kAll},
    {"path_rotate", F_Path_Rotate, 2, 1, kAll},
    {"path_rescale", F_Path_Rescale, 3, 1, kAll},
    {"path_shift", F_Path_Shift, 3, 1, kAll},
    // Timelines.
    {"timeline_name", F_TimeLine_Name, 1, 0, kAll},
    {"timeline_exists", F_TimeLine_Exists, 1, 0, kAll},
    {"timeline_get_name", F_TimeLine_Name, 1, 0, kAll},
    {"timeline_add", F_TimeLine_Add, 0, 1, kAll},
    {"timeline_delete", F_TimeLine_Delete, 1, 1, kAll},
    {"timeline_moment_clear", F_TimeLine_Moment_Clear, 2, 1, kAll},
    {"timeline_clear", F_TimeLine_Clear, 1, 1, kAll},
    {"timeline_moment_add", F_TimeLine_Moment_Add, 3, 1, kAll},
    {"timeline_moment_add_script", F_TimeLine_Moment_Add_Script, 3, 1, kAll},
    {"timeline_size", F_TimeLine_Size, 1, 1, kAll},
    {"timeline_max_moment", F_TimeLine_Max_Moment, 1, 1, kAll},
    // Object types.
    {"object_name", F_OBJECT_Name, 1, 0, kAll},
    {"object_exists", F_OBJECT_Exists, 1, 0, kAll},
    {"object_get_name", F_OBJECT_Name, 1, 0, kAll},
    {"object_get_sprite", F_OBJECT_Get_Sprite, 1, 0, kAll},
    {"object_get_solid", F_OBJECT_Get_Solid, 1, 0, kAll},
    {"object_get_visible", F_OBJECT_Get_Visible, 1, 0, kAll},
    {"object_get_depth", F_OBJECT_Get_Depth, 1, 0, kVersion1Only},
    {"object_set_depth", F_OBJECT_Set_Depth, 2, 1, kVersion1Only},
    {"object_get_persistent", F_OBJECT_Get_Persistent, 1, 0, kAll},
    {"object_get_mask", F_OBJECT_Get_Mask, 1, 0, kAll},
    {"object_get_parent", F_OBJECT_Get_Parent, 1, 0, kAll},
    {"object_get_physics", F_OBJECT_Get_Physics, 1, 0, kAll},
    {"object_is_ancestor", F_OBJECT_Is_Ancestor, 2, 0, kAll},
    {"object_set_sprite", F_OBJECT_Set_Sprite, 2, 1, kAll},
    {"object_set_solid", F_OBJECT_Set_Solid, 2, 1, kAll},
    {"object_set_visible", F_OBJECT_Set_Visible, 2, 1, kAll},
    {"object_set_persistent", F_OBJECT_Set_Persistent, 2, 1, kAll},
    {"object_set_mask", F_OBJECT_Set_Mask, 2, 1, kAll},
    {"object_set_parent", F_OBJECT_Set_Parent, 2, 1, kAll},
    {"object_set_collisions", F_OBJECT_Set_Collisions, 2, 1, kAll},
    {"object_add", F_OBJECT_Add, 0, 1, kAll},
    {"object_delete", F_OBJECT_Delete, 1, 1, kAll},
    {"object_event_clear", F_OBJECT_Event_Clear, 3, 1, kAll},
    {"object_event_add", F_OBJECT_Event_Add, 4, 1, kAll},
    // Rooms.
    {"room_name", F_ROOM_Name, 1, 0, kAll},
    {"room_exists", F_ROOM_Exists, 1, 0, kAll},
    {"room_get_name", F_ROOM_Name, 1, 0, kAll},
    {"room_set_width", F_ROOM_Set_Width, 2, 1, kAll},
    {"room_set_height", F_ROOM_Set_Height, 2, 1, kAll},
    {"room_set_caption", F_ROOM_Set_Caption, 2, 1, kAll},
    {"room_set_persistent", F_ROOM_Set_Persistent, 2, 1, kAll},
    {"room_set_code", F_ROOM_Set_Code, 2, 1, kAll},
    {"room_set_background_color", F_ROOM_Set_Background_Colour, 3, 1, kAll},
    {"room_set_background_colour", F_ROOM_Set_Background_Colour, 3, 1, kAll},
    {"room_set_background", F_ROOM_Set_Background, 12, 1, kAll},
    {"room_set_view", F_ROOM_Set_View, 16, 1, kVersion1Only},
    {"room_set_viewport", F_ROOM_Set_Viewport, 7, 1, kVersion2Only},
    {"room_get_viewport", F_ROOM_Get_Viewport, 2, 1, kVersion2Only},
    {"room_set_view_enabled", F_ROOM_Set_View_Enabled, 2, 1, kAll},
    {"room_add", F_ROOM_Add, 0, 1, kAll},
    {"room_duplicate", F_ROOM_Duplicate, 1, 1, kAll},
    {"room_assign", F_ROOM_Assign, 2, 1, kAll},
    {"room_instance_add", F_ROOM_Instance_Add, 4, 1, kAll},
    {"room_instance_clear", F_ROOM_Instance_Clear, 1, 1, kAll},
    {"room_tile_add", F_ROOM_Tile_Add, 9, 1, kAll},
    {"room_tile_add_ext", F_ROOM_Tile_Add_Ext, 12, 1, kAll},
    {"room_tile_clear", F_ROOM_Tile_Clear, 1, 1, kAll},
    {"room_get_camera", F_ROOM_Get_Camera, 2, 1, kVersion2Only},
    {"room_set_camera", F_ROOM_Set_Camera, 3, 1, kVersion2Only},
    // Assets.
    {"asset_get_index", F_Asset_Get_Index, 1, 1, kAll},
    {"asset_get_type", F_Asset_Get_Type, 1, 1, kAll},
};

}  // namespace

void InitResourceFunctions() {
  for (const SResourceEntry& entry : kResourceFunctions) {
    if (entry.content == kVersion1Only && Run_Version2) continue;
    if (entry.content == kVersion2Only && !Run_Version2) continue;
    Code_Function_Register(entry.name, entry.handler, entry.argumentCount, entry.flag);
  }
}

// The index of the first asset of the name in the interpreter's order, else
// the newest constant of the name, else -1.
VANTOR_BUILTIN_ARGS(F_Asset_Get_Index, 1) {
  const char* name = Arg_GetString(args, 0);
  SValue found{};
  Code_Constant_Resolve(name, found);
  SValue_Clear(result);
  result = found;
}

// The kind of the first asset of the name: objects 0, sprites 1, sounds 2
// (legacy, then the new engine's), backgrounds 4, paths 5, fonts 7,
// timelines 8, scripts 6, rooms 3, shaders 10; -1 for none.
VANTOR_BUILTIN_ARGS(F_Asset_Get_Type, 1) {
  const char* name = Arg_GetString(args, 0);
  SValue_SetReal(result, -1);
  if (!name) return;
  struct SKind {
    int32_t (*find)(const char*);
    int32_t kind;
  };
  static const SKind kKinds[] = {
      {[](const char* n) -> int32_t { return Object_Find(n); }, 0},
      {[](const char* n) -> int32_t { return Sprite_Find(n); }, 1},
      {[](const char* n) -> int32_t { return Sound_Find(n); }, 2},
      {[](const char* n) -> int32_t { return Audio_FindSound(n); }, 2},
      {[](const char* n) -> int32_t { return Background_Find(n); }, 4},
      {[](const char* n) -> int32_t { return Path_Find(n); }, 5},
      {[](const char* n) -> int32_t { return Font_Find(n); }, 7},
      {[](const char* n) -> int32_t { return TimeLine_Find(n); }, 8},
      {[](const char* n) -> int32_t { return Script_Find(n); }, 6},
      {[](const char* n) -> int32_t { return Room_Find(n); }, 3},
      {[](const char* n) -> int32_t { return Shader_Find(n); }, 10},
  };
  for (const SKind& k : kKinds) {
    if (k.find(name) >= 0) {
      SValue_SetReal(result, k.kind);
      return;
    }
  }
}

VANTOR_BUILTIN(F_Resource_Cache_Stub) {}
