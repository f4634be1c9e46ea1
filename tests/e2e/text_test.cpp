// Text drawn by the vantor program: a font of the game file (glyphs on a
// white page, so each glyph draws a solid rectangle in the draw colour)
// measured and drawn with each alignment, and the built-in font's fallback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string Print(const std::string& expression) { return Do("show_debug_message", {Call("string", {expression})}); }

// Glyphs: 'A' 8 x 10 moving the pen 10; 'B' 6 x 10 one pixel right of the
// pen, moving it 8; the space 5. Line height 10.
const char* const kFont =
    "texture png 32 32\n"
    "page_entry source 0 0 32 32 target 0 0 32 32 full 32 32 texture 0\n"
    "font fnt face Test size 10 entry 0\n"
    "  glyph 32 0 0 0 10 5 0\n"
    "  glyph 65 0 0 8 10 10 0\n"
    "  glyph 66 8 0 6 10 8 1\n"
    "end\n";

std::string TextGame() {
  const std::string create =
      Do("draw_set_font", {Num(0)}) + Print(Call("string_width", {Str("AB")})) +
      Print(Call("string_height", {Str("A\\nB\\nA")})) +
      Print(Call("string_height_ext", {Str("A\\nB\\nA"), Num(20), Num(-1)})) +
      Print(Call("string_height_ext", {Str("AB AB AB"), Num(-1), Num(20)})) +
      Print(Call("string_width_ext", {Str("AB AB AB"), Num(-1), Num(20)})) +
      Print(Call("string_height_ext", {Str("AB AB AB"), Num(-1), Num(0)}));
  const std::string draw =
      Do("draw_set_colour", {Num(255)}) + Do("draw_set_font", {Num(0)}) +
      Do("draw_text", {Num(10), Num(10), Str("AB")}) +
      Do("draw_set_halign", {Num(1)}) + Do("draw_text", {Num(64), Num(40), Str("AB")}) +
      Do("draw_set_halign", {Num(2)}) + Do("draw_set_valign", {Num(2)}) +
      Do("draw_text", {Num(120), Num(90), Str("A\\nB")}) +
      Do("draw_set_halign", {Num(0)}) + Do("draw_set_valign", {Num(0)}) +
      Do("draw_text_ext", {Num(10), Num(60), Str("AB AB"), Num(12), Num(20)});
  return std::string("major 2\nwindow 128 96\n") + kFont +
         "object writer\n  event create\n" + create + "  end\n  event draw\n" + draw + "  end\nend\n"
         "room main width 128 height 96 colour 0x000000\n  instance writer 0 0\nend\n";
}

struct SPixelCase {
  int x, y;
  bool red;
  const char* what;
};

TEST(Text, AFontOfTheGameFileMeasuresAndDrawsWithItsAlignments) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(TextGame()));
  const SRunResult run = RunOffscreenFrames(folder, 2, {"--screenshot", folder.File("shot.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Width 10 + 8; three lines of height 10; with separation 20: 10 + 2 x 20;
  // "AB AB AB" wrapped at 20 gives three lines of "AB"; width 0 gives none.
  EXPECT_NE(run.out.find("18\n30\n50\n30\n18\n0\n"), std::string::npos) << run.out;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.err;
  const std::vector<SPixelCase> cases = {
      {10, 10, true, "A's top-left at the pen"},
      {17, 19, true, "A's last pixel"},
      {18, 14, false, "between A and B"},
      {9, 14, false, "left of A"},
      {21, 14, true, "B one pixel right of its pen (10 + 10 + 1)"},
      {26, 19, true, "B's last column"},
      {27, 14, false, "right of B"},
      {14, 20, false, "below the line"},
      {55, 45, true, "centred: A starts 9 left of x (width 18)"},
      {54, 45, false, "left of the centred line"},
      {66, 45, true, "centred B"},
      {112, 70, true, "right and bottom: A ends at x, two lines above y"},
      {111, 79, true, "..."},
      {113, 85, true, "B of the second line: 120 - 8 + 1"},
      {118, 89, true, "B's last pixel at the bottom-right"},
      {110, 85, false, "left of the right-aligned B"},
      {10, 60, true, "wrapped first line"},
      {10, 72, true, "wrapped second line 12 lower"},
      {10, 71, false, "the gap of the separation"},
      {30, 65, false, "nothing past the wrapped word"},
  };
  for (const SPixelCase& c : cases) {
    const uint8_t* p = image.At(c.x, c.y);
    const bool red = p[0] > 200 && p[1] < 50 && p[2] < 50;
    const bool black = p[0] < 50 && p[1] < 50 && p[2] < 50;
    EXPECT_TRUE(c.red ? red : black) << c.what << " at " << c.x << "," << c.y << ": " << int(p[0]) << " "
                                     << int(p[1]) << " " << int(p[2]);
  }
}

// A font file of the bundle through FreeType: measured without scaling at two
// sizes, drawn from the glyph cache; a missing file says so and makes no font
// (-1).
TEST(Text, AFontFileMeasuresAtItsSizeAndDrawsFromTheCache) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  CTempFolder folder;
  std::filesystem::copy_file(dejavu, folder.File("dejavu.ttf"));
  const std::string create =
      Do("font_add_enable_aa", {Num(0)}) +
      Store("global.small", Call("font_add", {Str("dejavu.ttf"), Num(12), Num(0), Num(0), Num(32), Num(127)})) +
      Store("global.big", Call("font_add", {Str("dejavu.ttf"), Num(24), Num(0), Num(0), Num(32), Num(127)})) +
      Store("global.none", Call("font_add", {Str("missing.ttf"), Num(24), Num(0), Num(0), Num(32), Num(127)})) +
      Do("draw_set_font", {Var("global.small")}) + Print(Call("string_width", {Str("WWWW")})) +
      Do("draw_set_font", {Var("global.big")}) + Print(Call("string_width", {Str("WWWW")})) +
      Print(Call("string_height", {Str("W")})) +
      Print(Call("font_exists", {Var("global.none")})) + Print(Call("string", {Var("global.none")}));
  const std::string draw = Do("draw_set_colour", {Num(0xFFFFFF)}) + Do("draw_set_font", {Var("global.big")}) +
                           Do("draw_text", {Num(4), Num(4), Str("WWWW")});
  const std::string game = "major 2\nwindow 128 96\nobject writer\n  event create\n" + create +
                           "  end\n  event draw\n" + draw +
                           "  end\nend\nroom main width 128 height 96 colour 0x000000\n  instance writer 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunOffscreenFrames(folder, 2, {"--screenshot", folder.File("shot.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("FreeType :: unable to find font file missing.ttf"), std::string::npos) << run.out;
  std::vector<int> numbers;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = run.out.substr(at, end - at);
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) numbers.push_back(std::stoi(line));
  }
  ASSERT_EQ(numbers.size(), 4u) << run.out;
  // Four W of DejaVu Sans at 12 points (16 pixels at 96 dpi) and at 24.
  EXPECT_GT(numbers[0], 4 * 12);
  EXPECT_NEAR(numbers[1], 2 * numbers[0], 4);
  EXPECT_GE(numbers[2], 24);
  EXPECT_EQ(numbers[3], 0) << run.out;  // font_exists of the missing file's answer
  EXPECT_NE(run.out.find("\n-1\n"), std::string::npos) << run.out;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
  // Anti-aliasing off: every pixel is the background or the full colour.
  int lit = 0, between = 0, outside = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int v = image.At(x, y)[0];
      lit += v == 255;
      between += v != 0 && v != 255;
      if (v != 0 && (x >= 4 + numbers[1] + 2 || y >= 4 + numbers[2] + 2)) ++outside;
    }
  EXPECT_GT(lit, 200);
  EXPECT_EQ(between, 0);
  EXPECT_EQ(outside, 0);
}

// A font file whose glyphs have a size but no pixels (a BDF glyph without
// its BITMAP lines, or with fewer than its box has) draws nothing for them
// and measures them by their advance (8 pixels: 6 points at 96 dpi).
TEST(Text, AFontFileGlyphWithoutItsBitmapDrawsNothing) {
  CTempFolder folder;
  std::ofstream(folder.File("empty.bdf")) << "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--8-80-75-75-c-40-iso10646-1\n"
                                             "SIZE 8 75 75\nFONTBOUNDINGBOX 4 8 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\n"
                                             "FONT_ASCENT 6\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\n"
                                             "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n"
                                             "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 3 4 0 0\nENDCHAR\n"
                                             "STARTCHAR B\nENCODING 66\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 3 4 0 0\nBITMAP\nE0\nENDCHAR\n"
                                             "ENDFONT\n";
  const std::string create =
      Store("global.f", Call("font_add", {Str("empty.bdf"), Num(6), Num(0), Num(0), Num(32), Num(127)})) +
      Do("draw_set_font", {Var("global.f")}) + Print(Call("string_width", {Str("ABAB")}));
  const std::string draw = Do("draw_set_colour", {Num(0xFFFFFF)}) + Do("draw_set_font", {Var("global.f")}) +
                           Do("draw_text", {Num(4), Num(4), Str("ABAB")});
  const std::string game = "major 2\nwindow 64 32\nobject writer\n  event create\n" + create +
                           "  end\n  event draw\n" + draw +
                           "  end\nend\nroom main width 64 height 32 colour 0x000000\n  instance writer 0 0\nend\n";
  const SRunResult run = RunOffscreenGame(folder, game);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("16\n"), std::string::npos) << run.out;
}

// The built-in font draws each glyph's ink alone when its clear texels could
// change nothing; the colour forms with four equal colours draw whole cells.
// The same strings drawn both ways onto two surfaces, plain, scaled and
// turned, at fractions of a pixel, with and without filtering and repeat,
// must leave the two surfaces the same pixel for pixel.
TEST(Text, TheBuiltInFontDrawsTheSamePixelsAsItsWholeCells) {
  const std::string text = "Hi, w0!#";
  const double c = 0xFFC080;
  auto strings = [&](bool whole) {
    auto one = [&](double x, double y, double xs, double ys, double angle) {
      if (!whole) return Do("draw_text_transformed", {Num(x), Num(y), Str(text), Num(xs), Num(ys), Num(angle)});
      return Do("draw_text_transformed_colour",
                {Num(x), Num(y), Str(text), Num(xs), Num(ys), Num(angle), Num(c), Num(c), Num(c), Num(c), Num(1)});
    };
    return Do("surface_set_target", {Var(whole ? "global.b" : "global.a")}) +
           Do("draw_clear_alpha", {Num(0), Num(0)}) + Do("gpu_set_texfilter", {Num(0)}) +
           Do("gpu_set_texrepeat", {Num(0)}) + Do("draw_set_colour", {Num(c)}) +
           (whole ? Do("draw_text_colour", {Num(4), Num(4), Str(text), Num(c), Num(c), Num(c), Num(c), Num(1)})
                  : Do("draw_text", {Num(4), Num(4), Str(text)})) +
           one(6.5, 28.25, 1, 1, 0) + one(8, 100, 1.5, 1.5, 25) + one(4.25, 130.5, 0.75, 2, -8) +
           Do("gpu_set_texfilter", {Num(1)}) + one(6.5, 175.75, 1, 1, 0) + one(8, 230, 1.3, 1.1, 15) +
           Do("gpu_set_texrepeat", {Num(1)}) + one(3.3, 255.6, 0.6, 0.9, 3) + one(2, 275, 1.25, 1.25, 0) +
           Do("surface_reset_target");
  };
  const std::string create = Store("global.a", Call("surface_create", {Num(200), Num(300)})) +
                             Store("global.b", Call("surface_create", {Num(200), Num(300)}));
  const std::string draw = strings(false) + strings(true) + Do("gpu_set_texfilter", {Num(0)}) +
                           Do("gpu_set_texrepeat", {Num(0)}) + Do("draw_set_colour", {Num(0xFFFFFF)}) +
                           Do("draw_surface", {Var("global.a"), Num(0), Num(0)}) +
                           Do("draw_surface", {Var("global.b"), Num(200), Num(0)});
  const std::string game = "major 2\nwindow 400 300\nobject writer\n  event create\n" + create +
                           "  end\n  event draw\n" + draw +
                           "  end\nend\nroom main width 400 height 300 colour 0x000000\n  instance writer 0 0\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, game, run, image));
  int lit = 0, differing = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 200; ++x) {
      const uint8_t *a = image.At(x, y), *b = image.At(x + 200, y);
      if (a[0] || a[1] || a[2]) ++lit;
      if (std::memcmp(a, b, 4) != 0 && differing++ < 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << int(a[0]) << " " << int(a[1]) << " " << int(a[2])
                      << " against " << int(b[0]) << " " << int(b[1]) << " " << int(b[2]);
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 2000) << "the strings were not drawn";
}

// A text of the characters from to to, each as a \x escape of the assembler.
std::string Characters(int from, int to) {
  std::string out;
  char escape[8];
  for (int c = from; c <= to; ++c) {
    std::snprintf(escape, sizeof escape, "\\x%02X", c);
    out += escape;
  }
  return out;
}

// A shader of the game that draws what the default program draws: the
// built-in font under it is drawn as whole cells.
const char* const kPassThrough =
    "shader pass vertex \"attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec2 in_TextureCoord;\\n"
    "uniform mat4 vn_Matrices[5]; varying vec4 v_colour; varying vec2 v_uv;\\n"
    "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); v_colour = in_Colour;"
    " v_uv = in_TextureCoord; }\\n\""
    " fragment \"precision mediump float; varying vec4 v_colour; varying vec2 v_uv; uniform sampler2D vn_BaseTexture;\\n"
    "void main() { gl_FragColor = v_colour * texture2D(vn_BaseTexture, v_uv); }\\n\""
    " attributes in_Position in_Colour in_TextureCoord\n";

// The built-in font drawn by the default program and by a pass-through game
// shader gives the same pixels: every glyph on whole pixels and at half
// pixels, text at a quarter and half pixel, mirrored and turned half round,
// through a camera of 360 x 160 onto surfaces 1, 1.5, 1.25 and 1.05 times
// its size. Left column the default program, right column the shader.
TEST(Text, TheBuiltInFontDrawsTheSamePixelsAsThroughAPassThroughShader) {
  const double c = 0xFFC080;
  const std::string sample = "Hello, @ World! lm DEMO";
  const std::string content =
      Do("draw_text", {Num(4), Num(4), Str(Characters(32, 63))}) +
      Do("draw_text", {Num(4), Num(20), Str(Characters(64, 95))}) +
      Do("draw_text", {Num(4), Num(36), Str(Characters(96, 126))}) +
      Do("draw_text", {Num(4.5), Num(52.5), Str(Characters(32, 63))}) +
      Do("draw_text", {Num(4.5), Num(68.5), Str(Characters(64, 95))}) +
      Do("draw_text", {Num(4.5), Num(84.5), Str(Characters(96, 126))}) +
      Do("draw_text", {Num(4.25), Num(100.5), Str(sample)}) + Do("draw_text", {Num(200.5), Num(100), Str("@lm")}) +
      Do("draw_text_transformed", {Num(350), Num(118), Str(sample), Num(-1), Num(1), Num(0)}) +
      Do("draw_text_transformed", {Num(350), Num(156), Str(sample), Num(1), Num(1), Num(180)});
  const double scales[] = {1, 1.5, 1.25, 1.05};
  std::string create = Store("global.cam", Call("camera_create_view", {Num(0), Num(0), Num(360), Num(160)}));
  std::string draw = Do("gpu_set_texfilter", {Num(0)}) + Do("draw_set_colour", {Num(c)});
  int top = 0;
  for (int i = 0; i < 4; ++i) {
    for (int shader = 0; shader < 2; ++shader) {
      const std::string surface = "global.s" + std::to_string(2 * i + shader);
      create += Store(surface, Call("surface_create", {Num(360 * scales[i]), Num(160 * scales[i])}));
      draw += Do("surface_set_target", {Var(surface)}) + Do("camera_apply", {Var("global.cam")}) +
              Do("draw_clear_alpha", {Num(0), Num(0)}) + (shader ? Do("shader_set", {Num(0)}) : "") + content +
              (shader ? Do("shader_reset") : "") + Do("surface_reset_target");
    }
    for (int shader = 0; shader < 2; ++shader) {
      draw += Do("draw_surface", {Var("global.s" + std::to_string(2 * i + shader)), Num(540 * shader), Num(top)});
    }
    top += int(160 * scales[i]);
  }
  const std::string game = std::string("major 2\nwindow 1080 768\n") + kPassThrough + "object writer\n  event create\n" +
                           create + "  end\n  event draw\n" + draw +
                           "  end\nend\nroom main width 1080 height 768 colour 0x000000\n  instance writer 0 0\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, game, run, image));
  ASSERT_EQ(image.width, 1080);
  int lit = 0, differing = 0;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 540; ++x) {
      const uint8_t *a = image.At(x, y), *b = image.At(x + 540, y);
      if (a[0] || a[1] || a[2]) ++lit;
      if (std::memcmp(a, b, 4) != 0 && differing++ < 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << int(a[0]) << " " << int(a[1]) << " " << int(a[2])
                      << " against " << int(b[0]) << " " << int(b[1]) << " " << int(b[2]);
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 20000) << "the texts were not drawn";
}

// No texel between two glyph cells of the built-in font has ink: an 'm' (its
// cell just right of the 'l') drawn on whole pixels leaves the column left of
// it and the row above it clear, both through the default program and as
// whole cells under a game shader.
TEST(Text, TheBuiltInFontDrawsNothingBesideAGlyph) {
  const std::string draw = Do("draw_set_colour", {Num(0xFFFFFF)}) + Do("draw_text", {Num(10), Num(10), Str("m")}) +
                           Do("shader_set", {Num(0)}) + Do("draw_text", {Num(40), Num(10), Str("m")}) +
                           Do("shader_reset");
  const std::string game = std::string("major 2\nwindow 64 32\n") + kPassThrough + "object writer\n  event draw\n" +
                           draw + "  end\nend\nroom main width 64 height 32 colour 0x000000\n  instance writer 0 0\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, game, run, image));
  for (int left : {10, 40}) {
    int lit = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = left - 8; x < left + 24; ++x) {
        if (image.Rgb(x, y) == 0) continue;
        ++lit;
        EXPECT_TRUE(x >= left && y >= 10) << "ink beside the glyph at " << x << "," << y;
      }
    }
    EXPECT_GT(lit, 20) << "the 'm' at " << left << " was not drawn";
  }
}

// A font chunk too short for its code-point table is a damaged file.
TEST(Text, AFontChunkWithoutItsCodeTableFailsToLoad) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"),
             Game(std::string("major 2\n") + kFont + "font_codes 100\nroom main\nend\n"));
  const SRunResult run = RunVantor(folder, {folder.File("game.ios")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("code-point table"), std::string::npos) << run.err;
}

}  }  // namespace
