// Copies of pixels between GL and memory: the window's pixels (screenshots,
// draw_getpixel, sprites from the screen), a texture's or a surface's pixels,
// writing memory into a texture region, and drawing a region of one texture
// into a surface. Every operation flushes the batch first. Pixel blocks are
// RGBA bytes, rows top to bottom, from the memory manager; the caller frees
// them. Sizes are computed in 64 bits, and a width or height below 1 reads
// nothing. Main thread only.
#pragma once

#include <cstdint>

struct STexture;
class TBitmap;

// The rectangle at room position (x, y) of the current target, scaled from
// room to window; only the right and bottom edges clip against the area
// (width x height in, the clipped size out). Null when nothing is left.
uint8_t* GR_ReadScreenPixels(int32_t areaWidth, int32_t areaHeight, int32_t x, int32_t y, int32_t* width,
                             int32_t* height);
// A 32-bit bitmap of the rectangle clipped to the visible area; null when empty.
// Rows of 32-bit pixels, width pixels each and packed, into the bitmap's
// first rows; ends the bitmap's scan.
void GR_CopyRowsIntoBitmap(TBitmap* bitmap, const uint8_t* pixels, int32_t width, int32_t rows);
TBitmap* GR_CreateBitmapFromScreen(int32_t x, int32_t y, int32_t width, int32_t height);
// The pixel's bytes R, G, B, A as one little-endian word; 0 when outside.
uint32_t GR_GetScreenPixel(int32_t x, int32_t y);
// The rectangle of a texture: from its pixels when it has no framebuffer and
// they are at hand, else through GL. Null when the texture has neither or
// the rectangle does not lie inside the texture.
uint8_t* GR_ReadTexturePixels(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// The rectangle of a surface's framebuffer, surface row y first.
uint8_t* GR_ReadSurfacePixels(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes width x height RGBA pixels at (x, y), clipped to the texture: a
// 10 x 10 block at (-2, -3) writes 7 rows of 8 pixels from source (2, 3).
void GR_UpdateTextureRegion(const uint8_t* pixels, STexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height);
// Draws the source rectangle (sx, sy, width, height) into the destination's
// framebuffer at (dx, dy) with the current render state; the matrices, the
// viewport and the bound framebuffer are as they were afterwards.
void GR_CopyTextureRegion(STexture* destination, int32_t dx, int32_t dy, STexture* source, int32_t sx, int32_t sy,
                          int32_t width, int32_t height);
