// vsplash OUT.png [WIDTH HEIGHT]: writes a splash picture for a bundle
// (games/splash.png, stretched over the window at start-up): a night-blue to
// plum gradient with a pale "V" in the middle, 640 x 480 unless given.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_compare.h"

namespace {

// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

uint8_t Mix(int from, int to, double t) { return uint8_t(std::lround(from + (to - from) * t)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: vsplash OUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  SImage image;
  image.width = argc == 4 ? std::atoi(argv[2]) : 640;
  image.height = argc == 4 ? std::atoi(argv[3]) : 480;
  if (image.width < 1 || image.height < 1 || image.width > 8192 || image.height > 8192) {
    std::fprintf(stderr, "vsplash: the size must be 1 to 8192 pixels a side\n");
    return 2;
  }
  image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
  const double w = image.width, h = image.height, unit = std::min(w, h);
  // The two strokes of the V, their width a tenth of the shorter side.
  const double top = h / 2 - unit * 0.25, bottom = h / 2 + unit * 0.25, spread = unit * 0.2, stroke = unit * 0.05;
  for (int32_t y = 0; y < image.height; ++y) {
    const double fall = y / std::max(1.0, h - 1);
    for (int32_t x = 0; x < image.width; ++x) {
      uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      p[0] = Mix(0x1A, 0x4A, fall);
      p[1] = Mix(0x24, 0x1E, fall);
      p[2] = Mix(0x48, 0x52, fall);
      p[3] = 255;
      const double cx = x + 0.5, cy = y + 0.5;
      const double d = std::min(SegmentDistance(cx, cy, w / 2 - spread, top, w / 2, bottom),
                                SegmentDistance(cx, cy, w / 2 + spread, top, w / 2, bottom));
      // Edges smoothed over one pixel.
      const double ink = std::clamp(stroke - d + 0.5, 0.0, 1.0);
      p[0] = Mix(p[0], 0xF2, ink);
      p[1] = Mix(p[1], 0xE8, ink);
      p[2] = Mix(p[2], 0xC8, ink);
    }
  }
  std::string error;
  if (!Image_WritePng(argv[1], image, error)) {
    std::fprintf(stderr, "vsplash: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
