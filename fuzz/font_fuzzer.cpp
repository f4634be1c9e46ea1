// libFuzzer target over font files (font_add): the first byte gives the size
// (1 to 64) and, in its top bit, anti-aliasing; the rest is the file, read
// from the save area through FreeType. Every glyph from 32 to 127 is
// measured and placed in the glyph cache (its CPU copy: no GL here), and a
// line is measured.
#include <cstdint>

#include "drawing/font.h"
#include "drawing/font_cache.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  if (size == 0) return 0;
  const int32_t points = 1 + (data[0] & 63);
  const bool antialias = (data[0] & 128) != 0;
  fuzz::PutFile("font.ttf", data + 1, size - 1);
  {
    CFont font;
    if (font.InitFromFile("font.ttf", points, false, false, 32, 127, antialias, 256)) {
      static const uint16_t kLine[] = {'W', 'a', 'g', ' ', 'j', '|', 0x00E9, 0};
      font.TextWidth(kLine);
      if (CFontGlyphCache* cache = font.Cache()) {
        for (uint16_t code = 32; code < 128; ++code) {
          const SFontGlyph* glyph = font.GetGlyph(code);
          if (glyph) cache->AddGlyph(const_cast<SFontGlyph*>(glyph), 1, antialias);
        }
      }
    }
  }
  fuzz::ResetErrors();
  return 0;
}
