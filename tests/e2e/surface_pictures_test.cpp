// Pictures drawn through the vantor program and compared with references:
// every effect kind (with the runner's shape images) and the drawing actions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// A call used as a statement: its result is dropped, so that it does not stay on the stack. A call
// whose result is needed uses Call directly.
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }

// The effects 0..11 on a 4 x 3 grid of 48 x 48 cells, each in its own colour,
// stepped five times; the above system (1) drawn into the surface.
std::string EffectsCode() {
  // Indexed by effect kind. The low byte is red and the high byte blue, so 0x0000FF is red and
  // 0xFF0000 blue.
  const unsigned colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
                              0xFFFFFF, 0x0080FF, 0xFF8000, 0x80FF80, 0xC0C0C0, 0x8080FF};
  std::string code;
  // Each effect sits at the centre of its cell. Kind 7 falls in column 3, row 1, at x = 24 + 48 *
  // 3 = 168 and y = 24 + 48 = 72. The twelve cells fill the 192 x 144 surface exactly.
  for (int kind = 0; kind < 12; ++kind)
    code += Do("effect_create_above", {N(kind), N(24 + 48 * (kind % 4)), N(24 + 48 * (kind / 4)), N(1),
                                       N(colours[kind])});
  // The updates are called by hand because the whole picture is made within a single draw event,
  // with no game steps in between.
  for (int i = 0; i < 5; ++i) code += Do("part_system_update", {N(1)});
  return code + Do("part_system_drawit", {N(1)});
}

// The drawing actions, absolute and relative to an instance at (4, 4).
std::string DrawingActionsCode() {
  // The shapes stand 64 pixels apart, three to a row. The current colour carries over from call to
  // call: yellow for the two rectangles, then white from the second action_color on. The last
  // rectangle is relative, so (160, 100) to (180, 120) lands at (164, 104) to (184, 124); the
  // relative setting is switched off again afterwards.
  return Do("action_color", {N(0x00FFFF)}) + Do("action_draw_rectangle", {N(4), N(4), N(60), N(40), N(0)}) +
         Do("action_draw_rectangle", {N(68), N(4), N(124), N(40), N(1)}) +
         Do("action_draw_gradient_hor", {N(132), N(4), N(188), N(40), N(0x0000FF), N(0xFF0000)}) +
         Do("action_draw_gradient_vert", {N(4), N(48), N(60), N(84), N(0x00FF00), N(0xFF00FF)}) +
         Do("action_color", {N(0xFFFFFF)}) + Do("action_draw_ellipse", {N(68), N(48), N(124), N(84), N(0)}) +
         Do("action_draw_ellipse_gradient", {N(132), N(48), N(188), N(84), N(0xFFFFFF), N(0x0000FF)}) +
         Do("action_draw_line", {N(4), N(96), N(60), N(140)}) +
         Do("action_draw_arrow", {N(68), N(118), N(124), N(118), N(12)}) +
         Do("action_draw_sprite", {N(0), N(140), N(100), N(0)}) + Do("action_set_relative", {N(1)}) +
         Do("action_draw_rectangle", {N(160), N(100), N(180), N(120), N(0)}) + Do("action_set_relative", {N(0)});
}

TEST(ActionPictures, EffectsAndDrawingActionsMatchTheirReferences) {
  struct SCase {
    const char* reference;
    std::string code;
  };
  const SCase cases[] = {{"effect_kinds.png", EffectsCode()}, {"drawing_actions.png", DrawingActionsCode()}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.reference);
    CTempFolder folder;
    // The drawing runs in the draw event of an instance at (4, 4).
    const std::string text =
        "texture png 32 32 fill 0xFF00FF00\n"
        "page_entry source 0 0 16 16 target 0 0 16 16 full 16 16 texture 0\n"
        "sprite block size 16 16 entries 0\n"
        "object painter\n  event draw\n" +
        Store("global.s", Call("surface_create", {N(192), N(144)})) + Do("surface_set_target", {Var("global.s")}) +
        Do("draw_clear_alpha", {N(0), N(1)}) + c.code + Do("surface_reset_target") +
        Do("surface_save", {Var("global.s"), Str("picture.png")}) + Do("game_end") +
        "  end\nend\n"
        "room r0 width 192 height 144\n  instance painter 4 4\nend\n";
    // The game saves the picture and then ends itself with game_end in the draw event. The target
    // is reset before the save, which keeps the surface stack balanced.
    const SRunResult run = RunOffscreenGame(folder, text);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string saved = FindFileUnder(folder.File("save"), "picture.png");
    ASSERT_FALSE(saved.empty()) << run.out << run.err;
    const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/" + c.reference;
    const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
    // When the variable is exactly 1, the new picture replaces the reference before the
    // comparison, which then compares a file with its own copy. Look at the new references by eye
    // and run again without the variable to test against them.
    if (update && std::string(update) == "1")
      std::filesystem::copy_file(saved, reference, std::filesystem::copy_options::overwrite_existing);
    std::string message;
    EXPECT_TRUE(Image_CompareFiles(saved, reference, 2, 8, message)) << message;
  }
}

}  }  // namespace
