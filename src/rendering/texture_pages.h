// The texture pages of the game file: the page records of the TXTR chunk
// (their image data kept undecoded until a page is first bound), the
// texture-page entries of the TPAG chunk rewritten from page index to
// texture id, and the embedded-image table (EMBI). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One page record. In version-2 content the record is {flags, mip option,
// data offset}, else {flags, data offset}.
struct STexturePage {
  uint32_t flags = 0;             // bit 0: may be reduced by the texture global scale
  uint32_t mipOption = 0;         // version-2 content only
  const uint8_t* data = nullptr;  // image data in the loaded file; null for none
  uint32_t available = 0;         // bytes from the data to the end of the file
  int32_t texture = -1;           // texture id made for the page
};

// Reads the page records of the TXTR chunk at offset, makes a texture of each
// (nothing is decoded) and rewrites the texture field of every TPAG entry
// from page index to texture id ("what!!!!" for an index past the pages).
int32_t TXTR_Load(uint32_t offset, uint32_t size);
const std::vector<STexturePage>& TexturePages();
void TexturePages_Clear();

// The kinds of page image data, told by their first bytes.
enum class ETextureImageKind { kNone, kPng, kRaw, kPvr };
struct STextureImageInfo {
  ETextureImageKind kind = ETextureImageKind::kNone;
  int32_t width = 0, height = 0;
  int32_t rawFormat = 0;  // "RAW " blocks: 1 = RGBA 4 bits a channel, else 8
};
// The kind and size of page image data from its header. A "RAW " or PVR
// header that implies more pixel data than the bytes available is refused
// with a line on the debug console; so is a PNG whose header cannot be read.
bool TextureImage_ReadHeader(const uint8_t* data, size_t available, STextureImageInfo& info);
constexpr uint32_t kRawHeaderSize = 16, kPvrHeaderSize = 52;

// The embedded-image table: {name, entry} pairs into the loaded file.
struct SEmbeddedImage {
  const char* name;
  uint8_t* entry;
};
// Reads the EMBI chunk; 1 when loaded (version 1), else 0 and an empty table.
int32_t EMBI_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
// The first image whose name equals the given one or, with substring set,
// contains it; in file order; null for a null name or no match.
const SEmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
int32_t EmbeddedImage_Count();
