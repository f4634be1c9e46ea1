/*
 * Makes a texture for each page record of the loaded game file and keeps the pages and the
 * embedded images in two lists whose pointers reach straight into that file's memory. TXTR_Load
 * creates the textures first and then patches the TPAG entries in place, so Tpag_Offsets must be
 * filled before it runs, and a second run over the same bytes would take ids for page indices.
 * TexturePages_Clear drops both lists and belongs before the file is released.
 * TextureImage_ReadHeader stands apart: it sizes image data from its first bytes without decoding
 * it.
 */
#include "rendering/texture_pages.h"

#include <cstring>

#include "foundation/console.h"
#include "foundation/game_file.h"
#include "foundation/run_globals.h"
#include "rendering/image_decode.h"
#include "rendering/texture_table.h"
#include "rendering/texture_page.h"

namespace {

std::vector<STexturePage> g_Pages;
std::vector<SEmbeddedImage> g_Embedded;

// Copied byte by byte because header fields may lie at any alignment.
uint32_t LoadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

const std::vector<STexturePage>& TexturePages() { return g_Pages; }

void TexturePages_Clear() {
  // The pages' textures read their image data from the file that goes now.
  for (const STexturePage& page : g_Pages) Texture_Free(page.texture);
  g_Pages.clear();
  g_Embedded.clear();
}

int32_t TXTR_Load(uint32_t offset, uint32_t size) {
  SWadView view = Wad_View();
  uint32_t count;
  for (const STexturePage& page : g_Pages) Texture_Free(page.texture);
  g_Pages.clear();
  if (!Wad_ReadPointerList(view, offset, size, "texture", count)) return 1;
  const uint32_t recordSize = Run_Version2 ? 12 : 8;
  g_Pages.assign(count, STexturePage{});
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = view.U32(offset + 4 + 4 * i);
    // A zero pointer leaves the default page with texture -1, and TPAG entries that name this page
    // are given that -1.
    if (record == 0) continue;
    if (!view.Contains(record, recordSize)) {
      GameFile_Damaged("Texture page %u lies outside the file", i);
      return 1;
    }
    STexturePage& page = g_Pages[i];
    page.flags = view.U32(record);
    page.mipOption = Run_Version2 ? view.U32(record + 4) : 0;
    // The data offset is the record's last field: at record + 8 in a 12-byte version-2 record, at
    // record + 4 in an 8-byte one.
    const uint32_t dataOffset = view.U32(record + recordSize - 4);
    if (dataOffset >= view.size) {
      GameFile_Damaged("The image of texture page %u lies outside the file", i);
      return 1;
    }
    // Offset 0 means the page has no image; it still goes through texture creation, with null data
    // and size 0.
    page.data = dataOffset ? view.base + dataOffset : nullptr;
    page.available = dataOffset ? view.size - dataOffset : 0;
    page.texture = Texture_CreateFromFileData(page.data, page.available, (page.flags & 1) != 0);
    if (Run_Version2 && page.mipOption != 0) Texture_SetMipOption(page.texture, page.mipOption);
  }
  for (uint32_t i = 0; i < Tpag_Count; ++i) {
    const uint32_t entry = Tpag_Offsets[i];
    if (entry == 0) continue;
    // The texture field is the last of the eleven 16-bit fields, so it starts at byte 20 of the
    // 22. It is read and written with memcpy as the entry may be unaligned.
    uint8_t* field = GameFile.base + entry + 20;
    int16_t index;
    std::memcpy(&index, field, 2);
    if (index >= 0 && uint32_t(index) < count) {
      const int16_t id = int16_t(g_Pages[uint32_t(index)].texture);
      std::memcpy(field, &id, 2);
    } else {
      DebugConsole->Output("what!!!!\n");
    }
  }
  return 1;
}

bool TextureImage_ReadHeader(const uint8_t* data, size_t available, STextureImageInfo& info) {
  // Reset first, so a refused RAW or PVR image reports its kind with a size of 0 by 0.
  info = STextureImageInfo{};
  if (!data || available < 4) return false;
  if (PNG_IsPng(data, available)) {
    info.kind = ETextureImageKind::kPng;
    return PNG_GetSize(data, available, info.width, info.height);
  }
  if (std::memcmp(data, "RAW ", 4) == 0) {
    info.kind = ETextureImageKind::kRaw;
    if (available < kRawHeaderSize) {
      DebugConsole->Output("Texture page: the RAW header is cut short\n");
      return false;
    }
    const uint32_t width = LoadU32(data + 4), height = LoadU32(data + 8);
    info.rawFormat = int32_t(LoadU32(data + 12));
    // Format 1 takes two bytes a pixel and the others four: 256 x 256 needs 131072 or 262144
    // bytes. The 64-bit product keeps 65536 x 65536 from wrapping to 0 and passing the test below.
    const uint64_t bytes = uint64_t(width) * height * (info.rawFormat == 1 ? 2 : 4);
    if (width > kImageMaxSide || height > kImageMaxSide || bytes > available - kRawHeaderSize) {
      DebugConsole->Output("Texture page: a RAW image of %u x %u needs more data than the file holds\n", width, height);
      return false;
    }
    info.width = int32_t(width);
    info.height = int32_t(height);
    return true;
  }
  // The tag sits at byte 44, so the length is tested before it is read. In this header the height
  // comes before the width.
  if (available >= kPvrHeaderSize && std::memcmp(data + 44, "PVR!", 4) == 0) {
    info.kind = ETextureImageKind::kPvr;
    const uint32_t height = LoadU32(data + 4), width = LoadU32(data + 8);
    // Half a byte a pixel: 64 x 64 needs 2048 bytes after the header.
    const uint64_t bytes = uint64_t(width) * height / 2;
    if (width > kImageMaxSide || height > kImageMaxSide || bytes > available - kPvrHeaderSize) {
      DebugConsole->Output("Texture page: a PVR image of %u x %u needs more data than the file holds\n", width, height);
      return false;
    }
    info.width = int32_t(width);
    info.height = int32_t(height);
    return true;
  }
  return false;
}

int32_t EMBI_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  g_Embedded.clear();
  SWadView view = Wad_View();
  // The view reads by file offset, so the chunk pointer is turned back into one.
  const uint32_t offset = uint32_t(chunk - file);
  if (size < 8 || view.U32(offset) != 1) return 0;
  const uint32_t count = view.U32(offset + 4);
  // Eight bytes a pair after the eight of version and count. In 32 bits a count of 0x20000000
  // would multiply to 0 and pass.
  if (uint64_t(count) * 8 > size - 8) {
    GameFile_Damaged("The embedded-image list does not fit its chunk");
    return 0;
  }
  g_Embedded.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Pair i starts at 8 + 8 * i: for i = 2 the name is at byte 24 of the chunk and the entry at
    // byte 28.
    const uint32_t nameAt = view.U32(offset + 8 + 8 * i), entryAt = view.U32(offset + 12 + 8 * i);
    const char* name = nullptr;
    // A zero name or entry is allowed and is stored as null; only a non-zero offset is checked.
    if ((nameAt != 0 && !view.ReadString(nameAt, name)) ||
        (entryAt != 0 && !view.Contains(entryAt, kTexturePageEntrySize))) {
      GameFile_Damaged("Embedded image %u lies outside the file", i);
      g_Embedded.clear();
      return 0;
    }
    g_Embedded.push_back({name, entryAt ? file + entryAt : nullptr});
  }
  return 1;
}

// The answer points into g_Embedded, so it must not be kept past the next EMBI_Load or
// TexturePages_Clear.
const SEmbeddedImage* EmbeddedImage_Find(const char* name, bool substring) {
  if (!name) return nullptr;
  for (const SEmbeddedImage& image : g_Embedded) {
    if (!image.name) continue;
    if (substring ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0) return &image;
  }
  return nullptr;
}

int32_t EmbeddedImage_Count() { return int32_t(g_Embedded.size()); }
