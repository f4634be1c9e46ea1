// The debug overlay drawn by the vantor program over the last frame (the
// frame bars and the frames-per-second line, the menu opened by the hidden
// tap sequence), and the texture built-ins a game calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "rendering/debug_overlay.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string Print(const std::string& expression) { return Do("show_debug_message", {Call("string", {expression})}); }

SRunResult RunShot(const CTempFolder& folder, const std::string& game, const std::vector<std::string>& extra = {},
                   int frames = 3) {
  WriteBytes(folder.File("game.ios"), Game(game));
  std::vector<std::string> args = {"--offscreen", "--fake-clock", "--max-frames", std::to_string(frames),
                                   "--no-frame-limit", "--screenshot", folder.File("shot.png")};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(folder.File("game.ios"));
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, args);
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  return run;
}

bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// Any white pixel in the rectangle (x0..x1, y0..y1, inclusive).
bool AnyWhite(const SImage& image, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (White(image.At(x, y))) return true;
    }
  }
  return false;
}

std::string OverlayGame(bool shown) {
  const std::string create = shown ? Do("show_debug_overlay", {Num(1)}) : std::string();
  return "major 2\nwindow 512 96\nobject o\n  event create\n" + create +
         "  end\nend\nroom main width 512 height 96 colour 0x000000\n  instance o 0 0\nend\n";
}

TEST(Overlay, FrameBarsAndTheFpsLineAreDrawnOnlyWhenShown) {
  for (const bool shown : {true, false}) {
    CTempFolder folder;
    const SRunResult run = RunShot(folder, OverlayGame(shown));
    ASSERT_EQ(run.status, 0) << run.err;
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.err;
    // Tick lines every quarter of 512 from y 8 (the bars start at 10); the
    // text of the fps line starts at the top left.
    EXPECT_EQ(AnyWhite(image, 255, 8, 256, 9), shown) << "tick at 256";
    EXPECT_EQ(AnyWhite(image, 383, 8, 384, 9), shown) << "tick at 384";
    EXPECT_FALSE(AnyWhite(image, 300, 0, 340, 9)) << "between the ticks";
    EXPECT_EQ(AnyWhite(image, 0, 0, 40, 13), shown) << "the fps figures";
    EXPECT_FALSE(AnyWhite(image, 0, 30, 511, 95)) << "nothing below the overlay";
  }
}

// The menu's band darkens the top 100 pixels of a white room once the seven
// taps of the first sequence landed in a row; a miss restarts the sequence.
TEST(Overlay, TheTapSequenceOpensTheMenu) {
  auto tapAt = [](uint32_t step) {
    const int column = int(step & 0xFF), row = int(step >> 8 & 0xFF);
    return std::to_string(column * 20 + 10) + " " + std::to_string(row * 20 + 10);
  };
  std::vector<std::string> sequence;
  for (int i = 0; i < DebugOverlay_TapLength(0); ++i) sequence.push_back(tapAt(DebugOverlay_TapStep(0, i)));
  const std::string miss = "110 190";  // the middle of the bottom row: never the next step
  struct SCase {
    const char* what;
    std::vector<std::string> taps;
    bool opens;
  };
  std::vector<std::string> restarted = {sequence[0], sequence[1], miss};
  restarted.insert(restarted.end(), sequence.begin(), sequence.end());
  std::vector<std::string> missed = sequence;
  missed[5] = miss;
  const std::vector<SCase> cases = {
      {"the whole sequence", sequence, true},
      {"a miss before the last step", missed, false},
      {"a miss, then the whole sequence", restarted, true},
      {"one step short", std::vector<std::string>(sequence.begin(), sequence.end() - 1), false},
  };
  for (const SCase& c : cases) {
    CTempFolder folder;
    std::string input;
    int frame = 2;
    for (const std::string& tap : c.taps) {
      input += "frame " + std::to_string(frame++) + "\nmove 0 " + tap + "\nbutton click 1\n";
    }
    WriteBytes(folder.File("taps.txt"), std::vector<uint8_t>(input.begin(), input.end()));
    const std::string game =
        "major 2\nwindow 200 200\nobject o\nend\nroom main width 200 height 200 colour 0xFFFFFF\n"
        "  instance o 0 0\nend\n";
    const SRunResult run = RunShot(folder, game, {"--input", folder.File("taps.txt")}, frame + 1);
    ASSERT_EQ(run.status, 0) << c.what << run.err;
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.err;
    const uint8_t* band = image.At(3, 97);
    const uint8_t* below = image.At(3, 150);
    EXPECT_TRUE(White(below)) << c.what;
    EXPECT_EQ(!White(band) && band[0] > 30, c.opens)
        << c.what << ": " << int(band[0]) << " " << int(band[1]) << " " << int(band[2]);
  }
}

// Texture coordinates of a sprite frame on a page entry cropped from a 20 x 20
// image, textures of surfaces while they exist, the global texture scale.
TEST(TextureBuiltins, CoordinatesExistenceAndTheGlobalScale) {
  CTempFolder folder;
  std::string uvs;
  for (int i = 0; i < 8; ++i) {
    uvs += Print(Call("round", {Call("array_get", {Var("global.uv"), Num(i)}) + "    push.d 10000\n    mul.d.v\n"}));
  }
  const std::string create =
      Store("global.uv", Call("sprite_get_uvs", {Num(0), Num(0)})) + uvs +
      Store("global.uv", Call("texture_get_uvs", {Call("sprite_get_texture", {Num(0), Num(0)})})) + uvs +
      Store("global.uv", Call("sprite_get_uvs", {Num(1), Num(0)})) + uvs +
      Store("global.s", Call("surface_create", {Num(16), Num(16)})) +
      Print(Call("texture_exists", {Call("surface_get_texture", {Var("global.s")})})) +
      Store("global.t", Call("surface_get_texture", {Var("global.s")})) + Do("surface_free", {Var("global.s")}) +
      Print(Call("texture_exists", {Var("global.t")})) + Print(Call("texture_exists", {Num(123456)})) +
      Print(Call("texture_exists", {Call("sprite_get_texture", {Num(0), Num(0)})})) +
      Print(Call("texture_get_width", {Num(-1)})) + Do("texture_set_interpolation", {Num(1)}) +
      Do("texture_set_repeat_ext", {Num(0), Num(1)}) + Do("sprite_get_texture", {Num(9), Num(0)});
  const std::string game =
      "major 2\nwindow 64 64\ntexture png 256 256\n"
      "page_entry source 32 64 16 16 target 2 3 16 16 full 20 20 texture 0\n"
      "sprite framed size 20 20 entries 0\nsprite bare size 4 4\n"
      "object o\n  event create\n" + create + "  end\nend\nroom main width 64 height 64\n  instance o 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunOffscreenFrames(folder, 2);
  // The sprite's frame, then the same entry through its texture value, then a frame without an entry.
  const std::string entry = "1250\n2500\n1875\n3125\n20000\n30000\n8000\n8000\n";
  EXPECT_NE(run.out.find(entry + entry + "0\n0\n10000\n10000\n0\n0\n10000\n10000\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n1\n0\n0\n1\n1\n"), std::string::npos) << run.out;
  const std::string all = run.out + run.err;
  EXPECT_NE(all.find("Trying to get texture from non-existing sprite."), std::string::npos) << all;

  // A scale of 2 is taken; 3 is a runtime error that ends the run.
  const std::string scales = Do("texture_global_scale", {Num(2)}) + Do("show_debug_message", {Str("scale 2")}) +
                             Do("texture_global_scale", {Num(3)}) + Do("show_debug_message", {Str("after 3")});
  CTempFolder other;
  WriteBytes(other.File("game.ios"), Game("object o\n  event create\n" + scales +
                                          "  end\nend\nroom main\n  instance o 0 0\nend\n"));
  const SRunResult scaled = RunVantor(other, {"--max-frames", "2", "--no-frame-limit", other.File("game.ios")});
  EXPECT_EQ(scaled.status, 1);
  EXPECT_NE(scaled.out.find("scale 2\n"), std::string::npos) << scaled.out;
  EXPECT_EQ(scaled.out.find("after 3"), std::string::npos) << scaled.out;
  EXPECT_NE((scaled.out + scaled.err).find("texture global scale needs to be a positive power of 2 integer (i.e. 1, "
                                           "2, 4, 8....)"),
            std::string::npos)
      << scaled.err;
}

}  }  // namespace
