// Collision masks of sprites and the per-pixel tests the game world asks once
// bounding boxes overlap.
#include <algorithm>
#include <climits>
#include <cmath>

#include "drawing/sprite.h"

// Can be const because the masks are a mutable cache. Clearing the flag lets the next Mask call
// unpack the file's masks again; if there are none, Mask answers null and the sprite counts as
// solid.
void CSprite::FreeMasks() const {
  m_masks.clear();
  m_masksBuilt = false;
}

void CSprite::SetPrecise(bool precise) {
  // An unchanged setting returns early, which keeps masks made by other means, such as
  // SetCollisionMask, from being thrown away.
  if (bool(m_precise) == precise) return;
  m_precise = precise ? 1 : 0;
  if (m_kind == kBitmap) BuildMasks();
}

void CSprite::BuildMasks() {
  FreeMasks();
  // Frames on pages the sprite does not own have no pixels to read here. The old masks are already
  // gone when the test below returns, so Mask then falls back on the file's masks or null.
  const bool onFilePages = !m_pageEntries.empty() && !m_ownsPageEntries;
  if (!m_precise || !m_transparent || m_frameCount <= 0 || m_kind != kBitmap || onFilePages || m_bitmaps.empty())
    return;
  const size_t size = size_t(m_width) * size_t(m_height);
  // One byte a pixel, row by row, starting clear, so pixels that a smaller bitmap does not cover
  // stay empty.
  m_masks.assign(size_t(m_frameCount), std::vector<uint8_t>(size, 0));
  for (size_t i = 0; i < m_masks.size() && i < m_bitmaps.size(); ++i) {
    const CBitmap32& b = *m_bitmaps[i];
    // The top byte of a pixel is its alpha. Any value above zero counts as solid here; a tolerance
    // applies only in SetCollisionMask.
    for (int32_t y = 0; y < m_height && y < b.GetHeight(); ++y)
      for (int32_t x = 0; x < m_width && x < b.GetWidth(); ++x)
        m_masks[i][size_t(x) + size_t(y) * size_t(m_width)] = (b.Pixel(x, y) >> 24) != 0;
  }
  m_masksBuilt = true;
}

// Runs on the first question put through Mask and does nothing once masks exist, so masks built or
// set earlier are not overwritten by the file's.
void CSprite::UnpackMasks() const {
  if (m_masksBuilt || !m_fileMasks || m_fileMaskCount <= 0 || m_width <= 0 || m_height <= 0) return;
  // One mask for each frame counts as separate. With 1 mask and 4 frames it does not, and Mask
  // then wraps every frame number to mask 0.
  m_separateMasks = m_fileMaskCount == m_frameCount;
  // Rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes, leaving 6 bits
  // unused.
  const size_t w = size_t(m_width), h = size_t(m_height), rowBytes = (w + 7) / 8;
  m_masks.assign(size_t(m_fileMaskCount), std::vector<uint8_t>(w * h, 0));
  const uint8_t* packed = m_fileMasks;  // checked against the record's bytes at load
  for (std::vector<uint8_t>& mask : m_masks) {
    // The pointer moves on a row at a time and is not reset between masks, as they lie one after
    // another. The leftmost pixel is the high bit: x 0 shifts by 7, and x 9 reads the second byte
    // shifted by 6.
    for (size_t y = 0; y < h; ++y, packed += rowBytes)
      for (size_t x = 0; x < w; ++x) mask[x + y * w] = (packed[x / 8] >> (7 - x % 8)) & 1;
  }
  m_masksBuilt = true;
}

// Each byte is one run: the low seven bits are its length less one, the top bit its value. 0x83
// gives 4 solid pixels and 0x04 gives 5 empty ones. Runs go on across row ends, and pixels after
// the last run stay empty.
void CSprite::SetMasks(const std::vector<std::vector<uint8_t>>& runs) {
  FreeMasks();
  if (runs.empty() || !m_precise) return;
  const size_t size = size_t(std::max(m_width, 0)) * size_t(std::max(m_height, 0));
  m_masks.assign(runs.size(), std::vector<uint8_t>(size, 0));
  for (size_t m = 0; m < runs.size(); ++m) {
    size_t at = 0;
    for (uint8_t e : runs[m]) {
      // A run past the mask's end stops there.
      const size_t n = std::min(size_t(e & 0x7F) + 1, size - at);
      std::fill_n(m_masks[m].begin() + long(at), n, uint8_t(e >> 7));
      at += n;
      if (at == size) break;
    }
  }
  m_masksBuilt = true;
}

namespace {

// Strictly above the tolerance, so 0 accepts alpha 1 and up and 255 accepts nothing. The cast
// keeps the comparison signed.
bool SolidByAlpha(uint32_t pixel, int32_t tolerance) { return int32_t(pixel >> 24) > tolerance; }

// One mask of a shape over the box.
void ShapeMask(std::vector<uint8_t>& target, const CBitmap32* bitmap, int32_t w, int32_t h, const SRect& box,
               int32_t kind, int32_t tolerance) {
  // The kinds are 0 by pixels, 1 the filled box, 2 an ellipse and 3 a diamond; any other leaves
  // the mask empty, as does kind 0 without a bitmap.
  std::fill(target.begin(), target.end(), 0);
  if (kind == 0) {
    if (!bitmap) return;
    for (int32_t y = 0; y < h && y < bitmap->GetHeight(); ++y)
      for (int32_t x = 0; x < w && x < bitmap->GetWidth(); ++x)
        target[size_t(x) + size_t(y) * size_t(w)] = SolidByAlpha(bitmap->Pixel(x, y), tolerance);
    return;
  }
  // The box includes its right and bottom edges. Clipping it to the frame keeps every write below
  // inside the target.
  const int32_t l = std::max(box.left, 0), t = std::max(box.top, 0);
  const int32_t r = std::min(box.right, w - 1), b = std::min(box.bottom, h - 1);
  if (kind == 1) {
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x) target[size_t(x) + size_t(y) * size_t(w)] = 1;
    return;
  }
  if (kind != 2 && kind != 3) return;
  const float cx = float((box.left + box.right) / 2), cy = float((box.top + box.bottom) / 2);
  // The extra half pixel keeps the box's edge inside the strict test below. For a box from 0 to 8
  // the centre is 4 and the radius 4.5, so x 0 gives 4 / 4.5, about 0.89; with a radius of 4 it
  // would give exactly 1 and be lost.
  const float rx = cx - float(box.left) + 0.5f, ry = cy - float(box.top) + 0.5f;
  // Protects the divisions below from a zero radius and drops boxes turned inside out.
  if (rx <= 0 || ry <= 0 || box.right < box.left) return;
  for (int32_t y = t; y <= b; ++y) {
    for (int32_t x = l; x <= r; ++x) {
      const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
      // In that same 0 to 8 box the pixel 1, 1 has both distances at 0.67: squared they sum to
      // 0.89, inside the ellipse, but added plainly they give 1.33, outside the diamond.
      const bool in = kind == 2 ? dx * dx + dy * dy < 1 : std::fabs(dx) + std::fabs(dy) < 1;
      if (in) target[size_t(x) + size_t(y) * size_t(w)] = 1;
    }
  }
}

}  // namespace

void CSprite::SetCollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t kind, int32_t tolerance) {
  if (m_kind != kBitmap) return;
  FreeMasks();
  m_separateMasks = separate ? 1 : 0;
  const int32_t w = m_width, h = m_height;
  // Starts from the current box, so a mode other than 0, 1 or 2 keeps it.
  SRect box = m_bbox;
  if (mode == 0) {
    // The extremes are reversed so that the first solid pixel sets all four sides. The scan runs
    // over every bitmap, making one box that holds the solid pixels of all frames; a left side
    // still at INT_MAX means none was found.
    SRect found{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& bitmap : m_bitmaps)
      for (int32_t y = 0; y < h && y < bitmap->GetHeight(); ++y)
        for (int32_t x = 0; x < w && x < bitmap->GetWidth(); ++x)
          if (SolidByAlpha(bitmap->Pixel(x, y), tolerance)) {
            found.left = std::min(found.left, x);
            found.top = std::min(found.top, y);
            found.right = std::max(found.right, x);
            found.bottom = std::max(found.bottom, y);
          }
    box = found.left == INT_MAX ? SRect{} : found;
  } else if (mode == 1) {
    box = SRect{0, 0, w - 1, h - 1};
  } else if (mode == 2) {
    // Puts the sides on real pixels: a right side of 40 in a width of 32 becomes 31. The inner max
    // matters for a size of 0, as std::clamp needs its lower bound not above its upper one.
    auto clamp = [](int32_t v, int32_t size) { return std::clamp(v, 0, std::max(size - 1, 0)); };
    box = SRect{clamp(left, w), clamp(top, h), clamp(right, w), clamp(bottom, h)};
  }
  m_bbox = box;
  // Frames on the game file's pages have no pixels here: the box is all a
  // shape needs, and a precise mask of them stays solid inside the box.
  const bool pixels = !m_bitmaps.empty();
  const int32_t shape = (kind == 0 && !pixels) ? 1 : kind;
  // A negative size cast to size_t would become huge, hence the limits at 0.
  const size_t size = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  m_masks.assign(size_t(std::max(m_frameCount, 0)), std::vector<uint8_t>(size, 0));
  for (size_t i = 0; i < m_masks.size(); ++i) {
    const CBitmap32* bitmap = i < m_bitmaps.size() ? m_bitmaps[i].get() : nullptr;
    // Frames are filled in rising order, so mask 0 is finished before later ones are joined with
    // it. All frames share one box.
    ShapeMask(m_masks[i], bitmap, w, h, box, shape, tolerance);
    // Not separate: every mask is its frame joined with frame 0's.
    if (!separate && i > 0)
      for (size_t k = 0; k < size; ++k) m_masks[i][k] |= m_masks[0][k];
  }
  // Set even if there are no frames. It also stops UnpackMasks from replacing these masks with the
  // file's.
  m_masksBuilt = true;
}

// Null means that no mask exists, which the tests below take as solid rather than empty. The
// number wraps by the count of masks, not of frames. The pointer goes into m_masks and is good
// only until the masks are freed or rebuilt.
const uint8_t* CSprite::Mask(int32_t frame) const {
  UnpackMasks();
  if (!m_masksBuilt || m_masks.empty()) return nullptr;
  const int32_t count = int32_t(m_masks.size());
  int32_t i = frame % count;
  if (i < 0) i += count;
  return m_masks[size_t(i)].data();
}

namespace {

// Where a room pixel falls in a placed frame.
struct SPlacement {
  // Both pointers are borrowed, so a placement must not outlive the query that made it.
  const CSprite* sprite;
  const uint8_t* mask;  // null: solid inside the frame
  int32_t x, y;
  float xscale, yscale;
  float s, c;  // of the negated angle

  bool Solid(int64_t u, int64_t v) const {
    if (u < 0 || v < 0 || u >= sprite->m_width || v >= sprite->m_height) return false;
    return !mask || mask[size_t(u) + size_t(v) * size_t(sprite->m_width)] != 0;
  }
  // The inverse mapping, rounded down.
  bool SolidFloor(float px, float py) const {
    // Undoes the move, then the turn, then the scale. At 90 degrees s is -1 and c is 0, so a room
    // point 5 above the position gives dx 0, dy -5 and u = origin + 5: the frame's right side
    // points up.
    float dx = px - float(x), dy = py - float(y);
    float u = float(sprite->m_xOrigin) + (dx * c + dy * s) / xscale;
    float v = float(sprite->m_yOrigin) + (dy * c - dx * s) / yscale;
    // Tested as floats before the cast, because a zero scale gives infinity or NaN and converting
    // those to an integer is undefined. The negated form catches NaN.
    if (!(u >= 0 && v >= 0 && u < float(sprite->m_width) && v < float(sprite->m_height))) return false;
    return Solid(int64_t(std::floor(u)), int64_t(std::floor(v)));
  }
  // The sprite-against-sprite forms: 0 whole pixels, 1 scaled (truncated
  // toward zero), 2 rotated (tested as floats, then truncated).
  bool SolidForm(int32_t px, int32_t py, int form) const {
    // Widened to 64 bits before adding, so positions near the integer limits do not overflow.
    if (form == 0) return Solid(int64_t(sprite->m_xOrigin) + px - x, int64_t(sprite->m_yOrigin) + py - y);
    if (form == 1) {
      // Truncating before the range test lets -0.4 count as column 0, where rounding down would
      // give -1 and miss. The rotated form below tests first, so it rejects -0.4.
      double u = std::trunc(double(sprite->m_xOrigin + float(px - x) / xscale));
      double v = std::trunc(double(sprite->m_yOrigin + float(py - y) / yscale));
      if (!(u >= 0 && v >= 0 && u < sprite->m_width && v < sprite->m_height)) return false;
      return Solid(int64_t(u), int64_t(v));
    }
    float dx = float(px - x), dy = float(py - y);
    float u = float(sprite->m_xOrigin) + (dx * c + dy * s) / xscale;
    float v = float(sprite->m_yOrigin) + (dy * c - dx * s) / yscale;
    if (!(u >= 0 && v >= 0 && u < float(sprite->m_width) && v < float(sprite->m_height))) return false;
    return Solid(int64_t(u), int64_t(v));
  }
};

SPlacement Place(const CSprite* sprite, const uint8_t* mask, int32_t x, int32_t y, float xscale, float yscale,
                 float angle) {
  // Turns degrees into radians and negates them, since the mapping goes from the room back into
  // the frame.
  float a = angle * -0.017453292f;
  return SPlacement{sprite, mask, x, y, xscale, yscale, std::sin(a), std::cos(a)};
}

// Plain placements can map pixels by whole-number addition. The scales must be exactly 1, and an
// angle of 360 is not plain.
bool Plain(float xscale, float yscale, float angle) { return xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f; }

}  // namespace

bool CSprite::CollisionPoint(int32_t frame, const SRect&, int32_t x, int32_t y, int32_t px, int32_t py, float xscale,
                             float yscale, float angle) const {
  const uint8_t* mask = Mask(frame);
  // With no mask the pixels cannot refine the bounding-box answer, so it stands as a hit. This
  // comes before the frame count test, so it holds for a sprite without frames too.
  if (!mask) return true;
  if (m_frameCount <= 0) return false;
  SPlacement p = Place(this, mask, x, y, xscale, yscale, angle);
  if (std::fabs(angle) < 0.0001f) {
    // Rounds down, so -0.4 becomes -1 and is rejected. With an origin of 8, a scale of 2 and a
    // point 5 to the right, 8 + 2.5 gives column 10.
    float u = std::floor(float(m_xOrigin) + float(px - x) / xscale);
    float v = std::floor(float(m_yOrigin) + float(py - y) / yscale);
    if (!(u >= 0 && v >= 0 && u < float(m_width) && v < float(m_height))) return false;
    return p.Solid(int64_t(u), int64_t(v));
  }
  return p.SolidFloor(float(px), float(py));
}

namespace {

// Scans the overlap of box and rect, pixels kept by the filter, for a solid one.
template <typename Keep>
bool ScanOverlap(const SPlacement& p, const SRect& box, const SRect& rect, bool plain, Keep&& keep) {
  const int32_t left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
  const int32_t top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
  if (left > right || top > bottom) return false;
  // The 64-bit counters let the loop end even when the right edge is the largest 32-bit value.
  for (int64_t px = left; px <= right; ++px) {
    // Saves walking down a column left of the frame; Solid would reject each of its pixels anyway.
    if (plain && int64_t(p.sprite->m_xOrigin) + px - p.x < 0) continue;
    for (int64_t py = top; py <= bottom; ++py) {
      if (!keep(int32_t(px), int32_t(py))) continue;
      const bool solid = plain ? p.Solid(int64_t(p.sprite->m_xOrigin) + px - p.x,
                                         int64_t(p.sprite->m_yOrigin) + py - p.y)
                               : p.SolidFloor(float(px), float(py));
      if (solid) return true;
    }
  }
  return false;
}

}  // namespace

bool CSprite::CollisionRectangle(int32_t frame, const SRect& box, int32_t x, int32_t y, const SRect& rect,
                                 float xscale, float yscale, float angle) const {
  const uint8_t* mask = Mask(frame);
  if (!mask) return true;
  if (m_frameCount <= 0) return false;
  SPlacement p = Place(this, mask, x, y, xscale, yscale, angle);
  return ScanOverlap(p, box, rect, Plain(xscale, yscale, angle), [](int32_t, int32_t) { return true; });
}

bool CSprite::CollisionEllipse(int32_t frame, const SRect& box, int32_t x, int32_t y, const SRect& rect,
                               float xscale, float yscale, float angle) const {
  const uint8_t* mask = Mask(frame);
  if (!mask) return true;
  if (m_frameCount <= 0) return false;
  SPlacement p = Place(this, mask, x, y, xscale, yscale, angle);
  const float cx = float((rect.left + rect.right) / 2), rx = float((rect.right - rect.left) / 2);
  const float cy = float((rect.top + rect.bottom) / 2), ry = float((rect.bottom - rect.top) / 2);
  auto inside = [&](int32_t px, int32_t py) {
    const float dx = (float(px) - cx) / rx, dy = (float(py) - cy) / ry;
    // Negated so that NaN counts as inside: a rectangle of a single pixel has zero radii, and 0 /
    // 0 at its centre must still be tested against the mask.
    return !(dx * dx + dy * dy > 1);
  };
  // Columns are not skipped early here: the ellipse decides every pixel.
  const int32_t left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
  const int32_t top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
  if (left > right || top > bottom) return false;
  const bool plain = Plain(xscale, yscale, angle);
  for (int64_t px = left; px <= right; ++px)
    for (int64_t py = top; py <= bottom; ++py) {
      if (!inside(int32_t(px), int32_t(py))) continue;
      const bool solid = plain ? p.Solid(int64_t(m_xOrigin) + px - x, int64_t(m_yOrigin) + py - y)
                               : p.SolidFloor(float(px), float(py));
      if (solid) return true;
    }
  return false;
}

bool CSprite::CollisionLine(int32_t frame, const SRect& box, int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, float xscale, float yscale, float angle) const {
  const uint8_t* mask = Mask(frame);
  if (!mask) return true;
  if (m_frameCount <= 0) return false;
  if (x1 == x2 || y1 == y2)
    return CollisionRectangle(frame, box, x, y, SRect{x1, std::min(y1, y2), x2, std::max(y1, y2)}, xscale, yscale,
                              angle);
  SPlacement p = Place(this, mask, x, y, xscale, yscale, angle);
  const float dx = float(x2 - x1), dy = float(y2 - y1);
  // Steps along the longer axis so the line leaves no gaps. From 0, 0 to 2, 10 it takes one point
  // a row, and row 5 tests x = 0 + 5 * 0.2 = 1. Equal lengths go to the column loop.
  if (std::abs(int64_t(x2) - x1) < std::abs(int64_t(y2) - y1)) {
    // Steep: one point a row.
    const int32_t ymin = std::min(y1, y2), xAtMin = y1 < y2 ? x1 : x2;
    // Only the stepping axis is cut to the box; the other coordinate is left to the frame test in
    // SolidFloor.
    const int32_t from = std::max(ymin, box.top), to = std::min(std::max(y1, y2), box.bottom);
    for (int64_t py = from; py <= to; ++py) {
      const float lx = float(xAtMin) + float(py - ymin) * (dx / dy);
      if (p.SolidFloor(lx, float(py))) return true;
    }
    return false;
  }
  const int32_t xmin = std::min(x1, x2), yAtMin = x1 < x2 ? y1 : y2;
  const int32_t from = std::max(xmin, box.left), to = std::min(std::max(x1, x2), box.right);
  for (int64_t px = from; px <= to; ++px) {
    const float ly = float(yAtMin) + float(px - xmin) * (dy / dx);
    if (p.SolidFloor(float(px), ly)) return true;
  }
  return false;
}

bool CSprite::CollisionSprite(int32_t frame1, const SRect& box1, int32_t x1, int32_t y1, const CSprite* sprite2,
                              int32_t frame2, const SRect& box2, float xscale1, float yscale1, float angle1,
                              float xscale2, float yscale2, float angle2, int32_t x2, int32_t y2) const {
  // No frames on either side is a miss. A null mask is not: the placement then counts as solid
  // over its whole frame.
  if (!sprite2 || m_frameCount <= 0 || sprite2->m_frameCount <= 0) return false;
  const uint8_t* mask1 = Mask(frame1);
  const uint8_t* mask2 = sprite2->Mask(frame2);
  int32_t left = std::max(box1.left, box2.left), right = std::min(box1.right, box2.right);
  int32_t top = std::max(box1.top, box2.top), bottom = std::min(box1.bottom, box2.bottom);
  if (left > right || top > bottom) return false;
  int form = 2;
  // One form serves both sprites: if either is turned, both use the rotated mapping, and if either
  // is scaled, neither uses whole pixels.
  if (angle1 == 0 && angle2 == 0) form = (xscale1 == 1 && yscale1 == 1 && xscale2 == 1 && yscale2 == 1) ? 0 : 1;
  SPlacement a = Place(this, mask1, x1, y1, xscale1, yscale1, angle1);
  SPlacement b = Place(sprite2, mask2, x2, y2, xscale2, yscale2, angle2);
  for (int64_t px = left; px <= right; ++px) {
    if (form == 0 && int64_t(m_xOrigin) + px - x1 < 0) continue;
    for (int64_t py = top; py <= bottom; ++py) {
      // One room pixel solid in both sprites settles it. The second sprite is looked at only where
      // the first is solid.
      if (a.SolidForm(int32_t(px), int32_t(py), form) && b.SolidForm(int32_t(px), int32_t(py), form)) return true;
    }
  }
  return false;
}
