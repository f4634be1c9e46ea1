// Vector sprites through the vantor program: a kind-1 sprite of the game
// file drawn into a surface (with a frame clipped by a mask), its shapes
// placed and tested by scripts, ".zts" files added at run time, a damaged
// one refused, and masks drawn without a begin call writing no colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "vector_writer.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }
std::string PixelAt(int x, int y) { return Show(Call("surface_getpixel_ext", {Var("global.s"), N(x), N(y)})); }

// Opaque red through a white draw colour is 254 of 255 in red and alpha,
// blended over a clear surface.
const std::string kRed = std::to_string(0xFD0000FDu), kNone = "0";

void WriteVector(const std::string& path, const SVectorWriterSprite& data) {
  WriteBytes(path, VectorWriter_Write(data));
}

TEST(VectorSprites, DrawnTestedAndAddedThroughTheProgram) {
  CTempFolder folder;
  // A red 8 x 8 square masked by a 4 x 4 square at (2, 2) up to depth 2.
  SVectorWriterSprite masked = VectorWriter_Sprite(
      {VectorWriter_Rectangle(1, 2, 2, 4, 4, 0xFFFFFFFFu), VectorWriter_Rectangle(2, 0, 0, 8, 8, 0xFF0000FFu)}, 8, 8);
  masked.frames[0].instances[0].clipDepth = 2;
  WriteVector(folder.File("masked.bin"), masked);
  WriteVector(folder.File("shape.zts"),
              VectorWriter_Sprite({VectorWriter_Rectangle(5, 0, 0, 6, 3, 0xFF0000FFu)}, 6, 3));
  WriteBytes(folder.File("bad.zts"), {1, 2, 3, 4, 5});

  const std::string code =
      Store("global.s", Call("surface_create", {N(32), N(32)})) + Do("surface_set_target", {Var("global.s")}) +
      Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_sprite", {N(0), N(0), N(10), N(10)}) +
      Do("draw_sprite", {N(1), N(0), N(20), N(20)}) + Do("surface_reset_target") +
      PixelAt(13, 13) + PixelAt(11, 11) + PixelAt(17, 17) + PixelAt(21, 21) + PixelAt(29, 29) +
      Show(Call("collision_shape", {N(0), N(1), N(0), N(0), N(0), N(1), N(1), N(4), N(4)})) +
      Show(Call("collision_shape", {N(0), N(1), N(0), N(0), N(0), N(1), N(1), N(9), N(4)})) +
      Store("global.z", Call("sprite_add", {Str("shape.zts"), N(1), N(0), N(0), N(0), N(0)})) +
      Show(Call("sprite_get_width", {Var("global.z")})) + Show(Call("sprite_get_number", {Var("global.z")})) +
      Show(Call("sprite_add", {Str("bad.zts"), N(1), N(0), N(0), N(0), N(0)})) +
      // Masks without a begin call: the saved colour mask is 0, so the
      // shape after the mask writes no colour.
      Do("surface_set_target", {Var("global.s")}) + Do("draw_clear_alpha", {N(0), N(0)}) +
      Do("draw_shape", {N(1), N(1), N(1), N(2), N(0), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(0), N(1)}) +
      Do("draw_shape", {N(1), N(1), N(2), N(0), N(0), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(0), N(1)}) +
      Do("surface_reset_target") + PixelAt(4, 4);
  const std::string text = "major 2\nsprite vec size 8 8 form extended kind 1 vector " + folder.File("masked.bin") +
                           "\nsprite plain form extended kind 1 vector_rect 10 10 0xFF0000FF\n"
                           "object drawer\n  event create\n" + code +
                           "  end\nend\nroom r0 width 32 height 32\n  instance drawer 0 0\nend\n";
  const SRunResult run = RunOffscreenGame(folder, text, 1);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {kRed, kNone, kNone, kRed, kRed, "1", "0", "6", "1", "-1", kNone}, missing))
      << missing << "\n" << run.out << run.err;
}

// A palette or raw bitmap of an old file with an empty side (and rows up to
// the most a 32-bit count gives) is refused before any row is walked:
// sprite_add answers -1 at once and says why, and the next file is added.
TEST(VectorSprites, BitmapsWithAnEmptySideAreRefused) {
  CTempFolder folder;
  struct SCase {
    const char* file;
    int32_t kind, width, height;
  } const cases[] = {{"flat.zts", 5, 0, 0x7FFFFFFF}, {"thin.zts", 6, 0x7FFFFFFF, 0}};
  std::string code;
  for (const SCase& c : cases) {
    SVectorWriterSprite old;
    old.version = 7;
    SVectorWriterItem item;
    item.type = 2, item.bitmapKind = c.kind, item.width = c.width, item.height = c.height;
    item.block3 = {1, 2, 3, 4};
    old.items = {item};
    WriteVector(folder.File(c.file), old);
    code += Show(Call("sprite_add", {Str(c.file), N(1), N(0), N(0), N(0), N(0)}));
  }
  WriteVector(folder.File("shape.zts"), VectorWriter_Sprite({VectorWriter_Rectangle(5, 0, 0, 6, 3, 0xFF0000FFu)}, 6, 3));
  code += Show(Call("sprite_get_width", {Call("sprite_add", {Str("shape.zts"), N(1), N(0), N(0), N(0), N(0)})}));
  const std::string text = "object adder\n  event create\n" + code + "  end\nend\nroom r0\n  instance adder 0 0\nend\n";
  const SRunResult run = RunGame(folder, Game(text), {}, 1);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"-1", "-1", "6"}, missing)) << missing << "\n" << run.out;
  const size_t refusals = Occurrences(run.out, "a bitmap's size is out of range");
  EXPECT_EQ(refusals, 2u) << run.out;
}

// Masks are made a byte a pixel however few bytes their runs take: twenty
// of 8192 x 8192 in a file of a few hundred bytes are refused whole, in
// little memory, and the next file is added.
TEST(VectorSprites, MasksLargerThanAnImageTogetherAreRefused) {
  CTempFolder folder;
  SVectorWriterSprite masked = VectorWriter_Sprite({VectorWriter_Rectangle(5, 0, 0, 6, 3, 0xFF0000FFu)}, 6, 3);
  masked.maskWidth = masked.maskHeight = 8192;
  masked.masks.assign(20, {0x80});
  WriteVector(folder.File("masks.zts"), masked);
  WriteVector(folder.File("shape.zts"), VectorWriter_Sprite({VectorWriter_Rectangle(5, 0, 0, 6, 3, 0xFF0000FFu)}, 6, 3));
  const std::string code =
      Show(Call("sprite_add", {Str("masks.zts"), N(1), N(0), N(0), N(0), N(0)})) +
      Show(Call("sprite_get_width", {Call("sprite_add", {Str("shape.zts"), N(1), N(0), N(0), N(0), N(0)})}));
  const std::string text = "object adder\n  event create\n" + code + "  end\nend\nroom r0\n  instance adder 0 0\nend\n";
  for (const bool plain : {false, true}) {  // the peak: the plain runner's
    const SRunResult run = RunGame(folder, Game(text), {}, 1, 0, plain);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, {"-1", "6"}, missing)) << missing << "\n" << run.out;
    EXPECT_NE(run.out.find("Vector sprite data refused: the masks are larger than an image may be"), std::string::npos)
        << run.out;
    if (plain) {
      EXPECT_LT(run.maxRssKb, 1024L * 1024) << "the masks were made";
    }
  }
}

// A vector sprite whose box lies past what 32-bit integers hold, or whose
// corners lie farther than 2^31 pixels from its origin: its size, box and
// cull radius are held to the int32 range, so it loads (from the game file
// and from a ".zts" file) and is drawn like any other.
TEST(VectorSprites, BoxesPastTheInt32RangeAreHeld) {
  CTempFolder folder;
  auto boxed = [](float left, float top, float right, float bottom) {
    SVectorWriterSprite sprite = VectorWriter_Sprite({VectorWriter_Rectangle(5, 0, 0, 6, 3, 0xFF0000FFu)}, 6, 3);
    sprite.left = left, sprite.top = top, sprite.right = right, sprite.bottom = bottom;  // twips, 20 a pixel
    return sprite;
  };
  // 5e10 pixels on each side, and 2e9 pixels on each side (corners 2.8e9 away).
  WriteVector(folder.File("huge.zts"), boxed(-1e12f, -1e12f, 1e12f, 1e12f));
  WriteVector(folder.File("far.zts"), boxed(-4e10f, -4e10f, 4e10f, 4e10f));
  std::string code = Store("global.s", Call("surface_create", {N(16), N(16)})) +
                     Do("surface_set_target", {Var("global.s")}) + Do("draw_sprite", {N(0), N(0), N(8), N(8)});
  for (const char* file : {"huge.zts", "far.zts"}) {
    code += Store("global.z", Call("sprite_add", {Str(file), N(1), N(0), N(0), N(0), N(0)})) +
            Show(Call("sprite_get_width", {Var("global.z")})) + Show(Call("sprite_get_bbox_left", {Var("global.z")})) +
            Do("draw_sprite", {Var("global.z"), N(0), N(8), N(8)});
  }
  code += Do("surface_reset_target") + Show(Str("drawn"));
  // The game file's sprite: a box from its record, 2e9 pixels from the origin.
  const std::string text =
      "major 2\nsprite far size 8 8 bbox -2000000000 -2000000000 2000000000 2000000000 form extended kind 1 "
      "vector_rect 8 8 0xFF0000FF\nobject drawer\n  event create\n" + code +
      "  end\nend\nroom r0 width 16 height 16\n  instance drawer 0 0\nend\n";
  const SRunResult run = RunOffscreenGame(folder, text, 1);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"2147483647", "-2147483648", "2000000000", "-2000000000", "drawn"}, missing))
      << missing << "\n" << run.out;
}

}  }  // namespace
