// Drawing already queued keeps the state it was queued with: fog, the alpha
// test and the lights changed after a draw and before the batch is drawn
// change only what is drawn after them, through the vantor program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

// A red square 16 pixels wide in column slot of row row.
std::string Square(int row, int slot) {
  return Do("draw_rectangle", {Num(slot * 16), Num(row * 16), Num(slot * 16 + 15), Num(row * 16 + 15), Num(0)});
}

std::string Fog(bool on, uint32_t colour) { return Do("gpu_set_fog", {Num(on), Num(colour), Num(0), Num(1)}); }

// A game shader that shows, as red and green, whether it was told the alpha
// test and fog are on (blue always).
const char* const kFlagShader =
    "shader flags vertex \"attribute vec3 in_Position; uniform mat4 vn_Matrices[5];\\n"
    "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); }\\n\""
    " fragment \"precision mediump float; uniform bool vn_AlphaTestEnabled; uniform bool vn_PS_FogEnabled;\\n"
    "void main() { gl_FragColor = vec4(vn_AlphaTestEnabled ? 1.0 : 0.0, vn_PS_FogEnabled ? 1.0 : 0.0, 1.0, 1.0); }"
    "\\n\" attributes in_Position\n";

struct SCase {
  const char* what;
  std::string draw;               // leaves fog and the alpha test off, the alpha 1
  std::vector<uint32_t> squares;  // the colour of each slot, 0xRRGGBB
};

// Each row one case, in one game: red squares with a state change after them.
TEST(QueuedState, ALaterFogOrAlphaTestChangeLeavesWhatWasQueuedBeforeIt) {
  const uint32_t red = 0xFF0000, lime = 0x00FF00, blue = 0x0000FF;
  // Colours in the draw calls are red, green, blue from the low byte.
  const uint32_t limeBgr = 0x00FF00, blueBgr = 0xFF0000;
  const std::vector<SCase> cases = {
      {"fog turned on between two squares, off after them",
       Square(0, 0) + Fog(true, limeBgr) + Square(0, 1) + Fog(false, 0), {red, lime}},
      {"the fog colour changed between two fogged squares",
       Fog(true, limeBgr) + Square(1, 0) + Fog(true, blueBgr) + Square(1, 1) + Fog(false, 0), {lime, blue}},
      {"the alpha test turned off after a half-clear square it throws away, on after a red one",
       Do("gpu_set_alphatestref", {Num(200)}) + Do("gpu_set_alphatestenable", {Num(1)}) +
           Do("draw_set_alpha", {Num(0.5)}) + Square(2, 0) + Do("gpu_set_alphatestenable", {Num(0)}) +
           Do("draw_set_alpha", {Num(1)}) + Square(2, 1) + Do("gpu_set_alphatestenable", {Num(1)}) +
           Do("draw_flush") + Do("gpu_set_alphatestenable", {Num(0)}) + Do("gpu_set_alphatestref", {Num(0)}),
       {0, red}},
      {"the alpha reference raised past a half-clear square",
       Do("gpu_set_alphatestenable", {Num(1)}) + Do("draw_set_alpha", {Num(0.5)}) + Square(3, 0) +
           Do("gpu_set_alphatestref", {Num(200)}) + Square(3, 1) + Do("gpu_set_alphatestref", {Num(0)}) +
           Do("draw_set_alpha", {Num(1)}) + Do("gpu_set_alphatestenable", {Num(0)}),
       {0x800000, 0}},
      {"a game shader told the alpha test is on, then off",
       Do("shader_set", {Num(0)}) + Do("gpu_set_alphatestenable", {Num(1)}) + Square(4, 0) +
           Do("gpu_set_alphatestenable", {Num(0)}) + Square(4, 1) + Do("shader_reset"),
       {0xFF00FF, blue}},
      {"a game shader told fog is on, then off",
       Do("shader_set", {Num(0)}) + Fog(true, limeBgr) + Square(5, 0) + Fog(false, 0) + Square(5, 1) +
           Do("shader_reset"),
       {0x00FFFF, blue}},
  };
  std::string draw = Do("draw_set_colour", {Num(255)});
  for (const SCase& c : cases) draw += c.draw;
  const std::string game = std::string("major 2\nwindow 32 96\n") + kFlagShader + "object drawer\n  event draw\n" +
                           draw + "  end\nend\nroom main width 32 height 96 colour 0x000000\n  instance drawer 0 0\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, game, run, image));
  for (size_t row = 0; row < cases.size(); ++row) {
    SCOPED_TRACE(cases[row].what);
    for (size_t slot = 0; slot < cases[row].squares.size(); ++slot) {
      const uint8_t* p = image.At(int(slot) * 16 + 8, int(row) * 16 + 8);
      const uint32_t want = cases[row].squares[slot];
      const int got[3] = {p[0], p[1], p[2]}, wanted[3] = {int(want >> 16), int(want >> 8 & 0xFF), int(want & 0xFF)};
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], wanted[k], 2) << "square " << slot << ": " << got[0] << " " << got[1] << " " << got[2];
      }
    }
  }
}

// The lit default program reads the light set when the batch is drawn: a
// light changed after a square leaves the square as it was lit.
TEST(QueuedState, ALaterLightChangeLeavesWhatWasQueuedBeforeIt) {
  // A square of two triangles with normals, left edge at x.
  auto square = [](int x) {
    std::string out = Do("d3d_primitive_begin", {Num(4)});
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {16, 0}, {0, 16}, {16, 0}, {16, 16}, {0, 16}}) {
      out += Do("d3d_vertex_normal", {Num(x + dx), Num(dy), Num(0), Num(0), Num(0), Num(-1)});
    }
    return out + Do("d3d_primitive_end");
  };
  const std::string draw =
      Do("d3d_start") + Do("d3d_set_projection_ortho", {Num(0), Num(0), Num(32), Num(16), Num(0)}) +
      Do("draw_set_colour", {Num(0xFFFFFF)}) + Do("d3d_set_lighting", {Num(1)}) +
      Do("d3d_light_define_ambient", {Num(0x0000FF)}) +
      square(0) + Do("d3d_light_define_ambient", {Num(0x00FF00)}) + square(16) +
      Do("d3d_light_define_ambient", {Num(0xFF0000)}) + Do("d3d_set_lighting", {Num(0)}) + Do("d3d_end");
  const std::string game = "major 1\nwindow 32 16\nobject drawer\n  event draw\n" + draw +
                           "  end\nend\nroom main width 32 height 16 colour 0x000000\n  instance drawer 0 0\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, game, run, image));
  EXPECT_EQ(image.Rgb(8, 8), 0xFF0000u) << "the first square under the red ambient light";
  EXPECT_EQ(image.Rgb(24, 8), 0x00FF00u) << "the second square under the green";
}

}  }  // namespace
