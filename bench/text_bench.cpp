// Text drawing against a raw GL ES 2 renderer on the same offscreen context:
// COUNT Text_Draw calls (draw_text's back end) of 20 characters a frame with
// a font of glyph records on a texture page (the records, layout and drawing
// path of a font of the game file; here the built-in font's records over a
// 256 x 128 page), against the raw side drawing the same glyph quads, their
// positions computed beforehand, batched into one buffer. glFinish ends every
// frame; nothing is read back. Prints milliseconds per frame of each side and
// the ratio (target: at most 1.5).
//   text_bench [COUNT [FRAMES]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drawing/text_draw.h"
#include "gl_bench_device.h"
#include "raw_quads.h"
#include "host/gl_calls.h"
#include "rendering/debug_font.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/texture_table.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kChars = 20;

int32_t g_Page = -1;

struct SLine {
  std::string text;
  float x, y;
};

double RunText(const std::vector<SLine>& lines, int32_t frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t frame = 0; frame < frames; ++frame) {
    GR_D3D_StartFrame();
    GR_D3D_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
    GR_Clear(0xFF000000u);
    for (const SLine& line : lines) Text_Draw(line.text.c_str(), -1, -1, line.x, line.y);
    GR_D3D_EndFrame(true);
    gl.Finish();
  }
  return BenchSeconds(start) * 1000 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int32_t frames = argc > 2 ? std::atoi(argv[2]) : 300;
  int saved = -1;
  if (!StartBenchDevice("text_bench", kWidth, kHeight, &saved)) return 1;
  std::vector<uint8_t> pixels(256 * 128 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 | 3);
  g_Page = Texture_CreateFromMemory(256, 128, pixels.data(), uint32_t(pixels.size()));
  Text_SetBuiltinFontTextureMaker([] { return g_Page; });
  Text_SetFont(-1);
  GR_SetColour(0xFFFFFF);
  RestoreStandardOutput(saved);

  std::vector<SLine> lines(static_cast<size_t>(count));
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (SLine& line : lines) {
    for (int i = 0; i < kChars; ++i) line.text += char('!' + next() % 94);
    line.x = float(next() % (kWidth - 200));
    line.y = float(next() % (kHeight - 16));
  }
  // The raw side's quads: each glyph's cell at the pen, the pen moved by its width.
  struct SQuad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  std::vector<SQuad> quads;
  const uint8_t* table = DebugFont_GlyphTable();
  for (const SLine& line : lines) {
    float pen = line.x;
    for (char c : line.text) {
      const uint8_t* g = table + (uint8_t(c) - kDebugFontFirst) * 4;
      quads.push_back({pen, line.y, pen + g[2], line.y + g[3], g[0] / 256.0f, g[1] / 128.0f,
                       (g[0] + g[2]) / 256.0f, (g[1] + g[3]) / 128.0f});
      pen += g[2];
    }
  }
  auto put = [&](SVertex24* v, size_t i, int32_t) {
    const SQuad& q = quads[i];
    const uint32_t colour = 0xFFFFFFFFu;
    v[0] = {q.x0, q.y0, 0, colour, q.u0, q.v0};
    v[1] = {q.x1, q.y0, 0, colour, q.u1, q.v0};
    v[2] = {q.x1, q.y1, 0, colour, q.u1, q.v1};
    v[3] = {q.x1, q.y1, 0, colour, q.u1, q.v1};
    v[4] = {q.x0, q.y1, 0, colour, q.u0, q.v1};
    v[5] = {q.x0, q.y0, 0, colour, q.u0, q.v0};
  };
  STexture* object = Texture_GetObject(g_Page);
  RunText(lines, 1);  // warm-up: the page's upload and the shader variant
  RunRawQuads(quads.size(), object->glTexture, 1, put);
  double drawn = 0, raw = 0;
  for (int round = 0; round < 2; ++round) {  // alternate the sides, keep the better of two
    const double a = RunText(lines, frames / 2), r = RunRawQuads(quads.size(), object->glTexture, frames / 2, put);
    drawn = round == 0 ? a : std::min(drawn, a);
    raw = round == 0 ? r : std::min(raw, r);
  }
  std::printf("%d texts of %d characters, %d frames a side\n", count, kChars, frames);
  std::printf("Text_Draw: %.2f ms/frame\nraw GL:    %.2f ms/frame\nratio:     %.2f (target at most 1.5)\n", drawn,
              raw, drawn / raw);
  Text_Shutdown();
  return 0;
}
