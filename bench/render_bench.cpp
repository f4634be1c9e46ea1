// The batcher against a raw GL ES 2 renderer on the same offscreen context:
// 50,000 small coloured, textured quads a frame (24-byte vertices, one
// 64 x 64 texture, 4 x 4 pixels each so the software rasteriser's fill rate
// does not hide the CPU work), through Batch_AllocVertices on one side and
// filled by hand into one buffer, drawn with one call per 16,384 vertices,
// on the other. glFinish ends every frame; nothing is read back. Prints the
// milliseconds per frame of each side and the ratio (target: at most 1.2).
//   render_bench [QUADS [FRAMES]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl_bench_device.h"
#include "raw_quads.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/shader_program.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

struct SQuad {
  float x, y;
  uint32_t colour;
};

inline void PutQuad(SVertex24* v, const SQuad& q) {
  const float x0 = q.x, y0 = q.y, x1 = q.x + 4, y1 = q.y + 4;
  v[0] = {x0, y0, 0, q.colour, 0, 0};
  v[1] = {x1, y0, 0, q.colour, 1, 0};
  v[2] = {x0, y1, 0, q.colour, 0, 1};
  v[3] = {x1, y0, 0, q.colour, 1, 0};
  v[4] = {x1, y1, 0, q.colour, 1, 1};
  v[5] = {x0, y1, 0, q.colour, 0, 1};
}

double RunBatcher(const std::vector<SQuad>& quads, STexture* texture, int32_t frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t frame = 0; frame < frames; ++frame) {
    GR_D3D_StartFrame();
    GR_Clear(0xFF000000u);
    for (const SQuad& q : quads) {
      PutQuad(static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6)), q);
    }
    GR_D3D_EndFrame(true);
    gl.Finish();
  }
  return BenchSeconds(start) * 1000 / frames;
}

double RunRaw(const std::vector<SQuad>& quads, GLuint textureName, int32_t frames) {
  return RunRawQuads(quads.size(), textureName, frames,
                     [&](SVertex24* v, size_t i, int32_t frame) { PutQuad(v, quads[i]); });
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t quadCount = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int32_t frames = argc > 2 ? std::atoi(argv[2]) : 300;
  int saved = -1;
  if (!StartBenchDevice("render_bench", kWidth, kHeight, &saved)) return 1;
  std::vector<uint8_t> pixels(64 * 64 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
  STexture* texture = GLTexture_CreateFromRGBA(pixels.data(), 64, 64);
  GLTexture_SetStage(0, texture);
  RestoreStandardOutput(saved);

  std::vector<SQuad> quads(static_cast<size_t>(quadCount));
  uint32_t seed = 12345;
  for (SQuad& q : quads) {
    seed = seed * 1664525u + 1013904223u;
    q.x = float(seed % (kWidth - 4));
    seed = seed * 1664525u + 1013904223u;
    q.y = float(seed % (kHeight - 4));
    seed = seed * 1664525u + 1013904223u;
    q.colour = seed | 0xFF000000u;
  }
  // One warm-up frame each (shader variants are compiled on first use).
  RunBatcher(quads, texture, 1);
  RunRaw(quads, texture->glTexture, 1);
  double batcher = 0, raw = 0;
  for (int round = 0; round < 2; ++round) {  // alternate the sides, keep the better of two
    const double b = RunBatcher(quads, texture, frames / 2), r = RunRaw(quads, texture->glTexture, frames / 2);
    batcher = round == 0 ? b : std::min(batcher, b);
    raw = round == 0 ? r : std::min(raw, r);
  }
  std::printf("%d quads, %d frames a side\n", quadCount, frames);
  std::printf("batcher: %.2f ms/frame\nraw GL:  %.2f ms/frame\nratio:   %.2f (target at most 1.2)\n", batcher, raw,
              batcher / raw);
  return 0;
}
