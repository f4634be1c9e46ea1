// Texture-page entries: where one image lies on a texture page. The packer
// crops transparent borders away, so the rectangle (source x, y, width,
// height) on the page is drawn at (target x, y) inside a frame of (full
// width, full height); when source and target sizes differ the image was
// stored scaled. Entries of the game file are used in place (the texture
// pages' loader rewrites their texture field from page index to texture id),
// so they are kept as pointers to their 22 bytes and read field by field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Eleven signed 16-bit little-endian fields.
struct STexturePageEntry {
  int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
  int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
  int16_t fullWidth = 0, fullHeight = 0;
  int16_t texture = -1;  // page index in the file, texture id once the pages are loaded
};
constexpr uint32_t kTexturePageEntrySize = 22;
static_assert(sizeof(STexturePageEntry) == kTexturePageEntrySize);

// The fields of the entry whose bytes start at bytes (any alignment).
inline STexturePageEntry TexturePageEntry_Read(const uint8_t* bytes) {
  STexturePageEntry entry;
  std::memcpy(&entry, bytes, kTexturePageEntrySize);
  return entry;
}

// Puts the pixels read from an entry's rectangle on its page (source width by
// source height, four bytes a pixel) at the entry's target place, divided by
// the factor the page stores it reduced by, in a frame of width by height
// pixels; what falls outside the frame is left out.
inline void TexturePageEntry_PlaceRows(const STexturePageEntry& e, int32_t scale, const uint8_t* read,
                                       uint32_t* pixels, int32_t width, int32_t height) {
  const int32_t left = e.targetX / scale, top = e.targetY / scale;
  const int32_t x0 = std::max(left, 0), x1 = std::min(left + int32_t(e.sourceWidth), width);
  for (int32_t row = 0; row < e.sourceHeight && x1 > x0; ++row) {
    const int32_t y = top + row;
    if (y < 0 || y >= height) continue;
    std::memcpy(&pixels[size_t(y) * size_t(width) + size_t(x0)],
                read + (size_t(row) * size_t(e.sourceWidth) + size_t(x0 - left)) * 4, size_t(x1 - x0) * 4);
  }
}
