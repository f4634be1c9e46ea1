// Texture-page entries: where one image lies on a texture page. The packer
// crops transparent borders away, so the rectangle (source x, y, width,
// height) on the page is drawn at (target x, y) inside a frame of (full
// width, full height); when source and target sizes differ the image was
// stored scaled. Entries of the game file are used in place (the texture
// pages' loader rewrites their texture field from page index to texture id),
// so they are kept as pointers to their 22 bytes and read field by field.
#pragma once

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
