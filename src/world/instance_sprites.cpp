// The seam between instances and the sprite resources.
#include "world/instance_sprites.h"

#include "drawing/sprite.h"

namespace {
// Copies edge by edge, so the instance code and the sprite code can each keep their own box type.
SRect Rect(const SInstanceBox& b) { return SRect{b.left, b.top, b.right, b.bottom}; }
}  // namespace

// The facts are copied out, so the caller holds no pointer into the sprite. When the sprite is
// missing they are left as they were.
bool InstanceSprite_Facts(int32_t index, SSpriteFacts& facts) {
  const CSprite* sprite = Sprite_Get(index);
  if (!sprite) return false;
  facts.frames = sprite->m_frameCount;
  facts.width = sprite->m_width;
  facts.height = sprite->m_height;
  facts.xorigin = sprite->m_xOrigin;
  facts.yorigin = sprite->m_yOrigin;
  facts.mask = SInstanceBox{sprite->m_bbox.left, sprite->m_bbox.top, sprite->m_bbox.right, sprite->m_bbox.bottom};
  facts.precise = sprite->m_precise != 0;
  facts.skeleton = sprite->m_kind == CSprite::kSkeleton;
  return true;
}

// A missing sprite counts as no hit, here and in the tests below. The frame is handed on
// unchecked, and scales and angle are applied by the sprite's own test.
bool InstanceSprite_Point(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y, int32_t px,
                          int32_t py, float xscale, float yscale, float angle) {
  const CSprite* s = Sprite_Get(sprite);
  return s && s->CollisionPoint(frame, Rect(box), x, y, px, py, xscale, yscale, angle);
}

bool InstanceSprite_Rectangle(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y,
                              const SInstanceBox& rectangle, float xscale, float yscale, float angle) {
  const CSprite* s = Sprite_Get(sprite);
  return s && s->CollisionRectangle(frame, Rect(box), x, y, Rect(rectangle), xscale, yscale, angle);
}

// The ellipse is given by a rectangle's four edges, just as in the rectangle test.
bool InstanceSprite_Ellipse(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y,
                            const SInstanceBox& rectangle, float xscale, float yscale, float angle) {
  const CSprite* s = Sprite_Get(sprite);
  return s && s->CollisionEllipse(frame, Rect(box), x, y, Rect(rectangle), xscale, yscale, angle);
}

bool InstanceSprite_Line(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y, int32_t x1,
                         int32_t y1, int32_t x2, int32_t y2, float xscale, float yscale, float angle) {
  const CSprite* s = Sprite_Get(sprite);
  return s && s->CollisionLine(frame, Rect(box), x, y, x1, y1, x2, y2, xscale, yscale, angle);
}

// The sprites are passed apart from the instances because a mask may be another sprite than the
// one shown, and the places because the caller chooses their rounding. Frame, box, scales and
// angle are read from the instances, so both boxes must be current.
bool InstanceSprite_Sprites(const CGameInstance* a, int32_t spriteA, const CGameInstance* b, int32_t spriteB,
                            int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  const CSprite* s = Sprite_Get(spriteA);
  // Frames are truncated: image index 3.7 tests frame 3. Only sprite A is checked, because the
  // test is called on it; the lookup of B is passed on as it comes, null included.
  return s && s->CollisionSprite(static_cast<int32_t>(a->m_imageIndex), Rect(a->m_bbox), xa, ya, Sprite_Get(spriteB),
                                 static_cast<int32_t>(b->m_imageIndex), Rect(b->m_bbox), a->m_imageXScale,
                                 a->m_imageYScale, a->m_imageAngle, b->m_imageXScale, b->m_imageYScale,
                                 b->m_imageAngle, xb, yb);
}
