#include "rendering/screen_capture.h"

#include <zlib.h>

#include <string>
#include <vector>

#include "foundation/file_layer.h"


uint8_t* GR_ReadScreenPixels(int32_t, int32_t, int32_t, int32_t, int32_t* outWidth, int32_t* outHeight) {
  if (outWidth) *outWidth = 0;
  if (outHeight) *outHeight = 0;
  return nullptr;
}

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// One chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  PutU32(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + start, uInt(out.size() - start));
  PutU32(out, uint32_t(crc));
}
}  // namespace

bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!fileName || !pixels || width <= 0 || height <= 0) return false;
  const size_t row = size_t(width) * 4;
  // Every row is prefixed with filter type 0 (none).
  if (row + 1 > SIZE_MAX / size_t(height)) return false;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* line = pixels + size_t(y) * row;
    raw.insert(raw.end(), line, line + row);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK) return false;

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutU32(header, uint32_t(width));
  PutU32(header, uint32_t(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter method, no interlace
  PutChunk(file, "IHDR", header.data(), header.size());
  PutChunk(file, "IDAT", packed.data(), packedSize);
  PutChunk(file, "IEND", nullptr, 0);
  return LoadSave_WriteFile(fileName, file.data(), int64_t(file.size()));
}
