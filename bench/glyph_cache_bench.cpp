// A run-time font's first draws: GLYPHS distinct glyphs of DejaVu Sans at 24
// (the first of its character map from U+0021 on) drawn once each through
// CFont::DrawText, every one rendered by FreeType into the glyph cache and
// uploaded, against FreeType rendering the same glyphs by hand (load, render,
// expand to RGBA) and uploading each into a texture of the same size with
// glTexSubImage2D. Each side starts from a fresh font and ends with
// glFinish. Timed twice: the first draws only (face opened and texture made
// before the clock starts; the cache makes its texture in font_add), and the
// whole of what a game waits for, font_add included (the font's walk of its
// character map and its texture) against opening the face and making the
// texture by hand. Prints milliseconds a run of each side (the best of
// REPEAT) and the ratios (target: at most 1.3).
//   glyph_cache_bench [GLYPHS [REPEAT]]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drawing/font.h"
#include "drawing/font_cache.h"
#include "foundation/file_layer.h"
#include "gl_bench_device.h"
#include "host/gl_calls.h"
#include "raw_quads.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/texture_table.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kCache = 4096, kSize = 24, kPerLine = 50;
const char* const kFolder = "/usr/share/fonts/truetype/dejavu";
const char* const kFile = "DejaVuSans.ttf";

double RunCache(const std::vector<std::vector<uint16_t>>& lines, bool withAdd) {
  CFont font;
  auto start = std::chrono::steady_clock::now();
  if (!font.InitFromFile(kFile, kSize, false, false, 32, 0xFFFF, true, kCache)) return -1;
  if (!withAdd) start = std::chrono::steady_clock::now();
  GR_D3D_StartFrame();
  float y = 0;
  for (const auto& line : lines) {
    font.DrawText(line.data(), 0xFFFFFF, 0, y, 1.0f);
    y = y > kHeight ? 0 : y + 30;
  }
  GR_D3D_EndFrame(true);
  gl.Finish();
  return BenchSeconds(start) * 1000;
}

double RunByHand(FT_Library library, const std::vector<uint8_t>& bytes, const std::vector<uint16_t>& codes,
                 bool withAdd) {
  auto start = std::chrono::steady_clock::now();
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face)) return -1;
  FT_Set_Char_Size(face, 0, kSize * 64, 96, 96);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  GLuint texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kCache, kCache, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  std::vector<uint8_t> rgba;
  if (!withAdd) start = std::chrono::steady_clock::now();
  int32_t x = 0, y = 0, rowHeight = 0;
  for (uint16_t code : codes) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT)) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    const int32_t w = int32_t(b.width), h = int32_t(b.rows);
    if (w == 0 || h == 0) continue;
    if (x + w > kCache) {
      x = 0;
      y += rowHeight + 2;
      rowHeight = 0;
    }
    if (y + h > kCache) break;
    rgba.assign(size_t(w) * size_t(h) * 4, 0xFF);
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) rgba[(size_t(r) * size_t(w) + size_t(c)) * 4 + 3] = b.buffer[r * b.pitch + c];
    }
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    x += w + 2;
    rowHeight = std::max(rowHeight, h);
  }
  gl.Finish();
  const double ms = BenchSeconds(start) * 1000;
  gl.DeleteTextures(1, &texture);
  GLTexture_ResetStages();  // the engine's stage records no longer match what GL has bound
  FT_Done_Face(face);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t glyphs = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int32_t repeat = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string path = std::string(kFolder) + "/" + kFile;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "glyph_cache_bench: %s is not installed\n", path.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int saved = -1;
  if (!StartBenchDevice("glyph_cache_bench", kWidth, kHeight, &saved)) return 1;
  Platform_SetSaveDirectory(kFolder);
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  // The codes: the character map's first GLYPHS characters from U+0021 on, below U+10000.
  std::vector<uint16_t> codes;
  {
    FT_Face face = nullptr;
    FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0 && int32_t(codes.size()) < glyphs;
         c = FT_Get_Next_Char(face, c, &index)) {
      if (c > 0x20 && c < 0x10000) codes.push_back(uint16_t(c));
    }
    FT_Done_Face(face);
  }
  std::vector<std::vector<uint16_t>> lines;
  for (size_t i = 0; i < codes.size(); i += kPerLine) {
    std::vector<uint16_t> line(codes.begin() + long(i), codes.begin() + long(std::min(codes.size(), i + kPerLine)));
    line.push_back(0);
    lines.push_back(line);
  }
  RestoreStandardOutput(saved);
  RunCache(lines, false);  // warm-up: the shader variant
  RunByHand(library, bytes, codes, false);
  std::printf("%zu distinct glyphs at %d, cache %d x %d, best of %d\n", codes.size(), kSize, kCache, kCache, repeat);
  for (bool withAdd : {false, true}) {
    double cache = 1e30, hand = 1e30;
    for (int i = 0; i < repeat; ++i) {  // alternate the sides, keep the best
      cache = std::min(cache, RunCache(lines, withAdd));
      hand = std::min(hand, RunByHand(library, bytes, codes, withAdd));
    }
    std::printf("%s\n  glyph cache: %.2f ms\n  by hand:     %.2f ms\n  ratio:       %.2f (target at most 1.3)\n",
                withAdd ? "font_add and the first draws (face, texture and glyphs)" : "first draws only", cache,
                hand, cache / hand);
  }
  FT_Done_FreeType(library);
  return 0;
}
