// A run-time font's first draws: GLYPHS distinct glyphs of DejaVu Sans at 24
// (the first of its character map from U+0021 on) drawn once each through
// CFont::DrawText, every one rendered by FreeType into the glyph cache,
// uploaded and drawn, against FreeType rendering the same glyphs by hand
// (load, render, expand to RGBA), uploading each into a texture of the same
// size with glTexSubImage2D and drawing the same quads (the cache's glyph
// boxes at the same pen positions) with a raw GL ES 2 program in one batch.
// Drawing the quads is part of a first draw: 2,000 glyph boxes cost llvmpipe
// about as much as rendering them, so a hand side that never draws them is no
// measure of what the cache adds. Each side starts from a fresh font and ends
// with glFinish. Timed twice: the first draws only (face opened and texture
// made before the clock starts; the cache makes its texture in font_add), and
// the whole of what a game waits for, font_add included (the font's walk of
// its character map and its texture) against opening the face and making the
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

int32_t Ceil26(int64_t value) { return int32_t(value >= 0 ? (value + 63) / 64 : -((-value) / 64)); }

double RunByHand(FT_Library library, const std::vector<uint8_t>& bytes,
                 const std::vector<std::vector<uint16_t>>& lines, GLuint program, bool withAdd) {
  auto start = std::chrono::steady_clock::now();
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face)) return -1;
  FT_Set_Char_Size(face, 0, kSize * 64, 96, 96);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  GLuint texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kCache, kCache, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  std::vector<uint8_t> rgba;
  std::vector<SVertex24> quads;
  if (!withAdd) start = std::chrono::steady_clock::now();
  const float inverse = 1.0f / float(kCache);
  const int64_t ascender = face->size->metrics.ascender;
  int32_t x = 0, y = 0, rowHeight = 0;
  float lineY = 0;
  for (const auto& line : lines) {
    float pen = 0;
    for (size_t i = 0; line[i] != 0; ++i) {
      if (FT_Load_Glyph(face, FT_Get_Char_Index(face, line[i]), FT_LOAD_DEFAULT)) continue;
      // The glyph's box as the cache draws it: from the line's top to the glyph's foot.
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      const int32_t boxWidth = Ceil26(m.width), boxHeight = int32_t((ascender + 63 + m.height - m.horiBearingY) / 64);
      const float left = pen + float(Ceil26(m.horiBearingX));
      pen += float(Ceil26(face->glyph->advance.x));
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) continue;
      const FT_Bitmap& b = face->glyph->bitmap;
      const int32_t w = int32_t(b.width), h = int32_t(b.rows);
      if (w == 0 || h == 0) continue;
      const int32_t boxW = std::max(w, boxWidth), boxH = std::max(h, boxHeight);
      if (x + boxW > kCache) {
        x = 0;
        y += rowHeight + 2;
        rowHeight = 0;
      }
      if (y + boxH > kCache) break;
      rgba.assign(size_t(w) * size_t(h) * 4, 0xFF);
      for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) rgba[(size_t(r) * size_t(w) + size_t(c)) * 4 + 3] = b.buffer[r * b.pitch + c];
      }
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      const float u0 = float(x) * inverse, v0 = float(y) * inverse;
      const float u1 = float(x + boxWidth) * inverse, v1 = float(y + boxHeight) * inverse;
      const float x0 = left, y0 = lineY, x1 = left + float(boxWidth), y1 = lineY + float(boxHeight);
      const SVertex24 corners[4] = {{x0, y0, 0, 0xFFFFFFFFu, u0, v0}, {x1, y0, 0, 0xFFFFFFFFu, u1, v0},
                                    {x1, y1, 0, 0xFFFFFFFFu, u1, v1}, {x0, y1, 0, 0xFFFFFFFFu, u0, v1}};
      for (int k : {0, 1, 2, 2, 3, 0}) quads.push_back(corners[k]);
      x += boxW + 2;
      rowHeight = std::max(rowHeight, boxH);
    }
    lineY = lineY > kHeight ? 0 : lineY + 30;
  }
  // The quads in one batch, blended, as a raw GL ES 2 renderer draws them.
  const SRawQuadAttributes attributes = RawQuads_Attributes(program);
  RawQuads_Bind(program, attributes, quads.data());
  gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(quads.size()));
  gl.Finish();
  const double ms = BenchSeconds(start) * 1000;
  RawQuads_Unbind(attributes);
  ShaderProgram_ForgetGLState();  // the engine's side makes its program current again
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
  const GLuint program = RawQuadProgram();
  RunCache(lines, false);  // warm-up: the shader variants
  RunByHand(library, bytes, lines, program, false);
  std::printf("%zu distinct glyphs at %d, cache %d x %d, best of %d\n", codes.size(), kSize, kCache, kCache, repeat);
  for (bool withAdd : {false, true}) {
    double cache = 1e30, hand = 1e30;
    for (int i = 0; i < repeat; ++i) {  // alternate the sides, keep the best
      cache = std::min(cache, RunCache(lines, withAdd));
      hand = std::min(hand, RunByHand(library, bytes, lines, program, withAdd));
    }
    std::printf("%s\n  glyph cache: %.2f ms\n  by hand:     %.2f ms\n  ratio:       %.2f (target at most 1.3)\n",
                withAdd ? "font_add and the first draws (face, texture and glyphs)" : "first draws only", cache,
                hand, cache / hand);
  }
  gl.DeleteProgram(program);
  FT_Done_FreeType(library);
  return 0;
}
