/*
 * Turns requests to draw a texture or a texture page entry into quads of 24-byte vertices in the
 * batch. A draw looks up its table entry, builds four corners as offsets from a pivot, places them
 * around the target point, and works out texture coordinates from the entry's inverse size before
 * the vertices are written. Page draws also account for the borders cropped off an image, so that
 * it lands where the uncropped one would. Depth, draw alpha and the corner-number switch are
 * globals read at the time of the call. A failed lookup returns 0, while a batch that yields no
 * vertices still returns 1.
 */
#include "rendering/texture_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/run_globals.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/texture_page.h"
#include "rendering/texture_table.h"

// While set, WriteQuad replaces bits 0 and 16 of each vertex colour with the corner's number, for
// those draws that pass a number table. Otherwise colours go through unchanged.
bool GR_CornerIdEnabled = false;
// Asked by TexturePage_DrawTiled only when Run_Version2 is set. An answer of false turns tiling
// off on both axes; a null pointer leaves tiling as requested.
bool (*Texture_TilingCameraAllows)() = nullptr;

namespace {

// Holds an offset from the pivot until PlaceCorners has run, and a final position afterwards.
struct SPoint {
  float x, y;
};

// Geometric corners are numbered top-left 0, top-right 1, bottom-right 2,
// bottom-left 3. A vertex order lists the corners of the six vertices.
constexpr int32_t kCommonOrder[6] = {0, 1, 2, 2, 3, 0};
// Splits the quad along the diagonal from top-right to bottom-left, where the common order splits
// it from top-left to bottom-right. With four different corner colours the choice of diagonal
// changes how they blend across the quad.
constexpr int32_t kPartOrder[6] = {0, 1, 3, 1, 2, 3};
// The same diagonal as the part order, but starting from the bottom-left corner.
constexpr int32_t kTiledOrder[6] = {3, 0, 1, 1, 2, 3};
// The corner number each geometric corner carries.
constexpr int32_t kCommonIds[4] = {0, 1, 2, 3};
constexpr int32_t kTiledIds[4] = {1, 2, 3, 0};  // numbered in the tiled order from bottom-left
// The low bit of the corner number goes to bit 0 and the high bit to bit 16, so corner 2 is
// 0x10000. These are the lowest bits of two colour channels, which therefore change by one step at
// most.
constexpr uint32_t kCornerBits[4] = {0, 1, 0x10000, 0x10001};

// Drops the fraction: 0.5 gives 127.5 and so 127. The negated test also sends NaN to 0, and both
// range checks come before the cast because converting an out-of-range float to an integer is
// undefined.
uint32_t AlphaTruncated(float alpha) {
  const float product = alpha * 255.0f;
  if (!(product > 0.0f)) return 0;
  return product >= 255.0f ? 255u : uint32_t(product);
}

// Rounds to nearest, so under the default rounding mode 0.5 gives 128, one more than
// AlphaTruncated. The draws differ in which of the two they use, and swapping them shifts blended
// pixels by a step.
uint32_t AlphaRounded(float alpha) {
  const float product = alpha * 255.0f;
  if (!(product > 0.0f)) return 0;
  return product >= 255.0f ? 255u : uint32_t(std::max(0L, std::min(255L, lrintf(product))));
}

// Any alpha already in the top byte of the colour is discarded. The alpha must be within 0..255,
// as higher bits would be shifted out.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return alpha << 24 | (colour & 0xFFFFFFu); }

uint32_t WhiteWithDrawAlpha() { return (GraphicsDevice.drawAlpha & 0xFFu) << 24 | 0xFFFFFFu; }

// The corners (offsets dx, dy from the pivot) placed around (x, y), rotated
// when |angle| reaches the threshold.
void PlaceCorners(SPoint (&corners)[4], float x, float y, float angle, float threshold) {
  // Angles here are in radians. Since y grows downwards, a positive angle turns counterclockwise
  // on screen: at a quarter turn the offset (10, 0) lands at (x, y - 10). Below the threshold the
  // corners are only moved, which avoids the trigonometry and its rounding.
  if (std::fabs(angle) >= threshold) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (SPoint& p : corners) {
      const float dx = p.x, dy = p.y;
      p = {x + c * dx + s * dy, y - s * dx + c * dy};
    }
  } else {
    for (SPoint& p : corners) p = {x + p.x, y + p.y};
  }
}

// A negative scale makes left exceed right or top exceed bottom. Corners keep their numbers and so
// their texture coordinates, which mirrors the image.
void Offsets(SPoint (&corners)[4], float left, float top, float right, float bottom) {
  corners[0] = {left, top};
  corners[1] = {right, top};
  corners[2] = {right, bottom};
  corners[3] = {left, bottom};
}

// Points, colours and corner numbers are all indexed by geometric corner, and the order alone
// decides which corner each of the six vertices takes. The caller must have room for six vertices
// at v.
void WriteQuad(SVertex24* v, const SPoint (&p)[4], const uint32_t (&colours)[4], float u0, float v0, float u1,
               float v1, const int32_t (&order)[6], const int32_t* cornerIds) {
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t c = order[i];
    uint32_t colour = colours[c];
    // Both bits are cleared first so that the colour's own bits can't mix with the number: white
    // 0xFFFFFFFF at a corner numbered 2 becomes 0xFFFFFFFE.
    if (cornerIds && GR_CornerIdEnabled) colour = (colour & ~0x10001u) | kCornerBits[cornerIds[c]];
    v[i] = {p[c].x, p[c].y, GR_Depth, colour, us[c], vs[c]};
  }
}

void EmitQuad(STexture* texture, const SPoint (&p)[4], const uint32_t (&colours)[4], float u0, float v0, float u1,
              float v1, const int32_t (&order)[6], const int32_t* cornerIds) {
  auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6));
  // With no vertices from the batch the quad is dropped silently; callers aren't told.
  if (v) WriteQuad(v, p, colours, u0, v0, u1, v1, order, cornerIds);
}

void EmitQuad(STexture* texture, const SPoint (&p)[4], uint32_t colour, float u0, float v0, float u1, float v1,
              const int32_t (&order)[6], const int32_t* cornerIds) {
  const uint32_t colours[4] = {colour, colour, colour, colour};
  EmitQuad(texture, p, colours, u0, v0, u1, v1, order, cornerIds);
}

// A page entry and the texture it lies on.
struct SPage {
  // A copy of the entry's bytes, so a change made here doesn't reach the entry itself.
  STexturePageEntry e;
  STextureEntry* texture = nullptr;
};

// False for a null entry or when the entry's texture id isn't in the table. Callers must not use
// page.texture after a false answer.
bool ReadPage(uint8_t* bytes, SPage& page) {
  if (!bytes) return false;
  page.e = TexturePageEntry_Read(bytes);
  page.texture = Texture_GetEntry(page.e.texture);
  return page.texture != nullptr;
}

// A target size of 0 becomes 1, in the entry itself.
void MendTargetSize(uint8_t* bytes, STexturePageEntry& e) {
  // The two sizes lie at bytes 12 and 14 of the entry. They are set in both the copy and the
  // bytes, so this draw and later reads agree, and memcpy makes no demand on the alignment of the
  // bytes.
  const int16_t one = 1;
  if (e.targetWidth == 0) {
    e.targetWidth = 1;
    std::memcpy(bytes + 12, &one, 2);
  }
  if (e.targetHeight == 0) {
    e.targetHeight = 1;
    std::memcpy(bytes + 14, &one, 2);
  }
}

// Converts the source rectangle from texels to texture coordinates. With invWidth 1/256, a source
// at x 64 and 32 wide spans 0.25 to 0.375.
void SourceUVs(const SPage& page, float& u0, float& v0, float& u1, float& v1) {
  const STexturePageEntry& e = page.e;
  u0 = float(e.sourceX) * page.texture->invWidth;
  v0 = float(e.sourceY) * page.texture->invHeight;
  u1 = float(e.sourceX + e.sourceWidth) * page.texture->invWidth;
  v1 = float(e.sourceY + e.sourceHeight) * page.texture->invHeight;
}

// The crop shifts of a part: a part starting in the cropped-away border moves
// the pivot by the border's width and starts at the cropped image's edge.
void ShiftForCrop(const STexturePageEntry& e, float angle, float xs, float ys, float& left, float& top, float& width,
                  float& height, float& x, float& y) {
  // On return left and top are relative to the cropped image and not negative. With targetX 4,
  // left 1, width 10, scale 2 and no angle, three columns fall in the border: x moves by 6, width
  // becomes 7 and left 0. With left 6 nothing is cut and left becomes 2.
  const float s = std::sin(angle), c = std::cos(angle);
  if (float(e.targetX) > left) {
    const float d = float(e.targetX) - left;
    x += std::trunc(c * xs * d);
    y -= std::trunc(s * ys * d);
    width -= d;
    left = 0;
  } else {
    left -= float(e.targetX);
  }
  if (float(e.targetY) > top) {
    const float d = float(e.targetY) - top;
    x += std::trunc(s * xs * d);
    y += std::trunc(c * ys * d);
    height -= d;
    top = 0;
  } else {
    top -= float(e.targetY);
  }
}

}  // namespace

int32_t Texture_DrawQuad(STexture* texture, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x1, float y1,
                         float x2, float y2, float x3, float y3, float x4, float y4, float u0, float v0, float u1,
                         float v1) {
  const SPoint p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  const uint32_t colours[4] = {c1, c2, c3, c4};
  // The colours are used as given, top byte included, and no corner numbers are written because
  // the table is null.
  EmitQuad(texture, p, colours, u0, v0, u1, v1, kCommonOrder, nullptr);
  return 1;
}

int32_t Texture_DrawSimple(int32_t id, float x, float y) {
  const STextureEntry* t = Texture_GetEntry(id);
  if (!t) return 0;
  const float w = t->width, h = t->height;
  const SPoint p[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  EmitQuad(t->texture, p, WhiteWithDrawAlpha(), 0, 0, w * t->invWidth, h * t->invHeight, kCommonOrder, kCommonIds);
  return 1;
}

int32_t Texture_DrawExt(int32_t id, uint32_t colour, float xorig, float yorig, float x, float y, float xscale,
                        float yscale, float angle, float alpha) {
  STextureEntry* t = Texture_GetEntry(id);
  if (!t) return 0;
  // The repair is made in the texture table itself, so later users of this texture also see an 8 x
  // 8 size, with 0.125 as its inverse.
  if (t->width == 0 || t->height == 0) {
    t->width = t->height = 8;
    t->invWidth = t->invHeight = 0.125f;
  }
  const float w = t->width, h = t->height;
  SPoint p[4];
  // Scaling is about the origin, which ends up at (x, y). For a width of 32, origin 8 and scale 2
  // the edges lie at -16 and 48.
  Offsets(p, -xorig * xscale, -yorig * yscale, (w - xorig) * xscale, (h - yorig) * yscale);
  PlaceCorners(p, x, y, angle, 0.001f);
  EmitQuad(t->texture, p, WithAlpha(colour, AlphaTruncated(alpha)), 0, 0, w * t->invWidth, h * t->invHeight,
           kCommonOrder, nullptr);
  return 1;
}

int32_t Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x,
                         float y, float xscale, float yscale, float angle, float alpha) {
  const STextureEntry* t = Texture_GetEntry(id);
  if (!t) return 0;
  SPoint p[4];
  // The part's own top-left corner is the pivot, so it stays at (x, y) whatever the angle. The
  // part isn't clipped to the texture.
  Offsets(p, 0, 0, width * xscale, height * yscale);
  PlaceCorners(p, x, y, angle, 0.001f);
  EmitQuad(t->texture, p, WithAlpha(colour, AlphaTruncated(alpha)), left * t->invWidth, top * t->invHeight,
           (left + width) * t->invWidth, (top + height) * t->invHeight, kCommonOrder, nullptr);
  return 1;
}

int32_t Texture_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                            float width, float height, float x, float y, float xscale, float yscale, float angle,
                            float alpha) {
  const STextureEntry* t = Texture_GetEntry(id);
  if (!t) return 0;
  SPoint p[4];
  Offsets(p, 0, 0, width * xscale, height * yscale);
  PlaceCorners(p, x, y, angle, 0.0001f);
  const uint32_t a = AlphaTruncated(alpha);
  const uint32_t colours[4] = {WithAlpha(c1, a), WithAlpha(c2, a), WithAlpha(c3, a), WithAlpha(c4, a)};
  EmitQuad(t->texture, p, colours, left * t->invWidth, top * t->invHeight, (left + width) * t->invWidth,
           (top + height) * t->invHeight, kCommonOrder, nullptr);
  return 1;
}

int32_t Texture_DrawTiled(int32_t id, bool htiled, bool vtiled, uint32_t colour, float xorig, float yorig, float x,
                          float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, float alpha) {
  const STextureEntry* t = Texture_GetEntry(id);
  if (!t) return 0;
  // The step between tiles is cut to whole pixels while each quad keeps its exact size: a width of
  // 10 at scale 1.25 steps by 12 but draws 12.5. A step of 0 or less is refused, since it would
  // divide by zero below or keep the loops from ending.
  const int32_t tw = int32_t(float(t->width) * xscale), th = int32_t(float(t->height) * yscale);
  if (tw <= 0 || th <= 0) return 0;
  // The first tile at or left of the area's edge that still reaches into it.
  auto start = [](float at, bool tiled, int32_t step, float edge) {
    int32_t s = int32_t(lrintf(at));
    if (tiled) {
      // With a position of 37, a step of 16 and an edge at 20, the remainder 5 becomes -11, and
      // one step brings it to 5, whose tile ends at 21 and so reaches past the edge. A negative
      // remainder already lies left of zero and is kept.
      const int32_t remainder = s % step;
      s = remainder > 0 ? remainder - step : remainder;
      while (float(s + step) < edge) s += step;
    }
    return s;
  };
  const float right = areaLeft + areaWidth, bottom = areaTop + areaHeight;
  const int32_t sx = start(x, htiled, tw, areaLeft), sy = start(y, vtiled, th, areaTop);
  // Nothing to draw still counts as success.
  if (float(sx) >= right || float(sy) >= bottom) return 1;
  const uint32_t c = WithAlpha(colour, AlphaRounded(alpha));
  const float w = t->width, h = t->height;
  const float u1 = w * t->invWidth, v1 = h * t->invHeight;
  for (int32_t cy = sy; float(cy) < bottom; cy += th) {
    for (int32_t cx = sx; float(cx) < right; cx += tw) {
      const float x0 = float(cx) - xscale * xorig, y0 = float(cy) - yscale * yorig;
      const float x1 = float(cx) + (w - xorig) * xscale, y1 = float(cy) + (h - yorig) * yscale;
      auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLEFAN, t->texture, 24, 4));
      if (!v) return 1;
      v[0] = {x0, y0, GR_Depth, c, 0, 0};
      v[1] = {x1, y0, GR_Depth, c, u1, 0};
      v[2] = {x1, y1, GR_Depth, c, u1, v1};
      v[3] = {x0, y1, GR_Depth, c, 0, v1};
      // An axis that isn't tiled stops after its first tile.
      if (!htiled) break;
    }
    if (!vtiled) break;
  }
  return 1;
}

int32_t TexturePage_DrawSimple(uint8_t* entry, float x, float y) {
  SPage page;
  if (!ReadPage(entry, page)) return 0;
  MendTargetSize(entry, page.e);
  const STexturePageEntry& e = page.e;
  SPoint p[4];
  Offsets(p, e.targetX, e.targetY, e.targetX + e.targetWidth, e.targetY + e.targetHeight);
  // Angle 0 is below the threshold of 1, so this only moves the corners.
  PlaceCorners(p, x, y, 0, 1);
  float u0, v0, u1, v1;
  SourceUVs(page, u0, v0, u1, v1);
  EmitQuad(page.texture->texture, p, WhiteWithDrawAlpha(), u0, v0, u1, v1, kCommonOrder, kCommonIds);
  return 1;
}

// The cropped image is stretched over the four given points. The target offset and size play no
// part, so a zero target size needs no mending here.
int32_t TexturePage_DrawPos(uint8_t* entry, uint32_t colour, float x1, float y1, float x2, float y2, float x3,
                            float y3, float x4, float y4, float alpha) {
  SPage page;
  if (!ReadPage(entry, page)) return 0;
  const SPoint p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  float u0, v0, u1, v1;
  SourceUVs(page, u0, v0, u1, v1);
  EmitQuad(page.texture->texture, p, WithAlpha(colour, AlphaTruncated(alpha)), u0, v0, u1, v1, kCommonOrder,
           kCommonIds);
  return 1;
}

int32_t TexturePage_DrawExt(uint8_t* entry, uint32_t colour, float xorig, float yorig, float x, float y, float xscale,
                            float yscale, float angle, float alpha) {
  SPage page;
  if (!ReadPage(entry, page)) return 0;
  MendTargetSize(entry, page.e);
  const STexturePageEntry& e = page.e;
  SPoint p[4];
  // The crop offset is applied before scaling: targetX 4 with origin 10 and scale 2 puts the left
  // edge 12 pixels left of the pivot.
  Offsets(p, (float(e.targetX) - xorig) * xscale, (float(e.targetY) - yorig) * yscale,
          (float(e.targetX + e.targetWidth) - xorig) * xscale, (float(e.targetY + e.targetHeight) - yorig) * yscale);
  PlaceCorners(p, x, y, angle, 0.001f);
  float u0, v0, u1, v1;
  SourceUVs(page, u0, v0, u1, v1);
  EmitQuad(page.texture->texture, p, WithAlpha(colour, AlphaTruncated(alpha)), u0, v0, u1, v1, kCommonOrder,
           kCommonIds);
  return 1;
}

int32_t TexturePage_DrawPart(uint8_t* entry, uint32_t colour, float left, float top, float width, float height,
                             float x, float y, float xscale, float yscale, float angle, float alpha) {
  SPage page;
  if (!ReadPage(entry, page)) return 0;
  const STexturePageEntry& e = page.e;
  ShiftForCrop(e, angle, xscale, yscale, left, top, width, height, x, y);
  // Cuts the part at the far edge of the cropped image, which relies on left already being
  // shifted: left 20 and width 20 in a target 32 wide leave 12.
  const float w = left + width > float(e.targetWidth) ? float(e.targetWidth) - left : width;
  const float h = top + height > float(e.targetHeight) ? float(e.targetHeight) - top : height;
  // The part lies wholly in the cropped-away border. This also stops a target size of 0 before the
  // division below, as it always leaves w or h at 0 or less.
  if (w <= 0 || h <= 0) return 1;
  SPoint p[4];
  Offsets(p, 0, 0, w * xscale, h * yscale);
  PlaceCorners(p, x, y, angle, 0.001f);
  // Source texels for each target pixel. An image stored 50 wide for a target of 100 gives 0.5, so
  // a left of 20 starts 10 texels in.
  const float rx = float(e.sourceWidth) / float(e.targetWidth), ry = float(e.sourceHeight) / float(e.targetHeight);
  const STextureEntry& t = *page.texture;
  EmitQuad(t.texture, p, WithAlpha(colour, AlphaTruncated(alpha)), (float(e.sourceX) + left * rx) * t.invWidth,
           (float(e.sourceY) + top * ry) * t.invHeight, (float(e.sourceX) + (left + w) * rx) * t.invWidth,
           (float(e.sourceY) + (top + h) * ry) * t.invHeight, kPartOrder, kCommonIds);
  return 1;
}

int32_t TexturePage_DrawGeneral(uint8_t* entry, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left,
                                float top, float width, float height, float x, float y, float xscale, float yscale,
                                float angle, float alpha) {
  SPage page;
  if (!ReadPage(entry, page)) return 0;
  const STexturePageEntry& e = page.e;
  ShiftForCrop(e, angle, xscale, yscale, left, top, width, height, x, y);
  const float w = std::min(width, float(e.targetWidth)), h = std::min(height, float(e.targetHeight));
  SPoint p[4];
  Offsets(p, 0, 0, w * xscale, h * yscale);
  PlaceCorners(p, x, y, angle, 0.0001f);
  // Alpha is rounded here, unlike in TexturePage_DrawPart, and is the same for all four corners.
  const uint32_t a = AlphaRounded(alpha);
  const uint32_t colours[4] = {WithAlpha(c1, a), WithAlpha(c2, a), WithAlpha(c3, a), WithAlpha(c4, a)};
  const STextureEntry& t = *page.texture;
  EmitQuad(t.texture, p, colours, (float(e.sourceX) + left) * t.invWidth, (float(e.sourceY) + top) * t.invHeight,
           (float(e.sourceX) + left + w) * t.invWidth, (float(e.sourceY) + top + h) * t.invHeight, kPartOrder,
           kCommonIds);
  return 1;
}

int32_t TexturePage_DrawTiled(uint8_t* entry, bool htiled, bool vtiled, uint32_t colour, float xorig, float yorig,
                              float x, float y, float xscale, float yscale, float alpha) {
  SPage page;
  // The scale limit also rejects negative scales, which the tile counts below couldn't handle.
  if (xscale < 0.0001f || yscale < 0.0001f || !ReadPage(entry, page)) return 0;
  if (Run_Version2 && Texture_TilingCameraAllows && !Texture_TilingCameraAllows()) htiled = vtiled = false;
  if (!htiled && !vtiled) return TexturePage_DrawExt(entry, colour, xorig, yorig, x, y, xscale, yscale, 0, alpha);
  const STexturePageEntry& e = page.e;
  // Tiles repeat at the full, uncropped size, so cropped borders reappear as gaps between the
  // images.
  const float w = float(e.fullWidth) * xscale, h = float(e.fullHeight) * yscale;
  const int32_t* r = GraphicsDevice.visibleRect;  // left, top, right, bottom
  float coveredWidth = w, coveredHeight = h;
  if (htiled) {
    // Moves x by whole tiles to a start less than two tiles left of the visible edge. With the
    // edge at 0 and tiles 64 wide, 100 becomes -28 and -10 becomes -74, as fmod keeps the sign.
    x = float(r[0]) - w + std::fmod(x - float(r[0]), w);
    // The two extra tiles make up for that start. For a view 640 wide and tiles of 64 this yields
    // 12 columns, or 768 pixels, enough even from -128.
    coveredWidth = ((w - 1 + float(r[2] - r[0])) / w + 2) * w;
  }
  if (vtiled) {
    y = float(r[1]) - h + std::fmod(y - float(r[1]), h);
    coveredHeight = ((h - 1 + float(r[3] - r[1])) / h + 2) * h;
  }
  // An untiled axis covers exactly one tile and so gives a count of 1.
  const int32_t columns = int32_t(coveredWidth / w), rows = int32_t(coveredHeight / h);
  if (columns <= 0 || rows <= 0) return 1;
  float u0, v0, u1, v1;
  SourceUVs(page, u0, v0, u1, v1);
  const uint32_t c = WithAlpha(colour, AlphaTruncated(alpha));
  const uint32_t colours[4] = {c, c, c, c};
  const float left = float(e.targetX) * xscale, top = float(e.targetY) * yscale;
  const float right = float(e.targetX + e.targetWidth) * xscale, bottom = float(e.targetY + e.targetHeight) * yscale;
  // Counted in 64 bits, since many small tiles could overflow 32.
  int64_t remaining = int64_t(columns) * rows * 6;
  SVertex24* v = nullptr;
  int64_t room = 0;
  for (int32_t row = 0; row < rows; ++row) {
    const float cy = y + float(row) * h;
    for (int32_t column = 0; column < columns; ++column) {
      if (room == 0) {
        // Vertices are taken in chunks no larger than the batch allows, cut to whole quads: a
        // limit of 1000 gives 996, or 166 tiles. Room then reaches exactly 0 at a tile boundary,
        // which is what triggers the next chunk.
        room = std::min<int64_t>(remaining, Batch_GetMaxVertices());
        if (room > 6) room -= room % 6;
        v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, page.texture->texture, 24, int32_t(room)));
        if (!v) return 1;
      }
      // Computed from the index rather than by repeated adding, so rounding errors don't build up
      // across the row.
      const float cx = x + float(column) * w;
      SPoint p[4];
      Offsets(p, cx + left, cy + top, cx + right, cy + bottom);
      WriteQuad(v, p, colours, u0, v0, u1, v1, kTiledOrder, kTiledIds);
      v += 6;
      room -= 6;
      remaining -= 6;
    }
  }
  return 1;
}
