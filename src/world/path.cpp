/*
 * Keeps control points and rebuilds a polyline from them after each edit; places along the path
 * are then read from the polyline alone. Edits change m_points or a setting and end in Recompute,
 * which fills m_computed, straight or through ComputeSmooth and Subdivide, and then sums lengths
 * and time. GetPosition relies on those lengths never falling from one point to the next.
 */
#include "world/path.h"

#include <algorithm>
#include <cmath>

#include "foundation/game_file.h"

namespace {

// Subdivision of smooth paths goes no deeper than this, whatever precision a
// game file gives: each level doubles the points of a piece, and a damaged
// file must not make the loader compute for ever.
constexpr int32_t kMaxSubdivision = 16;

SPathPoint Mid(const SPathPoint& a, const SPathPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

float SquaredLeg(const SPathPoint& a, const SPathPoint& b) {
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// Reads a header of 20 bytes (kind at 4, closed at 8, precision at 12, count at 16) and then 12
// bytes a point. Both range checks come before the first member is written, so a refused record
// leaves the path as it was. The sizes are 64-bit, so a huge count cannot wrap past the check.
bool CPath::LoadFromChunk(const SWadView& view, uint32_t record) {
  if (!view.Contains(record, 20)) {
    GameFile_Damaged("The path record at %u lies outside the file", record);
    return false;
  }
  int32_t count = int32_t(view.U32(record + 16));
  if (count < 0 || !view.Contains(uint64_t(record) + 20, uint64_t(count) * 12)) {
    GameFile_Damaged("The points of the path record at %u do not fit the file", record);
    return false;
  }
  m_kind = int32_t(view.U32(record + 4));
  m_closed = view.U32(record + 8) != 0;
  m_precision = int32_t(view.U32(record + 12));
  m_points.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    uint64_t at = uint64_t(record) + 20 + 12 * uint64_t(i);
    m_points[size_t(i)] = {view.F32(at), view.F32(at + 4), view.F32(at + 8)};
  }
  Recompute();
  return true;
}

void CPath::SetKind(int32_t kind) {
  m_kind = (kind == kStraight || kind == kSmooth) ? kind : kStraight;
  Recompute();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed;
  Recompute();
}

void CPath::SetPrecision(int32_t precision) {
  m_precision = std::clamp(precision, 0, 8);
  Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  m_points.push_back({x, y, speed});
  Recompute();
  return int32_t(m_points.size()) - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n > GetNumber()) return;
  m_points.insert(m_points.begin() + n, SPathPoint{x, y, speed});
  Recompute();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n >= GetNumber()) return;
  m_points[size_t(n)] = {x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t n) {
  if (n < 0 || n >= GetNumber()) return;
  m_points.erase(m_points.begin() + n);
  Recompute();
}

void CPath::Clear() {
  // Kind, closed flag and precision stay; the rest is set to what Recompute gives for no points.
  m_points = {};
  m_computed = {};
  m_length = 0;
  m_time = 0;
}

void CPath::Assign(const CPath* source) {
  if (!source || source == this) return;
  m_kind = source->m_kind;
  m_closed = source->m_closed;
  m_precision = source->m_precision;
  m_points = source->m_points;
  Recompute();
}

void CPath::Append(const CPath* source) {
  if (!source || source->m_points.empty()) return;
  std::vector<SPathPoint> added = source->m_points;  // the source may be this path
  m_points.insert(m_points.end(), added.begin(), added.end());
  Recompute();
}

void CPath::Reverse() {
  if (m_points.size() < 2) return;
  std::reverse(m_points.begin(), m_points.end());
  Recompute();
}

void CPath::Shift(float dx, float dy) {
  for (SPathPoint& point : m_points) {
    point.x += dx;
    point.y += dy;
  }
  Recompute();
}

// The box is that of the control points, not of the smooth curve, which may be smaller. Mirroring
// x = 10 and 30 about the centre 20 shifts them to -10 and 10, negates them and shifts back to 30
// and 10.
template <typename Change>
void CPath::AboutCentre(Change&& change) {
  if (m_points.empty()) return;
  float minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
  for (const SPathPoint& point : m_points) {
    minX = std::min(minX, point.x);
    maxX = std::max(maxX, point.x);
    minY = std::min(minY, point.y);
    maxY = std::max(maxY, point.y);
  }
  float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  Shift(-cx, -cy);
  for (SPathPoint& point : m_points) change(point);
  Recompute();
  Shift(cx, cy);
}

void CPath::Mirror() {
  AboutCentre([](SPathPoint& point) { point.x = -point.x; });
}

void CPath::Flip() {
  AboutCentre([](SPathPoint& point) { point.y = -point.y; });
}

// The angle is in degrees. At 90 the offset (1, 0) from the centre becomes (0, -1),
// counter-clockwise where y grows downwards.
void CPath::Rotate(float angle) {
  float radians = angle * 0.017453292f;
  float s = std::sin(radians), c = std::cos(radians);
  AboutCentre([&](SPathPoint& point) {
    float x = point.x, y = point.y;
    point.x = c * x + s * y;
    point.y = c * y - s * x;
  });
}

void CPath::Rescale(float xscale, float yscale) {
  AboutCentre([&](SPathPoint& point) {
    point.x *= xscale;
    point.y *= yscale;
  });
}

SPathPoint CPath::GetPoint(int32_t n) const {
  if (n < 0 || n >= GetNumber()) return {0, 0, 1};
  return m_points[size_t(n)];
}

SPathPoint CPath::GetPosition(float t) const {
  const size_t m = m_computed.size();
  if (m == 0) return {0, 0, 100};
  auto at = [&](size_t i) {
    const SPathComputedPoint& p = m_computed[i];
    return SPathPoint{p.x, p.y, p.speed};
  };
  if (m == 1 || m_length == 0) return at(0);
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  if (t == 0) return at(0);
  if (t == 1) return at(m - 1);
  float d = m_length * t;
  // Finds the leg that holds distance d; stopping at m - 2 keeps i + 1 a valid index. With l = 0,
  // 40, 80 and t = 0.75, d is 60, i ends at 1 and f is (60 - 40) / 40 = 0.5.
  size_t i = 0;
  while (i < m - 2 && d >= m_computed[i + 1].l) ++i;
  const SPathComputedPoint& a = m_computed[i];
  const SPathComputedPoint& b = m_computed[i + 1];
  // Points at the same place share one l, and the division below would be by zero.
  if (b.l == a.l) return at(i);
  float f = (d - a.l) / (b.l - a.l);
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

// Takes m, the middle of the quadratic curve from a to c with control point b, and halves the
// curve there. The left half goes first, then m, then the right, so points come out in path order;
// a and c are never added. A half is split further only while its leg to b is longer than 4. For a
// (0, 0), b (8, 0), c (8, 8), m is (6, 2).
void CPath::Subdivide(int32_t depth, const SPathPoint& a, const SPathPoint& b, const SPathPoint& c) {
  if (depth <= 0) return;
  SPathPoint m{((b.x + c.x) + (b.x + a.x)) * 0.25f, ((b.y + c.y) + (b.y + a.y)) * 0.25f,
               ((b.speed + c.speed) + (b.speed + a.speed)) * 0.25f};
  if (SquaredLeg(a, b) > 16) Subdivide(depth - 1, a, Mid(a, b), m);
  m_computed.push_back({m.x, m.y, m.speed, 0});
  if (SquaredLeg(b, c) > 16) Subdivide(depth - 1, m, Mid(b, c), c);
}

void CPath::ComputeSmooth() {
  const size_t n = m_points.size();
  if (n == 0) return;
  auto append = [&](const SPathPoint& p) { m_computed.push_back({p.x, p.y, p.speed, 0}); };
  if (!m_closed) append(m_points[0]);
  // Each piece runs between the midpoints of two neighbouring legs and bends towards their shared
  // point. Four open points give 2 pieces, with the end points added as they are; four closed ones
  // give 4, the indices wrapping round.
  const size_t pieces = m_closed ? n : (n >= 2 ? n - 2 : 0);
  // SetPrecision clamps to 8, but a precision from a file is stored as read, so the depth is
  // bounded here.
  const int32_t depth = std::min(m_precision, kMaxSubdivision);
  for (size_t i = 0; i < pieces; ++i) {
    const SPathPoint& a = m_points[i % n];
    const SPathPoint& b = m_points[(i + 1) % n];
    const SPathPoint& c = m_points[(i + 2) % n];
    Subdivide(depth, Mid(a, b), b, Mid(b, c));
  }
  if (m_closed) {
    // A closed path of precision 0 has no inner points and so no polyline.
    if (!m_computed.empty()) {
      SPathComputedPoint first = m_computed.front();
      m_computed.push_back(first);
    }
  } else {
    append(m_points[n - 1]);
  }
}

void CPath::Recompute() {
  m_computed.clear();
  if (m_kind == kSmooth) {
    ComputeSmooth();
  } else {
    for (const SPathPoint& p : m_points) m_computed.push_back({p.x, p.y, p.speed, 0});
    // The repeated first point makes the closing leg count in length and time: three closed points
    // give four computed ones.
    if (m_closed && !m_points.empty()) {
      SPathComputedPoint first = m_computed.front();
      m_computed.push_back(first);
    }
  }
  m_length = 0;
  m_time = 0;
  if (m_computed.empty()) return;
  m_computed[0].l = 0;
  for (size_t i = 1; i < m_computed.size(); ++i) {
    SPathComputedPoint& previous = m_computed[i - 1];
    SPathComputedPoint& point = m_computed[i];
    float dx = point.x - previous.x, dy = point.y - previous.y;
    float d = std::sqrt(dx * dx + dy * dy);
    point.l = previous.l + d;
    // The sum times 0.005 is the mean speed of the leg as a factor: speeds 100 and 50 give 0.75,
    // so a leg of 30 takes 40.
    m_time += d / ((previous.speed + point.speed) * 0.005f);
  }
  m_length = m_computed.back().l;
}
