/*
 * Keeps fixture descriptions in a table by id and turns them into Box2D shapes. A Set method picks
 * the kind and resets the data that kind uses, AddPoint then extends a polygon or chain, and
 * MakeShape checks the stored numbers and builds a new shape from them. Most checks wait until
 * MakeShape, which reports an error and returns null instead of handing the library input it
 * cannot take. The table owns the fixtures, so pointers from PhysicsFixture_Create and
 * PhysicsFixture_Find last only until the fixture is deleted.
 */
#include "physics/physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "foundation/console.h"
#include "foundation/report_name.h"
#include "interpreter/vm_error.h"
#include "physics/physics_values.h"

namespace {

// Made on first use and never freed, so the table can still be reached while other static objects
// are destroyed at exit.
std::map<int32_t, std::unique_ptr<CPhysicsFixture>>& FixtureTable() {
  static auto* table = new std::map<int32_t, std::unique_ptr<CPhysicsFixture>>();
  return *table;
}
// Raised before use, so the first id is 1. Deleting fixtures does not lower it, and a stale id
// therefore finds nothing, not a newer fixture.
int32_t g_lastId = 0;

// The library's own minimum distance between chain and polygon vertices.
constexpr float kMinVertexDistance = 0.5f * b2_linearSlop;

// Whether the library's polygon set-up takes the points: it welds points
// closer than its welding distance (keeping the first), wraps the rest in
// their convex hull and needs three hull points spanning an area, whose
// centroid and mass divide by it. The same steps in the same floats, so
// points that round onto one line far from the origin are caught as the
// library would meet them; the area must pass the square of the library's
// slop, far above the least the library's checks take.
bool PolygonHasArea(const std::vector<b2Vec2>& points) {
  std::vector<b2Vec2> welded;
  const size_t given = std::min(points.size(), size_t(b2_maxPolygonVertices));
  for (size_t i = 0; i < given; ++i) {
    const b2Vec2& p = points[i];
    bool unique = true;
    for (size_t j = 0; j < welded.size() && unique; ++j)
      unique = b2DistanceSquared(p, welded[j]) >= kMinVertexDistance * kMinVertexDistance;
    if (unique) welded.push_back(p);
  }
  const size_t n = welded.size();
  if (n < 3) return false;
  // The hull from the rightmost point (lowest y of those), turning clockwise
  // to the outermost point and, of points on one line, the farthest.
  size_t first = 0;
  for (size_t i = 1; i < n; ++i)
    if (welded[i].x > welded[first].x || (welded[i].x == welded[first].x && welded[i].y < welded[first].y))
      first = i;
  std::vector<b2Vec2> hull;
  size_t current = first;
  for (;;) {
    // Each turn adds one point, so a hull of all n points that has not come back to the first
    // would go round for ever.
    if (hull.size() == n) return false;  // no closing turn: the floats disagree
    hull.push_back(welded[current]);
    size_t next = 0;
    for (size_t j = 1; j < n; ++j) {
      // The candidate may be the current point itself, which gives a zero edge to compare with;
      // the next point takes its place.
      if (next == current) {
        next = j;
        continue;
      }
      const b2Vec2 r = welded[next] - welded[current];
      const b2Vec2 v = welded[j] - welded[current];
      const float c = b2Cross(r, v);
      if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) next = j;
    }
    current = next;
    if (next == first) break;
  }
  if (hull.size() < 3) return false;
  // Twice the area, in triangles from the first hull point.
  float area = 0;
  // The wrap runs counter-clockwise with y up, so the terms add up positive: the unit square from
  // (1,0) gives 1 + 1, an area of 1.
  for (size_t i = 1; i + 1 < hull.size(); ++i) area += b2Cross(hull[i] - hull[0], hull[i + 1] - hull[0]);
  return 0.5f * area > b2_linearSlop * b2_linearSlop;
}

}  // namespace

void Physics_Error(const char* format, ...) {
  char text[kMessageBytes];
  va_list list;
  va_start(list, format);
  Error_FormatMessage(text, format, list);
  va_end(list);
  Error_ShowRuntime(text, false);
}

// The centre goes back to the origin, so an offset has to be set after this call.
void CPhysicsFixture::SetCircleShape(float radius) {
  m_points.clear();
  m_capacity = 0;
  m_shape = PHYSICS_SHAPE_CIRCLE;
  m_radius = radius;
  m_centre.SetZero();
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  m_points.clear();
  m_capacity = 0;
  m_shape = PHYSICS_SHAPE_BOX;
  m_halfWidth = halfWidth;
  m_halfHeight = halfHeight;
}

// Leaves exactly two points, and AddPoint refuses edges, so MakeShape can read both without
// counting them.
void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  m_shape = PHYSICS_SHAPE_EDGE;
  m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
  m_capacity = 2;
}

void CPhysicsFixture::SetPolygonShape() {
  m_shape = PHYSICS_SHAPE_POLYGON;
  m_points.clear();
  m_points.reserve(8);
  m_capacity = 8;
}

void CPhysicsFixture::SetChainShape(bool loop) {
  m_shape = PHYSICS_SHAPE_CHAIN;
  m_loop = loop;
  m_points.clear();
  m_capacity = 8;
}

int32_t CPhysicsFixture::AddPoint(float x, float y) {
  if (m_shape == PHYSICS_SHAPE_CHAIN) {
    // Goes 8, 12, 18, 27. The vector allocates for itself, so this number does not limit the chain
    // here.
    if (m_points.size() == m_capacity) m_capacity = m_capacity * 3 / 2;
    m_points.emplace_back(x, y);
    return 1;
  }
  if (m_shape != PHYSICS_SHAPE_POLYGON || m_points.size() >= 8) return 0;
  m_points.emplace_back(x, y);
  const size_t n = m_points.size();
  if (n < 3) return 1;
  // Every point must lie on the inner side of every edge, the closing one included, give or take a
  // small tolerance. (0,0), (1,0), (1,1) gives 1 for the first edge and passes; (0,0), (1,1),
  // (1,0) gives -1 and fails. The new point is in the list before the test, and a failure does not
  // take it out.
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2 e = m_points[(i + 1) % n] - m_points[i];
    for (size_t j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      const b2Vec2 v = m_points[j] - m_points[i];
      if (e.x * v.y - e.y * v.x <= -0.00001f) {
        VM_Error("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
        return 0;
      }
    }
  }
  return 1;
}

// The caller owns the result, and the fixture stays unchanged, so it can be built from again.
std::unique_ptr<b2Shape> CPhysicsFixture::MakeShape(const char* objectName) const {
  switch (m_shape) {
    case PHYSICS_SHAPE_CIRCLE: {
      // A radius that is not a number would pass the test against 0, so refusing it rests on
      // Physics_LengthFits.
      if (!Physics_LengthFits(m_radius) || m_radius <= 0 || !Physics_LengthFits(m_centre.x) ||
          !Physics_LengthFits(m_centre.y)) {
        Physics_Error("The circle shape of fixture %d needs a finite radius above 0 and within %g metres", m_id,
                      double(PHYSICS_MAX_LENGTH));
        return nullptr;
      }
      auto circle = std::make_unique<b2CircleShape>();
      circle->m_radius = m_radius;
      circle->m_p = m_centre;
      return circle;
    }
    case PHYSICS_SHAPE_BOX: {
      if (!Physics_LengthFits(m_halfWidth) || !Physics_LengthFits(m_halfHeight) || m_halfWidth <= 0 ||
          m_halfHeight <= 0) {
        Physics_Error("The box shape of fixture %d needs finite half sizes above 0 and within %g metres", m_id,
                      double(PHYSICS_MAX_LENGTH));
        return nullptr;
      }
      // A box is a polygon of its corners, held to the same need of an area.
      const std::vector<b2Vec2> corners = {b2Vec2(-m_halfWidth, -m_halfHeight), b2Vec2(m_halfWidth, -m_halfHeight),
                                           b2Vec2(m_halfWidth, m_halfHeight), b2Vec2(-m_halfWidth, m_halfHeight)};
      // Sizes above 0 are not enough: half sizes 0.5 and 0.001 put corners 0.002 m apart, under
      // the 0.0025 m welding distance, and only two points remain.
      if (!PolygonHasArea(corners)) {
        Physics_Error("The box shape of fixture %d has no area", m_id);
        return nullptr;
      }
      auto box = std::make_unique<b2PolygonShape>();
      box->SetAsBox(m_halfWidth, m_halfHeight);
      return box;
    }
    case PHYSICS_SHAPE_EDGE: {
      for (const b2Vec2& p : m_points)
        if (!Physics_LengthFits(p.x) || !Physics_LengthFits(p.y)) {
          Physics_Error("The edge shape of fixture %d has a point that is not a finite number within %g metres", m_id,
                        double(PHYSICS_MAX_LENGTH));
          return nullptr;
        }
      if (b2DistanceSquared(m_points[0], m_points[1]) <= kMinVertexDistance * kMinVertexDistance) {
        Physics_Error("The edge shape of fixture %d has no length", m_id);
        return nullptr;
      }
      auto edge = std::make_unique<b2EdgeShape>();
      edge->SetTwoSided(m_points[0], m_points[1]);
      return edge;
    }
    case PHYSICS_SHAPE_POLYGON: {
      if (m_points.size() <= 2) {
        // The name is printed by its length, with a marker after it, so the text need not end
        // there.
        const SReportName name = Error_ReportName(objectName, kMessageNameLimit);
        Physics_Error("Too few vertices in polygon shape fixture for %.*s%s", name.length, name.text, name.marker);
        return nullptr;
      }
      for (const b2Vec2& p : m_points)
        if (!Physics_LengthFits(p.x) || !Physics_LengthFits(p.y)) {
          Physics_Error("The polygon shape of fixture %d has a point that is not a finite number within %g metres",
                        m_id, double(PHYSICS_MAX_LENGTH));
          return nullptr;
        }
      // The library needs three points that are not on one line (it welds
      // close points and takes their hull).
      if (!PolygonHasArea(m_points)) {
        Physics_Error("The polygon shape of fixture %d has no area", m_id);
        return nullptr;
      }
      auto polygon = std::make_unique<b2PolygonShape>();
      polygon->Set(m_points.data(), int32(m_points.size()));
      return polygon;
    }
    case PHYSICS_SHAPE_CHAIN: {
      const size_t least = m_loop ? 3 : 2;
      if (m_points.size() < least) {
        Physics_Error("The chain shape of fixture %d needs at least %d points", m_id, int(least));
        return nullptr;
      }
      const size_t n = m_points.size();
      for (size_t i = 0; i < n; ++i) {
        if (!Physics_LengthFits(m_points[i].x) || !Physics_LengthFits(m_points[i].y)) {
          Physics_Error("The chain shape of fixture %d has a point that is not a finite number within %g metres", m_id,
                        double(PHYSICS_MAX_LENGTH));
          return nullptr;
        }
        // The pair from the last point back to the first counts only in a loop. The limit is the
        // full slop, twice the distance used for edges and polygons.
        if ((i + 1 < n || m_loop) &&
            b2DistanceSquared(m_points[i], m_points[(i + 1) % n]) <= b2_linearSlop * b2_linearSlop) {
          Physics_Error("The chain shape of fixture %d has neighbouring points closer than 0.005 m", m_id);
          return nullptr;
        }
      }
      auto chain = std::make_unique<b2ChainShape>();
      // An open chain also wants a neighbour point beyond each end; the end points themselves are
      // given.
      if (m_loop) chain->CreateLoop(m_points.data(), int32(n));
      else chain->CreateChain(m_points.data(), int32(n), m_points[0], m_points[n - 1]);
      return chain;
    }
    case PHYSICS_SHAPE_NONE: break;
  }
  // Reached only when no shape case returned. The name is joined to a string here, so it must not
  // be null.
  Error_Show((std::string("No fixture shape data present for ") + objectName + "\n").c_str(), false);
  return nullptr;
}

CPhysicsFixture* PhysicsFixture_Create() {
  auto fixture = std::make_unique<CPhysicsFixture>(++g_lastId);
  // Taken before the move, which leaves the local pointer empty; the fixture itself stays where it
  // is.
  CPhysicsFixture* made = fixture.get();
  FixtureTable()[made->m_id] = std::move(fixture);
  return made;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto found = FixtureTable().find(id);
  return found == FixtureTable().end() ? nullptr : found->second.get();
}

int32_t PhysicsFixture_Delete(int32_t id) { return FixtureTable().erase(id) ? 1 : 0; }

void PhysicsFixture_DeleteAll() { FixtureTable().clear(); }
