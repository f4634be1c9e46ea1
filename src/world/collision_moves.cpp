/*
 * Moves an instance or turns its motion according to which places are free, asking Passes about
 * each place. Contact and outside moves go one unit at a time along a direction, bouncing probes
 * places around the instance and changes its direction or speeds, and the random move tries places
 * until one is free. Angles are in degrees with y growing downwards, which is why the sine is
 * negated.
 */
#include "world/collision_moves.h"

#include <cmath>

#include "foundation/random.h"
#include "world/collision_queries.h"
#include "world/instance.h"
#include "world/instance_sprites.h"
#include "world/room.h"

namespace {

// Narrowing to float here matches what SetPosition receives, so the place tested is exactly the
// place taken.
bool Passes(CGameInstance* instance, bool all, double x, double y) {
  return all ? Command_PlaceEmpty(instance, float(x), float(y)) : Command_PlaceFree(instance, float(x), float(y));
}

int32_t StepCount(float maxSteps) { return maxSteps > 0 ? Instance_Near(maxSteps) : 1000; }

// A draw in low .. high - 1; a range of no width gives its start.
int32_t Draw(int32_t low, int32_t high) {
  // The width is computed in 64 bits because high minus low can exceed an int32_t; it is then
  // capped at INT32_MAX for Random_Int.
  const int64_t width = int64_t(high) - int64_t(low);
  if (width <= 0) return low;
  return low + Random_Int(int32_t(std::min<int64_t>(width, INT32_MAX)));
}

}  // namespace

void Command_MoveContact(CGameInstance* instance, bool all, float direction, float maxSteps) {
  if (!instance) return;
  const int32_t steps = StepCount(maxSteps);
  const double radians = double(direction) * kDegToRadWide;
  const double ux = std::cos(radians), uy = -std::sin(radians);
  if (!Passes(instance, all, instance->m_x, instance->m_y)) return;
  for (int32_t k = 0; k < steps; ++k) {
    // The next place is tested before it is taken, so the instance ends on the last one that
    // passed. Direction 90 gives a step of about 0, -1, straight up.
    const double x = instance->m_x + ux, y = instance->m_y + uy;
    if (!Passes(instance, all, x, y)) break;
    instance->SetPosition(float(x), float(y));
  }
}

void Command_MoveOutside(CGameInstance* instance, bool all, float direction, float maxSteps) {
  if (!instance) return;
  const int32_t steps = StepCount(maxSteps);
  const double radians = double(direction) * kDegToRadWide;
  const double ux = std::cos(radians), uy = -std::sin(radians);
  // Here the test is on the current place, so an instance that is already free does not move. One
  // still blocked after the last step stays where it got to.
  for (int32_t k = 0; k < steps && !Passes(instance, all, instance->m_x, instance->m_y); ++k)
    instance->SetPosition(float(instance->m_x + ux), float(instance->m_y + uy));
}

void Command_MoveBounce(CGameInstance* instance, bool advanced, bool all) {
  if (!instance) return;
  bool collided = false;
  if (!Passes(instance, all, instance->m_x, instance->m_y)) {
    // The probes below must start from where the instance was before it ran into something, so x0
    // and y0 are read after this.
    instance->SetPosition(instance->m_xprevious, instance->m_yprevious);
    collided = true;
  }
  const double x0 = instance->m_x, y0 = instance->m_y;
  if (advanced) {
    // The direction is rounded to tens of degrees: 47 becomes 50.
    const double d = 10.0 * Instance_Near(double(instance->m_direction) * 0.1);
    const double s = instance->m_speed;
    auto freeAt = [&](double angle) {
      const double r = angle * kDegToRadWide;
      return Passes(instance, all, x0 + std::cos(r) * s, y0 - std::sin(r) * s);
    };
    // If no angle is free, the defaults d - 350 and d + 350 stand and the result is 180 + d, a
    // plain reversal.
    double e = d - 350;
    for (int32_t k = 1; k <= 35; ++k) {
      if (freeAt(d - 10.0 * k)) {
        e = d - 10.0 * k;
        break;
      }
      collided = true;
    }
    double f = d + 350;
    bool foundF = false;
    for (int32_t k = 1; k <= 35; ++k) {
      if (freeAt(d + 10.0 * k)) {
        f = d + 10.0 * k;
        foundF = true;
        break;
      }
      collided = true;
    }
    // With the start and the first angle on both sides free, nothing was met and the direction is
    // kept.
    if (foundF && !collided) return;
    // The free angles on both sides show how the obstacle lies, and the direction is mirrored on
    // it. Moving at 50 under a ceiling that leaves 0 and 180 free gives 180 - 50 + 0 + 180 = 310,
    // which is 50 degrees downwards.
    instance->SetDirection(float(180.0 - d + e + f));
    return;
  }
  const float h = instance->m_hspeed, v = instance->m_vspeed;
  const bool hfree = Passes(instance, all, x0 + h, y0);
  const bool vfree = Passes(instance, all, x0, y0 + v);
  const bool dfree = Passes(instance, all, x0 + h, y0 + v);
  // Both speeds turn when both axes are blocked, or when only the diagonal is, as on hitting a
  // corner head-on. If all three places are free, nothing changes.
  if ((!hfree && !vfree) || (hfree && vfree && !dfree)) {
    instance->SetHSpeed(-instance->m_hspeed);
    instance->SetVSpeed(-instance->m_vspeed);
  } else if (!hfree) {
    instance->SetHSpeed(-instance->m_hspeed);
  } else if (!vfree) {
    instance->SetVSpeed(-instance->m_vspeed);
  }
}

void Command_MoveRandom(CGameInstance* instance, int32_t hsnap, int32_t vsnap, int32_t attempts) {
  if (!instance) return;
  CGameRoom* room = Room_Running();
  int32_t lowX = 0, highX = room->m_width, lowY = 0, highY = room->m_height;
  SSpriteFacts facts;
  const int32_t mask = Instance_MaskSprite(instance);
  if (InstanceSprite_Facts(instance->m_spriteIndex, facts) || InstanceSprite_Facts(mask, facts)) {
    // The box edges are read next, so a stale box has to be recomputed first.
    if (instance->m_bboxDirty) Compute_BoundingBox(instance, true);
    const SInstanceBox& b = instance->m_bbox;
    // The ranges are for the instance's origin, shifted by its distance to the box edges. With x
    // 100, left 90, right 109 and a room 640 wide, low is 10 and high is 631; a draw of 630 puts
    // the right edge at 639.
    lowX = Instance_Near(double(instance->m_x) - b.left);
    highX = Instance_Near(double(instance->m_x) + room->m_width - b.right);
    lowY = Instance_Near(double(instance->m_y) - b.top);
    highY = Instance_Near(double(instance->m_y) + room->m_height - b.bottom);
  }
  for (int32_t k = 0; k < attempts; ++k) {
    double x = Draw(lowX, highX);
    double y = Draw(lowY, highY);
    // Snapping rounds down to a multiple: 37 with a snap of 16 becomes 32. A snap of zero or less
    // is skipped, which also avoids dividing by zero.
    if (hsnap >= 1) x = hsnap * std::floor(x / hsnap);
    if (vsnap > 0) y = vsnap * std::floor(y / vsnap);
    if (Command_PlaceFree(instance, float(x), float(y))) {
      instance->SetPosition(float(x), float(y));
      return;
    }
  }
}
