// The glyph cache on a GL context: a new glyph goes straight to GL and the
// texture's CPU copy is drawn only when read. Both must hold the same pixels
// wherever a glyph's quads sample, also after cells are reused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "drawing/font.h"
#include "drawing/font_cache.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "gl_harness.h"
#include "rendering/gl_texture.h"
#include "rendering/pixel_readback.h"
#include "rendering/texture_table.h"

namespace { namespace VANTOR_UNITY_ID {

class GlyphCacheGL : public CRenderTest {};

TEST_F(GlyphCacheGL, TheCopyDrawnWhenReadHoldsWhatGLHolds) {
  const char* folder = "/usr/share/fonts/truetype/dejavu";
  if (!std::filesystem::exists(std::string(folder) + "/DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu Sans is not installed";
  Platform_SetSaveDirectory(folder);
  struct SCase {
    int32_t size;
    bool antialias;
    int32_t cacheSize;  // 128: four cells or so, reused many times over
  };
  const SCase cases[] = {{24, true, 1024}, {12, false, 1024}, {24, true, 128}, {12, false, 128}};
  std::vector<uint16_t> text;
  for (uint16_t c = '!'; c <= '~'; ++c) text.push_back(c);
  text.push_back(0x4E00);  // not in the face: the fallback glyph
  text.push_back(0);
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << (c.antialias ? " anti-aliased" : " mono") << ", cache "
                                    << c.cacheSize);
    CFont font;
    ASSERT_TRUE(font.InitFromFile("DejaVuSans.ttf", c.size, false, false, 32, 0xFFFF, c.antialias, c.cacheSize));
    CFontGlyphCache* cache = font.Cache();
    ASSERT_NE(cache, nullptr);
    ASSERT_GE(cache->CellCount(), 2);
    font.DrawText(text.data(), 0xFFFFFF, 0, 0, 1.0f);
    Batch_Flush();
    STexture* texture = Texture_GetObject(cache->TextureId());
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(GLTexture_Uploaded(texture));
    int32_t compared = 0, lit = 0;
    for (int32_t i = 0; i < cache->CellCount(); ++i) {
      const SGlyphCell& cell = cache->Cell(i);
      if (!cell.glyph) continue;
      // What the glyph's quads may sample: its box and a pixel around it.
      const int32_t x0 = cell.x - 1, y0 = cell.y - 1;
      const int32_t x1 = cell.x + std::min<int32_t>(cell.glyph->width + 1, cache->CellWidth());
      const int32_t y1 = cell.y + std::min<int32_t>(cell.glyph->height + 1, cache->CellHeight());
      uint8_t* gpu = GR_ReadTexturePixels(texture, x0, y0, x1 - x0, y1 - y0);
      ASSERT_NE(gpu, nullptr);
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          const uint8_t alpha = cache->AlphaAt(x, y);
          const uint8_t* cpu = texture->cpuPixels + (size_t(y) * size_t(texture->width) + size_t(x)) * 4;
          const uint8_t* g = gpu + (size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0)) * 4;
          ASSERT_EQ(std::memcmp(cpu, g, 4), 0) << "glyph " << cell.glyph->code << " at " << x << "," << y;
          if (!c.antialias) {
            ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
          }
          lit += alpha != 0;
          ++compared;
        }
      MemoryManager::Free(gpu);
    }
    EXPECT_GT(compared, 0);
    EXPECT_GT(lit, 0);
  }
  Platform_SetSaveDirectory("");
}

}  }  // namespace
