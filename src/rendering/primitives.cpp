/*
 * Turns 2D points, lines, boxes, ellipses and bars into vertices in the render batch. The fixed
 * shapes reserve vertices with the white texture and fill them in place, giving up on a shape when
 * the batch returns null. Plain forms use the current draw colour, while the colour forms combine
 * the given colour with the draw alpha. Free primitives work differently: GR_PrimitiveBegin resets
 * a shared shape, the vertex calls append to it and GR_PrimitiveEnd passes it to the batch.
 * Circles and rounded corners read shared sine and cosine tables, so GR_InitCircleTables or
 * GR_SetCirclePrecision has to run before they are drawn.
 */
#include "rendering/primitives.h"

#include <algorithm>
#include <cmath>

#include "foundation/colour.h"
#include "foundation/console.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace {

// Small shift added to point, line and triangle coordinates, so that a whole coordinate such as 10
// becomes 10.01 and does not sit exactly on a pixel boundary.
constexpr float kNudge = 0.01f;
// The highest precision, 64, plus one entry that repeats the first so that loops can read k + 1
// without wrapping.
constexpr int32_t kCircleCapacity = 65;

// The number of segments in a full circle, kept a multiple of 4. The tables below are zero until
// GR_SetCirclePrecision fills them, whatever this starting value says.
int32_t CirclePrecision = 24;
float CircleCos[kCircleCapacity], CircleSin[kCircleCapacity];

uint32_t PenColour() { return GraphicsDevice.drawColour; }
// Used for colours passed in by a caller. PenColour is taken as it stands and does not go through
// here.
uint32_t WithDrawAlpha(uint32_t colour) { return Colour_WithAlpha(colour, GraphicsDevice.drawAlpha); }
STexture* White() { return GraphicsDevice.whiteTexture; }

// The batch is told the vertex size in bytes: 16 for position, depth and colour, 24 in the next
// function with texture coordinates added. Null means no room was given, and callers must test for
// it.
SVertex16* Alloc16(int32_t type, int32_t n) {
  return static_cast<SVertex16*>(Batch_AllocVertices(type, White(), 16, n));
}
SVertex24* Alloc24(int32_t type, int32_t n) {
  return static_cast<SVertex24*>(Batch_AllocVertices(type, White(), 24, n));
}

void SetVertex(SVertex16& v, float x, float y, uint32_t colour) { v = {x, y, GR_Depth, colour}; }
void SetVertex(SVertex24& v, float x, float y, uint32_t colour) { v = {x, y, GR_Depth, colour, 0, 0}; }

// The far edge of a rectangle drawn by the colour forms: 0.01 more when whole.
float FarEdge(float value) { return value == std::floor(value) ? value + kNudge : value; }

void Segment(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2) {
  SVertex16* v = Alloc16(PR_LINELIST, 2);
  if (!v) return;
  SetVertex(v[0], x1 + kNudge, y1 + kNudge, c1);
  SetVertex(v[1], x2 + kNudge, y2 + kNudge, c2);
}

// A quad around the line, its corners moved at right angles by half the width. For (0, 0) to (10,
// 0) with width 4, o is 0 and e is 2, so the quad spans y -2 to 2 before the nudge. A line of
// length 0 has no direction and draws nothing, which also avoids dividing by 0.
void WideLine(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width) {
  const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (length == 0) return;
  const float h = width / 2, o = h * (y2 - y1) / length, e = h * (x2 - x1) / length;
  SVertex16* v = Alloc16(PR_TRIANGLEFAN, 4);
  if (!v) return;
  SetVertex(v[0], x1 + kNudge - o, y1 + kNudge + e, c1);
  SetVertex(v[1], x2 + kNudge - o, y2 + kNudge + e, c2);
  SetVertex(v[2], x2 + kNudge + o, y2 + kNudge - e, c2);
  SetVertex(v[3], x1 + kNudge + o, y1 + kNudge - e, c1);
}

void Triangle(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2, float y2, float x3,
              float y3) {
  // The first corner is repeated as a fourth entry, which only the outline uses to close its
  // strip.
  const float xs[4] = {x1, x2, x3, x1}, ys[4] = {y1, y2, y3, y1};
  const uint32_t cs[4] = {c1, c2, c3, c1};
  const int32_t n = outline ? 4 : 3;
  SVertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLELIST, n);
  if (!v) return;
  for (int32_t i = 0; i < n; ++i) SetVertex(v[i], xs[i] + kNudge, ys[i] + kNudge, cs[i]);
}

// Six vertices covering (l, t) to (r + 1, b + 1).
void FilledBox(uint32_t colour, float l, float t, float r, float b) {
  // The far corner's pixels are included: l 10 and r 19 cover x 10 to 20, ten pixels.
  SVertex24* v = Alloc24(PR_TRIANGLELIST, 6);
  if (!v) return;
  SetVertex(v[0], l, t, colour);
  SetVertex(v[1], r + 1, t, colour);
  SetVertex(v[2], r + 1, b + 1, colour);
  SetVertex(v[3], r + 1, b + 1, colour);
  SetVertex(v[4], l, b + 1, colour);
  SetVertex(v[5], l, t, colour);
}

// The health bar's rectangles: a fan of five over the far edges + 1, or the
// border strip over the corners + 0.01.
void BarBox(uint32_t colour, bool border, float x1, float y1, float x2, float y2) {
  float left, right, top, bottom;
  if (border) {
    left = std::min(x1 + kNudge, x2 + kNudge), right = std::max(x1 + kNudge, x2 + kNudge);
    top = std::min(y1 + kNudge, y2 + kNudge), bottom = std::max(y1 + kNudge, y2 + kNudge);
  } else {
    // The 1 is added to the second corner before sorting. For x1 10 and x2 50 the bar runs from 10
    // to 51, and FarEdge makes that 51.01; the border form gives 10.01 to 50.01.
    left = std::min(x1, x2 + 1), right = std::max(x1, x2 + 1);
    top = std::min(y1, y2 + 1), bottom = std::max(y1, y2 + 1);
  }
  right = FarEdge(right);
  bottom = FarEdge(bottom);
  SVertex24* v = Alloc24(border ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
  if (!v) return;
  SetVertex(v[0], left, top, colour);
  SetVertex(v[1], right, top, colour);
  SetVertex(v[2], right, bottom, colour);
  SetVertex(v[3], left, bottom, colour);
  SetVertex(v[4], left, top, colour);
}

// The free primitive being built between GR_PrimitiveBegin and GR_PrimitiveEnd. There is only one,
// so a new begin discards vertices that were not ended. The texture sizes are meaningful only
// while hasEntry is set.
struct SFreePrimitive {
  int32_t kind = 0;
  int32_t texture = -1;
  bool hasEntry = false;
  STexturePageEntry entry;
  int32_t textureWidth = 1, textureHeight = 1;
  int32_t count = 0;
  bool refused = false;
  SVertex24 vertices[kPrimitiveMaxVertices];
};
SFreePrimitive FreeShape;

void AddVertex(float x, float y, uint32_t colour, float u, float v) {
  // Vertices past the capacity are dropped, and the primitive is drawn with those that fitted.
  if (FreeShape.count >= kPrimitiveMaxVertices) return;
  // Maps coordinates that run 0 to 1 over the page entry onto the whole texture. With sourceX 64,
  // targetWidth 32 and a texture 256 wide, u 0.5 becomes (64 + 16) / 256 = 0.3125.
  if (FreeShape.hasEntry) {
    u = (float(FreeShape.entry.sourceX) + u * float(FreeShape.entry.targetWidth)) / float(FreeShape.textureWidth);
    v = (float(FreeShape.entry.sourceY) + v * float(FreeShape.entry.targetHeight)) / float(FreeShape.textureHeight);
  }
  FreeShape.vertices[FreeShape.count++] = {x, y, GR_Depth, colour, u, v};
}

// The alpha argument replaces the colour's top byte, and the current draw alpha plays no part
// here.
uint32_t VertexColour(uint32_t colour, float alpha) {
  return (colour & 0xFFFFFF) | uint32_t(Colour_FromFloat(alpha)) << 24;
}

}  // namespace

void GR_DrawPoint(float x, float y) {
  SVertex16* v = Alloc16(PR_POINTLIST, 1);
  if (v) SetVertex(v[0], x + kNudge, y + kNudge, PenColour());
}

void GR_DrawPointColour(uint32_t colour, float x, float y) {
  SVertex16* v = Alloc16(PR_POINTLIST, 1);
  if (v) SetVertex(v[0], x + kNudge, y + kNudge, WithDrawAlpha(colour));
}

void GR_DrawLine(float x1, float y1, float x2, float y2) { Segment(PenColour(), PenColour(), x1, y1, x2, y2); }

void GR_DrawLineColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2) {
  Segment(WithDrawAlpha(c1), WithDrawAlpha(c2), x1, y1, x2, y2);
}

void GR_DrawLineWidth(float x1, float y1, float x2, float y2, float width) {
  WideLine(PenColour(), PenColour(), x1, y1, x2, y2, width);
}

void GR_DrawLineWidthColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width) {
  WideLine(WithDrawAlpha(c1), WithDrawAlpha(c2), x1, y1, x2, y2, width);
}

void GR_DrawTriangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3) {
  Triangle(PenColour(), PenColour(), PenColour(), outline, x1, y1, x2, y2, x3, y3);
}

void GR_DrawTriangleColour(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2,
                           float y2, float x3, float y3) {
  Triangle(WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), outline, x1, y1, x2, y2, x3, y3);
}

void GR_DrawRectangle(bool outline, float x1, float y1, float x2, float y2) {
  const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  const uint32_t colour = PenColour();
  if (!outline) {
    FilledBox(colour, l, t, r, b);
    return;
  }
  const float L = l + kNudge, R = r + kNudge, T = t + kNudge, B = b + kNudge;
  SVertex24* v = Alloc24(PR_LINESTRIP, 5);
  if (v) {
    SetVertex(v[0], L, T, colour);
    SetVertex(v[1], R, T, colour);
    SetVertex(v[2], R, B, colour);
    SetVertex(v[3], L, B, colour);
    SetVertex(v[4], L, T, colour);
  }
  // The corners are drawn again as points, so they do not depend on how the line strip covers its
  // ends. This is a separate allocation because the primitive type differs, and it is tried even
  // when the first one failed.
  SVertex24* p = Alloc24(PR_POINTLIST, 4);
  if (p) {
    SetVertex(p[0], L, T, colour);
    SetVertex(p[1], R, T, colour);
    SetVertex(p[2], R, B, colour);
    SetVertex(p[3], L, B, colour);
  }
}

void GR_DrawRectangleColour(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline, float x1, float y1,
                            float x2, float y2) {
  float ox = 1.0f, oy = 1.0f;
  if (outline) {
    ox = oy = kNudge;
    x1 += kNudge;
    y1 += kNudge;
  }
  const float X2 = x2 + ox, Y2 = y2 + oy;
  const float left = std::min(X2, x1), right = FarEdge(std::max(X2, x1));
  const float top = std::min(Y2, y1), bottom = FarEdge(std::max(Y2, y1));
  const uint32_t a = WithDrawAlpha(c1), b = WithDrawAlpha(c2), c = WithDrawAlpha(c3), d = WithDrawAlpha(c4);
  SVertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
  if (!v) return;
  SetVertex(v[0], left, top, a);
  SetVertex(v[1], right, top, b);
  SetVertex(v[2], right, bottom, c);
  SetVertex(v[3], left, bottom, d);
  // The repeated first corner closes the outline; in the filled fan it adds only a triangle
  // without area.
  SetVertex(v[4], left, top, a);
}

// The precision is held between 4 and 64 and rounded down to a multiple of 4, so 30 becomes 28.
// GR_DrawRoundRectCore depends on this, since it gives each corner a quarter of the table.
void GR_SetCirclePrecision(int32_t n) {
  if (n < 5) {
    n = 4;
  } else if (n > 64) {
    n = 64;
  } else {
    n &= ~3;
  }
  CirclePrecision = n;
  for (int32_t k = 0; k <= n; ++k) {
    // Taking k modulo n makes entry n identical to entry 0, so circles close without a rounding
    // gap.
    const double angle = 2.0 * M_PI * double(k % n) / double(n);
    CircleCos[k] = float(std::cos(angle));
    CircleSin[k] = float(std::sin(angle));
  }
}

int32_t GR_GetCirclePrecision() { return CirclePrecision; }
void GR_InitCircleTables(int32_t precision) { GR_SetCirclePrecision(precision); }

// The two points are opposite corners of the bounding box in either order: x1 10 and x2 30 give
// radius 10 around 20. The outline is a strip of n + 1 points in the edge colour alone. The filled
// form uses n separate triangles from the centre, 72 vertices at precision 24, shading from cc to
// ce.
void GR_DrawEllipseCore(uint32_t cc, uint32_t ce, bool outline, float x1, float y1, float x2, float y2) {
  const int32_t n = CirclePrecision;
  const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  if (outline) {
    SVertex16* v = Alloc16(PR_LINESTRIP, n + 1);
    if (!v) return;
    for (int32_t k = 0; k <= n; ++k) SetVertex(v[k], CircleCos[k] * rx + cx, CircleSin[k] * ry + cy, ce);
    return;
  }
  SVertex16* v = Alloc16(PR_TRIANGLELIST, 3 * n);
  if (!v) return;
  for (int32_t k = 0; k < n; ++k) {
    SetVertex(v[3 * k], cx, cy, cc);
    SetVertex(v[3 * k + 1], CircleCos[k] * rx + cx, CircleSin[k] * ry + cy, ce);
    SetVertex(v[3 * k + 2], CircleCos[k + 1] * rx + cx, CircleSin[k + 1] * ry + cy, ce);
  }
}

void GR_DrawCircle(bool outline, float x, float y, float r) {
  GR_DrawEllipseCore(PenColour(), PenColour(), outline, x - r, y - r, x + r, y + r);
}

void GR_DrawCircleColour(uint32_t c1, uint32_t c2, bool outline, float x, float y, float r) {
  GR_DrawEllipseCore(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, x - r, y - r, x + r, y + r);
}

void GR_DrawEllipse(bool outline, float x1, float y1, float x2, float y2) {
  GR_DrawEllipseCore(PenColour(), PenColour(), outline, x1, y1, x2, y2);
}

void GR_DrawEllipseColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2) {
  GR_DrawEllipseCore(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, x1, y1, x2, y2);
}

// Needs x1 <= x2 and y1 <= y2, which the two callers ensure by sorting. The values rx and ry act
// as corner diameters, as the sums are halved at the end, and they are capped at the box's size.
void GR_DrawRoundRectCore(uint32_t cc, uint32_t ce, bool outline, float x1, float y1, float x2, float y2, float rx,
                          float ry) {
  const int32_t n = CirclePrecision, q = n / 4;
  // One centre, four arcs of q + 1 points and one closing point make n + 6 vertices: at precision
  // 24 that is 1 + 28 + 1 = 30.
  SVertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, n + 6);
  if (!v) return;
  SetVertex(v[0], (x1 + x2) / 2, (y1 + y2) / 2, cc);
  const float fx = std::min(std::fabs(x2 - x1), rx), mx = std::fabs(x2 - x1) - fx;
  const float fy = std::min(std::fabs(y2 - y1), ry), my = std::fabs(y2 - y1) - fy;
  // Twice the arc centres. For x1 0, x2 100 and rx 20, fx is 20 and mx 80, so R is 180 and L is
  // 20: the arcs centre on 90 and 10 and reach exactly 100 and 0.
  const float R = x1 + x2 + mx, L = x1 + x2 - mx, B = y1 + y2 + my, T = y1 + y2 - my;
  const float arcX[4] = {R, L, L, R}, arcY[4] = {B, B, T, T};
  int32_t at = 1;
  for (int32_t arc = 0; arc < 4; ++arc) {
    // Both ends are included, so neighbouring arcs share a table entry but use different centres;
    // the straight sides come from joining them.
    for (int32_t k = arc * q; k <= (arc + 1) * q; ++k) {
      SetVertex(v[at++], (CircleCos[k] * fx + arcX[arc]) / 2, (CircleSin[k] * fy + arcY[arc]) / 2, ce);
    }
  }
  v[at] = v[1];
  // The outline is a strip, so the centre in slot 0 is replaced by the first arc point; otherwise
  // a line would run out from the middle.
  if (outline) v[0] = v[1];
}

void GR_DrawRoundRect(bool outline, float x1, float y1, float x2, float y2, float rx, float ry) {
  // FarEdge moves a whole far edge by 0.01, so a right side at 20 is drawn at 20.01 while 20.5
  // stays.
  GR_DrawRoundRectCore(PenColour(), PenColour(), outline, std::min(x1, x2), std::min(y1, y2),
                       FarEdge(std::max(x1, x2)), FarEdge(std::max(y1, y2)), rx, ry);
}

void GR_DrawRoundRectColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2,
                            float rx, float ry) {
  GR_DrawRoundRectCore(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, std::min(x1, x2), std::min(y1, y2),
                       FarEdge(std::max(x1, x2)), FarEdge(std::max(y1, y2)), rx, ry);
}

void GR_DrawArrow(float x1, float y1, float x2, float y2, float size) {
  const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (length == 0) return;
  Segment(PenColour(), PenColour(), x1, y1, x2, y2);
  // The head is never longer than the line. For (0, 0) to (10, 0) with size 6, a is 6 and e is 0,
  // so the base corners are (4, 2) and (4, -2) before the nudge, with the tip at the line's end.
  const float s = std::min(length, size), a = s * (x2 - x1) / length, e = s * (y2 - y1) / length;
  constexpr float kThird = 0.33333334f;
  SVertex24* v = Alloc24(PR_TRIANGLELIST, 3);
  if (!v) return;
  SetVertex(v[0], x2 - a - e * kThird + kNudge, y2 - e + a * kThird + kNudge, PenColour());
  SetVertex(v[1], x2 + kNudge, y2 + kNudge, PenColour());
  SetVertex(v[2], x2 - a + e * kThird + kNudge, y2 - e - a * kThird + kNudge, PenColour());
}

// Two triangles split along the diagonal form the bevel, light at the upper left when up and at
// the lower right when pressed. The face is drawn last so that it covers all but the rim.
void GR_DrawButton(bool up, float x1, float y1, float x2, float y2) {
  const uint32_t white = WithDrawAlpha(0xFFFFFF), grey = WithDrawAlpha(0x808080);
  const uint32_t upper = up ? white : grey, lower = up ? grey : white;
  SVertex24* v = Alloc24(PR_TRIANGLELIST, 3);
  if (v) {
    SetVertex(v[0], x1 + kNudge, y1 + kNudge, upper);
    SetVertex(v[1], x2 + kNudge, y1 + kNudge, upper);
    SetVertex(v[2], x1 + kNudge, y2 + kNudge, upper);
  }
  v = Alloc24(PR_TRIANGLELIST, 3);
  if (v) {
    SetVertex(v[0], x1 + kNudge, y2 + kNudge, lower);
    SetVertex(v[1], x2 + kNudge, y1 + kNudge, lower);
    SetVertex(v[2], x2 + kNudge, y2 + kNudge, lower);
  }
  // The face is inset by 2 and sorted, so it stays valid for very small buttons. From x 10 to 50
  // the corners are 12 and 48, and FilledBox covers up to 49.
  FilledBox(PenColour(), std::min(x2 - 2, x1 + 2), std::min(y2 - 2, y1 + 2), std::max(x2 - 2, x1 + 2),
            std::max(y2 - 2, y1 + 2));
}

// The amount is a percentage. The back is drawn over the full box first, and an amount of 0 or
// less leaves just that; the border around the back appears only together with the back.
void GR_DrawHealthbar(uint32_t back, uint32_t cmin, uint32_t cmid, uint32_t cmax, int32_t direction, bool showBack,
                      bool showBorder, float x1, float y1, float x2, float y2, float amount) {
  const uint32_t black = WithDrawAlpha(0);
  if (showBack) {
    BarBox(WithDrawAlpha(back), false, x1, y1, x2, y2);
    if (showBorder) BarBox(black, true, x1, y1, x2, y2);
  }
  if (!(amount > 0)) return;  // a NaN counts as 0
  amount = std::min(amount, 100.0f);
  const float u = amount * 0.01f;
  // The direction says which side stays fixed: 1 the x2 side, 2 the y1 side, 3 the y2 side, other
  // values the x1 side. From x 0 to 200 an amount of 25 ends at 50, or starts at 150 with
  // direction 1.
  switch (direction) {
    case 1: x1 = x2 + u * (x1 - x2); break;
    case 2: y2 = y1 + u * (y2 - y1); break;
    case 3: y1 = y2 + u * (y1 - y2); break;
    default: x2 = x1 + u * (x2 - x1); break;
  }
  const uint32_t colour =
      amount > 50 ? Colour_Lerp(cmid, cmax, (amount - 50) * 0.02f) : Colour_Lerp(cmin, cmid, amount * 0.02f);
  BarBox(WithDrawAlpha(colour), false, x1, y1, x2, y2);
  if (showBorder) BarBox(black, true, x1, y1, x2, y2);
}

// Reads count pairs of x and y, so points must hold 2 * count floats. Fewer than two points draw
// nothing.
void GR_DrawLineStrip(const float* points, int32_t count) {
  if (count < 2) return;
  SVertex16* v = Alloc16(PR_LINESTRIP, count);
  if (!v) return;
  for (int32_t i = 0; i < count; ++i) SetVertex(v[i], points[2 * i] + kNudge, points[2 * i + 1] + kNudge, PenColour());
}

// The texture may be -1 for none, a texture id or a page-entry handle, tried in that order. The
// kind is not checked until GR_PrimitiveEnd.
bool GR_PrimitiveBegin(int32_t kind, int64_t texture) {
  FreeShape.count = 0;
  FreeShape.kind = kind;
  FreeShape.texture = -1;
  FreeShape.hasEntry = false;
  FreeShape.refused = false;
  if (texture == -1) return true;
  if (texture >= 0 && texture < INT32_MAX && Texture_Exists(int32_t(texture))) {
    FreeShape.texture = int32_t(texture);
    return true;
  }
  if (uint8_t* bytes = TexturePageHandle_Entry(texture)) {
    FreeShape.entry = TexturePageEntry_Read(bytes);
    FreeShape.texture = FreeShape.entry.texture;
    FreeShape.hasEntry = true;
    const STexture* object = Texture_GetObject(FreeShape.texture);
    // Sizes below 1, or a missing texture object, count as 1 because AddVertex divides by them.
    FreeShape.textureWidth = object && object->width > 0 ? object->width : 1;
    FreeShape.textureHeight = object && object->height > 0 ? object->height : 1;
    return true;
  }
  // Vertex calls may still follow a refused begin; this flag makes GR_PrimitiveEnd discard them.
  FreeShape.refused = true;
  Error_ShowRuntime("Illegal texture supplied.", true);
  return false;
}

// The draw colour and the depth are stored with each vertex as it is added, so changing them
// between calls affects only later vertices.
void GR_PrimitiveVertex(float x, float y) { AddVertex(x, y, PenColour(), 0, 0); }

void GR_PrimitiveVertexColour(uint32_t colour, float x, float y, float alpha) {
  AddVertex(x, y, VertexColour(colour, alpha), 0, 0);
}

void GR_PrimitiveVertexTexture(float x, float y, float u, float v) { AddVertex(x, y, PenColour(), u, v); }

void GR_PrimitiveVertexTextureColour(uint32_t colour, float x, float y, float u, float v, float alpha) {
  AddVertex(x, y, VertexColour(colour, alpha), u, v);
}

void GR_PrimitiveEnd() {
  const int32_t count = FreeShape.count;
  // Reset before the early returns, so a second end without a begin draws nothing.
  FreeShape.count = 0;
  if (FreeShape.refused) return;
  // The number of whole primitives the vertices make: 7 vertices give 2 triangles in a list and 5
  // in a strip or fan. It has to be signed, as an empty strip gives -1, and anything below 1 is
  // not drawn.
  int32_t needed;
  switch (FreeShape.kind) {
    case PR_POINTLIST: needed = count; break;
    case PR_LINELIST: needed = count / 2; break;
    case PR_LINESTRIP: needed = count - 1; break;
    case PR_TRIANGLELIST: needed = count / 3; break;
    case PR_TRIANGLESTRIP:
    case PR_TRIANGLEFAN: needed = count - 2; break;
    default: return;
  }
  if (needed < 1) return;
  STexture* texture = Texture_GetObject(FreeShape.texture);
  Batch_AddVertices(FreeShape.kind, texture, 24, FreeShape.vertices, count);
}
