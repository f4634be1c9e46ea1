// Bounding boxes from the mask sprite and the shape tests of an instance
// against a point, rectangle, ellipse, line or another instance. The cheap
// box rejection always comes first; masks decide only for precise requests
// on sprites with precise masks.
#include <algorithm>
#include <cmath>

#include "foundation/run_globals.h"
#include "world/collision_tracking.h"
#include "world/instance.h"
#include "world/instance_skeleton.h"
#include "world/instance_sprites.h"

namespace {

// Both options count: box edges are cut toward zero only with collisionTree on and bboxRounding
// off.
bool Truncating() { return Game_Options.collisionTree && !Game_Options.bboxRounding; }

// Used for the box edges of a sprite's mask. When truncating, 10.7 becomes 10 and -0.5 becomes 0;
// otherwise Instance_Near decides.
int32_t Conv(double v) { return Truncating() ? static_cast<int32_t>(std::trunc(v)) : Instance_Near(v); }

// The mask sprite with at least one frame.
bool MaskWithFrames(const CGameInstance* instance, SSpriteFacts& facts) {
  return InstanceSprite_Facts(Instance_MaskSprite(instance), facts) && facts.frames > 0;
}

// The fraction is dropped, so an image index of 2.9 tests frame 2. The index is not wrapped to the
// frame count here.
int32_t FrameOf(const CGameInstance* instance) { return static_cast<int32_t>(instance->m_imageIndex); }

// The common start of the tests: an up-to-date box; marked instances never collide.
bool ReadyToCollide(CGameInstance* instance) {
  // The refresh comes before the marked check, so even a marked instance leaves with a current
  // box.
  Instance_RefreshBox(instance);
  return !instance->m_marked;
}

// The corners may come in either order. Box edges are inclusive pixels, so the far side is right +
// 1: with a box of 10..19, a rectangle starting at 19.5 passes and one starting at 20 is rejected.
bool RectangleRejects(const CGameInstance* i, float x1, float y1, float x2, float y2) {
  const SInstanceBox& b = i->m_bbox;
  return std::min(x1, x2) >= float(b.right + 1) || std::max(x1, x2) < float(b.left) ||
         std::min(y1, y2) >= float(b.bottom + 1) || std::max(y1, y2) < float(b.top);
}

}  // namespace

void Compute_BoundingBox(CGameInstance* instance, bool updateTree) {
  // A copy, not a reference: box below writes straight into m_bbox, and the collision tree needs
  // the old box to update its entry.
  const SInstanceBox previous = instance->m_bbox;
  SInstanceBox& box = instance->m_bbox;
  SSpriteFacts facts;
  const float x = instance->m_x, y = instance->m_y;
  // Without a mask sprite the box shrinks to the single pixel under the position, always truncated
  // whatever Conv would do, and m_precise 0 makes the box decide later tests.
  if (!InstanceSprite_Facts(Instance_MaskSprite(instance), facts)) {
    box.left = box.right = static_cast<int32_t>(std::trunc(x));
    box.top = box.bottom = static_cast<int32_t>(std::trunc(y));
    instance->m_precise = 0;
  } else {
    const float xs = instance->m_imageXScale, ys = instance->m_imageYScale;
    const float ox = float(facts.xorigin), oy = float(facts.yorigin);
    const SInstanceBox& m = facts.mask;
    // The size is added to the already converted left edge, so it does not wobble with a
    // fractional position. Truncating, with x 100.6, origin 8, mask 0..15 and scale 1: left is 92,
    // r is 108, and the box is 92..107. At scale -1 left is 108 and r is 92; min and max restore
    // the same box.
    if (instance->m_imageAngle == 0) {
      int32_t left = Conv(x + (float(m.left) - ox) * xs);
      int32_t r = Conv(xs * float(m.right - m.left + 1) + float(left));
      box.left = std::min(left, r);
      box.right = std::max(left, r) - 1;
      int32_t top = Conv(y + (float(m.top) - oy) * ys);
      int32_t b = Conv(ys * float(m.bottom - m.top + 1) + float(top));
      box.top = std::min(top, b);
      box.bottom = std::max(top, b) - 1;
    } else {
      // Mask edges relative to the origin, scaled but not yet turned. The + 1 takes the outer side
      // of the last pixel, and the later - 1 makes the edge inclusive again.
      const double x0 = (std::min(m.left, m.right) - ox) * double(xs);
      const double x1 = (std::max(m.left, m.right) + 1 - ox) * double(xs);
      const double y0 = (std::min(m.top, m.bottom) - oy) * double(ys);
      const double y1 = (std::max(m.top, m.bottom) + 1 - oy) * double(ys);
      // Degrees to radians. The factor is a float widened to double; a more exact constant could
      // shift an edge by a pixel.
      const double radians = double(instance->m_imageAngle) * double(0.017453292f);
      const double c = std::cos(radians), s = std::sin(radians);
      // The x and y terms vary independently, so adding their separate extremes gives the extreme
      // over all four corners. A 16 by 4 area with its origin at the top left, turned 90 degrees,
      // spans roughly x..x+4 and y-16..y.
      box.left = Conv(x + std::min(c * x1, c * x0) + std::min(s * y1, s * y0));
      box.right = Conv(x + std::max(c * x1, c * x0) + std::max(s * y1, s * y0)) - 1;
      box.top = Conv(y + std::min(c * y1, c * y0) - std::max(s * x1, s * x0));
      box.bottom = Conv(y + std::max(c * y1, c * y0) - std::min(s * x1, s * x0)) - 1;
    }
    instance->m_precise = facts.precise ? 1 : 0;
    // A skeleton with bounding polygons: the box of its posed polygons.
    if (facts.skeleton && InstanceSkeleton_Box(instance, box)) instance->m_precise = 1;
  }
  instance->m_bboxDirty = 0;
  // With updateTree false the tree keeps its old entry, and since the dirty flag is already
  // cleared, that flag will not make Instance_RefreshBox pass the change on later.
  if (updateTree) Collision_UpdateInstance(instance, previous);
}

void Instance_RefreshBox(CGameInstance* instance) {
  // An instance with a skeleton is recomputed on every call, whatever the dirty flag says.
  if (instance->m_bboxDirty || instance->ExtrasRead().skeleton) Compute_BoundingBox(instance, true);
}

bool CGameInstance::CollisionPoint(bool precise, float px, float py) {
  if (!ReadyToCollide(this)) return false;
  // Left and top belong to the box, right + 1 and bottom + 1 do not. Written as a negated
  // "inside", so a NaN coordinate counts as a miss.
  if (!(float(m_bbox.left) <= px && px < float(m_bbox.right + 1) && float(m_bbox.top) <= py &&
        py < float(m_bbox.bottom + 1)))
    return false;
  SSpriteFacts facts;
  if (!MaskWithFrames(this, facts)) return false;
  // Skeletons are asked even for an imprecise point, unlike the rectangle, ellipse and line tests.
  // The answer counts only if found was set; otherwise the mask rules below apply.
  if (facts.skeleton) {
    bool found = false;
    const bool hit = InstanceSkeleton_Point(this, px, py, found);
    if (found) return hit;
  }
  if (!precise || !facts.precise) return true;
  return InstanceSprite_Point(Instance_MaskSprite(this), FrameOf(this), m_bbox, Instance_Near(m_x), Instance_Near(m_y),
                              Instance_Near(px), Instance_Near(py), m_imageXScale, m_imageYScale, m_imageAngle);
}

bool CGameInstance::CollisionRectangle(bool precise, float x1, float y1, float x2, float y2) {
  if (!ReadyToCollide(this) || RectangleRejects(this, x1, y1, x2, y2)) return false;
  // The box is enough here even for an instance without a mask sprite, whereas CollisionPoint
  // demands a frame first.
  if (!precise || m_precise != 1) return true;
  // A skeleton with bounding polygons: the polygons decide.
  bool found = false;
  const bool hit = InstanceSkeleton_Rectangle(this, x1, y1, x2, y2, found);
  if (found) return hit;
  SSpriteFacts facts;
  if (!MaskWithFrames(this, facts)) return false;
  SInstanceBox rectangle{Instance_Near(std::min(x1, x2)), Instance_Near(std::min(y1, y2)),
                         Instance_Near(std::max(x1, x2)), Instance_Near(std::max(y1, y2))};
  return InstanceSprite_Rectangle(Instance_MaskSprite(this), FrameOf(this), m_bbox, Instance_Near(m_x), Instance_Near(m_y),
                                  rectangle, m_imageXScale, m_imageYScale, m_imageAngle);
}

bool CGameInstance::CollisionEllipse(bool precise, float x1, float y1, float x2, float y2) {
  if (!ReadyToCollide(this) || RectangleRejects(this, x1, y1, x2, y2)) return false;
  // With no width or height left after rounding there is no ellipse to measure, so the shape is
  // tested as a rectangle.
  if (Instance_Near(x1) == Instance_Near(x2) || Instance_Near(y1) == Instance_Near(y2))
    return CollisionRectangle(precise, x1, y1, x2, y2);
  const int32_t A = Instance_Near(std::min(x1, x2)), B = Instance_Near(std::min(y1, y2));
  const int32_t C = Instance_Near(std::max(x1, x2)), D = Instance_Near(std::max(y1, y2));
  // Integer division drops halves: from 0 to 5 the centre is 2 and the radius 2. The centre cx, cy
  // below keeps the unrounded coordinates.
  const double ex = double((A + C) / 2), ey = double((B + D) / 2);
  const double rx = double((C - A) / 2), ry = double((D - B) / 2);
  const double cx = (double(x1) + x2) / 2, cy = (double(y1) + y2) / 2;
  const SInstanceBox& b = m_bbox;
  // The bounding rectangles already overlap, so a centre within the box's columns or rows means
  // one of the ellipse's axes reaches the box.
  bool accepted = (cx >= b.left && cx <= b.right) || (cy >= b.top && cy <= b.bottom);
  if (!accepted) {
    // Otherwise the box lies diagonally from the centre and needs a corner in the ellipse. With
    // centre 10 and radius 10 both ways, corner (17, 17) gives 0.98 and hits, (18, 18) gives 1.28
    // and misses.
    auto outside = [&](double px, double py) {
      double dx = (px - ex) / rx, dy = (py - ey) / ry;
      return dx * dx + dy * dy > 1;
    };
    accepted = !(outside(b.left, b.top) && outside(b.left, b.bottom) && outside(b.right, b.top) &&
                 outside(b.right, b.bottom));
  }
  if (!accepted) return false;
  if (!precise || m_precise != 1) return true;
  // A skeleton with bounding polygons: the polygons decide.
  bool found = false;
  const bool hit = InstanceSkeleton_Ellipse(this, SInstanceBox{A, B, C, D}, found);
  if (found) return hit;
  SSpriteFacts facts;
  if (!MaskWithFrames(this, facts)) return false;
  return InstanceSprite_Ellipse(Instance_MaskSprite(this), FrameOf(this), m_bbox, Instance_Near(m_x), Instance_Near(m_y),
                                SInstanceBox{A, B, C, D}, m_imageXScale, m_imageYScale, m_imageAngle);
}

bool CGameInstance::CollisionLine(bool precise, float x1, float y1, float x2, float y2) {
  if (!ReadyToCollide(this) || RectangleRejects(this, x1, y1, x2, y2)) return false;
  float xa = x1, ya = y1, xb = x2, yb = y2;
  // Orders the ends left to right, since the clipping below treats xa as the left end and xb as
  // the right.
  if (x2 < x1) {
    xa = x2, ya = y2, xb = x1, yb = y1;
  }
  const float left = float(m_bbox.left), right1 = float(m_bbox.right + 1);
  // Clips the line to the box's columns. The rejection above ensures xb - xa is not zero when a
  // clip runs. For (0, 0) to (100, 50) and columns 20..59, the ends become (20, 10) and (60, 30).
  if (xa < left) {
    ya = (left - xa) * (yb - ya) / (xb - xa) + ya;
    xa = left;
  }
  if (xb > right1) {
    yb = (right1 - xb) * (yb - ya) / (xb - xa) + yb;
    xb = right1;
  }
  const float top = float(m_bbox.top), bottom1 = float(m_bbox.bottom + 1);
  // Both ends now lie within the box's columns, so the line misses only if both are above or both
  // below. The precise tests that follow get the clipped ends.
  if ((ya < top && yb < top) || (ya >= bottom1 && yb >= bottom1)) return false;
  if (!precise || m_precise != 1) return true;
  // A skeleton with bounding polygons: the polygons decide.
  bool found = false;
  const bool hit = InstanceSkeleton_Line(this, xa, ya, xb, yb, found);
  if (found) return hit;
  SSpriteFacts facts;
  if (!MaskWithFrames(this, facts)) return false;
  return InstanceSprite_Line(Instance_MaskSprite(this), FrameOf(this), m_bbox, Instance_Near(m_x), Instance_Near(m_y),
                             Instance_Near(xa), Instance_Near(ya), Instance_Near(xb), Instance_Near(yb),
                             m_imageXScale, m_imageYScale, m_imageAngle);
}

bool Collision_Instance(CGameInstance* a, CGameInstance* b, bool precise) {
  bool result = false;
  if (a != b && !a->m_marked && !b->m_marked) {
    Instance_RefreshBox(a);
    Instance_RefreshBox(b);
    const SInstanceBox &p = a->m_bbox, &q = b->m_bbox;
    SSpriteFacts fa, fb;
    // Both edges are inclusive: a right edge of 19 meets a left edge of 19 but not 20. Both
    // instances need a frame, even for an imprecise test.
    if (p.right >= q.left && q.right >= p.left && p.bottom >= q.top && q.bottom >= p.top && MaskWithFrames(a, fa) &&
        MaskWithFrames(b, fb)) {
      bool found = false;
      // The result means something only when found is set; with no skeleton on either side the
      // call is skipped and found stays false.
      const bool skeletal = (fa.skeleton || fb.skeleton) && InstanceSkeleton_Instance(a, b, found);
      if (found) {
        result = skeletal;
      } else if (!precise || (!fa.precise && !fb.precise)) {
        // One precise mask is enough to send the pair to the sprite test.
        result = true;
      } else {
        // Depends on collisionTree alone, unlike Conv: with bboxRounding also on, positions are
        // truncated here while box edges go through Instance_Near.
        auto position = [](float v) {
          return Game_Options.collisionTree ? static_cast<int32_t>(std::trunc(v)) : Instance_Near(v);
        };
        result = InstanceSprite_Sprites(a, Instance_MaskSprite(a), b, Instance_MaskSprite(b), position(a->m_x),
                                        position(a->m_y), position(b->m_x), position(b->m_y));
      }
    }
  }
  return result;
}
