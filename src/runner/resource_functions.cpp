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

// Ties the names that scripts call in the resource area to their C++ handlers, and answers lookups
// of an asset when only its name is known. InitResourceFunctions hands the table to the
// interpreter's registry, which can then lead a name to the handler in its row. Most handlers are
// defined in other source files and reach this table through the header; the two asset lookups and
// the empty cache handler follow below. The third column is the argument count and has to agree
// with the handler's definition, because handlers read args at fixed positions. Several names may
// share a handler, as sprite_name and sprite_get_name do.
const SBuiltinRow kResourceFunctions[] = {
    // Sprites.
    {"sprite_name", F_Sprite_Name, 1, 0},
    {"sprite_exists", F_Sprite_Exists, 1, 0},
    {"sprite_get_name", F_Sprite_Name, 1, 0},
    {"sprite_get_number", F_Sprite_Get_Number, 1, 0},
    {"sprite_get_width", F_Sprite_Get_Width, 1, 0},
    {"sprite_get_height", F_Sprite_Get_Height, 1, 0},
    {"sprite_get_transparent", F_Sprite_Get_Transparent, 1, 0},
    {"sprite_get_smooth", F_Sprite_Get_Smooth, 1, 0},
    {"sprite_get_preload", F_Sprite_Get_Preload, 1, 0},
    {"sprite_get_xoffset", F_Sprite_Get_XOffset, 1, 0},
    {"sprite_get_yoffset", F_Sprite_Get_YOffset, 1, 0},
    {"sprite_get_bbox_mode", F_Sprite_Get_BBox_Mode, 1, 0},
    {"sprite_get_bbox_left", F_Sprite_Get_BBox_Left, 1, 0},
    {"sprite_get_bbox_right", F_Sprite_Get_BBox_Right, 1, 0},
    {"sprite_get_bbox_top", F_Sprite_Get_BBox_Top, 1, 0},
    {"sprite_get_bbox_bottom", F_Sprite_Get_BBox_Bottom, 1, 0},
    {"sprite_get_precise", F_Sprite_Get_Precise, 1, 0},
    {"sprite_collision_mask", F_Sprite_Collision_Mask, 9, 0},
    {"sprite_set_cache_size", F_Resource_Cache_Stub, 2, 0},
    {"sprite_set_cache_size_ext", F_Resource_Cache_Stub, 3, 0},
    {"font_set_cache_size", F_Resource_Cache_Stub, 2, 0},
    {"sprite_get_tpe", F_Resource_Cache_Stub, 2, 0},
    {"sprite_set_offset", F_Sprite_Set_Offset, 3, 1},
    {"sprite_set_bbox_mode", F_Sprite_Set_BBox_Mode, 2, 1},
    {"sprite_set_bbox", F_Sprite_Set_BBox, 5, 1},
    {"sprite_set_precise", F_Sprite_Set_Precise, 2, 1},
    {"sprite_set_alpha_from_sprite", F_Sprite_Set_Alpha_From_Sprite, 2, 1},
    {"sprite_add", F_Sprite_Add, 6, 1},
    {"sprite_create_from_screen", F_Sprite_Create_From_Screen, 8, 1},
    {"sprite_add_from_screen", F_Sprite_Add_From_Screen, 7, 1},
    {"sprite_create_from_surface", F_Sprite_Create_From_Surface, 9, 1},
    {"sprite_add_from_surface", F_Sprite_Add_From_Surface, 8, 1},
    {"sprite_replace", F_Sprite_Replace, 7, 1},
    {"sprite_add_sprite", F_Sprite_Unsupported, 1, 1},
    {"sprite_replace_sprite", F_Sprite_Unsupported, 2, 1},
    {"sprite_save_strip", F_Sprite_Save_Strip, 2, 1},
    {"sprite_delete", F_Sprite_Delete, 1, 1},
    {"sprite_duplicate", F_Sprite_Duplicate, 1, 1},
    {"sprite_assign", F_Sprite_Assign, 2, 1},
    {"sprite_merge", F_Sprite_Merge, 2, 1},
    {"sprite_save", F_Sprite_Save, 3, 1},
    {"sprite_prefetch", F_Sprite_Prefetch, 1, 1},
    {"sprite_prefetch_multi", F_Sprite_Prefetch_Multi, 1, 1},
    {"sprite_flush", F_Sprite_Flush, 1, 1},
    {"sprite_flush_multi", F_Sprite_Flush_Multi, 1, 1},
    {"sprite_set_speed", F_Sprite_Set_Speed, 3, 1, BUILTIN_VERSION2_ONLY},
    {"sprite_get_speed_type", F_Sprite_Get_Speed_Type, 1, 1, BUILTIN_VERSION2_ONLY},
    {"sprite_get_speed", F_Sprite_Get_Speed, 1, 1, BUILTIN_VERSION2_ONLY},
    // Backgrounds.
    {"background_name", F_Background_Name, 1, 0},
    {"background_exists", F_Background_Exists, 1, 0},
    {"background_get_name", F_Background_Name, 1, 0},
    {"background_get_width", F_Background_Get_Width, 1, 0},
    {"background_get_height", F_Background_Get_Height, 1, 0},
    {"background_get_transparent", F_Background_Get_Transparent, 1, 0},
    {"background_get_smooth", F_Background_Get_Smooth, 1, 0},
    {"background_get_preload", F_Background_Get_Preload, 1, 0},
    {"background_set_alpha_from_background", F_Background_Set_Alpha_From_Background, 2, 1},
    {"background_create_color", F_Background_Create_Colour, 3, 1},
    {"background_create_colour", F_Background_Create_Colour, 3, 1},
    {"background_replace", F_Background_Replace, 4, 1},
    {"background_create_from_screen", F_Background_Create_From_Screen, 6, 1},
    {"background_create_from_surface", F_Background_Create_From_Surface, 7, 1},
    {"background_create_gradient", F_Background_Create_Gradient, 5, 1},
    {"background_add", F_Background_Add, 3, 1},
    {"background_add_background", F_Sprite_Unsupported, 1, 1},
    {"background_replace_background", F_Sprite_Unsupported, 2, 1},
    {"background_delete", F_Background_Delete, 1, 1},
    {"background_duplicate", F_Background_Duplicate, 1, 1},
    {"background_assign", F_Background_Assign, 2, 1},
    {"background_save", F_Background_Save, 2, 1},
    {"background_prefetch", F_Background_Prefetch, 1, 1},
    {"background_prefetch_multi", F_Background_Prefetch_Multi, 1, 1},
    {"background_flush", F_Background_Flush, 1, 1},
    {"background_flush_multi", F_Background_Flush_Multi, 1, 1},
    // Sounds.
    {"sound_name", F_Sound_Name, 1, 0},
    {"sound_exists", F_Sound_Exists, 1, 0},
    {"sound_get_name", F_Sound_Name, 1, 0},
    {"sound_get_kind", F_Sound_Get_Kind, 1, 0},
    {"sound_get_preload", F_Sound_Get_Preload, 1, 0},
    {"sound_discard", F_Sound_Discard, 1, 0},
    {"sound_restore", F_Sound_Restore, 1, 0},
    {"sound_add", F_Sound_Add, 3, 1},
    {"sound_replace", F_Sound_Replace, 4, 1},
    {"sound_delete", F_Sound_Delete, 1, 1},
    {"audio_delete", F_Sound_Delete, 1, 1},
    // Fonts.
    {"font_name", F_Font_Name, 1, 0},
    {"font_exists", F_Font_Exists, 1, 0},
    {"font_get_name", F_Font_Name, 1, 0},
    {"font_get_fontname", F_Font_Get_FontName, 1, 0},
    {"font_get_size", F_Font_Get_Size, 1, 0},
    {"font_get_bold", F_Font_Get_Bold, 1, 0},
    {"font_get_italic", F_Font_Get_Italic, 1, 0},
    {"font_get_first", F_Font_Get_First, 1, 0},
    {"font_get_last", F_Font_Get_Last, 1, 0},
    {"font_add_enable_aa", F_Font_Add_Enable_AA, 1, 1},
    {"font_add_get_enable_aa", F_Font_Add_Get_Enable_AA, 0, 1},
    {"font_add", F_Font_Add, 6, 1},
    {"font_add_sprite", F_Font_Add_Sprite, 4, 1},
    {"font_add_sprite_ext", F_Font_Add_Sprite_Ext, 4, 1},
    {"font_replace_sprite", F_Font_Replace_Sprite, 5, 1},
    {"font_replace_sprite_ext", F_Font_Replace_Sprite_Ext, 5, 1},
    {"font_delete", F_Font_Delete, 1, 1},
    {"font_set_dynamic_texture_size", F_Font_Set_Dynamic_Texture_Size, 1, 1},
    {"font_get_dynamic_texture_size", F_Font_Get_Dynamic_Texture_Size, 0, 1},
    // Scripts.
    {"script_name", F_Script_Name, 1, 0},
    {"script_exists", F_Script_Exists, 1, 0},
    {"script_get_name", F_Script_Name, 1, 0},
    {"script_get_text", F_Script_Get_Text, 1, 0},
    {"script_execute", F_Script_Execute, -1, 0},
    // Paths.
    {"path_name", F_Path_Name, 1, 0},
    {"path_exists", F_Path_Exists, 1, 0},
    {"path_get_name", F_Path_Name, 1, 0},
    {"path_get_length", F_Path_Get_Length, 1, 0},
    {"path_get_time", F_Path_Get_Time, 2, 0},
    {"path_get_kind", F_Path_Get_Kind, 1, 0},
    {"path_get_closed", F_Path_Get_Closed, 1, 0},
    {"path_get_precision", F_Path_Get_Precision, 1, 0},
    {"path_get_number", F_Path_Get_Number, 1, 0},
    {"path_get_point_x", F_Path_Get_Point_X, 2, 0},
    {"path_get_point_y", F_Path_Get_Point_Y, 2, 0},
    {"path_get_point_speed", F_Path_Get_Point_Speed, 2, 0},
    {"path_get_x", F_Path_Get_X, 2, 0},
    {"path_get_y", F_Path_Get_Y, 2, 0},
    {"path_get_speed", F_Path_Get_Speed, 2, 0},
    {"path_set_kind", F_Path_Set_Kind, 2, 1},
    {"path_set_closed", F_Path_Set_Closed, 2, 1},
    {"path_set_precision", F_Path_Set_Precision, 2, 1},
    {"path_add", F_Path_Add, 0, 1},
    {"path_duplicate", F_Path_Duplicate, 1, 1},
    {"path_assign", F_Path_Assign, 2, 1},
    {"path_append", F_Path_Append, 2, 1},
    {"path_delete", F_Path_Delete, 1, 1},
    {"path_add_point", F_Path_Add_Point, 4, 1},
    {"path_insert_point", F_Path_Insert_Point, 5, 1},
    {"path_change_point", F_Path_Change_Point, 5, 1},
    {"path_delete_point", F_Path_Delete_Point, 2, 1},
    {"path_clear_points", F_Path_Clear_Points, 1, 1},
    {"path_reverse", F_Path_Reverse, 1, 1},
    {"path_mirror", F_Path_Mirror, 1, 1},
    {"path_flip", F_Path_Flip, 1, 1},
    {"path_rotate", F_Path_Rotate, 2, 1},
    {"path_rescale", F_Path_Rescale, 3, 1},
    {"path_shift", F_Path_Shift, 3, 1},
    // Timelines.
    {"timeline_name", F_TimeLine_Name, 1, 0},
    {"timeline_exists", F_TimeLine_Exists, 1, 0},
    {"timeline_get_name", F_TimeLine_Name, 1, 0},
    {"timeline_add", F_TimeLine_Add, 0, 1},
    {"timeline_delete", F_TimeLine_Delete, 1, 1},
    {"timeline_moment_clear", F_TimeLine_Moment_Clear, 2, 1},
    {"timeline_clear", F_TimeLine_Clear, 1, 1},
    {"timeline_moment_add", F_TimeLine_Moment_Add, 3, 1},
    {"timeline_moment_add_script", F_TimeLine_Moment_Add_Script, 3, 1},
    {"timeline_size", F_TimeLine_Size, 1, 1},
    {"timeline_max_moment", F_TimeLine_Max_Moment, 1, 1},
    // Object types.
    {"object_name", F_OBJECT_Name, 1, 0},
    {"object_exists", F_OBJECT_Exists, 1, 0},
    {"object_get_name", F_OBJECT_Name, 1, 0},
    {"object_get_sprite", F_OBJECT_Get_Sprite, 1, 0},
    {"object_get_solid", F_OBJECT_Get_Solid, 1, 0},
    {"object_get_visible", F_OBJECT_Get_Visible, 1, 0},
    {"object_get_depth", F_OBJECT_Get_Depth, 1, 0, BUILTIN_VERSION1_ONLY},
    {"object_set_depth", F_OBJECT_Set_Depth, 2, 1, BUILTIN_VERSION1_ONLY},
    {"object_get_persistent", F_OBJECT_Get_Persistent, 1, 0},
    {"object_get_mask", F_OBJECT_Get_Mask, 1, 0},
    {"object_get_parent", F_OBJECT_Get_Parent, 1, 0},
    {"object_get_physics", F_OBJECT_Get_Physics, 1, 0},
    {"object_is_ancestor", F_OBJECT_Is_Ancestor, 2, 0},
    {"object_set_sprite", F_OBJECT_Set_Sprite, 2, 1},
    {"object_set_solid", F_OBJECT_Set_Solid, 2, 1},
    {"object_set_visible", F_OBJECT_Set_Visible, 2, 1},
    {"object_set_persistent", F_OBJECT_Set_Persistent, 2, 1},
    {"object_set_mask", F_OBJECT_Set_Mask, 2, 1},
    {"object_set_parent", F_OBJECT_Set_Parent, 2, 1},
    {"object_set_collisions", F_OBJECT_Set_Collisions, 2, 1},
    {"object_add", F_OBJECT_Add, 0, 1},
    {"object_delete", F_OBJECT_Delete, 1, 1},
    {"object_event_clear", F_OBJECT_Event_Clear, 3, 1},
    {"object_event_add", F_OBJECT_Event_Add, 4, 1},
    // Rooms.
    {"room_name", F_ROOM_Name, 1, 0},
    {"room_exists", F_ROOM_Exists, 1, 0},
    {"room_get_name", F_ROOM_Name, 1, 0},
    {"room_set_width", F_ROOM_Set_Width, 2, 1},
    {"room_set_height", F_ROOM_Set_Height, 2, 1},
    {"room_set_caption", F_ROOM_Set_Caption, 2, 1},
    {"room_set_persistent", F_ROOM_Set_Persistent, 2, 1},
    {"room_set_code", F_ROOM_Set_Code, 2, 1},
    {"room_set_background_color", F_ROOM_Set_Background_Colour, 3, 1},
    {"room_set_background_colour", F_ROOM_Set_Background_Colour, 3, 1},
    {"room_set_background", F_ROOM_Set_Background, 12, 1},
    {"room_set_view", F_ROOM_Set_View, 16, 1, BUILTIN_VERSION1_ONLY},
    {"room_set_viewport", F_ROOM_Set_Viewport, 7, 1, BUILTIN_VERSION2_ONLY},
    {"room_get_viewport", F_ROOM_Get_Viewport, 2, 1, BUILTIN_VERSION2_ONLY},
    {"room_set_view_enabled", F_ROOM_Set_View_Enabled, 2, 1},
    {"room_add", F_ROOM_Add, 0, 1},
    {"room_duplicate", F_ROOM_Duplicate, 1, 1},
    {"room_assign", F_ROOM_Assign, 2, 1},
    {"room_instance_add", F_ROOM_Instance_Add, 4, 1},
    {"room_instance_clear", F_ROOM_Instance_Clear, 1, 1},
    {"room_tile_add", F_ROOM_Tile_Add, 9, 1},
    {"room_tile_add_ext", F_ROOM_Tile_Add_Ext, 12, 1},
    {"room_tile_clear", F_ROOM_Tile_Clear, 1, 1},
    {"room_get_camera", F_ROOM_Get_Camera, 2, 1, BUILTIN_VERSION2_ONLY},
    {"room_set_camera", F_ROOM_Set_Camera, 3, 1, BUILTIN_VERSION2_ONLY},
    // Assets.
    {"asset_get_index", F_Asset_Get_Index, 1, 1},
    {"asset_get_type", F_Asset_Get_Type, 1, 1},
};

}  // namespace

// The rows have no effect until this runs, so it has to come before scripts look the names up. A
// new built-in needs three things: a declaration in the header, a definition, and a row in the
// table. Without the row it still compiles and links, but no name here leads to it. Rows with a
// fifth entry are limited to one version; that is how room_set_view and room_set_viewport stand
// side by side in one table.
void InitResourceFunctions() {
  // No count is passed and the table has no closing marker row, so the length has to come from the
  // array itself. Pass the array, not a pointer to its first row, or the length is lost.
  Code_Function_RegisterRows(kResourceFunctions);
}

// The index of the first asset of the name in the interpreter's order, else
// the newest constant of the name, else -1.
VANTOR_BUILTIN_ARGS(F_Asset_Get_Index, 1) {
  // Only the name is given, with no hint of the kind of asset, so the search has to cover all
  // kinds and a name shared by two assets yields just one of them. Use F_Asset_Get_Type to learn
  // which table an index belongs to.
  const char* name = Arg_GetString(args, 0);
  // The lookup writes into a local value that starts out zeroed, so the result slot is not touched
  // until the search is over.
  SValue found{};
  // Whether anything was found is not tested here: the value left in found is the answer in each
  // case, the -1 for an unknown name included.
  Code_Constant_Resolve(name, found);
  // The slot is cleared before it is overwritten, because a plain assignment would drop whatever
  // it held without releasing it.
  SValue_Clear(result);
  // The whole value is assigned instead of a number being set with SValue_SetReal, so a constant
  // comes back in the form the resolver gave it.
  result = found;
}

// The kind of the first asset of the name: objects 0, sprites 1, sounds 2
// (legacy, then the new engine's), backgrounds 4, paths 5, fonts 7,
// timelines 8, scripts 6, rooms 3, shaders 10; -1 for none.
VANTOR_BUILTIN_ARGS(F_Asset_Get_Type, 1) {
  // Unlike F_Asset_Get_Index, this does not go through the interpreter's resolver. It asks the
  // tables one after another, so constants play no part, and a name that belongs only to a
  // constant gives -1.
  const char* name = Arg_GetString(args, 0);
  // The failure answer is set first, which lets both the early return below and a search that runs
  // off the end of the table leave without touching the result again.
  SValue_SetReal(result, -1);
  // The lookups below are handed the name as it is, so a missing string ends here with -1 already
  // in place.
  if (!name) return;
  // One step of the search: a lookup paired with the number to report when it succeeds.
  struct SKind {
    // Returns the asset's index, or a negative number when the table has no asset of that name.
    int32_t (*find)(const char*);
    // The number scripts receive. It is independent of the position in the table, so rows can be
    // moved without changing what a kind is called, though moving them changes which kind wins for
    // a shared name.
    int32_t kind;
  };
  // The order decides ties: if a sprite and a room have the same name, the sprite row comes first
  // and the answer is 1, not 3. Sounds take two rows with the same number because either audio
  // engine may own the name. The lambdas capture nothing, so they convert to the plain function
  // pointers the struct holds and give every lookup the same signature. The table is static and is
  // built once, not on each call.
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
  // Lookups run only until one succeeds. For a name that only a room has, the ten rows before it
  // are tried and fail, Room_Find gives an index such as 4, and the result becomes 3.
  for (const SKind& k : kKinds) {
    // Index 0 is a real asset, the first in its table, so the test is for zero or more; a test for
    // non-zero would miss it and take -1 for a hit.
    if (k.find(name) >= 0) {
      // The index just found is thrown away, as only the kind is asked for; F_Asset_Get_Index is
      // the call that gives an index.
      SValue_SetReal(result, k.kind);
      // Leaving at once keeps the first match; going on would let a later kind with the same name
      // overwrite it.
      return;
    }
  }
}

// The empty body leaves the result as the caller prepared it and reads no arguments. That is why
// one handler can serve four rows with different counts: three take 2 arguments and
// sprite_set_cache_size_ext takes 3. The names stay registered so that scripts which call them
// still find a function. Anything added here that reads args has to allow for both counts.
VANTOR_BUILTIN(F_Resource_Cache_Stub) {}
