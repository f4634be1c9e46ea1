// The texture table: every image the engine draws lives on a texture with a
// small integer id, an index into this table. An entry keeps the image's
// logical size and the inverse sizes that turn pixels into texture
// coordinates. A freed id is reused first (the lowest free one); entries
// never move, so drawing may hold one. Invalid ids are ignored everywhere:
// queries answer -1, null or 1.0. Main thread only.
#pragma once

#include <cstdint>

struct STexture;
class CBitmap32;

struct STextureEntry {
  STexture* texture = nullptr;  // null after the entry was freed
  int16_t width = 0, height = 0;
  float invWidth = 1.0f, invHeight = 1.0f;
  uint8_t inUse = 0;
};

// Whether surfaces get depth buffers (surface_depth_disable clears it).
extern bool Texture_SurfaceDepthBuffers;

// formatKind 1 and 2: the two extra surface formats (stored as RGBA8);
// windowOrder: a render target stored in the window's byte order.
int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool stencil, int32_t formatKind,
                            bool windowOrder = false);
int32_t Texture_CreateFromObject(STexture* texture, int32_t width, int32_t height);
// byteCount == width * height * 4: RGBA pixels; otherwise image-file data
// that is never reduced by the texture global scale.
int32_t Texture_CreateFromMemory(int32_t width, int32_t height, const uint8_t* bytes, uint32_t byteCount);
// A page of the game file: nothing is decoded until its first bind; the
// entry's sizes come from the image header.
int32_t Texture_CreateFromFileData(const uint8_t* data, uint32_t size, bool scalable);
int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap);
// White pixels with alpha from the plane (glyph pages).
int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
void Texture_Free(int32_t id);
bool Texture_Exists(int32_t id);
STexture* Texture_GetObject(int32_t id);
STextureEntry* Texture_GetEntry(int32_t id);
// The fraction of the texture that its image uses; 1.0 for an invalid id.
float Texture_GetUVWidth(int32_t id);
float Texture_GetUVHeight(int32_t id);
// Stores a page's mip option and marks it as wanting mipmaps.
void Texture_SetMipOption(int32_t id, uint32_t option);
// Hooks with no effect on this platform.
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, int32_t priority);
// Frees every texture and the table; at game end too.
void Texture_FreeAll();
void Texture_Shutdown();
// Forgets the entries without touching any texture object.
void Texture_FreeTableOnly();
// Drops the GL objects of every texture (all) or of those not uploaded from
// RGBA pixels; they upload again on next use.
void Texture_FlushAll(bool all);
// Entries in the table (in use or not), and whether one is in use.
int32_t Texture_Count();
bool Texture_SlotUsed(int32_t id);
