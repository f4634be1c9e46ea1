// Draws the runner's built-in images (a white square, the 14 particle shapes,
// the debug overlay's font and two plain PNG images) and writes their table,
// laid out as runner/builtin_resources.h describes, as the bytes of a C++
// array initialiser. Run at build time: the table lies in the program's
// read-only data and nothing of it is computed while the runner starts.
//
//   builtin_images OUTPUT
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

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
  std::vector<uint8_t> row(size_t(width) * 3 + 1, 0);
  for (uint32_t x = 0; x < width; ++x) {
    row[1 + 3 * x] = uint8_t(rgb);
    row[2 + 3 * x] = uint8_t(rgb >> 8);
    row[3 + 3 * x] = uint8_t(rgb >> 16);
  }
  std::vector<uint8_t> rows(row.size() * height);
  for (uint32_t y = 0; y < height; ++y) std::memcpy(rows.data() + size_t(y) * row.size(), row.data(), row.size());
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK) std::abort();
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

// The distance from (x, y) to the segment (x0, y0)-(x1, y1), whose ends are
// relative to the image's centre.
double SegmentDistance(double x, double y, double x0, double y0, double x1, double y1) {
  const double px = x - kCentre - x0, py = y - kCentre - y0, dx = x1 - x0, dy = y1 - y0;
  const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - t * dx, py - t * dy);
}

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
      // Six arms, each with two pairs of side branches leaning outwards.
      double distance = 1e9;
      for (int arm = 0; arm < 6; ++arm) {
        const double a = arm * M_PI / 3;
        const double ux = std::cos(a), uy = std::sin(a);
        distance = std::min(distance, SegmentDistance(x, y, 0, 0, 28 * ux, 28 * uy));
        for (double along : {12.0, 19.0}) {
          const double bx = along * ux, by = along * uy, length = along < 15 ? 8 : 6;
          for (double side : {-1.0, 1.0}) {
            const double b = a + side * M_PI / 3;
            distance = std::min(distance, SegmentDistance(x, y, bx, by, bx + length * std::cos(b),
                                                          by + length * std::sin(b)));
          }
        }
      }
      return std::clamp(2.0 - distance, 0.0, 1.0);
    }
  }
  return 0;
}

// The debug overlay's font image: characters 32 to 126 drawn into the glyph
// cells of the overlay's glyph table (x, y, advance, height), each from a
// 3 x 5 pattern (15 bits, top row first) at twice its size. Lower-case
// letters use the capitals' patterns. A pattern wider than its cell is cut
// to the cell: a texel outside every cell stays clear, as a glyph drawn with
// its border of half a texel reads the texels just past its cell.
struct SGlyphCell {
  int x, y, width, height;
};
constexpr SGlyphCell kGlyphCells[] = {
    {255, 2, 7, 13}, {7, 2, 7, 13}, {16, 2, 7, 13}, {24, 2, 12, 13}, {37, 2, 10, 13}, {48, 2, 15, 13},
    {64, 2, 11, 13}, {76, 2, 9, 13}, {86, 2, 7, 13}, {94, 2, 7, 13}, {102, 2, 10, 13}, {113, 2, 10, 13},
    {124, 2, 7, 13}, {132, 2, 5, 13}, {138, 2, 6, 13}, {145, 2, 9, 13}, {0, 17, 11, 13}, {12, 17, 10, 13},
    {23, 17, 10, 13}, {34, 17, 9, 13}, {45, 17, 11, 13}, {57, 17, 10, 13}, {68, 17, 10, 13}, {79, 17, 10, 13},
    {90, 17, 11, 13}, {102, 17, 10, 13}, {113, 17, 6, 13}, {120, 17, 6, 13}, {127, 17, 9, 13}, {137, 17, 10, 13},
    {148, 17, 10, 13}, {159, 17, 9, 13}, {0, 32, 13, 13}, {14, 32, 11, 13}, {26, 32, 11, 13}, {38, 32, 10, 13},
    {49, 32, 11, 13}, {61, 32, 10, 13}, {72, 32, 10, 13}, {83, 32, 10, 13}, {94, 32, 11, 13}, {106, 32, 5, 13},
    {112, 32, 9, 13}, {122, 32, 10, 13}, {133, 32, 10, 13}, {144, 32, 12, 13}, {157, 32, 12, 13}, {170, 32, 11, 13},
    {1, 48, 11, 15}, {13, 48, 11, 15}, {25, 48, 10, 15}, {36, 48, 10, 15}, {47, 48, 10, 15}, {58, 48, 11, 15},
    {70, 48, 10, 15}, {81, 48, 15, 15}, {97, 48, 11, 15}, {109, 48, 10, 15}, {120, 48, 10, 15}, {131, 48, 6, 15},
    {138, 48, 11, 15}, {150, 48, 6, 15}, {157, 48, 9, 15}, {167, 48, 10, 15}, {1, 65, 9, 14}, {11, 65, 9, 14},
    {21, 65, 11, 14}, {33, 65, 9, 14}, {43, 65, 10, 14}, {54, 65, 11, 14}, {66, 65, 8, 14}, {75, 65, 10, 14},
    {86, 65, 11, 14}, {98, 65, 5, 14}, {104, 65, 7, 14}, {112, 65, 9, 14}, {123, 65, 5, 14}, {129, 65, 15, 14},
    {145, 65, 10, 14}, {156, 65, 10, 14}, {1, 81, 10, 15}, {12, 81, 10, 15}, {23, 81, 8, 15}, {33, 81, 8, 15},
    {42, 81, 8, 15}, {52, 81, 8, 15}, {62, 81, 11, 15}, {74, 81, 13, 15}, {88, 81, 10, 15}, {99, 81, 10, 15},
    {110, 81, 9, 15}, {120, 81, 8, 15}, {129, 81, 4, 15}, {134, 81, 8, 15}, {143, 81, 8, 15}};
constexpr uint16_t kGlyphPatterns[] = {
    0x0000, 0x2482, 0x5A00, 0x5F7D, 0x3C9E, 0x52A5, 0x2AAB, 0x2400, 0x1491, 0x4494,
    0x0AA8, 0x05D0, 0x0014, 0x01C0, 0x0002, 0x12A4, 0x7B6F, 0x2C97, 0x73E7, 0x73CF,
    0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF, 0x0410, 0x0414, 0x1511, 0x0E38,
    0x4454, 0x7282, 0x7BE7, 0x2BED, 0x6BAE, 0x3923, 0x6B6E, 0x79A7, 0x79A4, 0x396B,
    0x5BED, 0x7497, 0x126A, 0x5BAD, 0x4927, 0x5FED, 0x6B6D, 0x2B6A, 0x6BA4, 0x2B73,
    0x6BAD, 0x388E, 0x7492, 0x5B6F, 0x5B6A, 0x5BFD, 0x5AAD, 0x5A92, 0x72A7, 0x3493,
    0x4889, 0x6496, 0x2A00, 0x0007, 0x4400, 0x2BED, 0x6BAE, 0x3923, 0x6B6E, 0x79A7,
    0x79A4, 0x396B, 0x5BED, 0x7497, 0x126A, 0x5BAD, 0x4927, 0x5FED, 0x6B6D, 0x2B6A,
    0x6BA4, 0x2B73, 0x6BAD, 0x388E, 0x7492, 0x5B6F, 0x5B6A, 0x5BFD, 0x5AAD, 0x5A92,
    0x72A7, 0x3513, 0x2492, 0x6456, 0x0780};

std::vector<uint8_t> DebugFontMask() {
  constexpr int kWidth = 256, kHeight = 128, kScale = 2;
  std::vector<uint8_t> mask(kWidth * kHeight, 0);
  for (size_t i = 0; i < std::size(kGlyphPatterns); ++i) {
    const SGlyphCell& cell = kGlyphCells[i];
    int left = cell.x + std::max(0, (cell.width - 3 * kScale) / 2);
    int top = cell.y + std::max(0, (cell.height - 5 * kScale) / 2);
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 3; ++column) {
        if (!(kGlyphPatterns[i] >> (14 - (row * 3 + column)) & 1)) continue;
        for (int dy = 0; dy < kScale; ++dy) {
          for (int dx = 0; dx < kScale; ++dx) {
            const int x = left + column * kScale + dx, y = top + row * kScale + dy;
            if (x >= cell.x + cell.width || y >= cell.y + cell.height || x >= kWidth || y >= kHeight) continue;
            mask[size_t(y) * kWidth + size_t(x)] = 1;
          }
        }
      }
    }
  }
  return mask;
}

double DebugFontAlpha(double x, double y) {
  static const std::vector<uint8_t> mask = DebugFontMask();
  return mask[size_t(y) * 256 + size_t(x)];
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: builtin_images OUTPUT\n");
    return 2;
  }
  const std::vector<uint8_t> table = BuildTable();
  std::string text;
  text.reserve(table.size() * 4 + 256);
  text += "// Written by builtin_images at build time: the built-in resource table.\n";
  for (size_t i = 0; i < table.size(); ++i) {
    text += std::to_string(table[i]);
    text += (i % 32 == 31) ? ",\n" : ",";
  }
  text += "\n";
  // Written to a temporary name first, so that a failed run leaves no half file.
  const std::string temporary = std::string(argv[1]) + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return 1;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  written = std::fclose(out) == 0 && written;
  if (!written || std::rename(temporary.c_str(), argv[1]) != 0) {
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
