// The flat shapes through the batch on the offscreen context, sweeping the
// shapes a frame (10k, 100k, 1M): small filled rectangles, filled circles at
// precision 24 and lines, each 4 pixels or so across so the software
// rasteriser's fill rate does not hide the CPU work. glFinish ends every
// frame. Prints milliseconds per frame and nanoseconds per shape.
//   primitives_bench [FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gl_bench_device.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "rendering/graphics_device.h"
#include "rendering/primitives.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

struct SPlace {
  float x, y;
};

double MsPerFrame(const std::vector<SPlace>& places, int32_t frames, const std::function<void(const SPlace&)>& draw) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t frame = 0; frame < frames; ++frame) {
    GR_D3D_StartFrame();
    GR_Clear(0xFF000000u);
    for (const SPlace& p : places) draw(p);
    GR_D3D_EndFrame(true);
    gl.Finish();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t frames = argc > 1 ? std::atoi(argv[1]) : 10;
  int saved = -1;
  if (!StartBenchDevice("primitives_bench", kWidth, kHeight, &saved)) return 1;
  RestoreStandardOutput(saved);
  GR_SetColour(0x40C080);

  const std::pair<const char*, std::function<void(const SPlace&)>> shapes[] = {
      {"filled rectangle", [](const SPlace& p) { GR_DrawRectangle(false, p.x, p.y, p.x + 3, p.y + 3); }},
      {"filled circle", [](const SPlace& p) { GR_DrawCircle(false, p.x, p.y, 2); }},
      {"line", [](const SPlace& p) { GR_DrawLine(p.x, p.y, p.x + 4, p.y + 2); }},
  };
  std::printf("%-17s %9s %12s %10s\n", "shape", "per frame", "ms/frame", "ns/shape");
  for (int32_t count : {10000, 100000, 1000000}) {
    std::vector<SPlace> places(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (SPlace& p : places) {
      seed = seed * 1664525u + 1013904223u;
      p.x = float(seed % (kWidth - 8) + 4);
      seed = seed * 1664525u + 1013904223u;
      p.y = float(seed % (kHeight - 8) + 4);
    }
    for (const auto& [name, draw] : shapes) {
      MsPerFrame(places, 1, draw);  // warm-up: programs made on first use
      const double ms = MsPerFrame(places, frames, draw);
      std::printf("%-17s %9d %12.2f %10.1f\n", name, count, ms, ms * 1e6 / count);
    }
  }
  return 0;
}
