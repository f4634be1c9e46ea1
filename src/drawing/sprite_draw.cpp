// Drawing sprite frames: the frame a number selects, the culling circle, and
// each form through the texture and page-entry quad primitives.
#include <algorithm>
#include <cmath>

#include "drawing/skeleton_sprite.h"
#include "drawing/sprite.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "rendering/cameras.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_page_handles.h"
#include "rendering/window_mapping.h"

namespace {

// Whether the circle around (cx, cy) lies wholly outside the culling
// rectangle on one side, and may be skipped: with version-2 content a
// camera that is not a plain 2D camera is not trusted.
bool Culled(float cx, float cy, float radius) {
  // The bounds are worked out lazily, so the refresh has to come before cullRect is read; without
  // it the test would use the rectangle of an earlier view.
  if (GraphicsDevice.cullRectDirty) GR_UpdateViewBounds();
  const int32_t* c = GraphicsDevice.cullRect;
  // The rectangle is stored as left, top, right, bottom. Touching is not outside: with a right
  // edge of 640 and a radius of 10, cx 650 is kept and 651 is not. Each side is tested alone, so a
  // circle just off a corner may still be drawn, which costs time but loses nothing.
  const bool outside = float(c[1]) - cy > radius || cy - float(c[3]) > radius || float(c[0]) - cx > radius ||
                       cx - float(c[2]) > radius;
  if (!outside) return false;
  // The camera matters only once the circle is outside. With no active camera the circle is still
  // culled.
  if (Run_Version2) {
    const CCamera* camera = CCameraManager::Get()->GetActiveCamera();
    if (camera && !camera->IsOrtho2D()) return false;
  }
  return true;
}

}  // namespace

// Wraps a frame number in both directions. C++ keeps the sign of the left operand in %, so with 4
// frames -1 gives -1 and then 3, while 5 gives 1. Without frames the answer is 0, which avoids the
// division but is not a valid index, so callers check m_frameCount themselves.
int32_t CSprite::FrameOf(int32_t n) const {
  if (m_frameCount <= 0) return 0;
  int32_t i = n % m_frameCount;
  return i < 0 ? i + m_frameCount : i;
}

// Answers -1 wherever no texture can be named. Entries the sprite does not own are looked up as
// page handles; entries it does own are passed over in favour of its own texture ids.
int64_t CSprite::GetTexture(int32_t frame) const {
  if (m_kind == kVector || m_frameCount <= 0) return -1;
  const int32_t i = FrameOf(frame);
  if (!m_pageEntries.empty() && !m_ownsPageEntries) {
    if (size_t(i) >= m_pageEntries.size() || !m_pageEntries[size_t(i)]) return -1;
    return TexturePageHandle_Find(m_pageEntries[size_t(i)]);
  }
  return size_t(i) < m_textures.size() ? m_textures[size_t(i)] : -1;
}

namespace {

// The frame's page entry, or null; the own texture id in texture otherwise.
uint8_t* EntryOf(const CSprite& s, int32_t i, int32_t& texture) {
  // Set first, so that callers hand on -1 rather than an unset value when the sprite has neither
  // an entry nor a texture for the frame.
  texture = -1;
  if (!s.m_pageEntries.empty()) return size_t(i) < s.m_pageEntries.size() ? s.m_pageEntries[size_t(i)] : nullptr;
  if (size_t(i) < s.m_textures.size()) texture = s.m_textures[size_t(i)];
  return nullptr;
}

// The draw call is the argument, so it has already run when this looks at its result. Zero means
// failure, which is logged and otherwise ignored.
void Report(const CSprite& s, int32_t drawn) {
  if (!drawn) DebugConsole->Output("Error attempting to draw sprite %s\n", s.m_name ? s.m_name : "");
}

}  // namespace

void CSprite::Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                   float alpha) const {
  if (m_frameCount <= 0) return;
  if (!GR_3DMode && !GR_Plain2DProjection && m_kind != kSkeleton) {
    // The absolute values keep the radius positive for mirrored sprites: a cull radius of 20 at
    // scales -3 and 1 gives max(60, 20) = 60. The circle is centred on the drawing position, so
    // the angle plays no part.
    const float radius = std::max(std::fabs(float(m_cullRadius) * xscale), std::fabs(float(m_cullRadius) * yscale));
    if (Culled(x, y, radius)) return;
  }
  // The skeleton receives the frame number unwrapped. A skeleton sprite without its m_skeleton
  // object falls through to the kind test below and draws nothing.
  if (m_kind == kSkeleton && m_skeleton) {
    static_cast<const CSkeletonSprite*>(m_skeleton)->Draw(frame, colour, x, y, xscale, yscale, angle, alpha);
    return;
  }
  if (m_kind == kVector) {
    DrawSWF(FrameOf(frame), colour, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale, angle, alpha);
    return;
  }
  if (m_kind != kBitmap) return;
  int32_t texture;
  const int32_t i = FrameOf(frame);
  uint8_t* entry = EntryOf(*this, i, texture);
  // A null entry has two meanings. If the sprite has page entries, this frame's is missing and
  // nothing is drawn; if it has none, the frame's own texture is used.
  if (!m_pageEntries.empty() && !entry) return;
  Report(*this, entry ? TexturePage_DrawExt(entry, colour, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale,
                                            angle * kDegToRad, alpha)
                      : Texture_DrawExt(texture, colour, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale,
                                        angle * kDegToRad, alpha));
}

void CSprite::DrawSimple(int32_t frame, float x, float y) const {
  if (m_frameCount <= 0) return;
  if (!GR_Plain2DProjection && m_kind != kSkeleton && Culled(x, y, float(m_cullRadius))) return;
  if (m_kind == kSkeleton && m_skeleton) {
    static_cast<const CSkeletonSprite*>(m_skeleton)->Draw(frame, 0xFFFFFF, x, y, 1, 1, 0, GR_GetAlpha());
    return;
  }
  if (m_kind == kVector) {
    DrawSWF(FrameOf(frame), 0xFFFFFFFF, float(m_xOrigin), float(m_yOrigin), x, y, 1, 1, 0, 1);
    return;
  }
  if (m_kind != kBitmap) return;
  int32_t texture;
  uint8_t* entry = EntryOf(*this, FrameOf(frame), texture);
  if (!m_pageEntries.empty() && !entry) return;
  // The simple primitives take the top left corner, so the origin is subtracted here: x 100 with
  // an origin of 16 starts at 84. Draw passes the origin on instead, since scaling and rotation
  // need it.
  const float left = x - float(m_xOrigin), top = y - float(m_yOrigin);
  Report(*this, entry ? TexturePage_DrawSimple(entry, left, top) : Texture_DrawSimple(texture, left, top));
}

void CSprite::DrawPos(int32_t frame, uint32_t colour, float x1, float y1, float x2, float y2, float x3, float y3,
                      float x4, float y4, float alpha) const {
  // This form has only a page-entry primitive, so a sprite with its own textures draws nothing.
  // The corners are used as given, without the origin.
  if (m_frameCount <= 0 || m_pageEntries.empty()) return;
  int32_t texture;
  uint8_t* entry = EntryOf(*this, FrameOf(frame), texture);
  if (!entry) return;
  Report(*this, TexturePage_DrawPos(entry, colour, x1, y1, x2, y2, x3, y3, x4, y4, alpha));
}

void CSprite::DrawStretched(int32_t frame, uint32_t colour, float x, float y, float width, float height,
                            float alpha) const {
  // Written as negated comparisons so that a NaN size is refused too. The checks on m_width and
  // m_height protect the divisions below.
  if (!(width > 0) || !(height > 0) || m_frameCount <= 0 || m_width < 1 || m_height < 1) return;
  const float xs = width / float(m_width), ys = height / float(m_height);
  if (m_kind == kVector) {
    DrawSWF(FrameOf(frame), colour, 0, 0, x, y, xs, ys, 0, alpha);
    return;
  }
  if (m_kind != kBitmap) return;
  int32_t texture;
  uint8_t* entry = EntryOf(*this, FrameOf(frame), texture);
  if (!m_pageEntries.empty() && !entry) return;
  Report(*this, entry ? TexturePage_DrawExt(entry, colour, 0, 0, x, y, xs, ys, 0, alpha)
                      : Texture_DrawExt(texture, colour, 0, 0, x, y, xs, ys, 0, alpha));
}

void CSprite::DrawPart(int32_t frame, uint32_t colour, float left, float top, float width, float height, float x,
                       float y, float xscale, float yscale, float alpha) const {
  if (m_frameCount <= 0 || m_kind != kBitmap) return;
  int32_t texture;
  uint8_t* entry = EntryOf(*this, FrameOf(frame), texture);
  if (!m_pageEntries.empty() && !entry) return;
  Report(*this, entry ? TexturePage_DrawPart(entry, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha)
                      : Texture_DrawPart(texture, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha));
}

void CSprite::DrawGeneral(int32_t frame, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                          float width, float height, float x, float y, float xscale, float yscale, float angle,
                          float alpha) const {
  if (m_frameCount <= 0 || m_kind != kBitmap) return;
  if (!GR_Plain2DProjection) {
    // The circle is built round the turned rectangle's centre, because x, y is its corner here.
    // For 40 by 20 at scale 1 and angle 0, h is 0.5, the centre is x + 20, y + 10 and the radius
    // about 22.4; at 90 degrees the centre moves to x + 10, y - 20. With positive scales, using
    // the larger one for both axes gives a circle that also holds the unevenly scaled shape.
    const double radians = double(angle) * M_PI / 180.0;
    const float s = std::sin(float(radians)), c = std::cos(float(radians));
    const float h = std::max(xscale, yscale) / 2;
    const float cx = x + h * (width * c + height * s), cy = y + h * (height * c - width * s);
    if (Culled(cx, cy, h * std::sqrt(width * width + height * height))) return;
  }
  int32_t texture;
  uint8_t* entry = EntryOf(*this, FrameOf(frame), texture);
  if (!m_pageEntries.empty() && !entry) return;
  Report(*this, entry ? TexturePage_DrawGeneral(entry, c1, c2, c3, c4, left, top, width, height, x, y, xscale,
                                                yscale, angle * kDegToRad, alpha)
                      : Texture_DrawGeneral(texture, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale,
                                            angle * kDegToRad, alpha));
}

void CSprite::DrawTiled(int32_t frame, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                        float yscale, float alpha) const {
  int32_t width = 0, height = 0;
  Window_GetRoomSize(&width, &height);
  DrawTiled(frame, htiled, vtiled, colour, x, y, xscale, yscale, 0, 0, float(width), float(height), alpha);
}

void CSprite::DrawTiled(int32_t frame, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                        float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                        float alpha) const {
  if (m_frameCount <= 0) return;
  if (m_kind == kVector) {
    DrawTiledSWF(FrameOf(frame), htiled, vtiled, colour, x, y, xscale, yscale, areaLeft, areaTop, areaWidth,
                 areaHeight, alpha);
    return;
  }
  if (m_kind != kBitmap) return;
  int32_t texture;
  uint8_t* entry = EntryOf(*this, FrameOf(frame), texture);
  if (!m_pageEntries.empty() && !entry) return;
  // The page-entry primitive takes no area, so the area arguments reach only the vector and
  // own-texture forms.
  if (entry) {
    Report(*this, TexturePage_DrawTiled(entry, htiled, vtiled, colour, float(m_xOrigin), float(m_yOrigin), x, y,
                                        xscale, yscale, alpha));
    return;
  }
  Report(*this, Texture_DrawTiled(texture, htiled, vtiled, colour, float(m_xOrigin), float(m_yOrigin), x, y, xscale,
                                  yscale, areaLeft, areaTop, areaWidth, areaHeight, alpha));
}
