// The drawing area's built-ins without a device: every name in its order
// with its argument count, the colour arithmetic at its edges, the draw alpha,
// and the array and text helpers other built-ins build their results with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "drawing/drawing_services.h"
#include "drawing/graphic_functions.h"
#include "drawing/skeleton_functions.h"
#include "drawing/value_results.h"
#include "foundation/builtins.h"
#include "foundation/memory.h"
#include "rendering/graphics_device.h"

namespace { namespace VANTOR_UNITY_ID {

// One expected registration: the name scripts call and the argument count stored beside it. The
// position in kNames matters too, since the test compares entry by entry.
struct SName {
  const char* name;
  int32_t arguments;
};
// The area's names in registration order, with their registered argument counts.
const SName kNames[] = {
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0},
    {"display_get_frequency", 0}, {"display_get_orientation", 0}, {"display_set_size", 2},
    {"display_set_colordepth", 1}, {"display_set_frequency", 1}, {"display_set_all", 4}, {"display_test_all", 4},
    {"display_reset", 1}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0}, {"display_mouse_set", 2},
    {"draw_enable_drawevent", 1}, {"display_get_windows_vertex_buffer_method", 0},
    {"display_get_windows_alternate_sync", 0}, {"display_set_windows_vertex_buffer_method", 1},
    {"display_set_windows_alternate_sync", 1}, {"display_set_ui_visibility", 1}, {"display_set_timing_method", 1},
    {"display_get_timing_method", 0}, {"display_set_sleep_margin", 1}, {"display_get_sleep_margin", 0},
    {"window_set_visible", 1}, {"window_get_visible", 0}, {"window_set_fullscreen", 1},
    {"window_get_fullscreen", 0}, {"window_set_showborder", 1}, {"window_get_showborder", 0},
    {"window_set_showicons", 1}, {"window_get_showicons", 0}, {"window_set_stayontop", 1},
    {"window_get_stayontop", 0}, {"window_set_sizeable", 1}, {"window_get_sizeable", 0}, {"window_set_caption", 1},
    {"window_get_caption", 0}, {"window_set_cursor", 1}, {"window_get_cursor", 0}, {"window_set_color", 1},
    {"window_set_colour", 1}, {"window_get_color", 0}, {"window_get_colour", 0}, {"window_set_min_width", 1},
    {"window_set_max_width", 1}, {"window_set_min_height", 1}, {"window_set_max_height", 1},
    {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4}, {"window_center", 0},
    {"window_default", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
    {"window_get_height", 0}, {"window_get_visible_rects", 4}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0},
    {"window_mouse_set", 2}, {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1},
    {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0}, {"window_views_mouse_get_y", 0},
    {"window_views_mouse_set", 2}, {"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2},
    {"draw_getpixel_ext", 2}, {"draw_set_color", 1}, {"draw_set_colour", 1}, {"draw_set_alpha", 1},
    {"draw_get_color", 0}, {"draw_get_colour", 0}, {"draw_get_alpha", 0}, {"make_color", 3}, {"make_colour", 3},
    {"make_color_rgb", 3}, {"make_colour_rgb", 3}, {"make_color_hsv", 3}, {"make_colour_hsv", 3},
    {"color_get_red", 1}, {"colour_get_red", 1}, {"color_get_green", 1}, {"colour_get_green", 1},
    {"color_get_blue", 1}, {"colour_get_blue", 1}, {"color_get_hue", 1}, {"colour_get_hue", 1},
    {"color_get_saturation", 1}, {"colour_get_saturation", 1}, {"color_get_value", 1}, {"colour_get_value", 1},
    {"merge_color", 3}, {"merge_colour", 3}, {"draw_set_blend_mode", 1}, {"draw_set_blend_mode_ext", 2},
    {"draw_set_color_write_enable", 4}, {"draw_set_colour_write_enable", 4}, {"draw_set_alpha_test", 1},
    {"draw_set_alpha_test_ref_value", 1}, {"draw_get_alpha_test", 0}, {"draw_get_alpha_test_ref_value", 0},
    {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5},
    {"draw_rectangle", 5}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 5}, {"draw_triangle", 7},
    {"draw_circle", 4}, {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11},
    {"draw_path", 4}, {"draw_point_color", 3}, {"draw_point_colour", 3}, {"draw_line_color", 6},
    {"draw_line_colour", 6}, {"draw_line_width_color", 7}, {"draw_line_width_colour", 7},
    {"draw_rectangle_color", 9}, {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7},
    {"draw_roundrect_colour", 7}, {"draw_roundrect_color_ext", 7}, {"draw_roundrect_colour_ext", 7},
    {"draw_triangle_color", 10}, {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6},
    {"draw_ellipse_color", 7}, {"draw_ellipse_colour", 7}, {"draw_set_circle_precision", 1},
    {"draw_primitive_begin", 1}, {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0}, {"draw_vertex", 2},
    {"draw_vertex_color", 4}, {"draw_vertex_colour", 4}, {"draw_vertex_texture", 4},
    {"draw_vertex_texture_color", 6}, {"draw_vertex_texture_colour", 6}, {"sprite_get_uvs", 2},
    {"background_get_uvs", 2}, {"font_get_uvs", 2}, {"sprite_get_texture", 2}, {"background_get_texture", 1},
    {"font_get_texture", 1}, {"texture_exists", 1}, {"texture_set_interpolation", 1},
    {"texture_set_interpolation_ext", 2}, {"texture_set_blending", 1}, {"texture_set_repeat", 1},
    {"texture_set_repeat_ext", 2}, {"texture_get_width", 1}, {"texture_get_height", 1}, {"texture_preload", 1},
    {"texture_set_priority", 2}, {"texture_global_scale", 1}, {"texture_get_uvs", 1}, {"draw_set_font", 1},
    {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"string_width", 1}, {"string_height", 1},
    {"string_width_ext", 3}, {"string_height_ext", 3}, {"draw_text", 3}, {"draw_text_ext", 5},
    {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8}, {"draw_text_color", 8}, {"draw_text_colour", 8},
    {"draw_text_transformed_color", 11}, {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10},
    {"draw_text_ext_colour", 10}, {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13},
    {"collision_shape", 9}, {"draw_self", 0}, {"draw_sprite", 4}, {"draw_shape", 11}, {"draw_shape_string", 10},
    {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11}, {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8},
    {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4},
    {"draw_sprite_tiled_ext", 8}, {"draw_background", 3}, {"draw_background_ext", 8},
    {"draw_background_stretched", 5}, {"draw_background_stretched_ext", 7}, {"draw_background_part", 7},
    {"draw_background_part_ext", 11}, {"draw_background_general", 15}, {"draw_background_tiled", 3},
    {"draw_background_tiled_ext", 7}, {"shader_enable_corner_id", 1}, {"tile_get_x", 1}, {"tile_get_y", 1},
    {"tile_get_left", 1}, {"tile_get_top", 1}, {"tile_get_width", 1}, {"tile_get_height", 1}, {"tile_get_depth", 1},
    {"tile_get_visible", 1}, {"tile_get_xscale", 1}, {"tile_get_yscale", 1}, {"tile_get_blend", 1},
    {"tile_get_alpha", 1}, {"tile_get_background", 1}, {"tile_set_visible", 2}, {"tile_set_background", 2},
    {"tile_set_region", 5}, {"tile_set_position", 3}, {"tile_set_depth", 2}, {"tile_set_scale", 3},
    {"tile_set_blend", 2}, {"tile_set_alpha", 2}, {"tile_get_count", 0}, {"tile_get_id", 1}, {"tile_get_ids", 0},
    {"tile_get_ids_at_depth", 1}, {"tile_add", 8}, {"tile_exists", 1}, {"tile_delete", 1}, {"tile_layer_hide", 1},
    {"tile_layer_show", 1}, {"tile_layer_delete", 1}, {"tile_layer_shift", 3}, {"tile_layer_find", 3},
    {"tile_layer_delete_at", 3}, {"tile_layer_depth", 2}, {"surface_create", 2}, {"surface_create_ext", 3},
    {"surface_create_special", 3}, {"surface_resize", 3}, {"surface_free", 1}, {"surface_exists", 1},
    {"surface_get_width", 1}, {"surface_get_height", 1}, {"surface_get_texture", 1}, {"surface_set_target", 1},
    {"surface_set_target_ext", 2}, {"surface_reset_target", 0}, {"surface_depth_disable", 1},
    {"surface_get_depth_disable", 0}, {"draw_surface", 3}, {"draw_surface_ext", 8}, {"draw_surface_stretched", 5},
    {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7}, {"draw_surface_part_ext", 11},
    {"draw_surface_general", 15}, {"draw_surface_tiled", 3}, {"draw_surface_tiled_ext", 7}, {"surface_save", 2},
    {"surface_save_part", 6}, {"surface_getpixel", 3}, {"surface_getpixel_ext", 3}, {"surface_copy", 4},
    {"surface_copy_part", 8}, {"skeleton_animation_set", 1}, {"skeleton_animation_get", 0},
    {"skeleton_animation_mix", 3}, {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get_ext", 1},
    {"skeleton_animation_get_duration", 1}, {"skeleton_animation_get_frames", 1}, {"skeleton_animation_clear", 1},
    {"skeleton_skin_set", 2}, {"skeleton_skin_get", 2}, {"skeleton_attachment_set", 2},
    {"skeleton_attachment_get", 2}, {"skeleton_attachment_create", 1}, {"skeleton_collision_draw_set", 1},
    {"skeleton_bone_data_get", 2}, {"skeleton_bone_data_set", 2}, {"skeleton_bone_state_get", 2},
    {"skeleton_bone_state_set", 2}, {"draw_skeleton", 11}, {"draw_skeleton_time", 11},
    {"draw_skeleton_instance", 4}, {"draw_skeleton_collision", 9}, {"skeleton_animation_list", 2},
    {"skeleton_skin_list", 2}, {"skeleton_slot_data", 2}, {"skeleton_animation_get_frame", 1},
    {"skeleton_animation_set_frame", 2}, {"skeleton_get_minmax", 0}, {"skeleton_get_num_bounds", 0},
    {"skeleton_get_bounds", 1}, {"draw_enable_swf_aa", 1}, {"draw_set_swf_aa_level", 1},
    {"draw_get_swf_aa_level", 0},
};

// Zero-filled values with only val set serve as real arguments. Just the number of the result is
// returned, so this suits handlers that answer with a real; a string or array result would be lost
// here without being cleared. A handler that writes nothing yields 0.
double Call(TBuiltinHandler handler, std::vector<double> values) {
  std::vector<SValue> args(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    std::memset(&args[i], 0, sizeof(SValue));
    args[i].val = values[i];
  }
  SValue result;
  std::memset(&result, 0, sizeof result);
  handler(result, nullptr, nullptr, int(args.size()), args.data());
  return result.val;
}

TEST(GraphicFunctions, EveryNameIsRegisteredInItsOrderWithItsCount) {
  // The table is shared by the whole program and may already hold entries, so positions are
  // counted from here and not from 0.
  const int32_t before = Code_Function_Count;
  InitGraphicFunctions();
  // Must stop the test on a mismatch, because the loop below indexes the table by the length of
  // kNames.
  ASSERT_EQ(Code_Function_Count - before, int32_t(std::size(kNames)));
  // Pins the length of the list itself, so that dropping a name from both the list and the
  // registration still fails.
  ASSERT_EQ(std::size(kNames), 306u);
  for (size_t i = 0; i < std::size(kNames); ++i) {
    // The index is the old count plus the place in kNames, so a single name inserted or moved
    // shifts the entries after it and shows up as a run of failures starting at that place.
    const SBuiltinEntry& entry = *Code_Function_Table[before + int32_t(i)];
    EXPECT_STREQ(entry.name, kNames[i].name) << i;
    EXPECT_EQ(entry.argumentCount, kNames[i].arguments) << kNames[i].name;
  }
  // Spellings share a handler.
  const auto handler = [&](const char* name) {
    // The search starts at the old count, so an entry of the same name registered earlier cannot
    // be picked up in place of the new one.
    for (int32_t i = before; i < Code_Function_Count; ++i) {
      if (std::strcmp(Code_Function_Table[i]->name, name) == 0) return Code_Function_Table[i]->handler;
    }
    // An unknown name gives null, which differs from the F_ handlers it is compared with below.
    return TBuiltinHandler(nullptr);
  };
  // These two names differ both in spelling and in the _rgb suffix, so one comparison covers both
  // kinds of alias.
  EXPECT_EQ(handler("make_color_rgb"), handler("make_colour"));
  EXPECT_EQ(handler("draw_roundrect_color_ext"), handler("draw_roundrect_colour_ext"));
  EXPECT_EQ(handler("colour_get_hue"), F_COLOR_Get_Hue);
  EXPECT_EQ(handler("surface_copy_part"), F_SURFACE_Copy_Part);
  // The skeleton rows have their own handlers; the track form shares one.
  EXPECT_EQ(handler("skeleton_animation_get_ext"), F_SKELETON_Animation_Get);
  EXPECT_EQ(handler("skeleton_animation_get"), F_SKELETON_Animation_Get);
  EXPECT_EQ(handler("draw_skeleton_instance"), F_DRAW_Skeleton_Instance);
  EXPECT_EQ(handler("skeleton_slot_data"), F_SKELETON_Slot_Data);
  EXPECT_EQ(handler("skeleton_get_bounds"), F_SKELETON_Get_Bounds);
  // The form with a track takes two arguments and the plain one takes one. Unlike the get pair
  // above, the two set names must stay on separate handlers.
  EXPECT_NE(handler("skeleton_animation_set"), handler("skeleton_animation_set_ext"));
}

// Colours keep red in the low byte, green in the next and blue in the third, so 0xFF0000 is blue.
// Hue, saturation and value run from 0 to 255, where a third of the circle is 85.
TEST(GraphicFunctions, ColourArithmeticAtItsEdges) {
  struct Case {
    const char* what;
    TBuiltinHandler handler;
    std::vector<double> args;
    double expected;
  };
  // Worked rows: hue -86 has the low byte 170, which is blue. Yellow lies a sixth of the way
  // round, 42.5, and is reported as 43. Merging 0 and 255 halfway gives 127.5, rounded to 128 in
  // each channel. Merging 0 and 200 by 2 gives 400, and 400 - 256 = 144. F_MAKE_Color adds its
  // parts unmasked, so a red of 300 stays 300 and is read back as red 44 and green 1. Red of -1
  // keeps its sign, where a masked byte would be 255.
  const Case cases[] = {
      {"hue 255 counts as red", F_MAKE_Color_Hsv, {255, 255, 255}, 255},
      {"hue 0", F_MAKE_Color_Hsv, {0, 255, 255}, 255},
      {"only the low 8 bits", F_MAKE_Color_Hsv, {256, 255, 255}, 255},
      {"no saturation is grey", F_MAKE_Color_Hsv, {77, 0, 128}, 128 + 128 * 256 + 128 * 65536},
      {"hue 85 is green", F_MAKE_Color_Hsv, {85, 255, 255}, 0x00FF00},
      {"hue 170 is blue", F_MAKE_Color_Hsv, {170, 255, 255}, 0xFF0000},
      {"negative hue wraps by its low byte", F_MAKE_Color_Hsv, {-86, 255, 255}, 0xFF0000},
      {"blue has hue 170", F_COLOR_Get_Hue, {0xFF0000}, 170},
      {"green has hue 85", F_COLOR_Get_Hue, {0x00FF00}, 85},
      {"red wins a tie", F_COLOR_Get_Hue, {0x00FFFF}, 43},
      {"white has no saturation", F_COLOR_Get_Saturation, {0xFFFFFF}, 0},
      {"black has no value", F_COLOR_Get_Value, {0}, 0},
      {"value of a dark red", F_COLOR_Get_Value, {0x000080}, 128},
      {"top byte ignored by hsv", F_COLOR_Get_Value, {double(int32_t(0xFF000040))}, 0x40},
      {"merge rounds ties to even", F_MERGE_Color, {0, 0xFFFFFF, 0.5}, 0x808080},
      {"merge past 1 wraps", F_MERGE_Color, {0, 200, 2}, 144},
      {"merge below 0 wraps", F_MERGE_Color, {200, 0, -1}, 144},
      {"merge at 0", F_MERGE_Color, {0x123456, 0xFFFFFF, 0}, 0x123456},
      {"make_colour unmasked", F_MAKE_Color, {300, 0, 0}, 300},
      {"make_colour spills", F_MAKE_Color, {0, 256, 0}, 65536},
      {"make_colour negative", F_MAKE_Color, {-1, 0, 0}, -1},
      {"red of red 300", F_COLOR_Get_Red, {300}, 44},
      {"green of red 300", F_COLOR_Get_Green, {300}, 1},
      {"red of -1", F_COLOR_Get_Red, {-1}, -1},
      {"blue drops the top bits", F_COLOR_Get_Blue, {0x1FFFFFF}, 255},
      {"fractional colours truncate", F_COLOR_Get_Red, {255.9}, 255},
  };
  // The results are compared exactly, without a tolerance, since these handlers answer with whole
  // numbers that a double holds without loss.
  for (const Case& c : cases) EXPECT_EQ(Call(c.handler, c.args), c.expected) << c.what;
}

TEST(GraphicFunctions, HsvRoundTrips) {
  // Steps through 0, 17, 34 and so on up to 238. Hue 255 is left out because it makes the same red
  // as hue 0 and could not be read back as 255.
  for (int32_t hue = 0; hue < 255; hue += 17) {
    const double colour = Call(F_MAKE_Color_Hsv, {double(hue), 255, 255});
    // Channels are whole bytes, so a hue between the primaries loses a fraction when it becomes a
    // colour and may come back one off.
    EXPECT_NEAR(Call(F_COLOR_Get_Hue, {colour}), hue, 1) << hue;
    // With full saturation and value the largest channel is 255 and the smallest 0, whatever the
    // hue, so these two come back exactly.
    EXPECT_EQ(Call(F_COLOR_Get_Saturation, {colour}), 255) << hue;
    EXPECT_EQ(Call(F_COLOR_Get_Value, {colour}), 255) << hue;
  }
}

TEST(GraphicFunctions, DrawAlphaIsAByte) {
  struct Case {
    double alpha, byte;
  };
  // The alpha is clamped to 0 to 1, multiplied by 255 and cut down to a whole number, not rounded:
  // 0.5 gives 127.5 and is stored as 127, 0.0039 gives 0.9945 and is stored as 0. A NaN, which
  // fails every ordered comparison, ends as 255.
  for (const Case c : {Case{2, 255}, {-1, 0}, {0.5, 127}, {std::numeric_limits<double>::quiet_NaN(), 255}, {1, 255},
                       {0.0039, 0}}) {
    Call(F_DRAW_Set_Alpha, {c.alpha});
    EXPECT_EQ(GraphicsDevice.drawAlpha, c.byte) << c.alpha;
    // The getter rebuilds the alpha from the stored byte, so the value set is not always the value
    // read: 0.5 comes back as about 0.498. The expected number is worked out in float and then
    // widened, because doing it in double would differ in the last digits and fail this exact
    // comparison.
    EXPECT_EQ(Call(F_DRAW_Get_Alpha, {}), double(float(c.byte) * 0.003921569f)) << c.alpha;
  }
  // The cast makes the number negative, as a script would pass a colour with its top byte set.
  // That byte, 0xAB, must be dropped and not reach the alpha.
  Call(F_DRAW_Set_Color, {double(int32_t(0xAB123456))});
  EXPECT_EQ(Call(F_DRAW_Get_Color, {}), 0x123456);
  // The top byte of the device's draw colour holds the draw alpha. The last row of the loop left
  // it at 0, so a leaked 0xAB would be seen here.
  EXPECT_EQ(GraphicsDevice.drawColour >> 24, GraphicsDevice.drawAlpha);
  // The device state is global, so full alpha and black are set again before other tests run.
  Call(F_DRAW_Set_Alpha, {1});
  Call(F_DRAW_Set_Color, {0});
}

TEST(GraphicFunctions, ArrayAndTextResults) {
  SValue result;
  std::memset(&result, 0, sizeof result);
  // The helper replaces the result with an array of a single row, one item for each number and in
  // the given order.
  MakeRealArray(result, {1.5, -2, 3});
  // These checks are ASSERTs because each guards the pointer or index used after it: the kind
  // before pRefArray, the row count before rows[0], the length before items[1].
  ASSERT_EQ(SValue_Kind(result), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(result.pRefArray->rowCount, 1);
  ASSERT_EQ(result.pRefArray->rows[0].length, 3);
  EXPECT_EQ(result.pRefArray->rows[0].items[1].val, -2);
  // Releases the array before the same variable is filled again.
  SValue_Clear(result);
  // Each pair is a number and a text. A null text makes a real item from the number; otherwise the
  // text makes a string item and the number beside it, here 0, is not used.
  MakeMixedArray(result, {{2, nullptr}, {0, "box"}});
  ASSERT_EQ(result.pRefArray->rows[0].length, 2);
  EXPECT_EQ(result.pRefArray->rows[0].items[0].val, 2);
  ASSERT_EQ(SValue_Kind(result.pRefArray->rows[0].items[1]), uint32_t(VALUE_STRING));
  EXPECT_STREQ(result.pRefArray->rows[0].items[1].pRefString->m_pString, "box");
  // Clearing the outer value is all the test does to release the array, although one of its items
  // is a string.
  SValue_Clear(result);

  struct Case {
    double real;
    const char* text;
  };
  // Whole numbers are written without decimals and without an exponent, so 1e6 becomes 1000000.
  // Others get exactly two decimals: -2.5 is padded to -2.50 and 0.126 is rounded to 0.13.
  for (const Case c : {Case{3, "3"}, {-2.5, "-2.50"}, {1e6, "1000000"}, {0.126, "0.13"}}) {
    SValue value;
    // A zero-filled value with val set is read as a real, as in Call above.
    std::memset(&value, 0, sizeof value);
    value.val = c.real;
    // The text is a buffer that the caller owns and must give back through MemoryManager.
    char* text = ValueAsString(value, 1);
    // An EXPECT and not an ASSERT, so that a mismatch does not leave the function before the
    // buffer is freed.
    EXPECT_STREQ(text, c.text);
    MemoryManager::Free(text);
  }
}

}  }  // namespace
