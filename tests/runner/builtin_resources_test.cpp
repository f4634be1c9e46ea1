#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rendering/debug_font.h"
#include "runner/builtin_resources.h"

namespace { namespace VANTOR_UNITY_ID {

uint32_t U32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// Alpha of pixel (x, y) of a "RAW " entry.
int Alpha(const uint8_t* raw, uint32_t x, uint32_t y) { return raw[16 + (y * U32(raw + 4) + x) * 4 + 3]; }

TEST(BuiltinResources, TableLayoutAndEntries) {
  BuiltinResource_SetTable(BuiltinResource_Table());
  const uint8_t* table = BuiltinResource_Table();
  ASSERT_EQ(U32(table), BUILTIN_RESOURCE_COUNT);
  EXPECT_EQ(U32(table + 8), 256u) << "the data starts at byte 256";
  uint64_t total = 0;
  for (int32_t i = 0; i < int32_t(BUILTIN_RESOURCE_COUNT); ++i) {
    uint32_t size;
    const uint8_t* data = BuiltinResource_Data(i, size);
    ASSERT_NE(data, nullptr);
    total += size;
    if (i <= 15) {
      uint32_t width = i == 15 ? 256 : 64, height = i == 15 ? 128 : 64;
      EXPECT_EQ(std::memcmp(data, "RAW ", 4), 0) << i;
      EXPECT_EQ(U32(data + 4), width) << i;
      EXPECT_EQ(U32(data + 8), height) << i;
      EXPECT_EQ(size, 16 + width * height * 4) << i;
    } else {
      EXPECT_EQ(std::memcmp(data, "\x89PNG\r\n\x1a\n", 8), 0) << i;
    }
  }
  EXPECT_EQ(BuiltinResource_TotalSize, total);
  uint32_t size = 7;
  EXPECT_EQ(BuiltinResource_Data(int32_t(BUILTIN_RESOURCE_COUNT), size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(BuiltinResources, ShapesAndGlyphsHaveTheirPixels) {
  BuiltinResource_SetTable(BuiltinResource_Table());
  uint32_t size;
  const uint8_t* white = BuiltinResource_Data(0, size);
  EXPECT_EQ(Alpha(white, 0, 0), 255);
  const uint8_t* pixel = BuiltinResource_Data(1, size);
  EXPECT_EQ(Alpha(pixel, 32, 32), 255);
  EXPECT_EQ(Alpha(pixel, 5, 5), 0);
  const uint8_t* line = BuiltinResource_Data(4, size);
  EXPECT_EQ(Alpha(line, 10, 32), 255);
  EXPECT_EQ(Alpha(line, 10, 10), 0);
  const uint8_t* cloud = BuiltinResource_Data(12, size);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) ASSERT_LE(Alpha(cloud, x, y), 92);
  // The snow flake: a side branch of the right-hand arm is drawn, the space
  // between two arms clear.
  const uint8_t* snow = BuiltinResource_Data(14, size);
  EXPECT_EQ(Alpha(snow, 46, 35), 255);
  EXPECT_EQ(Alpha(snow, 51, 43), 0);
  // '1' (cell 12 17 10 13): the middle column of its stem is drawn; the cell's corner is clear.
  const uint8_t* font = BuiltinResource_Data(15, size);
  EXPECT_EQ(Alpha(font, 12 + 2 + 2, 17 + 1 + 4), 255);
  EXPECT_EQ(Alpha(font, 12, 17), 0);
}

// A glyph is drawn with a border of half a texel, which reads the texels
// just past its cell: no texel outside every glyph cell may have ink.
TEST(BuiltinResources, TheFontImageHasInkOnlyInsideTheGlyphCells) {
  BuiltinResource_SetTable(BuiltinResource_Table());
  uint32_t size;
  const uint8_t* font = BuiltinResource_Data(15, size);
  const uint8_t* cells = DebugFont_GlyphTable();
  std::vector<bool> inCell(256 * 128, false);
  for (int32_t i = 0; i <= kDebugFontLast - kDebugFontFirst; ++i) {
    const uint8_t* cell = cells + 4 * i;
    for (uint32_t y = cell[1]; y < uint32_t(cell[1] + cell[3]) && y < 128; ++y)
      for (uint32_t x = cell[0]; x < uint32_t(cell[0] + cell[2]) && x < 256; ++x) inCell[y * 256 + x] = true;
  }
  int inked = 0, outside = 0;
  for (uint32_t y = 0; y < 128; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      if (Alpha(font, x, y) == 0) continue;
      ++inked;
      if (!inCell[y * 256 + x] && outside++ < 5) ADD_FAILURE() << "ink at " << x << "," << y << " outside every cell";
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inked, 1000);
}

}  }  // namespace
