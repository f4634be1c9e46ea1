// Motion of an instance: position, the coupled direction and speed against
// hspeed and vspeed (computed values snapped to integers within 0.0001),
// friction and gravity.
#include <cmath>

#include "world/instance.h"

namespace {
// The factor is rounded to float before it is widened, so angles carry the float rounding of
// 180/pi although the arithmetic is double.
constexpr double kRadToDeg = double(57.295776f);

// The direction wrapped into 0..360 (360 itself becomes 0). A floating
// remainder keeps huge values quick; a value that is not a number or not
// finite gives 0.
float WrapDirection(float d) {
  if (!std::isfinite(d)) return 0.0f;
  float r = std::fmod(d, 360.0f);
  // A tiny negative remainder such as -0.000001 plus 360 rounds to exactly 360 in float, which is
  // why a second remainder follows to turn it into 0.
  if (r < 0) r += 360.0f;
  return std::fmod(r, 360.0f);
}
}  // namespace

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t Instance_Near(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

float Instance_Snap(float v) {
  float n = std::nearbyint(v);
  // A snapped zero is +0.
  return std::fabs(v - n) < 0.0001f ? n + 0.0f : v;
}

void CGameInstance::SetPosition(float x, float y) {
  if (x == m_x && y == m_y) return;
  m_x = x;
  m_y = y;
  MarkMoved();
}

// Y grows downwards, hence the negated sine: direction 90 at speed 4 gives hspeed 0 and vspeed -4.
// An unchanged direction is not skipped, so both components are always rebuilt.
void CGameInstance::SetDirection(float direction) {
  m_direction = WrapDirection(direction);
  double radians = double(m_direction) * kDegToRadWide;
  m_hspeed = Instance_Snap(static_cast<float>(std::cos(radians) * m_speed));
  m_vspeed = Instance_Snap(static_cast<float>(-std::sin(radians) * m_speed));
  MarkMoved();
}

// The direction is left alone even at speed 0, so a stopped instance keeps its heading.
void CGameInstance::SetSpeed(float speed) {
  if (speed == m_speed) return;
  m_speed = speed;
  double radians = double(m_direction) * kDegToRadWide;
  m_hspeed = Instance_Snap(static_cast<float>(std::cos(radians) * m_speed));
  m_vspeed = Instance_Snap(static_cast<float>(-std::sin(radians) * m_speed));
  MarkMoved();
}

void CGameInstance::SetHSpeed(float hspeed) {
  if (hspeed == m_hspeed) return;
  m_hspeed = hspeed;
  ComputeSpeedFromHV();
}

void CGameInstance::SetVSpeed(float vspeed) {
  if (vspeed == m_vspeed) return;
  m_vspeed = vspeed;
  ComputeSpeedFromHV();
}

// Rebuilds direction and speed from the components, which stay unsnapped: h 3 and v -4 give about
// 53.13 and 5, v 4 gives about 306.87. With both components 0 the direction becomes 0, unlike a
// stop through SetSpeed.
void CGameInstance::ComputeSpeedFromHV() {
  const double h = m_hspeed, v = m_vspeed;
  float direction;
  if (h != 0) {
    double a = std::atan2(v, h) * kRadToDeg;
    direction = static_cast<float>(a > 0 ? 360.0 - a : -a);
  } else {
    direction = v > 0 ? 270.0f : v < 0 ? 90.0f : 0.0f;
  }
  // Snapping can lift 359.99995 to 360, which the remainder brings back to 0.
  m_direction = std::fmod(Instance_Snap(direction), 360.0f);
  m_speed = Instance_Snap(static_cast<float>(std::sqrt(h * h + v * v)));
  MarkMoved();
}

void CGameInstance::AddMotion(float direction, float amount) {
  double radians = double(direction) * kDegToRadWide;
  m_hspeed = std::fma(static_cast<float>(std::cos(radians)), amount, m_hspeed);
  m_vspeed = std::fma(static_cast<float>(-std::sin(radians)), amount, m_vspeed);
  ComputeSpeedFromHV();
}

void CGameInstance::ApplyFrictionGravity() {
  if (m_friction != 0) {
    const float s = m_speed;
    // Friction works towards zero from either sign: speed 2 with friction 0.5 becomes 1.5, and -2
    // becomes -1.5. When the result crosses zero, as 0.3 does, the instance stops instead of
    // reversing.
    const float n = s > 0 ? s - m_friction : s + m_friction;
    if (s != 0 && ((s > 0 && n < 0) || (s < 0 && n > 0))) {
      m_speed = 0;
      m_hspeed = 0;
      m_vspeed = 0;
      MarkMoved();
    } else if (s != 0 && n != s) {
      m_speed = n;
      double radians = double(m_direction) * kDegToRadWide;
      m_hspeed = Instance_Snap(static_cast<float>(std::cos(radians) * m_speed));
      m_vspeed = Instance_Snap(static_cast<float>(-std::sin(radians) * m_speed));
      MarkMoved();
    }
  }
  // Gravity adds to the components friction has just slowed, so direction and speed are derived
  // again afterwards.
  if (m_gravity != 0) {
    double radians = double(GravityDirection()) * kDegToRadWide;
    m_hspeed += static_cast<float>(std::cos(radians) * m_gravity);
    m_vspeed += static_cast<float>(-std::sin(radians) * m_gravity);
    ComputeSpeedFromHV();
  }
}
