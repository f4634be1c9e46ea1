// Surfaces as the rest of the engine sees them (least bodies until surfaces
// exist: no id names a surface, so nothing reads or writes surface pixels).
#pragma once

#include <cstdint>

bool Surface_Exists(int32_t id);
// Size in pixels; -1 when the id names no surface.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
// The surface's texture id; -1 when absent.
int32_t Surface_GetTexture(int32_t id);
// A new memory-manager block of width x height x 4 RGBA bytes read from the
// texture's frame buffer (the caller frees it); null when it cannot be read.
uint8_t* GR_ReadSurfacePixels(int32_t texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes RGBA bytes into the rectangle of the texture, clipped to it.
void GR_UpdateTextureRegion(const uint8_t* pixels, int32_t texture, int32_t x, int32_t y, int32_t width,
                            int32_t height);
// The size of the surface an id names; false when it names none.
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height);
// The surface's top-left width x height pixels: read into a new memory-manager
// block of RGBA bytes (null when unreadable), or written from one.
uint8_t* Surface_ReadPixels(int32_t id, int32_t width, int32_t height);
void Surface_WritePixels(int32_t id, const uint8_t* pixels, int32_t width, int32_t height);
