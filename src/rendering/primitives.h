// The flat shapes of the drawing built-ins: points, lines, triangles,
// rectangles, circles and ellipses, rounded rectangles, arrows, buttons,
// health bars, and the free primitive built vertex by vertex. Each shape goes
// into the batch with the white texture (a free primitive may name a
// texture) at the current 2D depth, in the draw colour and alpha or in the
// caller's colours with the draw alpha. Outlines, lines and points sit 0.01
// into their pixels; filled rectangles reach one pixel past their far edges,
// so (10, 10)-(20, 20) covers pixels 10..20. Colours are 0xBBGGRR; the top
// byte of a caller's colour is ignored. Main thread only.
#pragma once

#include <cstdint>

void GR_DrawPoint(float x, float y);
void GR_DrawPointColour(uint32_t colour, float x, float y);
void GR_DrawLine(float x1, float y1, float x2, float y2);
void GR_DrawLineColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2);
// A zero-length wide line draws nothing.
void GR_DrawLineWidth(float x1, float y1, float x2, float y2, float width);
void GR_DrawLineWidthColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width);
void GR_DrawTriangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3);
void GR_DrawTriangleColour(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2,
                           float y2, float x3, float y3);
void GR_DrawRectangle(bool outline, float x1, float y1, float x2, float y2);
// Colours top-left, top-right, bottom-right, bottom-left.
void GR_DrawRectangleColour(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline, float x1, float y1,
                            float x2, float y2);

// Segments of circles, ellipses and rounded corners: below 5 gives 4, above
// 64 gives 64, else rounded down to a multiple of 4 (24 at start).
void GR_SetCirclePrecision(int32_t precision);
int32_t GR_GetCirclePrecision();
void GR_InitCircleTables(int32_t precision = 24);
// Centre colour cc, edge colour ce; the box (x1, y1)-(x2, y2).
void GR_DrawEllipseCore(uint32_t cc, uint32_t ce, bool outline, float x1, float y1, float x2, float y2);
void GR_DrawCircle(bool outline, float x, float y, float r);
void GR_DrawCircleColour(uint32_t c1, uint32_t c2, bool outline, float x, float y, float r);
void GR_DrawEllipse(bool outline, float x1, float y1, float x2, float y2);
void GR_DrawEllipseColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2);
// The box ordered (x1 <= x2, y1 <= y2); precision + 6 vertices.
void GR_DrawRoundRectCore(uint32_t cc, uint32_t ce, bool outline, float x1, float y1, float x2, float y2, float rx,
                          float ry);
void GR_DrawRoundRect(bool outline, float x1, float y1, float x2, float y2, float rx, float ry);
void GR_DrawRoundRectColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2,
                            float rx, float ry);
void GR_DrawArrow(float x1, float y1, float x2, float y2, float size);
void GR_DrawButton(bool up, float x1, float y1, float x2, float y2);
// A bar in the rectangle filled by amount (0..100) from the side given by
// direction (1 right, 2 top, 3 bottom, else left), its colour blended from
// cmin through cmid to cmax; optionally a background and black borders.
void GR_DrawHealthbar(uint32_t back, uint32_t cmin, uint32_t cmid, uint32_t cmax, int32_t direction, bool showBack,
                      bool showBorder, float x1, float y1, float x2, float y2, float amount);
// A line strip through count points (x, y pairs) in the draw colour, 0.01 into
// their pixels.
void GR_DrawLineStrip(const float* points, int32_t count);

// The free primitive: at most 1001 vertices (later ones are dropped).
constexpr int32_t kPrimitiveMaxVertices = 1001;
// kind: a primitive type 1..6. texture: -1 none, a texture id, or a
// texture-page entry handle (its u, v then map over the entry); any other
// value reports "Illegal texture supplied." and the primitive draws nothing.
// False when the texture was refused.
bool GR_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_PrimitiveVertex(float x, float y);
void GR_PrimitiveVertexColour(uint32_t colour, float x, float y, float alpha);
void GR_PrimitiveVertexTexture(float x, float y, float u, float v);
void GR_PrimitiveVertexTextureColour(uint32_t colour, float x, float y, float u, float v, float alpha);
void GR_PrimitiveEnd();
