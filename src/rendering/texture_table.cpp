/*
 * Hands out small integer ids for texture objects and keeps the sizes that go with each. The
 * creation functions build an object through the GL layer and pass it to Enter, which takes an id
 * from Allocate; Texture_Free puts the id into g_Free for reuse. When the object could not be
 * made, Enter still uses up an id and stores null, so an id that exists may have no object.
 * Lookups by id go through Texture_GetEntry, which turns away ids that are out of range or freed.
 */
#include "rendering/texture_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "rendering/bitmap32.h"
#include "rendering/gl_texture.h"
#include "rendering/rendering_services.h"

bool Texture_SurfaceDepthBuffers = true;

namespace {

// Held by pointer so that growing the vector leaves the address of each entry as it was.
std::vector<std::unique_ptr<STextureEntry>> g_Table;
// The ids of the entries not in use, lowest on top: the next id given.
std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> g_Free;

// With ids 0 to 4 in use, freeing 3 and then 1 makes the next calls answer 1, 3 and 5. A reused
// entry is reset in place, so a pointer kept from before the free now shows the new image.
int32_t Allocate() {
  if (!g_Free.empty()) {
    const int32_t id = g_Free.top();
    g_Free.pop();
    *g_Table[size_t(id)] = STextureEntry{};
    g_Table[size_t(id)]->inUse = 1;
    return id;
  }
  g_Table.push_back(std::make_unique<STextureEntry>());
  g_Table.back()->inUse = 1;
  return int32_t(g_Table.size() - 1);
}

// A size of 0 gives 1 instead of a division by zero.
float InverseSize(int32_t size) { return size > 0 ? 1.0f / float(size) : 1.0f; }

// Entry of a new id for an object (null: the creation failed).
int32_t Enter(STexture* texture, int32_t width, int32_t height, int32_t sizeWidth, int32_t sizeHeight) {
  const int32_t id = Allocate();
  STextureEntry& entry = *g_Table[size_t(id)];
  entry.texture = texture;
  entry.width = int16_t(width);
  entry.height = int16_t(height);
  if (texture) {
    // The inverse is of the stored texture's size, which may be larger than the image: an image
    // 100 wide on a texture 128 wide gets 1/128, and Texture_GetUVWidth answers 100/128 = 0.78125.
    entry.invWidth = InverseSize(sizeWidth);
    entry.invHeight = InverseSize(sizeHeight);
  }
  return id;
}

}  // namespace

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool stencil, int32_t formatKind,
                            bool windowOrder) {
  uint32_t flags = 0;
  if (renderTarget) {
    // Depth and stencil are asked for only with a render target: with both, the bits add up to 2 +
    // 4 + 8 = 14.
    flags = 2 | (Texture_SurfaceDepthBuffers ? 4 : 0) | (stencil ? 8 : 0) | (windowOrder ? kTargetWindowOrder : 0);
  }
  // Any kind but 1 and 2 takes the ordinary format, so the 4 that Texture_CreateFromAlpha passes
  // does too.
  const int32_t format = formatKind == 1 ? 12 : formatKind == 2 ? 13 : 6;
  STexture* texture = GLTexture_Create(width, height, 1, flags, format);
  return Enter(texture, width, height, texture ? texture->width : 0, texture ? texture->height : 0);
}

int32_t Texture_CreateFromObject(STexture* texture, int32_t width, int32_t height) {
  return Enter(texture, width, height, width, height);
}

int32_t Texture_CreateFromMemory(int32_t width, int32_t height, const uint8_t* bytes, uint32_t byteCount) {
  STexture* texture;
  // Multiplied in 64 bits so that large sides cannot wrap round to the byte count. A 64 x 64 image
  // counts as pixels only with exactly 16384 bytes.
  if (width > 0 && height > 0 && uint64_t(byteCount) == uint64_t(width) * uint64_t(height) * 4) {
    texture = GLTexture_CreateFromRGBA(bytes, width, height);
  } else {
    texture = GLTexture_CreateFromFileData(bytes, byteCount, nullptr, false);
  }
  return Enter(texture, width, height, texture ? texture->width : 0, texture ? texture->height : 0);
}

int32_t Texture_CreateFromFileData(const uint8_t* data, uint32_t size, bool scalable) {
  STextureInfo info;
  STexture* texture = GLTexture_CreateFromFileData(data, size, &info, scalable);
  // The header's size serves as both image and texture size, so a page with a readable header uses
  // the whole texture.
  return Enter(texture, info.width, info.height, info.width, info.height);
}

int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (!bitmap) return -1;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  return Texture_CreateFromMemory(w, h, reinterpret_cast<const uint8_t*>(bitmap->Pixels()), uint32_t(w * h * 4));
}

int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha) {
  if (width <= 0 || height <= 0 || !alpha) return -1;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  // Alpha goes in the top byte over white: 0x80 becomes 0x80FFFFFF.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(alpha[i]) << 24 | 0xFFFFFFu;
  const int32_t id = Texture_CreateEmpty(width, height, false, false, 4);
  STexture* texture = Texture_GetObject(id);
  if (!texture || !GLTexture_SetPixels(texture, width, height, reinterpret_cast<const uint8_t*>(pixels.data()))) {
    // The id was taken even if the object failed, so it is given back here.
    Texture_Free(id);
    return -1;
  }
  return id;
}

void Texture_Free(int32_t id) {
  // A freed id finds no entry, so freeing twice does nothing and no id enters g_Free twice.
  STextureEntry* entry = Texture_GetEntry(id);
  if (!entry) return;
  GLTexture_Free(entry->texture);
  entry->texture = nullptr;
  entry->inUse = 0;
  g_Free.push(id);
}

STextureEntry* Texture_GetEntry(int32_t id) {
  if (id < 0 || size_t(id) >= g_Table.size() || !g_Table[size_t(id)]->inUse) return nullptr;
  return g_Table[size_t(id)].get();
}

bool Texture_Exists(int32_t id) { return Texture_GetEntry(id) != nullptr; }

STexture* Texture_GetObject(int32_t id) {
  const STextureEntry* entry = Texture_GetEntry(id);
  return entry ? entry->texture : nullptr;
}

float Texture_GetUVWidth(int32_t id) {
  const STextureEntry* entry = Texture_GetEntry(id);
  return entry ? float(entry->width) * entry->invWidth : 1.0f;
}

float Texture_GetUVHeight(int32_t id) {
  const STextureEntry* entry = Texture_GetEntry(id);
  return entry ? float(entry->height) * entry->invHeight : 1.0f;
}

void Texture_SetMipOption(int32_t id, uint32_t option) {
  STexture* texture = Texture_GetObject(id);
  if (!texture) return;
  texture->mipOption = int32_t(option);
  texture->flags |= TEX_WANTMIPS;
}

void Texture_Preload(int32_t) {}
void Texture_SetPriority(int32_t, int32_t) {}

void Texture_FreeAll() {
  for (auto& entry : g_Table) {
    if (entry->inUse) GLTexture_Free(entry->texture);
  }
  g_Table.clear();
  // The free ids must go with the table; one left over would make Allocate index past the end of
  // the empty vector.
  g_Free = {};
}

void Texture_FreeTableOnly() {
  g_Table.clear();
  g_Free = {};
}

void Texture_FlushAll(bool all) { GLTexture_FlushAll(all); }

void Texture_Shutdown() { Texture_FreeAll(); }

// One past the highest id, freed slots included, so a value below it still needs Texture_Exists.
int32_t Texture_Count() { return int32_t(g_Table.size()); }
bool Texture_SlotUsed(int32_t id) { return Texture_Exists(id); }
