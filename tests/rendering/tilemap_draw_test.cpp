// Tilemaps drawn cell by cell from a tile set's texture: the mirror, flip and
// rotate bits as pixels, the animation frame table, tile indexes past the
// tile set, and the cells visited under a view rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gl_harness.h"
#include "drawing/background.h"
#include "drawing/tilesets.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/texture_table.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr uint32_t kMirror = 1u << 28, kFlip = 1u << 29, kRotate = 1u << 30;
constexpr uint32_t kRed = Rgba(255, 0, 0, 255), kGreen = Rgba(0, 255, 0, 255), kBlue = Rgba(0, 0, 255, 255),
                   kWhite = Rgba(255, 255, 255, 255), kGrey = Rgba(128, 128, 128, 255);

class TilemapDrawTest : public CRenderTest {
 protected:
  // A 32 x 32 texture of four 16 x 16 tiles, two a row. Tile 1 (top right)
  // has quarters red, green (top) and blue, white (bottom); the others grey.
  void SetUp() override {
    CRenderTest::SetUp();
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        uint32_t c = kGrey;
        if (x >= 16 && y < 16) c = y < 8 ? (x < 24 ? kRed : kGreen) : (x < 24 ? kBlue : kWhite);
        for (int i = 0; i < 4; ++i) pixels[size_t((y * 32 + x) * 4 + i)] = uint8_t(c >> (8 * i));
      }
    m_index = Background_AddEmpty();
    CBackground* b = Background_Get(m_index);
    b->m_texture = Texture_CreateFromMemory(32, 32, pixels.data(), uint32_t(pixels.size()));
    STileSet& set = b->m_tileSet;
    set.tileWidth = set.tileHeight = 16;
    set.tileCount = 4;
    set.frames = 1;
    set.columns = 2;
    set.tileIds = nullptr;
  }
  void TearDown() override {
    Background_Delete(m_index);
    CRenderTest::TearDown();
  }
  int32_t m_index = -1;
};

TEST_F(TilemapDrawTest, MirrorFlipAndRotateBitsTurnTheTile) {
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {
      {"plain", 1, kRed, kGreen, kBlue, kWhite},
      {"mirrored", 1 | kMirror, kGreen, kRed, kWhite, kBlue},
      {"flipped", 1 | kFlip, kBlue, kWhite, kRed, kGreen},
      {"turned clockwise", 1 | kRotate, kBlue, kRed, kWhite, kGreen},
      {"mirrored and turned", 1 | kMirror | kRotate, kWhite, kGreen, kBlue, kRed},
  };
  for (const Case& c : cases) {
    GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
    const uint32_t cells[1] = {c.word};
    Draw_Tilemap(m_index, cells, 1, 1, 0x7FFFFFFF, 0, 8, 8, 0, nullptr);
    EXPECT_EQ(Pixel(10, 10), PixelOf(c.topLeft)) << c.what;
    EXPECT_EQ(Pixel(21, 10), PixelOf(c.topRight)) << c.what;
    EXPECT_EQ(Pixel(10, 21), PixelOf(c.bottomLeft)) << c.what;
    EXPECT_EQ(Pixel(21, 21), PixelOf(c.bottomRight)) << c.what;
  }
}

int32_t VerticesOf(int32_t index, const std::vector<uint32_t>& cells, int32_t width, float frame,
                   const int32_t* rect) {
  Batch_Flush();
  Draw_Tilemap(index, cells.data(), width, int32_t(cells.size()) / width, 0x7FFFFFFF, frame, 0, 0, 0, rect);
  const int32_t count = Batch_PendingVertices();
  Batch_Flush();
  return count;
}

TEST_F(TilemapDrawTest, TheCellsUnderTheViewAreVisited) {
  const std::vector<uint32_t> cells(100, 1);  // 10 x 10 tiles of 16 x 16
  const int32_t view[4] = {40, 40, 100, 100};
  // Columns and rows 2..6.
  EXPECT_EQ(VerticesOf(m_index, cells, 10, 0, view), 5 * 5 * 6);
  EXPECT_EQ(VerticesOf(m_index, cells, 10, 0, nullptr), 100 * 6);
  const int32_t outside[4] = {-500, -500, -100, -100};
  EXPECT_EQ(VerticesOf(m_index, cells, 10, 0, outside), 0);
}

TEST_F(TilemapDrawTest, FrameTableAndIndexesPastTheTileSet) {
  // Two frames a tile: tile 1 shows image tile 1, then nothing.
  const uint32_t ids[8] = {0, 0, 1, 0, 2, 2, 3, 3};
  STileSet& set = Background_Get(m_index)->m_tileSet;
  set.frames = 2;
  set.tileIds = reinterpret_cast<const uint8_t*>(ids);
  EXPECT_EQ(VerticesOf(m_index, {1}, 1, 0, nullptr), 6);
  EXPECT_EQ(VerticesOf(m_index, {1}, 1, 1, nullptr), 0);
  // Indexes at or past the tile count draw nothing (and read nothing).
  EXPECT_EQ(VerticesOf(m_index, {4, 0x7FFFF, 0}, 3, 0, nullptr), 0);
  // A single tile: a frame count of -1 takes frame 0.
  set.frames = -1;
  Batch_Flush();
  Draw_TileData(m_index, 4, 3, 0, 0, 0);
  EXPECT_EQ(Batch_PendingVertices(), 0);
  set.frames = 1;
  set.tileIds = nullptr;
  Draw_TileData(m_index, 2, 5, 0, 0, 0);
  EXPECT_EQ(Batch_PendingVertices(), 6);
  Batch_Flush();
}

}  }  // namespace
