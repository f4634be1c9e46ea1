// Quads of textures and texture-page entries into the primitive batch: the
// draws of sprites, backgrounds, fonts, tiles, particles and surfaces. Each
// checks its texture id (or the entry's) and answers 0 without drawing when it
// names no texture, else 1 (also when a clipped part turned out empty).
// Angles in radians; colours 24-bit with red in the low byte; alpha 0..1.
// Page entries are their 22 bytes in place (texture_page.h): a target size
// of 0 is made 1 in the entry at draw. Main thread only.
#pragma once

#include <cstdint>

struct STexture;

// The corner-id switch: quads that carry corner ids put the corner number
// (top-left 0, top-right 1, bottom-right 2, bottom-left 3) in bit 0 and bit
// 16 of each vertex colour.
extern bool GR_CornerIdEnabled;
// Whether the active camera keeps tiled page draws tiled (a plain 2D
// camera); null while there are no cameras.
extern bool (*Texture_TilingCameraAllows)();

// Corners top-left, top-right, bottom-right, bottom-left; colours as given.
int32_t Texture_DrawQuad(STexture* texture, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x1, float y1,
                         float x2, float y2, float x3, float y3, float x4, float y4, float u0, float v0, float u1,
                         float v1);
int32_t Texture_DrawSimple(int32_t id, float x, float y);
int32_t Texture_DrawExt(int32_t id, uint32_t colour, float xorig, float yorig, float x, float y, float xscale,
                        float yscale, float angle, float alpha);
int32_t Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x,
                         float y, float xscale, float yscale, float angle, float alpha);
int32_t Texture_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                            float width, float height, float x, float y, float xscale, float yscale, float angle,
                            float alpha);
int32_t Texture_DrawTiled(int32_t id, bool htiled, bool vtiled, uint32_t colour, float xorig, float yorig, float x,
                          float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, float alpha);

int32_t TexturePage_DrawSimple(uint8_t* entry, float x, float y);
int32_t TexturePage_DrawPos(uint8_t* entry, uint32_t colour, float x1, float y1, float x2, float y2, float x3,
                            float y3, float x4, float y4, float alpha);
int32_t TexturePage_DrawExt(uint8_t* entry, uint32_t colour, float xorig, float yorig, float x, float y, float xscale,
                            float yscale, float angle, float alpha);
// The part (left, top, width, height) is in full-image pixels.
int32_t TexturePage_DrawPart(uint8_t* entry, uint32_t colour, float left, float top, float width, float height,
                             float x, float y, float xscale, float yscale, float angle, float alpha);
int32_t TexturePage_DrawGeneral(uint8_t* entry, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left,
                                float top, float width, float height, float x, float y, float xscale, float yscale,
                                float angle, float alpha);
// Tiles over the visible world rectangle; the area is not used.
int32_t TexturePage_DrawTiled(uint8_t* entry, bool htiled, bool vtiled, uint32_t colour, float xorig, float yorig,
                              float x, float y, float xscale, float yscale, float alpha);
