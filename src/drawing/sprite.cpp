#include "drawing/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/run_globals.h"
#include "foundation/game_file.h"

namespace {

// Reads word i of a record, as a signed value.
int32_t I32(const SWadView& view, uint64_t offset) { return int32_t(view.U32(uint32_t(offset))); }

// One distance of the cull radius: the squared length in 32-bit integers
// (wrapping like the stored values do), its single-precision root rounded up.
// A square that wrapped negative has no root: its distance is 0.
int32_t CornerDistance(int32_t dx, int32_t dy) {
  int32_t squared = int32_t(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
  if (squared <= 0) return 0;
  return int32_t(std::ceil(std::sqrt(float(squared))));
}

}  // namespace

void CSprite::Clear() {
  m_skeleton = nullptr;
  m_pageEntryOffsets = nullptr;
  m_frameCount = 0;
  m_bbox = SRect{};
  m_width = m_height = 1;
  m_transparent = 1;
  m_smooth = 0;
  m_preload = 1;
  m_bboxMode = 0;
  m_precise = 1;
  m_xOrigin = m_yOrigin = 0;
  m_masksBuilt = false;
  m_name = nullptr;
  m_index = 0;
  m_kind = kBitmap;
}

void CSprite::SetBBoxMode(int32_t mode) {
  m_bboxMode = mode;
  // Automatic keeps the box the frames gave; manual keeps the last box set.
  if (mode == 1) m_bbox = SRect{0, 0, m_width - 1, m_height - 1};
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (m_bboxMode != 2) return;
  m_bbox = SRect{left, top, right, bottom};
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t kind, int32_t tolerance) {
  m_separateMasks = separate ? 1 : 0;
  SetBBoxMode(mode);
  SetBBox(left, top, right, bottom);
}

void CSprite::ComputeCullRadius() {
  int32_t w = m_width, h = m_height, ox = m_xOrigin, oy = m_yOrigin;
  int32_t wx = int32_t(uint32_t(w) - uint32_t(ox)), hy = int32_t(uint32_t(h) - uint32_t(oy));
  m_cullRadius = std::max({CornerDistance(ox, oy), CornerDistance(wx, oy), CornerDistance(ox, hy),
                           CornerDistance(wx, hy)});
}

bool CSprite::LoadFromChunk(const SWadView& view, uint32_t record) {
  Clear();
  if (!view.Contains(record, 0x3C)) {
    GameFile_Damaged("A sprite record lies outside the file");
    return false;
  }
  m_width = I32(view, record + 0x04);
  m_height = I32(view, record + 0x08);
  m_bbox.left = I32(view, record + 0x0C);
  m_bbox.right = I32(view, record + 0x10);
  m_bbox.bottom = I32(view, record + 0x14);
  m_bbox.top = I32(view, record + 0x18);
  m_transparent = view.U32(record + 0x1C) != 0;
  m_smooth = view.U32(record + 0x20) != 0;
  m_preload = view.U32(record + 0x24) != 0;
  m_bboxMode = I32(view, record + 0x28);
  m_precise = view.U32(record + 0x2C) != 0;
  m_xOrigin = I32(view, record + 0x30);
  m_yOrigin = I32(view, record + 0x34);
  int32_t frames = I32(view, record + 0x38);
  auto damaged = [&](const char* what) {
    GameFile_Damaged("The sprite record at %u: %s", record, what);
    return false;
  };
  auto fits = [&](uint64_t offset, uint64_t length) { return view.Contains(offset, length); };

  uint64_t p = uint64_t(record) + 0x3C;
  if (frames == -1) {
    if (!fits(record + 0x3C, 8)) return damaged("the extended record does not fit the file");
    m_kind = I32(view, record + 0x40);
    p = uint64_t(record) + 0x44;
    if (Run_Version2) {
      if (!fits(p, 8)) return damaged("the extended record does not fit the file");
      uint32_t speed = view.U32(uint32_t(p));
      std::memcpy(&m_playbackSpeed, &speed, 4);
      m_speedType = I32(view, p + 4);
      p += 8;
    }
    frames = 0;
    if (m_kind == kSkeleton) {
      // Five words follow one unread word: the JSON, atlas and picture
      // lengths and the page size; then the three blocks back to back.
      if (!fits(p, 24)) return damaged("the skeleton data does not fit the file");
      uint64_t length = uint64_t(view.U32(uint32_t(p + 4))) + view.U32(uint32_t(p + 8)) + view.U32(uint32_t(p + 12));
      if (!fits(p + 24, length)) return damaged("the skeleton data does not fit the file");
      m_frameCount = kSkeletonFrames;
      return true;
    }
    if (m_kind == kVector) {
      if (!fits(p, 4)) return damaged("the vector data does not fit the file");
      int32_t version = I32(view, p);
      if (version >= 8) {
        if (!fits(p + 4, 4)) return damaged("the vector data does not fit the file");
        uint32_t count = view.U32(uint32_t(p + 4));
        if (!fits(p + 8, uint64_t(count) * 4)) return damaged("the frames do not fit the file");
        m_pageEntryOffsets = view.base + p + 8;
        // The frames are those of the vector data; until it is read, one per entry.
        m_frameCount = int32_t(count);
      }
      m_vectorInFile = true;
      ComputeCullRadius();
      return true;
    }
    if (m_kind != kBitmap) return true;
  } else {
    m_kind = kBitmap;
  }
  if (Run_Version2 && frames == 0) {
    if (!fits(p, 4)) return damaged("the frame count does not fit the file");
    frames = I32(view, p);
    p += 4;
  }
  if (frames < 0) return damaged("the frame count is negative");
  if (!fits(p, uint64_t(frames) * 4 + 4)) return damaged("the frames do not fit the file");
  m_frameCount = frames;
  m_pageEntryOffsets = frames > 0 ? view.base + p : nullptr;
  p += uint64_t(frames) * 4;
  int32_t masks = I32(view, p);
  p += 4;
  m_fileMaskCount = masks;
  m_fileMasks = nullptr;
  if (masks >= 1) {
    uint64_t rowBytes = m_width > 0 ? (uint64_t(m_width) + 7) / 8 : 0;
    uint64_t maskBytes = rowBytes * uint64_t(std::max(m_height, 0));
    if (!fits(p, maskBytes * uint64_t(masks))) return damaged("the masks do not fit the file");
    m_fileMasks = view.base + p;
    m_separateMasks = masks == frames;
  }
  ComputeCullRadius();
  return true;
}

// ---- Collision tests -------------------------------------------------------
// The file's masks are not unpacked yet, so no sprite has built masks: the
// shape tests answer as the bounding boxes did, and the sprite test takes
// each frame as solid inside its rectangle.

bool CSprite::CollisionPoint(int32_t, const SRect&, int32_t, int32_t, int32_t, int32_t, float, float, float) const {
  if (!m_masksBuilt) return true;
  return m_frameCount > 0;
}

bool CSprite::CollisionRectangle(int32_t, const SRect&, int32_t, int32_t, const SRect&, float, float,
                                 float) const {
  if (!m_masksBuilt) return true;
  return m_frameCount > 0;
}

bool CSprite::CollisionEllipse(int32_t, const SRect&, int32_t, int32_t, const SRect&, float, float, float) const {
  if (!m_masksBuilt) return true;
  return m_frameCount > 0;
}

bool CSprite::CollisionLine(int32_t, const SRect&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float,
                            float, float) const {
  if (!m_masksBuilt) return true;
  return m_frameCount > 0;
}

namespace {

// Where a room pixel falls in a placed frame.
struct SPlacement {
  const CSprite* sprite;
  int32_t x, y;
  float xscale, yscale;
  float s, c;  // of the negated angle

  // Truncated frame pixel, or false when the pixel lies outside the frame.
  bool Map(int32_t px, int32_t py, int form) const {
    const int32_t w = sprite->m_width, h = sprite->m_height;
    if (form == 0) {
      int64_t u = int64_t(sprite->m_xOrigin) + px - x, v = int64_t(sprite->m_yOrigin) + py - y;
      return u >= 0 && v >= 0 && u < w && v < h;
    }
    if (form == 1) {
      // Truncated toward zero first, then tested.
      double u = std::trunc(sprite->m_xOrigin + float(px - x) / xscale);
      double v = std::trunc(sprite->m_yOrigin + float(py - y) / yscale);
      return u >= 0 && v >= 0 && u < w && v < h;
    }
    float dx = float(px - x), dy = float(py - y);
    float u = sprite->m_xOrigin + (dx * c + dy * s) / xscale;
    float v = sprite->m_yOrigin + (dy * c - dx * s) / yscale;
    // Tested as floats (NaN fails every comparison and lands outside).
    return u >= 0 && v >= 0 && u < float(w) && v < float(h);
  }
};

SPlacement Place(const CSprite* sprite, int32_t x, int32_t y, float xscale, float yscale, float angle) {
  float a = angle * -0.017453292f;
  return SPlacement{sprite, x, y, xscale, yscale, std::sin(a), std::cos(a)};
}

}  // namespace

bool CSprite::CollisionSprite(int32_t, const SRect& box1, int32_t x1, int32_t y1, const CSprite* sprite2, int32_t,
                              const SRect& box2, float xscale1, float yscale1, float angle1, float xscale2,
                              float yscale2, float angle2, int32_t x2, int32_t y2) const {
  if (!sprite2 || m_frameCount <= 0 || sprite2->m_frameCount <= 0) return false;
  int32_t left = std::max(box1.left, box2.left), right = std::min(box1.right, box2.right);
  int32_t top = std::max(box1.top, box2.top), bottom = std::min(box1.bottom, box2.bottom);
  if (left > right || top > bottom) return false;
  int form = 2;
  if (angle1 == 0 && angle2 == 0) {
    form = (xscale1 == 1 && yscale1 == 1 && xscale2 == 1 && yscale2 == 1) ? 0 : 1;
  }
  SPlacement a = Place(this, x1, y1, xscale1, yscale1, angle1);
  SPlacement b = Place(sprite2, x2, y2, xscale2, yscale2, angle2);
  for (int64_t px = left; px <= right; ++px) {
    for (int64_t py = top; py <= bottom; ++py) {
      if (a.Map(int32_t(px), int32_t(py), form) && b.Map(int32_t(px), int32_t(py), form)) return true;
    }
  }
  return false;
}
