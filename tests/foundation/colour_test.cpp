#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "foundation/colour.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

TEST(ColourTest, Packing) {
  EXPECT_EQ(Colour_Make(255, 0, 0), 255u);
  EXPECT_EQ(Colour_Make(0x1FF, -1, 0x102), 0x02FFFFu);  // each argument to its low byte
  EXPECT_EQ(Colour_PackRGB(255, 0, 0), 16711680u);
  EXPECT_EQ(Colour_PackRGB(0x12, 0x34, 0x56), 0x123456u);
  // The stored bytes of a packed RGB (blue, green, red) turn back into the engine colour.
  uint32_t packed = Colour_PackRGB(0x12, 0x34, 0x56);
  const uint8_t stored[3] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16)};
  EXPECT_EQ(Colour_PackBytes(stored), Colour_Make(0x12, 0x34, 0x56));
}

TEST(ColourTest, ToHsv) {
  struct Case {
    uint32_t colour;
    uint32_t hsv;  // hue low, saturation middle, value high
  };
  const Case cases[] = {
      {0x0000FF, Colour_Make(0, 255, 255)},      // red
      {0x00FF00, Colour_Make(85, 255, 255)},     // green
      {0xFF0000, Colour_Make(170, 255, 255)},    // blue
      {0x000000, 0},                             // black
      {0x808080, Colour_Make(0, 0, 128)},        // grey: no saturation, no hue
      {0xFF00FF, Colour_Make(213, 255, 255)},    // magenta: negative hue wraps (300 degrees)
      {0x0080FF, Colour_Make(21, 255, 255)},     // orange: 30.1 degrees
      {0xFF0000FF, Colour_Make(0, 255, 255)},    // the top byte is ignored
  };
  for (const Case& c : cases) EXPECT_EQ(Colour_ToHSV(c.colour), c.hsv) << std::hex << c.colour;
}

TEST(ColourTest, FromHsv) {
  struct Case {
    uint8_t h, s, v;
    uint32_t colour;
  };
  const Case cases[] = {
      {255, 255, 255, 0x0000FF},  // hue 255 wraps to red
      {0, 255, 255, 0x0000FF},
      {85, 255, 255, 0x00FF00},
      {170, 255, 255, 0xFF0000},
      {0, 0, 128, 8421504},       // grey
      {213, 255, 255, 0xFC00FF},  // sector 5: magenta turning back to red
      {42, 255, 255, 0x00FCFF},   // sector 0: yellow-ish
      {128, 255, 255, 0xFFFC00},  // sector 3, just past cyan
      {0, 255, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Colour_FromHSV(c.h, c.s, c.v), c.colour) << int(c.h) << "," << int(c.s) << "," << int(c.v);
}

TEST(ColourTest, Merge) {
  struct Case {
    uint32_t a, b;
    float amount;
    uint32_t colour;
  };
  const Case cases[] = {
      {0x000000, 0xFFFFFF, 0.5f, 8421504},         // 127.5 in every channel rounds to even 128
      {0x000000, 0x0000FF, 0.5f, 0x000080},
      {0x000001, 0x000002, 0.5f, 0x000002},        // 1.5 rounds to 2
      {0x000000, 0x000005, 0.5f, 0x000002},        // 2.5 rounds to 2
      {0x102030, 0x405060, 0.0f, 0x102030},
      {0x102030, 0x405060, 1.0f, 0x405060},
      {0x000000, 0x0000FF, 2.0f, 0x0000FE},        // 510: not clamped, low 8 bits kept
      {0xFF000000, 0xFF000000, 0.5f, 0},           // no alpha byte in the result
  };
  for (const Case& c : cases) EXPECT_EQ(Colour_Merge(c.a, c.b, c.amount), c.colour) << c.amount;
}

TEST(ColourTest, FromFloatAndAlpha) {
  const std::pair<float, uint8_t> bytes[] = {
      {0.5f, 127}, {1.5f, 255}, {-1.0f, 0}, {1.0f, 255}, {0.0f, 0}, {0.999f, 254}, {NAN, 255}, {-INFINITY, 0},
  };
  for (const auto& [x, byte] : bytes) EXPECT_EQ(Colour_FromFloat(x), byte) << x;
  EXPECT_EQ(Colour_WithAlpha(0xAB123456, 0x1FF), 0xFF123456u);
  EXPECT_EQ(Colour_WithAlpha2(0x00123456, 0x80), 0x80123456u);
}

TEST(ColourTest, LerpIsFused) {
  struct Case {
    uint32_t a, b;
    float t;
    uint32_t colour;
  };
  const Case cases[] = {
      {0x000000, 0x0000FF, 0.5f, 0x000080},    // 127.5 rounds to the even 128
      {0xFF102030, 0x00405060, 0.0f, 0x102030},  // no top byte
      {35, 235, 0.7275f, 180},  // separate roundings give 180.500015 and 181; fused gives 180.5, even 180
      {4 << 8, 84 << 8, 0.79375f, 68 << 8},  // 67.4999924 apart, 67.5 fused
  };
  for (const Case& c : cases) EXPECT_EQ(Colour_Lerp(c.a, c.b, c.t), c.colour) << c.t;
}

}  }  // namespace
