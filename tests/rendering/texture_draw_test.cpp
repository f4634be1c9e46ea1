// Quads of texture pages from a game written by vgame, drawn with point
// filtering and read back: the crop offset of an entry, tiling over the
// visible world rectangle and tiled without tiling as a plain draw; the
// vertex orders with their corner-id bits and each primitive's alpha
// rounding; a mapped part of a patterned texture; entries on a bad page and
// values that name no live entry draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gl_harness.h"
#include "rendering/graphics_device.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_pages.h"
#include "rendering/texture_table.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr uint32_t kPage = Rgba(0x20, 0x90, 0xE0, 255);
constexpr uint32_t kBackground = Rgba(0, 0, 0, 255);

// Page 0 of 16 x 16 in one colour; entries: 0 cropped (4 x 4 of an 20 x 8
// image at target x 10), 1 uncropped 4 x 4, 2 on a page that does not exist.
const char* const kGame =
    "texture png 16 16 fill 0xFFE09020\n"
    "page_entry source 0 0 4 4 target 10 0 4 4 full 20 8 texture 0\n"
    "page_entry source 0 0 4 4 target 0 0 4 4 full 4 4 texture 0\n"
    "page_entry source 0 0 4 4 target 0 0 0 0 full 4 4 texture 30000\n";

class PageDrawTest : public CRenderTest {
 protected:
  void SetUp() override {
    CRenderTest::SetUp();
    std::string report;
    testing::internal::CaptureStdout();
    const bool loaded = LoadWrittenGame(WriteGame(kGame), report);
    m_LoadOutput = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << report;
  }
  void TearDown() override {
    GR_CornerIdEnabled = false;
    Batch_Reset();
    FreeGameData();
    CRenderTest::TearDown();
  }
  static uint8_t* Entry(uint32_t i) { return GameFile.base + Tpag_Offsets[i]; }
  // The vertices waiting in the batch.
  static std::vector<SVertex24> Pending() {
    const auto* v = reinterpret_cast<const SVertex24*>(Batch_PendingData());
    return std::vector<SVertex24>(v, v + Batch_PendingVertices());
  }
  // x of the first and last page-coloured pixels of row y; -1 when none.
  static std::pair<int32_t, int32_t> Span(const SImage& image, int32_t y) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < image.width; ++x) {
      if (std::memcmp(image.At(x, y), PixelOf(kPage).data(), 4) == 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return {first, last};
  }
  std::string m_LoadOutput;
};

TEST_F(PageDrawTest, CropOffsetAndStretch) {
  // Target x 10 at scale 2 puts the left edge at x + 20; 4 pixels at scale 2 cover 8.
  ASSERT_EQ(TexturePage_DrawExt(Entry(0), 0xFFFFFF, 0, 0, 5, 5, 2, 2, 0, 1), 1);
  SImage image = ReadBack();
  EXPECT_EQ(Span(image, 6), std::make_pair(25, 32));
  EXPECT_EQ(Span(image, 4).first, -1);
  EXPECT_EQ(Span(image, 12).first, 25);
  EXPECT_EQ(Span(image, 13).first, -1);
  // Stretched: the full 20-wide image to 40 pixels is the scale 40 / 20.
  GR_Clear(kBackground);
  TexturePage_DrawExt(Entry(0), 0xFFFFFF, 0, 0, 0, 30, 40.0f / 20, 1, 0, 1);
  EXPECT_EQ(Span(ReadBack(), 31), std::make_pair(20, 27));
  // A part starting left of the crop moves right by the border, shortened by it.
  GR_Clear(kBackground);
  TexturePage_DrawPart(Entry(0), 0xFFFFFF, 5, 0, 12, 4, 0, 50, 1, 1, 0, 1);
  EXPECT_EQ(Span(ReadBack(), 51), std::make_pair(5, 8));
  // A part wholly in the cropped-away border draws nothing and is still a draw.
  GR_Clear(kBackground);
  EXPECT_EQ(TexturePage_DrawPart(Entry(0), 0xFFFFFF, 0, 0, 6, 4, 0, 0, 1, 1, 0, 1), 1);
  EXPECT_EQ(Pending().size(), 0u);
}

TEST_F(PageDrawTest, TiledCoversTheVisibleRectangleAndUntiledIsAPlainDraw) {
  TexturePage_DrawTiled(Entry(1), true, true, 0xFFFFFF, 0, 0, 3, 7, 1, 1, 1);
  const SImage image = ReadBack();
  for (int32_t y = 0; y < kTargetHeight; ++y) {
    ASSERT_EQ(Span(image, y), std::make_pair(0, kTargetWidth - 1)) << "row " << y;
  }
  // With crop, the full 20 x 8 step leaves the border between tiles.
  GR_Clear(kBackground);
  TexturePage_DrawTiled(Entry(0), true, false, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 1);
  const SImage cropped = ReadBack();
  for (int32_t x : {10, 13, 30, 33, 50, 53}) EXPECT_EQ(cropped.At(x, 1)[2], 0xE0) << x;
  for (int32_t x : {9, 14, 29, 34}) EXPECT_EQ(cropped.At(x, 1)[2], 0) << x;

  Batch_Reset();
  TexturePage_DrawExt(Entry(0), 0x123456, 2, 3, 17, 9, 1.5f, 2, 0, 0.75f);
  const std::vector<SVertex24> ext = Pending();
  Batch_Reset();
  TexturePage_DrawTiled(Entry(0), false, false, 0x123456, 2, 3, 17, 9, 1.5f, 2, 0.75f);
  const std::vector<SVertex24> tiled = Pending();
  ASSERT_EQ(tiled.size(), ext.size());
  EXPECT_EQ(std::memcmp(tiled.data(), ext.data(), ext.size() * sizeof(SVertex24)), 0);
}

TEST_F(PageDrawTest, VertexOrdersCornerIdsAndAlphaRounding) {
  const uint32_t kBits[4] = {0, 1, 0x10000, 0x10001};
  const struct {
    const char* name;
    std::function<void()> draw;
    int32_t order[6];  // geometric corners: TL 0, TR 1, BR 2, BL 3
    int32_t ids[4];    // the corner number each geometric corner carries, -1 none
    uint32_t alpha;    // of alpha 0.5
  } cases[] = {
      {"page ext", [] { TexturePage_DrawExt(Entry(1), 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 0.5f); },
       {0, 1, 2, 2, 3, 0}, {0, 1, 2, 3}, 127},
      {"page part", [] { TexturePage_DrawPart(Entry(1), 0xFFFFFF, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0.5f); },
       {0, 1, 3, 1, 2, 3}, {0, 1, 2, 3}, 127},
      {"page general",
       [] { TexturePage_DrawGeneral(Entry(1), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 4, 4, 0, 0, 1, 1, 0,
                                    0.5f); },
       {0, 1, 3, 1, 2, 3}, {0, 1, 2, 3}, 128},
      {"page tiled", [] { TexturePage_DrawTiled(Entry(1), true, true, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0.5f); },
       {3, 0, 1, 1, 2, 3}, {1, 2, 3, 0}, 127},
      {"texture ext", [] { Texture_DrawExt(TexturePages()[0].texture, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 0.5f); },
       {0, 1, 2, 2, 3, 0}, {-1, -1, -1, -1}, 127},
      {"texture general",
       [] { Texture_DrawGeneral(TexturePages()[0].texture, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 4, 4, 0, 0,
                                1, 1, 0, 0.5f); },
       {0, 1, 2, 2, 3, 0}, {-1, -1, -1, -1}, 127},
  };
  GR_CornerIdEnabled = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Batch_Reset();
    c.draw();
    const std::vector<SVertex24> v = Pending();
    ASSERT_GE(v.size(), 6u);
    // Geometric corner of a vertex from its position relative to the first quad's bounds.
    float minX = v[0].x, minY = v[0].y;
    for (int i = 0; i < 6; ++i) {
      minX = std::min(minX, v[i].x);
      minY = std::min(minY, v[i].y);
    }
    for (int i = 0; i < 6; ++i) {
      const bool right = v[i].x > minX, bottom = v[i].y > minY;
      const int32_t corner = bottom ? (right ? 2 : 3) : (right ? 1 : 0);
      EXPECT_EQ(corner, c.order[i]) << "vertex " << i;
      const uint32_t bits = c.ids[corner] < 0 ? 0x10001 : kBits[c.ids[corner]];
      EXPECT_EQ(v[i].colour & 0xFFFFFF, (0xFFFFFF & ~0x10001u) | bits) << "vertex " << i;
      EXPECT_EQ(v[i].colour >> 24, c.alpha) << "vertex " << i;
    }
  }
}

TEST_F(PageDrawTest, TextureTiledRoundsItsAlphaAndZeroTargetsBecomeOne) {
  Texture_DrawTiled(TexturePages()[0].texture, false, false, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 0, 64, 64, 0.5f);
  ASSERT_EQ(Pending().size(), 4u) << "one fan";
  EXPECT_EQ(Pending()[0].colour >> 24, 128u);
  // Entry 2 names page 30000 of one: it kept its raw index, was logged, and
  // draws nothing (as a texture id, past those the process's other tests made).
  EXPECT_NE(m_LoadOutput.find("what!!!!\n"), std::string::npos);
  Batch_Reset();
  EXPECT_EQ(TexturePage_DrawExt(Entry(2), 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1), 0);
  EXPECT_EQ(Pending().size(), 0u);
  // On a live page, a zero target size is made 1 in the entry at draw.
  int16_t page = int16_t(TexturePages()[0].texture);
  std::memcpy(Entry(2) + 20, &page, 2);
  EXPECT_EQ(TexturePage_DrawSimple(Entry(2), 0, 0), 1);
  const STexturePageEntry mended = TexturePageEntry_Read(Entry(2));
  EXPECT_EQ(mended.targetWidth * 10 + mended.targetHeight, 11);
}

TEST_F(PageDrawTest, PartOfAPatternedTextureMapsItsSourceRectangle) {
  // A run-time 8 x 1 texture of columns 0..7 in red 0, 32, ..., 224; an entry
  // cutting columns 4..7 stored at half size (source 4 wide, target 8).
  std::vector<uint32_t> pixels(8);
  for (uint32_t i = 0; i < 8; ++i) pixels[i] = Rgba(i * 32, 0, 0, 255);
  const int32_t id = Texture_CreateFromMemory(8, 1, reinterpret_cast<const uint8_t*>(pixels.data()), 32);
  STexturePageEntry e;
  e.sourceX = 4; e.sourceWidth = 4; e.sourceHeight = 1;
  e.targetWidth = 8; e.targetHeight = 1; e.fullWidth = 8; e.fullHeight = 1;
  e.texture = int16_t(id);
  uint8_t bytes[kTexturePageEntrySize];
  std::memcpy(bytes, &e, sizeof bytes);
  // Full-image pixels 2..5 are source columns 5 and 6, each two image pixels, 8 target pixels at scale 4.
  TexturePage_DrawPart(bytes, 0xFFFFFF, 2, 0, 4, 1, 0, 0, 4, 4, 0, 1);
  const SImage image = ReadBack();
  EXPECT_EQ(image.At(1, 1)[0], 160) << "column 5";
  EXPECT_EQ(image.At(9, 1)[0], 192) << "column 6";
  EXPECT_EQ(image.At(15, 1)[0], 192);
  EXPECT_EQ(image.At(16, 1)[0], 0) << "past the part";
  Texture_Free(id);
}

TEST_F(PageDrawTest, OnlyHandlesOfLiveEntriesDraw) {
  const int64_t handle = TexturePageHandle_Find(Entry(1));
  ASSERT_GE(handle, kTexturePageHandleBase);
  EXPECT_EQ(TexturePage_DrawExt(TexturePageHandle_Entry(handle), 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1), 1);
  const int64_t address = int64_t(reinterpret_cast<uintptr_t>(Entry(1)));
  for (int64_t unknown : {int64_t(1), int64_t(0x4001), handle + 100, address}) {
    EXPECT_EQ(TexturePage_DrawExt(TexturePageHandle_Entry(unknown), 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1), 0);
  }
  // An owner's handle goes with its owner.
  uint8_t runtime[kTexturePageEntrySize];
  std::memcpy(runtime, Entry(1), sizeof runtime);
  int owner = 0;
  const int64_t own = TexturePageHandle_Register(runtime, &owner);
  EXPECT_EQ(TexturePage_DrawSimple(TexturePageHandle_Entry(own), 0, 0), 1);
  TexturePageHandle_ReleaseOwner(&owner);
  EXPECT_EQ(TexturePage_DrawSimple(TexturePageHandle_Entry(own), 0, 0), 0);
}

}  }  // namespace
