#include "runner/builtin_resources.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rendering/rendering_services.h"

uint64_t BuiltinResource_TotalSize = 0;

namespace {

const uint8_t* g_Table = nullptr;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutU32BigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// A "RAW " image: white pixels whose alpha comes from alpha(x, y) in 0..1.
std::vector<uint8_t> RawImage(uint32_t width, uint32_t height, const std::function<double(double, double)>& alpha) {
  std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
  PutU32(out, width);
  PutU32(out, height);
  PutU32(out, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      double a = std::clamp(alpha(x + 0.5, y + 0.5), 0.0, 1.0);
      out.insert(out.end(), {255, 255, 255, uint8_t(std::lround(a * 255))});
    }
  }
  return out;
}

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutU32BigEndian(out, uint32_t(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  uint32_t crc = uint32_t(crc32(0, out.data() + start, uInt(out.size() - start)));
  PutU32BigEndian(out, crc);
}

// A PNG image of one opaque colour.
std::vector<uint8_t> PlainPng(uint32_t width, uint32_t height, uint32_t rgb) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutU32BigEndian(header, width);
  PutU32BigEndian(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PngChunk(out, "IHDR", header);
  std::vector<uint8_t> rows;
  rows.reserve(size_t(height) * (width * 3 + 1));
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    for (uint32_t x = 0; x < width; ++x) rows.insert(rows.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
  }
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9);
  packed.resize(packedSize);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

// Deterministic value noise in 0..1.
double Noise(int x, int y) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double SmoothNoise(double x, double y, double scale) {
  double fx = x / scale, fy = y / scale;
  int ix = int(std::floor(fx)), iy = int(std::floor(fy));
  double tx = fx - ix, ty = fy - iy;
  double a = Noise(ix, iy), b = Noise(ix + 1, iy), c = Noise(ix, iy + 1), d = Noise(ix + 1, iy + 1);
  return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

constexpr double kCentre = 32.0;

double Radius(double x, double y) { return std::hypot(x - kCentre, y - kCentre); }

// The 14 particle shapes, white with the shape in the alpha channel.
double ShapeAlpha(int shape, double x, double y) {
  double r = Radius(x, y);
  double angle = std::atan2(y - kCentre, x - kCentre);
  switch (shape) {
    case 0: return r < 3 ? 1 : 0;                                              // pixel
    case 1: return std::clamp((31 - r) / 2, 0.0, 1.0);                         // disk
    case 2: return (x > 2 && x < 62 && y > 2 && y < 62) ? 1 : 0;               // square
    case 3: return std::fabs(y - kCentre) < 1.5 ? 1 : 0;                       // line
    case 4: {                                                                  // star
      double spike = 0.5 + 0.5 * std::cos(5 * (angle + M_PI / 2));
      return r < 12 + 18 * spike ? 1 : 0;
    }
    case 5: return std::fabs(r - 29) < 1.5 ? 1 : 0;                            // circle
    case 6: return std::clamp(1 - std::fabs(r - 24) / 7, 0.0, 1.0);            // ring
    case 7: return std::clamp(1 - r / 31, 0.0, 1.0);                           // sphere
    case 8: return std::clamp(std::exp(-r * r / 40) + 0.4 * std::exp(-r / 12) * (r < 31), 0.0, 1.0);  // flare
    case 9: {                                                                  // spark
      double core = std::exp(-r * r / 12);
      double rays = (std::fabs(x - kCentre) < 1 || std::fabs(y - kCentre) < 1) && r < 20 ? 1 - r / 20 : 0;
      double dots = Noise(int(x), int(y)) > 0.985 && r < 28 ? 0.8 : 0;
      return std::max({core, rays, dots});
    }
    case 10: return std::clamp((26 + 6 * SmoothNoise(x, y, 6) - r) / 4, 0.0, 1.0) * (0.6 + 0.4 * SmoothNoise(x, y, 4));  // explosion
    case 11: return std::clamp(1 - r / 31, 0.0, 1.0) * SmoothNoise(x, y, 10) * (92.0 / 255);  // cloud
    case 12: return std::clamp(1 - r / 31, 0.0, 1.0) * std::clamp(1 - r / 31, 0.0, 1.0);   // smoke
    case 13: {                                                                 // snow
      double sector = std::fmod(angle + 2 * M_PI, M_PI / 3);
      double distance = std::fabs(std::sin(std::min(sector, M_PI / 3 - sector))) * r;
      return r < 28 && distance < 1.5 ? 1 : 0;
    }
  }
  return 0;
}

// The debug overlay's font image: glyph cells are laid out for the overlay's
// glyph table; the cells are left clear until the overlay draws text.
double DebugFontAlpha(double, double) { return 0.0; }

std::vector<uint8_t> BuildTable() {
  std::vector<std::vector<uint8_t>> entries;
  entries.push_back(RawImage(64, 64, [](double, double) { return 1.0; }));
  for (int shape = 0; shape < 14; ++shape) {
    entries.push_back(RawImage(64, 64, [shape](double x, double y) { return ShapeAlpha(shape, x, y); }));
  }
  entries.push_back(RawImage(256, 128, DebugFontAlpha));
  entries.push_back(PlainPng(64, 64, 0xFFFFFF));
  entries.push_back(PlainPng(1920, 1080, 0x000000));

  std::vector<uint8_t> table;
  PutU32(table, uint32_t(entries.size()));
  uint32_t offset = 256;
  for (const auto& entry : entries) {
    PutU32(table, uint32_t(entry.size()));
    PutU32(table, offset);
    offset += uint32_t(entry.size());
  }
  table.resize(256, 0);
  for (const auto& entry : entries) table.insert(table.end(), entry.begin(), entry.end());
  return table;
}

uint32_t ReadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

const uint8_t* BuiltinResource_Table() {
  static const std::vector<uint8_t> table = BuildTable();
  return table.data();
}

void BuiltinResource_SetTable(const uint8_t* table) {
  g_Table = table;
  BuiltinResource_TotalSize = 0;
  if (!table) return;
  uint32_t count = ReadU32(table);
  for (uint32_t i = 0; i < count; ++i) BuiltinResource_TotalSize += ReadU32(table + 4 + 8 * i);
}

const uint8_t* BuiltinResource_Data(int32_t index, uint32_t& size) {
  size = 0;
  if (!g_Table || index < 0 || uint32_t(index) >= ReadU32(g_Table)) return nullptr;
  size = ReadU32(g_Table + 4 + 8 * index);
  return g_Table + ReadU32(g_Table + 8 + 8 * index);
}

int32_t BuiltinResource_CreateTexture(int32_t index) {
  uint32_t size;
  const uint8_t* data = BuiltinResource_Data(index, size);
  return GLTexture_CreateFromFileData(data, size, nullptr, 0, 1);
}
