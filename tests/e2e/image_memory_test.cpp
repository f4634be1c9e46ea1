// Images added from files until memory runs out, through the vantor
// program. The room images may take is set by VANTOR_IMAGE_MEMORY_MB (an
// address-space limit cannot be set under the sanitizer): the image that
// does not fit is refused as out of memory (sprite_add -1, background_add a
// new empty background), the console says so once, images given back make
// room again, and the device, opened at the first draw, draws the frame
// with what was accepted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// An image of one colour; 1024 x 1024 is 4 MB decoded, each such image 12
// MB of room (its bitmap, the texture's copy and GL's texture).
void WriteLargePng(const std::string& path, int32_t width = 1024, int32_t height = 1024) {
  SImage image;
  image.width = width, image.height = height;
  image.pixels.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 0x20, image.pixels[i + 1] = 0x40, image.pixels[i + 2] = 0x80, image.pixels[i + 3] = 0xFF;
  }
  std::string error;
  ASSERT_TRUE(Image_WritePng(path, image, error)) << error;
}

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string AddSprite() { return Call("sprite_add", {Str("big.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}); }
std::string AddBackground() { return Call("background_add", {Str("big.png"), Num(0), Num(0)}); }

SRunResult RunWithRoom(const CTempFolder& folder, const std::string& text, const char* megabytes) {
  WriteBytes(folder.File("game.ios"), Game(text));
  setenv("VANTOR_IMAGE_MEMORY_MB", megabytes, 1);
  setenv("VANTOR_DEVICE_LOG", "1", 1);
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "2", "--no-frame-limit",
                                      folder.File("game.ios")});
  unsetenv("VANTOR_DEVICE_LOG");
  unsetenv("VANTOR_IMAGE_MEMORY_MB");
  return run;
}

// Room for two: the third and fourth sprites are refused, a deleted one's
// room takes another, a background past the room is made empty. The draw
// event draws the second sprite into a surface and reads it back.
TEST(ImageMemory, ImagesPastTheRoomAreRefusedAndTheGameDraws) {
  CTempFolder folder;
  WriteLargePng(folder.File("big.png"));
  const std::string create =
      Show(Str("adding")) + Store("global.a", AddSprite()) + Show(Var("global.a")) + Show(AddSprite()) +
      Show(AddSprite()) + Show(AddSprite()) + Store("global.b", AddBackground()) +
      Show(Call("background_get_width", {Var("global.b")})) + Show(Call("background_exists", {Var("global.b")})) +
      Drop(Call("sprite_delete", {Var("global.a")})) + Show(Call("sprite_get_width", {AddSprite()})) +
      Store("global.drawn", Num(0));
  const std::string draw =
      "    push.v global.drawn\n    push.i 0\n    cmp.i.v eq\n    bf done\n" + Store("global.drawn", Num(1)) +
      Store("global.s", Call("surface_create", {Num(8), Num(8)})) +
      Drop(Call("surface_set_target", {Var("global.s")})) + Drop(Call("draw_clear_alpha", {Num(0), Num(0)})) +
      Drop(Call("draw_sprite", {Num(1), Num(0), Num(0), Num(0)})) + Drop(Call("surface_reset_target")) +
      Show(Call("surface_getpixel", {Var("global.s"), Num(4), Num(4)})) + "  done:\n";
  const std::string text = "object adder\n  event create\n" + create + "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 32 height 32\n  instance adder 0 0\nend\n";
  const SRunResult run = RunWithRoom(folder, text, "30");
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"adding", "0", "1", "-1", "-1", "0", "1", "1024", "OpenGL: device opened on demand",
                               std::to_string(0x804020)},
                              missing))
      << missing << "\n" << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "Out of memory for a sprite of 1024 x 1024\n"), 2u) << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "Out of memory for a background of 1024 x 1024\n"), 1u) << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "OpenGL: device opened on demand\n"), 1u);
}

// A texture GL has no memory for is said once and draws as the default
// texture; the frame goes on. The sanitizer's allocation limit (4 MB) lets
// every block of the program's own for a 1020 x 1028 image through (4 MB
// less 64 bytes, and a few bytes of header) but not GL's texture of it,
// which is aligned past 4 MB: the texture of the sprite added before the
// device opened fails at its first draw, that of one added after it as it
// is made, and that sprite is refused.
TEST(ImageMemory, ATextureGLHasNoMemoryForIsSaidOnceAndTheFrameGoesOn) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "GL's memory is refused through the address sanitizer's allocation limit";
#else
  CTempFolder folder;
  WriteLargePng(folder.File("big.png"), 1020, 1028);
  const std::string create = Store("global.a", AddSprite()) + Show(Var("global.a")) + Store("global.drawn", Num(0));
  const std::string draw = Drop(Call("draw_sprite", {Var("global.a"), Num(0), Num(0), Num(0)})) +
                           "    push.v global.drawn\n    push.i 0\n    cmp.i.v eq\n    bf done\n" +
                           Store("global.drawn", Num(1)) + Show(AddSprite()) + "  done:\n" + Show(Str("drawn"));
  const std::string text = "object adder\n  event create\n" + create + "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 32 height 32\n  instance adder 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(text));
  // GL's own paths that fail for want of memory are not the program's to
  // check for leaks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(asan ? asan : "") + ":detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=4";
  const SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3",
                                            "--no-frame-limit", folder.File("game.ios")},
                                   0, {{"ASAN_OPTIONS", options}});
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  const std::string texture = "Out of memory for a texture of 1020 x 1028";
  std::string missing;
  // The first draw is batched: the second sprite's texture fails as it is
  // made, the first one's when the batch is drawn.
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"0", texture, "Out of memory for a sprite of 1020 x 1028", "-1", "drawn", texture,
                               "drawn", "drawn"},
                              missing))
      << missing << "\n" << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, texture + "\n"), 2u) << run.out.substr(0, 4000);
#endif
}

}  }  // namespace
