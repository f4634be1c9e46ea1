// Motion of an instance along a path: start, the per-step advance with the
// end actions, and the path position fields.
#include <algorithm>
#include <cmath>

#include "world/instance.h"
#include "world/path.h"
#include "world/path_table.h"

namespace {

// Whether the index names a path; length gets its length.
bool PathUsable(int32_t index, float& length) {
  const CPath* path = Path_Get(index);
  length = path ? path->GetLength() : 0;
  return path != nullptr;
}
// Looks the path up without a null test, so callers must first have had true from PathUsable for
// the same index.
SPathPoint PathAt(int32_t index, float t) { return Path_Get(index)->GetPosition(t); }

}  // namespace

// NaN needs its own test because clamp compares false on both sides and would hand it back.
void CGameInstance::SetPathPosition(float p) { m_pathPosition = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f); }

void CGameInstance::SetPathPositionPrevious(float p) {
  m_pathPositionPrevious = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
}

// A negative path just stops the current one and leaves the other path fields as they were.
// Otherwise the settings are stored and the origin is fixed, from which StepPath measures every
// later position.
void CGameInstance::StartPath(int32_t path, bool relative, int32_t endAction, float speed, float scale,
                              float orientation) {
  m_pathIndex = path;
  if (path < 0) return;
  float length;
  // StepPath divides by the length, so a path of length 0 is refused like a missing one, before
  // any setting is touched.
  if (!PathUsable(path, length) || !(length > 0)) {
    m_pathIndex = -1;
    return;
  }
  SInstanceExtras& e = Extras();
  e.pathSpeed = speed;
  // A negative speed runs the path backwards, so it starts from the far end.
  const float start = speed >= 0 ? 0.0f : 1.0f;
  m_pathPosition = m_pathPositionPrevious = start;
  e.pathScale = scale;
  if (scale < 0) {
    m_pathIndex = -1;
    return;
  }
  e.pathOrientation = orientation;
  e.pathEndAction = endAction;
  // A relative path takes the instance's present place as its origin and does not move it yet. An
  // absolute one puts the instance on the starting point, but its origin is still the point at 0,
  // even when running backwards, because StepPath takes offsets from that point.
  if (relative) {
    e.pathXStart = m_x;
    e.pathYStart = m_y;
  } else {
    SPathPoint at = PathAt(path, start);
    SetPosition(at.x, at.y);
    SPathPoint origin = PathAt(path, 0);
    e.pathXStart = origin.x;
    e.pathYStart = origin.y;
  }
}

bool CGameInstance::StepPath() {
  // The path stays in hand when an end action stops it: the step still places
  // the instance on it.
  const int32_t path = m_pathIndex;
  if (path < 0) return false;
  float length;
  if (!PathUsable(path, length) || !(length > 0)) return false;
  SInstanceExtras& e = Extras();
  const SPathPoint here = PathAt(path, m_pathPosition);
  // The point's speed is a percentage, and the position is a fraction of the whole path: speed 4
  // at 100 percent, scale 1 and length 200 advances 0.02, while scale 2 advances 0.01.
  m_pathPosition += e.pathSpeed * (here.speed / (e.pathScale * 100.0f)) / length;

  bool ended = false;
  if (m_pathPosition >= 1 || m_pathPosition <= 0) {
    // With speed 0 the position can rest on an end, which does not count as reaching it.
    ended = e.pathSpeed != 0;
    switch (e.pathEndAction) {
      case 0:
        if (e.pathSpeed < 0) {
          m_pathIndex = -1;
          m_pathPosition = 0;
        } else if (e.pathSpeed > 0) {
          m_pathIndex = -1;
          m_pathPosition = 1;
        } else {
          ended = false;
        }
        break;
      case 1:
        // The overshoot is kept: 1.05 goes on from 0.05, and -0.05 from 0.95. The origin stays, so
        // the instance returns to the other end of the path.
        m_pathPosition += m_pathPosition >= 0 ? -1.0f : 1.0f;
        break;
      case 2: {
        // The origin moves by the scaled and rotated vector from the first point to the last, so
        // the next lap begins where this one ended. For a path from 0,0 to 100,0 at scale 1,
        // orientation 0 shifts it by 100,0 and orientation 90 by 0,-100.
        const SPathPoint first = PathAt(path, 0), last = PathAt(path, 1);
        const double o = double(e.pathOrientation) * kDegToRadWide;
        const double px = double(last.x) - first.x, py = double(last.y) - first.y;
        const float dx = static_cast<float>(e.pathScale * (std::sin(o) * py + std::cos(o) * px));
        const float dy = static_cast<float>(e.pathScale * (std::cos(o) * py - std::sin(o) * px));
        if (m_pathPosition >= 0) {
          e.pathXStart += dx;
          e.pathYStart += dy;
          m_pathPosition -= 1;
        } else {
          e.pathXStart -= dx;
          e.pathYStart -= dy;
          m_pathPosition += 1;
        }
        break;
      }
      case 3:
        if (m_pathPosition >= 0) {
          // The overshoot is reflected and the speed's sign turned: 1.03 becomes 0.97 running
          // backwards, and below the start -0.03 becomes 0.03 running forwards.
          m_pathPosition = 2 - m_pathPosition;
          e.pathSpeed = -std::fabs(e.pathSpeed);
        } else {
          m_pathPosition = -m_pathPosition;
          e.pathSpeed = std::fabs(e.pathSpeed);
        }
        break;
      default:
        m_pathIndex = -1;
        m_pathPosition = 1;
        break;
    }
  }

  // The target point: the path point relative to its start, rotated by the
  // orientation, scaled and placed at the path origin.
  const SPathPoint at = PathAt(path, m_pathPosition), origin = PathAt(path, 0);
  const double o = double(e.pathOrientation) * kDegToRadWide;
  const double px = double(at.x) - origin.x, py = double(at.y) - origin.y;
  const float tx = static_cast<float>(e.pathXStart + e.pathScale * (std::sin(o) * py + std::cos(o) * px));
  const float ty = static_cast<float>(e.pathYStart + e.pathScale * (std::cos(o) * py - std::sin(o) * px));
  // The step is first written as hspeed and vspeed so that ComputeSpeedFromHV turns the direction
  // along the path.
  if (tx - m_x != m_hspeed) {
    m_hspeed = tx - m_x;
    ComputeSpeedFromHV();
  }
  if (ty - m_y != m_vspeed) {
    m_vspeed = ty - m_y;
    ComputeSpeedFromHV();
  }
  // The fields are zeroed directly because ComputeSpeedFromHV would reset the direction to 0 for
  // zero components. The move itself is made by the assignment below, not by the speed.
  if (m_speed != 0) {
    m_speed = 0;
    m_hspeed = 0;
    m_vspeed = 0;
    MarkMoved();
  }
  if (tx != m_x || ty != m_y) {
    m_x = tx;
    m_y = ty;
    MarkMoved();
  }
  return ended;
}
