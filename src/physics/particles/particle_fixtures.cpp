// The push-out of the world's fixtures in the particle step. Each fixture
// child (in the order the world's tree reports them) meets, in index order,
// the particles whose path this step (from the position to where the
// velocity takes it) touches its box grown by the radius; the particles
// come from the cells the box covers, not from a walk of every particle.
// The pairs are made up to FixturePairLimit() (and the cells walked up to a
// bound of their own): past it no further pair is made in the step.
#include <algorithm>
#include <cmath>

#include "foundation/test_settings.h"
#include "physics/particles/particle_cells.h"
#include "physics/particles/particle_flags.h"
#include "physics/particles/particle_system.h"

namespace {

// The pairs of a fixture child and a particle its cells hold that a step
// makes at most: a floor, and more for more particles. Water among pegs or
// boxes that do not overlap makes 2 to 6 a particle (the cells round the
// boxes out), while 2,000 boxes on one spot, each a quarter of the water's
// side, would make over 100 a particle, and 20,000 static boxes over 160,000
// particles, each box meeting them all, 3 billion.
// (A test run may set the floor smaller: foundation/test_settings.h.)
const int64_t g_fixturePairFloor = TestLimits_Get("particle_fixture_pairs", int64_t(1) << 20);
constexpr int64_t kFixturePairsPerParticle = 32;
// The work of the push-out (fixture children tried, rows probed and entries
// walked, particles met again after a fixture moved them) a step does at
// most, in limits of pairs: children near no particle cost too.
constexpr int64_t kFixtureWorkPerLimit = 4;
// Up to this many fixture children every particle meets every child, as the
// grid would cost more than the walk; their pairs stay below the limit.
constexpr size_t kDirectTargets = 16;
static_assert(int64_t(kDirectTargets) <= kFixturePairsPerParticle);
// Past this share of the particles met by one child, they are taken in
// order by a walk of all rather than sorted.
constexpr size_t kWalkAllShare = 16;

// The closest point to p on the segment a..b.
b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b) {
  const b2Vec2 e = b - a;
  const float length2 = b2Dot(e, e);
  if (length2 <= 0) return a;
  const float t = std::clamp(b2Dot(p - a, e) / length2, 0.0f, 1.0f);
  return a + t * e;
}

// The signed distance from a local point to a shape child and the outward
// normal (local), for circles, polygons, edges and chain links.
bool ShapeDistance(const b2Shape* shape, int32_t child, b2Vec2 p, float& distance, b2Vec2& normal) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* circle = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 d = p - circle->m_p;
      const float length = d.Length();
      normal = length > 0 ? (1.0f / length) * d : b2Vec2(0, -1);
      distance = length - circle->m_radius;
      return true;
    }
    case b2Shape::e_polygon: {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      const int32_t n = polygon->m_count;
      if (n < 3) return false;
      float separation = -b2_maxFloat;
      int32_t best = 0;
      for (int32_t i = 0; i < n; ++i) {
        const float s = b2Dot(polygon->m_normals[i], p - polygon->m_vertices[i]);
        if (s > separation) {
          separation = s;
          best = i;
        }
      }
      if (separation <= 0) {
        distance = separation - polygon->m_radius;
        normal = polygon->m_normals[best];
        return true;
      }
      float closest2 = b2_maxFloat;
      b2Vec2 closest(0, 0);
      for (int32_t i = 0; i < n; ++i) {
        const b2Vec2 c = ClosestOnSegment(p, polygon->m_vertices[i], polygon->m_vertices[(i + 1) % n]);
        const float d2 = b2DistanceSquared(p, c);
        if (d2 < closest2) {
          closest2 = d2;
          closest = c;
        }
      }
      const float length = std::sqrt(closest2);
      normal = length > 0 ? (1.0f / length) * (p - closest) : polygon->m_normals[best];
      distance = length - polygon->m_radius;
      return true;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
      b2EdgeShape edge;
      if (shape->GetType() == b2Shape::e_chain)
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
      else
        edge = *static_cast<const b2EdgeShape*>(shape);
      const b2Vec2 c = ClosestOnSegment(p, edge.m_vertex1, edge.m_vertex2);
      const b2Vec2 d = p - c;
      const float length = d.Length();
      if (length > 0) {
        normal = (1.0f / length) * d;
      } else {
        const b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
        normal = b2Vec2(e.y, -e.x);
        if (normal.Normalize() == 0) normal = b2Vec2(0, -1);
      }
      distance = length - edge.m_radius;
      return true;
    }
    default:
      return false;
  }
}

// The cells [x0, x1] x [y0, y1] (biased coordinates) of a box on a level of
// cells of the size: a particle whose path, no longer than a cell, touches
// the box lies within a cell of it, and a cell more each way takes up
// rounding.
struct SCellRange {
  uint64_t x0, x1, y0, y1;
};

SCellRange CellRange(const b2AABB& box, double size) {
  const auto low = [](uint64_t c) { return c > 2 ? c - 2 : uint64_t(1); };
  const auto high = [](uint64_t c) { return std::min<uint64_t>(c + 2, uint64_t(1) << 31); };
  return {low(Particle_CellCoordinate(double(box.lowerBound.x), size)),
          high(Particle_CellCoordinate(double(box.upperBound.x), size)),
          low(Particle_CellCoordinate(double(box.lowerBound.y), size)),
          high(Particle_CellCoordinate(double(box.upperBound.y), size))};
}

// Walks the rows of the range that hold entries in [begin, end), sorted by
// key: take(first, last key) handles the entries of one row from first up to
// the last key and answers where the row's entries end. Adds a row probed to
// work.
template <typename It, typename KeyOf, typename Take>
void WalkRows(It begin, It end, KeyOf keyOf, const SCellRange& r, Take&& take, int64_t& work) {
  uint64_t y = r.y0;
  while (y <= r.y1) {
    const uint64_t from = Particle_CellKey(r.x0, y);
    begin = std::partition_point(begin, end, [&](const auto& e) { return keyOf(e) < from; });
    ++work;
    if (begin == end) return;
    const uint64_t row = keyOf(*begin) >> 32;
    if (row != y) {
      y = row;  // the next row with entries, and its entries from x0
      continue;
    }
    begin = take(begin, Particle_CellKey(r.x1, y));
    ++y;
  }
}

}  // namespace

int64_t CParticleSystem::FixturePairLimit() const {
  return g_fixturePairFloor + kFixturePairsPerParticle * int64_t(Count());
}

void CParticleSystem::PlaceForFixtures(int32_t i, float dt, int32_t& level, uint64_t& key) const {
  const b2Vec2 p = m_positions[size_t(i)];
  const b2Vec2 q = p + dt * m_velocities[size_t(i)];
  level = -1;
  key = 0;
  if (!Particle_Finite(p) || !Particle_Finite(q)) return;
  const double path = std::max(std::fabs(double(q.x) - double(p.x)), std::fabs(double(q.y) - double(p.y)));
  double size = double(m_fixtureCell);
  for (int32_t k = 0; k < kFixtureLevels; ++k, size *= 4) {
    if (path > size) continue;
    level = k;
    key = Particle_CellKey(Particle_CellCoordinate(double(p.x), size), Particle_CellCoordinate(double(p.y), size));
    return;
  }
}

void CParticleSystem::BuildFixtureGrid(float dt) {
  const int32_t n = Count();
  m_fixtureLevel.resize(size_t(n));
  m_fixtureKey.resize(size_t(n));
  m_fixtureEntries.clear();
  m_fixtureWide.clear();
  m_fixtureMoved.clear();
  m_fixtureLevelsUsed = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t level;
    uint64_t key;
    PlaceForFixtures(i, dt, level, key);
    m_fixtureLevel[size_t(i)] = level;
    m_fixtureKey[size_t(i)] = key;
    if (level < 0)
      m_fixtureWide.push_back(i);
    else if (level > 0)
      m_fixtureEntries.push_back(SFixtureEntry{level, i, key});
    if (level >= 0) m_fixtureLevelsUsed |= uint32_t(1) << level;
  }
  std::sort(m_fixtureEntries.begin(), m_fixtureEntries.end(), [](const SFixtureEntry& a, const SFixtureEntry& b) {
    return a.level != b.level ? a.level < b.level : a.key != b.key ? a.key < b.key : a.particle < b.particle;
  });
  for (int32_t k = 0; k <= kFixtureLevels; ++k)
    m_fixtureLevelBegin[k] = int32_t(
        std::partition_point(m_fixtureEntries.begin(), m_fixtureEntries.end(),
                             [k](const SFixtureEntry& e) { return e.level < k; }) -
        m_fixtureEntries.begin());
  if (m_fixtureMark.size() != size_t(n)) {
    m_fixtureMark.assign(size_t(n), 0);
    m_fixtureMarkNow = 0;
  }
}

template <typename Visit>
void CParticleSystem::VisitFixtureCells(const b2AABB& box, Visit&& visit, int64_t& work) const {
  double size = double(m_fixtureCell);
  for (int32_t k = 0; k < kFixtureLevels; ++k, size *= 4) {
    if (!(m_fixtureLevelsUsed & (uint32_t(1) << k))) continue;
    const SCellRange r = CellRange(box, size);
    // The static entries: level 0's are the contacts' cells.
    const auto walk = [&](auto begin, auto end, auto keyOf, auto particleOf) {
      WalkRows(
          begin, end, keyOf, r,
          [&](auto first, uint64_t last) {
            auto stop = std::partition_point(first, end, [&](const auto& e) { return keyOf(e) <= last; });
            work += stop - first;
            for (auto it = first; it != stop; ++it) visit(particleOf(*it));
            return stop;
          },
          work);
    };
    if (k == 0)
      walk(m_cells.begin(), m_cells.end(), [](const std::pair<uint64_t, int32_t>& e) { return e.first; },
           [](const std::pair<uint64_t, int32_t>& e) { return e.second; });
    else
      walk(m_fixtureEntries.begin() + m_fixtureLevelBegin[k], m_fixtureEntries.begin() + m_fixtureLevelBegin[k + 1],
           [](const SFixtureEntry& e) { return e.key; }, [](const SFixtureEntry& e) { return e.particle; });
    if (m_fixtureMoved.empty()) continue;
    // Particles a fixture moved to another cell this step.
    const auto levelBegin = m_fixtureMoved.lower_bound({k, 0});
    const auto levelEnd = m_fixtureMoved.lower_bound({k + 1, 0});
    if (levelBegin == levelEnd) continue;
    uint64_t y = r.y0;
    while (y <= r.y1) {
      auto it = m_fixtureMoved.lower_bound({k, Particle_CellKey(r.x0, y)});
      ++work;
      if (it == levelEnd || it->first.first != k) break;
      const uint64_t row = it->first.second >> 32;
      if (row != y) {
        y = row;
        continue;
      }
      for (; it != levelEnd && it->first.second <= Particle_CellKey(r.x1, y); ++it) {
        work += int64_t(it->second.size());
        for (int32_t i : it->second) visit(i);
      }
      ++y;
    }
  }
  work += int64_t(m_fixtureWide.size());
  for (int32_t i : m_fixtureWide) visit(i);
}

bool CParticleSystem::PushOut(int32_t i, const SFixtureTarget& target, float dt) {
  if (m_flags[size_t(i)] & PARTICLE_WALL) return false;
  b2Body* body = target.fixture->GetBody();
  const b2Transform& xf = body->GetTransform();
  const b2Shape* shape = target.fixture->GetShape();
  const int32_t child = target.child;
  const b2AABB& box = target.box;
  const b2Vec2 p = m_positions[size_t(i)];
  b2Vec2& v = m_velocities[size_t(i)];
  b2Vec2 q = p + dt * v;
  if (!Particle_Finite(p) || !Particle_Finite(q)) return false;
  if (std::max(p.x, q.x) < box.lowerBound.x || std::min(p.x, q.x) > box.upperBound.x ||
      std::max(p.y, q.y) < box.lowerBound.y || std::min(p.y, q.y) > box.upperBound.y)
    return false;
  // A path that crosses the surface stops on it; one that ends closer than
  // the radius ends a radius out. The speed into the surface goes, and the
  // position (not the speed) takes the correction, so resting particles gain
  // no energy from the push.
  b2RayCastInput ray{p, q, 1.0f};
  b2RayCastOutput hit;
  bool changed = false;
  b2Vec2 into(0, 0);
  if (b2DistanceSquared(p, q) > 0 && shape->RayCast(&hit, ray, xf, child)) {
    q = p + hit.fraction * (q - p) + (0.01f * m_radius) * hit.normal;
    into = hit.normal;
    changed = true;
  }
  float distance;
  b2Vec2 normal;
  if (ShapeDistance(shape, child, b2MulT(xf, q), distance, normal) && distance < m_radius) {
    into = b2Mul(xf.q, normal);
    q += (m_radius - distance) * into;
    changed = true;
  }
  if (!changed) return false;
  const float closing = b2Dot(v, into);
  const b2Vec2 newVelocity = closing < 0 ? v - closing * into : v;
  if (body->GetType() == b2_dynamicBody)
    m_pushedBodies.push_back(SPushedBody{body, -ParticleMass() * (newVelocity - v), q});
  v = newVelocity;
  m_positions[size_t(i)] = q - dt * v;
  return true;
}

void CParticleSystem::SolveFixtures(float dt) {
  if (!m_pWorld || Count() == 0) return;
  const int32_t n = Count();
  // The box of the finite paths: a particle gone to NaN or infinity takes
  // no push-out (PushOut passes it over) and leaves the others theirs.
  b2AABB all;
  all.lowerBound = b2Vec2(b2_maxFloat, b2_maxFloat);
  all.upperBound = -all.lowerBound;
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = m_positions[size_t(i)], q = p + dt * m_velocities[size_t(i)];
    if (!Particle_Finite(p) || !Particle_Finite(q)) continue;
    all.lowerBound = b2Min(all.lowerBound, b2Min(p, q));
    all.upperBound = b2Max(all.upperBound, b2Max(p, q));
  }
  const b2Vec2 margin(m_radius, m_radius);
  all.lowerBound -= margin;
  all.upperBound += margin;
  if (!(all.lowerBound.x <= all.upperBound.x) || !Particle_Finite(all.lowerBound) || !Particle_Finite(all.upperBound))
    return;
  struct CQuery : b2QueryCallback {
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override {
      if (!fixture->IsSensor()) fixtures.push_back(fixture);
      return true;
    }
  } query;
  m_pWorld->QueryAABB(&query, all);
  m_fixtureTargets.clear();
  for (b2Fixture* fixture : query.fixtures) {
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
      SFixtureTarget target{fixture, child, {}};
      shape->ComputeAABB(&target.box, xf, child);
      target.box.lowerBound -= margin;
      target.box.upperBound += margin;
      m_fixtureTargets.push_back(target);
    }
  }
  m_pushedBodies.clear();
  const float diameter = 2.0f * m_radius;
  if (m_fixtureTargets.size() <= kDirectTargets || !(diameter > 0) || !std::isfinite(diameter)) {
    // Few children: each meets every particle.
    for (const SFixtureTarget& target : m_fixtureTargets)
      for (int32_t i = 0; i < n; ++i) PushOut(i, target, dt);
  } else {
    m_fixtureCell = diameter;
    BuildFixtureGrid(dt);
    const int64_t limit = FixturePairLimit();
    const int64_t workLimit = kFixtureWorkPerLimit * limit;
    int64_t pairs = 0, work = 0;
    for (const SFixtureTarget& target : m_fixtureTargets) {
      // The pairs are made as the cells give them; past a bound, no
      // further one in this step.
      if (pairs == limit || work >= workLimit) {
        m_fixturePairsBounded = true;
        break;
      }
      ++work;
      if (++m_fixtureMarkNow == 0) {
        std::fill(m_fixtureMark.begin(), m_fixtureMark.end(), 0u);
        m_fixtureMarkNow = 1;
      }
      const uint32_t mark = m_fixtureMarkNow;
      m_fixtureMet.clear();
      VisitFixtureCells(
          target.box,
          [&](int32_t i) {
            if (m_fixtureMark[size_t(i)] == mark) return;
            if (pairs == limit) {
              m_fixturePairsBounded = true;
              return;
            }
            m_fixtureMark[size_t(i)] = mark;
            m_fixtureMet.push_back(i);
            ++pairs;
          },
          work);
      const auto meet = [&](int32_t i) {
        if (!PushOut(i, target, dt)) return;
        int32_t level;
        uint64_t key;
        PlaceForFixtures(i, dt, level, key);
        if (level == m_fixtureLevel[size_t(i)] && key == m_fixtureKey[size_t(i)]) return;
        m_fixtureLevel[size_t(i)] = level;
        m_fixtureKey[size_t(i)] = key;
        if (level < 0) {
          m_fixtureWide.push_back(i);
        } else {
          m_fixtureMoved[{level, key}].push_back(i);
          m_fixtureLevelsUsed |= uint32_t(1) << level;
        }
      };
      if (m_fixtureMet.size() * kWalkAllShare > size_t(n)) {
        for (int32_t i = 0; i < n; ++i)
          if (m_fixtureMark[size_t(i)] == mark) meet(i);
      } else {
        std::sort(m_fixtureMet.begin(), m_fixtureMet.end());
        for (int32_t i : m_fixtureMet) meet(i);
      }
    }
  }
  for (const SPushedBody& pushed : m_pushedBodies) pushed.body->ApplyLinearImpulse(pushed.impulse, pushed.point, true);
  m_pushedBodies.clear();
}
