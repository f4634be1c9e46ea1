// A game draws shapes into a surface through the vantor program's offscreen
// context, reads pixels back, prints them, saves the surface as a PNG and
// keeps its surface stack balanced (or not) across the room draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }

// The room's creation code draws a red filled rectangle, a green circle, a
// blue outline and a half-transparent white line into a 32 x 32 surface
// cleared to transparent black, prints four pixels and saves the surface.
TEST(Surfaces, GameDrawsShapesIntoASurfaceReadsThemBackAndSavesThem) {
  CTempFolder folder;
  const std::string code =
      Store("global.s", Call("surface_create", {N(32), N(32)})) + Show(Var("global.s")) +
      Show(Call("surface_set_target", {Var("global.s")})) + Do("draw_clear_alpha", {N(0), N(0)}) +
      Do("draw_set_colour", {N(255)}) + Do("draw_rectangle", {N(2), N(2), N(9), N(9), N(0)}) +
      Do("draw_set_colour", {Call("make_colour_rgb", {N(0), N(255), N(0)})}) +
      Do("draw_circle", {N(20), N(20), N(6), N(0)}) + Do("draw_set_colour", {N(0xFF0000)}) +
      Do("draw_rectangle", {N(1), N(24), N(10), N(30), N(1)}) + Do("draw_set_colour", {N(0xFFFFFF)}) +
      Do("draw_set_alpha", {N(0.5)}) + Do("draw_line_width", {N(14), N(2), N(30), N(2), N(2)}) +
      Do("draw_set_alpha", {N(1)}) + Show(Call("surface_reset_target")) +
      Show(Call("surface_getpixel_ext", {Var("global.s"), N(5), N(5)})) +
      Show(Call("surface_getpixel_ext", {Var("global.s"), N(0), N(0)})) +
      Show(Call("surface_getpixel", {Var("global.s"), N(20), N(20)})) +
      Show(Call("surface_getpixel_ext", {Var("global.s"), N(20), N(2)})) +
      Do("surface_save", {Var("global.s"), Str("shapes.png")});
  const SRunResult run = RunOffscreenGame(folder, "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  // Red opaque; transparent black outside the shapes; green (no alpha);
  // white at alpha 0.5 over (0, 0, 0, 0): colour and alpha both blended by
  // the one blend function.
  EXPECT_TRUE(HasLinesInOrder(run.out, {"0", "1", "1", "4278190335", "0", "65280", "1065320319"}, missing))
      << missing << "\n" << run.out;
  EXPECT_EQ(run.err.find("Unbalanced"), std::string::npos) << run.err;
  const std::string saved = FindFileUnder(folder.File("save"), "shapes.png");
  ASSERT_FALSE(saved.empty());
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(saved, image, error)) << error;
  ASSERT_EQ(image.width, 32);
  ASSERT_EQ(image.height, 32);
  // Surface row 0 is the top: the red square's corner at (2, 2).
  EXPECT_EQ(image.At(2, 2)[0], 255);
  EXPECT_EQ(image.At(2, 2)[3], 255);
  EXPECT_EQ(image.At(1, 1)[3], 0);
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/surface_shapes.png";
  const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") std::filesystem::copy_file(saved, reference,
                                                                     std::filesystem::copy_options::overwrite_existing);
  std::string message;
  EXPECT_TRUE(Image_CompareFiles(saved, reference, 2, 4, message)) << message;
}

// 37 nested targets: the 37th is refused and changes nothing, so 36 resets
// balance the stack and the room draw reports nothing; one reset short is
// reported at the room draw. A copy to a missing surface is reported once
// and a zero size through the interpreter's error; both end the run.
TEST(Surfaces, NestedTargetsStackAndMisuseIsReported) {
  CTempFolder folder;
  std::string sets, resets;
  for (int i = 0; i < 37; ++i) sets += Show(Call("surface_set_target", {Var("global.s")}));
  for (int i = 0; i < 36; ++i) resets += Do("surface_reset_target");
  const std::string balanced = Store("global.s", Call("surface_create", {N(8), N(8)})) + sets + resets +
                               Show(Call("surface_reset_target"));
  SRunResult run = RunOffscreenGame(folder, "room r0 width 64 height 64\n  creation_code\n" + balanced + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string lines;
  for (int i = 0; i < 36; ++i) lines += "1\n";
  EXPECT_NE(run.out.find(lines + "0\n0\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("Unbalanced"), std::string::npos) << run.err;

  struct Case {
    const char* what;
    std::string code;
    const char* message;
  };
  const Case cases[] = {
      {"one reset short", Store("global.s", Call("surface_create", {N(8), N(8)})) +
                              Do("surface_set_target", {Var("global.s")}),
       "Unbalanced surface stack. You MUST use surface_reset_target() for each set."},
      {"copy to a missing surface",
       Store("global.s", Call("surface_create", {N(8), N(8)})) +
           Do("surface_copy", {N(98), N(0), N(0), Var("global.s")}) + Show(Call("surface_exists", {N(98)})),
       "Trying to use non-existing surface."},
      {"zero size", Do("surface_create", {N(0), N(8)}), "Can't create a surface with either a width or height of 0"},
  };
  for (const Case& c : cases) {
    CTempFolder other;
    run = RunOffscreenGame(other, "room r0 width 64 height 64\n  creation_code\n" + c.code + "  end\nend\n", 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
    size_t reports = 0;
    for (size_t at = run.err.find("ERROR!!! :: "); at != std::string::npos; at = run.err.find("ERROR!!! :: ", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, 1u) << c.what << "\n" << run.err;
  }
}

// An image freed while its texture is the one bound for drawing leaves the
// next draw without a texture in its colour: a white primitive without a
// texture (a triangle list) drawn into a surface after a surface or a sprite
// that was drawn is freed comes out white, not black.
TEST(Surfaces, AnUntexturedDrawAfterTheBoundImageIsFreedKeepsItsColour) {
  struct SCase {
    const char* name;
    std::string make, draw, free;
  };
  const SCase cases[] = {
      {"surface_free", Store("global.x", Call("surface_create", {N(8), N(8)})),
       Do("draw_surface", {Var("global.x"), N(0), N(0)}), Do("surface_free", {Var("global.x")})},
      {"sprite_delete", Store("global.x", Call("sprite_add", {Str("red.png"), N(1), N(0), N(0), N(0), N(0)})),
       Do("draw_sprite", {Var("global.x"), N(0), N(0), N(0)}), Do("sprite_delete", {Var("global.x")})},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    SImage red;
    red.width = red.height = 8;
    red.pixels.assign(8 * 8 * 4, 0);
    for (size_t i = 0; i < red.pixels.size(); i += 4) red.pixels[i] = red.pixels[i + 3] = 255;
    std::string error;
    ASSERT_TRUE(Image_WritePng(folder.File("red.png"), red, error)) << error;
    // The image is drawn and the batch drawn (a pixel read), so its texture
    // is bound; then it is freed and a white triangle drawn on the same
    // target.
    const std::string code =
        c.make + Store("global.t", Call("surface_create", {N(8), N(8)})) +
        Do("surface_set_target", {Var("global.t")}) + Do("draw_clear_alpha", {N(0), N(0)}) + c.draw +
        Do("surface_getpixel", {Var("global.t"), N(0), N(0)}) + c.free + Do("draw_primitive_begin", {N(4)}) +
        Do("draw_vertex_colour", {N(0), N(0), N(0xFFFFFF), N(1)}) +
        Do("draw_vertex_colour", {N(16), N(0), N(0xFFFFFF), N(1)}) +
        Do("draw_vertex_colour", {N(0), N(16), N(0xFFFFFF), N(1)}) + Do("draw_primitive_end") +
        Do("surface_reset_target") +
        Show(Call("surface_getpixel", {Var("global.t"), N(4), N(4)}));
    const SRunResult run =
        RunOffscreenGame(folder, "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, {"16777215"}, missing)) << missing << "\n" << run.out;
  }
}

}  }  // namespace
