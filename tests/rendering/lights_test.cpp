// Light slots, counts and the lit programs' colours.
#include <gtest/gtest.h>

#include "gl_harness.h"
#include "rendering/default_shaders.h"
#include "rendering/graphics_device.h"
#include "rendering/lights.h"
#include "rendering/render_state.h"

namespace { namespace VANTOR_UNITY_ID {

using LightTest = CRenderTest;

// The slot and its stored state are read straight from Lights. Slot 9 lands in entry 1, so slot
// numbers wrap at eight instead of being refused, and the stored alpha is 1 although the colour
// passed has alpha 0.
TEST_F(LightTest, SlotsAndCounts) {
  Light_DefineDirection(9, Rgba(255, 0, 0, 0), 0, 0, 1);
  EXPECT_EQ(Lights.type[1], 0);
  EXPECT_EQ(Lights.range[1], 1000000.0f);
  EXPECT_EQ(Lights.colour[1][3], 1.0f);
  // Zero and negative ranges both end up as 0.001, so a stored point range stays above 0.
  for (float range : {0.0f, -5.0f}) {
    Light_DefinePoint(2, 0, 1, 2, 3, range);
    EXPECT_FLOAT_EQ(Lights.range[2], 0.001f) << range;
  }
  Light_DefineDirection(0, 0, 1, 0, 0);
  // The rows build on each other, so their order matters. Lights.count follows the larger of the
  // two kinds, not their sum: with slots 0, 1 and 2 on there are 2 directional and 1 point light,
  // and count is 2.
  const struct {
    int32_t slot;
    bool on;
    int32_t directional, point, count;
  } steps[] = {{0, true, 1, 0, 1}, {1, true, 2, 0, 2}, {2, true, 2, 1, 2}, {1, false, 1, 1, 1},
               {5, true, 2, 1, 2}};  // slot 5 was never defined: directional
  for (const auto& s : steps) {
    Light_Enable(s.slot, s.on);
    EXPECT_EQ(Lights.directionalCount, s.directional) << s.slot;
    EXPECT_EQ(Lights.pointCount, s.point) << s.slot;
    EXPECT_EQ(Lights.count, s.count) << s.slot;
  }
}

TEST(DefaultPrograms, LightCountsChooseTheVariant) {
  // Uploads go in sizes 1, 2, 4 and 8, and the class is the index of that size. Three lights need
  // size 4, class 2; no lights still take size 1.
  const struct {
    int32_t n, uploaded, lightClass;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 2}, {4, 4, 2}, {5, 8, 3}, {8, 8, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(Shader_LightUploadCount(c.n), c.uploaded) << c.n;
    EXPECT_EQ(Shader_LightClass(c.n), c.lightClass) << c.n;
  }
  // Bit 0 of the variant turns on fog, bit 1 the alpha test, and the bits above hold the light
  // class. So 13 = 1 + 3 * 4 is fog without the alpha test, with class 3, which gives 8 lights.
  const std::string textured3 = Shader_BuildDefaultSource(3, "", "", "", false);
  EXPECT_EQ(textured3, "#define USE_FOG\n#define USE_ALPHATEST\n");
  EXPECT_EQ(Shader_BuildDefaultSource(13, "", "", "", true), "#define USE_FOG\n#define MAX_VS_LIGHTS 8\n");
  for (int32_t group = 0; group < 4; ++group) {
    // Four light classes times the four fog and alpha test choices make 16 variants; the other
    // groups have no light class and stop at 4.
    for (int32_t variant = 0; variant < (group == SHADERGROUP_LIT3D ? 16 : 4); ++variant) {
      EXPECT_GE(Shader_DefaultProgram(group, variant), 0) << group << "/" << variant << " did not compile";
    }
  }
}

// A 36-byte triangle facing the eye (normal towards it), white.
void DrawLitTriangle() {
  auto* v = static_cast<SVertex36*>(Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 36, 3));
  const float points[3][2] = {{4, 4}, {60, 4}, {4, 60}};
  for (int i = 0; i < 3; ++i) v[i] = {points[i][0], points[i][1], 0, 0, 0, -1, Rgba(255, 255, 255, 255), 0, 0};
}

TEST_F(LightTest, LitColours) {
  const struct {
    const char* what;
    void (*setUp)();
    TPixel expected;
  } cases[] = {
      {"lighting off", [] {}, {255, 255, 255, 255}},
      {"ambient only",
       [] {
         // The ambient colour carries alpha 0, yet the pixel stays opaque: the lit alpha does not
         // come from the light colours.
         GR_D3D_SetLighting(true);
         Light_SetAmbient(Rgba(0, 0, 64, 0));
       },
       {0, 0, 64, 255}},
      {"directional towards the surface plus ambient",
       [] {
         GR_D3D_SetLighting(true);
         Light_SetAmbient(Rgba(0, 0, 64, 0));
         // The light travels along +z, straight against the normal (0, 0, -1), so it counts in
         // full: 128 in each channel, and blue gets 64 more from the ambient.
         Light_DefineDirection(0, Rgba(128, 128, 128, 0), 0, 0, 1);
         Light_Enable(0, true);
       },
       {128, 128, 192, 255}},
      {"directional from behind",
       [] {
         GR_D3D_SetLighting(true);
         Light_DefineDirection(0, Rgba(128, 128, 128, 0), 0, 0, -1);
         Light_Enable(0, true);
       },
       {0, 0, 0, 255}},
      {"point light in range",
       [] {
         GR_D3D_SetLighting(true);
         // From 100000 away the rays meet the triangle almost squarely, and at a tenth of the
         // range the light has not faded, so the full 200 arrives.
         Light_DefinePoint(3, Rgba(0, 200, 0, 0), 32, 32, -100000, 1000000);
         Light_Enable(3, true);
       },
       {0, 200, 0, 255}},
      {"point light out of range",
       [] {
         GR_D3D_SetLighting(true);
         Light_DefinePoint(3, Rgba(0, 200, 0, 0), 32, 32, -100000, 50);
         Light_Enable(3, true);
       },
       {0, 0, 0, 255}},
      {"point light of range 0",
       [] {
         GR_D3D_SetLighting(true);
         Light_SetAmbient(Rgba(30, 0, 0, 0));
         // The range is raised to 0.001, which does not reach the surface one unit away, so just
         // the ambient 30 is left.
         Light_DefinePoint(3, Rgba(0, 200, 0, 0), 32, 32, -1, 0);
         Light_Enable(3, true);
       },
       {30, 0, 0, 255}},
      {"two directional and a point light",
       [] {
         GR_D3D_SetLighting(true);
         // Each light has a colour channel of its own, so a light that is dropped or counted twice
         // shows in its channel.
         Light_DefineDirection(0, Rgba(50, 0, 0, 0), 0, 0, 1);
         Light_DefineDirection(1, Rgba(0, 50, 0, 0), 0, 0, 1);
         Light_DefinePoint(2, Rgba(0, 0, 50, 0), 32, 32, -100000, 1000000);
         for (int32_t slot : {0, 1, 2}) Light_Enable(slot, true);
       },
       {50, 50, 50, 255}},
  };
  for (const auto& c : cases) {
    // Rows must not inherit lights or ambient: the light from behind expects blue 0 right after a
    // row that set ambient blue to 64.
    Light_Reset();
    GR_D3D_SetLighting(false);
    GR_Clear(Rgba(0, 0, 0, 255));
    c.setUp();
    DrawLitTriangle();
    // The point is well inside the triangle, whose long edge runs along x + y = 64. One step of
    // tolerance allows for rounding.
    const TPixel pixel = Pixel(20, 20);
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(pixel[ch], c.expected[ch], 1) << c.what << " channel " << ch;
  }
}

}  }  // namespace
