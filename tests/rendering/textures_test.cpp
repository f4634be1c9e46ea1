// Textures and the texture table: pages of a written game get no GL name
// until they are first bound, then draw their pixels (PNG and both "RAW "
// formats); PVRTC pages are refused once and draw as the default texture;
// sizes and inverse sizes under overridden capabilities; the mip chain's
// levels; repeat on a texture that is not a power of two; partial copies;
// freed ids reused lowest first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture_streams.h"
#include "gl_harness.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/image_decode.h"
#include "rendering/render_state.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_pages.h"
#include "rendering/texture_table.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"

namespace { namespace VANTOR_UNITY_ID {

// Creates textures from written games, file data and memory, draws them into the harness's target
// and reads pixels back, to check when a GL texture comes into being and what it holds. Creation
// gives a table id at once, while pages and empty textures get their GL name at the first bind.
// Ids passed to Keep are freed by TearDown, which also resets the mip state so that it does not
// reach the next test. Mip levels are observed by swapping the gl.TexImage2D pointer while a
// CLevelRecorder lives.
class TexturesTest : public CRenderTest {
 protected:
  void TearDown() override {
    for (int32_t id : m_Ids) Texture_Free(id);
    FreeGameData();
    CRenderStateManager::SetSamplerState(0, SS_MIPENABLE, 0);
    CRenderTest::TearDown();
  }
  int32_t Keep(int32_t id) {
    m_Ids.push_back(id);
    return id;
  }
  static void LoadPages(const std::string& text) {
    std::string report;
    testing::internal::CaptureStdout();
    const bool loaded = LoadWrittenGame(WriteGame(text), report);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << report;
  }
  // The texture's whole image drawn over the target (64 x 64).
  static void DrawWhole(int32_t id) {
    const STextureEntry* entry = Texture_GetEntry(id);
    ASSERT_NE(entry, nullptr);
    // Each axis has its own scale: an 8 x 4 page is drawn at 8 across and 16 down.
    Texture_DrawExt(id, 0xFFFFFF, 0, 0, 0, 0, 64.0f / entry->width, 64.0f / entry->height, 0, 1);
  }
  std::vector<int32_t> m_Ids;
};

// The levels glTexImage2D receives while it lives: level, width, height and
// the first pixel.
struct SLevel {
  int32_t level, width, height;
  TPixel first;
};
// RecordingTexImage2D must keep GL's signature, which has no room for an object, so its list and
// the real function are globals.
std::vector<SLevel> g_Levels;
decltype(SGLCalls::TexImage2D) g_RealTexImage2D = nullptr;
void RecordingTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                         GLenum format, GLenum type, const void* pixels) {
  // Stays zero for null pixels, which only reserve storage, and for packed types, whose pixels can
  // be shorter than the 4 bytes copied.
  TPixel first{};
  if (pixels && type == GL_UNSIGNED_BYTE) std::memcpy(first.data(), pixels, 4);
  g_Levels.push_back({level, width, height, first});
  g_RealTexImage2D(target, level, internal, width, height, border, format, type, pixels);
}
// Restores the real function when it goes out of scope. Only one may live at a time: a second
// would save RecordingTexImage2D as the real function, which would then call itself without end.
class CLevelRecorder {
 public:
  CLevelRecorder() {
    g_Levels.clear();
    g_RealTexImage2D = gl.TexImage2D;
    gl.TexImage2D = RecordingTexImage2D;
  }
  ~CLevelRecorder() { gl.TexImage2D = g_RealTexImage2D; }
};

TEST_F(TexturesTest, PagesUploadAtTheirFirstBindOnly) {
  LoadPages("texture png 8 4 fill 0xFF2040C0\n"
            "texture raw 4 4 fill 0xFF30A050\n"
            "texture raw 2 2 format 1 fill 0xFFFF0000\n");
  const auto& pages = TexturePages();
  ASSERT_EQ(pages.size(), 3u);
  // Bytes in memory order, red first: the fill 0xFF2040C0 becomes C0 40 20 FF.
  const TPixel expected[] = {{0xC0, 0x40, 0x20, 0xFF}, {0x50, 0xA0, 0x30, 0xFF}, {0x00, 0x00, 0xFF, 0xFF}};
  for (size_t i = 0; i < pages.size(); ++i) {
    STexture* texture = Texture_GetObject(pages[i].texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(GLTexture_Uploaded(texture)) << "page " << i << " has a GL name before its first bind";
  }
  EXPECT_EQ(Texture_GetEntry(pages[0].texture)->width * 100 + Texture_GetEntry(pages[0].texture)->height, 804);
  // A separate loop, so that every page has been seen without a GL name before the first draw
  // binds one.
  for (size_t i = 0; i < pages.size(); ++i) {
    DrawWhole(pages[i].texture);
    EXPECT_EQ(Pixel(33, 40), expected[i]) << "page " << i;
    EXPECT_TRUE(GLTexture_Uploaded(Texture_GetObject(pages[i].texture)));
  }
  EXPECT_EQ(Texture_GetObject(pages[2].texture)->format, 11);
}

TEST_F(TexturesTest, PvrtcPagesAreRefusedOnceAndDrawAsTheDefaultTexture) {
  // The header takes 52 bytes and the 8 x 8 image 32, at half a byte a pixel.
  std::vector<uint8_t> pvr(52 + 8 * 8 / 2, 0);
  const uint32_t side = 8;
  std::memcpy(&pvr[4], &side, 4);
  std::memcpy(&pvr[8], &side, 4);
  std::memcpy(&pvr[44], "PVR!", 4);
  const int32_t id = Keep(Texture_CreateFromFileData(pvr.data(), uint32_t(pvr.size()), false));
  EXPECT_EQ(Texture_GetEntry(id)->width, 8);
  ASSERT_FALSE(GraphicsDevice.pvrtc) << "this GL has PVRTC: the refusal cannot be seen";
  const std::string out = Captured([&] {
    for (int i = 0; i < 3; ++i) {
      Texture_DrawExt(id, Rgba(10, 200, 30, 0), 0, 0, 0, 0, 8, 8, 0, 1);
      // Flushing each round keeps the three draws apart; merged into one batch they could bind the
      // page once and show nothing about repeated refusals.
      Batch_Flush();
    }
  }).first;
  EXPECT_EQ(Pixel(20, 20), PixelOf(Rgba(10, 200, 30, 255))) << "the default texture is white";
  const std::string line = "is PVRTC compressed";
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(line), out.rfind(line)) << "said once: " << out;
}

TEST_F(TexturesTest, SizesUnderOverriddenCapabilities) {
  {
    // Without non-power-of-two textures each side rounds up, 100 to 128 and 300 to 512, checked as
    // 128 * 1000 + 512. The UV size is the share in use: 100 / 128 = 0.78125.
    CCapabilityOverride capabilities(false, 2048);
    const int32_t id = Keep(Texture_CreateEmpty(100, 300, false, false, 0));
    EXPECT_EQ(Texture_GetObject(id)->width * 1000 + Texture_GetObject(id)->height, 128512);
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(id), 0.78125f);
    EXPECT_FLOAT_EQ(Texture_GetUVHeight(id), 300.0f / 512);
    EXPECT_FALSE(GLTexture_Uploaded(Texture_GetObject(id))) << "an empty texture waits for its first bind";
  }
  const int32_t id = Keep(Texture_CreateEmpty(100, 300, false, false, 0));
  EXPECT_FLOAT_EQ(Texture_GetUVWidth(id), 1.0f) << "with non-power-of-two textures";
  EXPECT_FLOAT_EQ(Texture_GetUVWidth(Texture_Count()), 1.0f) << "an invalid id";
}

TEST_F(TexturesTest, MipChainLevels) {
  CRenderStateManager::SetSamplerState(0, SS_MIPENABLE, 1);
  // 8 x 2: columns 0..7 of grey 0, 32, ..., 224 over two equal rows.
  std::vector<uint8_t> pixels(8 * 2 * 4);
  for (int32_t i = 0; i < 16; ++i) {
    const uint8_t grey = uint8_t((i % 8) * 32);
    std::memcpy(&pixels[size_t(i) * 4], std::vector<uint8_t>{grey, grey, grey, 255}.data(), 4);
  }
  // Each level averages the one above. The first pixel goes from 0 to (0 + 32) / 2 = 16, then (16
  // + 80) / 2 = 48, then (48 + 176) / 2 = 112. A side that has reached 1 stays there while the
  // other halves, and a 1 x 1 texture has level 0 alone.
  const struct {
    int32_t width, height;
    std::vector<SLevel> levels;
  } cases[] = {
      {8, 2, {{0, 8, 2, {0, 0, 0, 255}}, {1, 4, 1, {16, 16, 16, 255}}, {2, 2, 1, {48, 48, 48, 255}},
              {3, 1, 1, {112, 112, 112, 255}}}},
      {1, 1, {{0, 1, 1, {0, 0, 0, 255}}}},
  };
  for (const auto& c : cases) {
    CLevelRecorder recorder;
    const int32_t id = Keep(Texture_CreateFromMemory(c.width, c.height, pixels.data(), uint32_t(c.width * c.height * 4)));
    GLTexture_SetStage(0, Texture_GetObject(id));
    // The upload at creation went without mips; the bind with mips enabled uploads again with them.
    ASSERT_GE(g_Levels.size(), c.levels.size());
    const std::vector<SLevel> last(g_Levels.end() - ptrdiff_t(c.levels.size()), g_Levels.end());
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(last[i].level, c.levels[i].level) << c.width << "x" << c.height;
      EXPECT_EQ(last[i].width * 100 + last[i].height, c.levels[i].width * 100 + c.levels[i].height);
      EXPECT_EQ(last[i].first, c.levels[i].first) << "level " << i;
    }
    EXPECT_TRUE(Texture_GetObject(id)->flags & TEX_HASMIPS);
    // Empties the stage, so that this texture is no longer bound there when TearDown frees it.
    GLTexture_SetStage(0, nullptr);
  }
}

TEST_F(TexturesTest, RepeatOnANonPowerOfTwoTextureClampsBothAxes) {
  // Column 0 red, the others green; drawn with u from 0 to 2 across the target.
  const struct {
    int32_t width;
    bool repeats;
  } cases[] = {{3, false}, {4, true}};
  for (const auto& c : cases) {
    std::vector<uint32_t> pixels(size_t(c.width) * 2, Rgba(0, 255, 0, 255));
    pixels[0] = pixels[size_t(c.width)] = Rgba(255, 0, 0, 255);
    const int32_t id = Keep(Texture_CreateFromMemory(c.width, 2, reinterpret_cast<const uint8_t*>(pixels.data()),
                                                     uint32_t(c.width * 2 * 4)));
    CRenderStateManager::SetSamplerState(0, SS_ADDRESSU, 0);
    CRenderStateManager::SetSamplerState(0, SS_ADDRESSV, 1);
    // The part is twice the texture's width, so u reaches 1 at target pixel 32. Pixel 34 lies at u
    // = 34.5 / 32, about 1.08: repeating gives column 0, red, and clamping gives the last column,
    // green.
    Texture_DrawPart(id, 0xFFFFFF, 0, 0, float(c.width * 2), 2, 0, 0, 64.0f / float(c.width * 2), 32, 0, 1);
    EXPECT_EQ(Pixel(2, 10)[0], 255) << "width " << c.width;
    EXPECT_EQ(Pixel(34, 10)[0] == 255, c.repeats) << "width " << c.width << ": second half starts "
                                                   << (c.repeats ? "again" : "with the edge");
    // Sampler state outlives the loop, so U goes back to 1, the value V has here.
    CRenderStateManager::SetSamplerState(0, SS_ADDRESSU, 1);
  }
}

TEST_F(TexturesTest, ASmallerCopyClearsTheRestOfTheTexture) {
  const int32_t id = Keep(Texture_CreateEmpty(16, 16, false, false, 0));
  STexture* texture = Texture_GetObject(id);
  const std::vector<uint32_t> green(16 * 16, Rgba(0, 255, 0, 255)), blue(10 * 10, Rgba(0, 0, 255, 255));
  Captured([&] { GLTexture_SetPixels(texture, 16, 16, reinterpret_cast<const uint8_t*>(green.data())); });
  EXPECT_TRUE(GLTexture_Uploaded(texture));
  Captured([&] { GLTexture_SetPixels(texture, 10, 10, reinterpret_cast<const uint8_t*>(blue.data())); });
  // Red behind the image shows where texels are transparent; green left from the first copy would
  // show as green.
  GR_Clear(Rgba(255, 0, 0, 255));
  DrawWhole(id);  // 4 target pixels a texel
  // Pixel 38 falls in texel 9 (38 / 4), the last blue one; 42 falls in column 10 and y 60 in row
  // 15, both outside the 10 x 10 copy.
  EXPECT_EQ(Pixel(38, 38), PixelOf(Rgba(0, 0, 255, 255)));
  EXPECT_EQ(Pixel(42, 20), PixelOf(Rgba(255, 0, 0, 255))) << "cleared to transparent black";
  EXPECT_EQ(Pixel(20, 60), PixelOf(Rgba(255, 0, 0, 255)));
}

TEST_F(TexturesTest, FreedIdsAreReusedLowestFirst) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  int32_t ids[5];
  for (int32_t& id : ids) id = Keep(Texture_CreateFromMemory(1, 1, pixel, 4));
  const int32_t count = Texture_Count();
  // Freed as 3, then 1, so reuse in the order of freeing would hand out ids[3] first.
  Texture_Free(ids[3]);
  Texture_Free(ids[1]);
  EXPECT_FALSE(Texture_Exists(ids[1]));
  EXPECT_EQ(Texture_GetObject(ids[1]), nullptr);
  EXPECT_EQ(Texture_DrawExt(ids[1], 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1), 0);
  // Not passed to Keep: m_Ids already holds these numbers, and TearDown frees each entry of that
  // list once.
  EXPECT_EQ(Texture_CreateFromMemory(1, 1, pixel, 4), ids[1]);
  EXPECT_EQ(Texture_CreateFromMemory(1, 1, pixel, 4), ids[3]);
  EXPECT_EQ(Texture_Count(), count);
}

}  }  // namespace
