#include "physics/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "physics/particles/particle_flags.h"

namespace {

// Hard bound on particles when the game sets no maximum, so a tiny radius
// in a huge shape cannot take all memory.
constexpr int32_t kParticleLimit = 1 << 20;
// The contacts a step may make. Settling water makes ten to twenty a
// particle, and the cells' bound on them counts 20 to 45 (a deep tank
// sloshing), while n particles on one point make n (n - 1) / 2, 450 million
// for 30,000.
constexpr int64_t kContactFloor = int64_t(1) << 22;
constexpr int64_t kContactsPerParticle = 64;
// When the cells' bound passes the limit, the pairs within a diameter are
// counted (nothing made) over at most this many times the limit's pairs of
// the cells: a radius grown on packed liquid still steps, while particles
// sharing a cell far apart (positions past the grid's edge) do not.
constexpr int64_t kContactVisitsPerLimit = 8;
// Rows and lattice points a group's creation may visit: beyond those a
// full group of kParticleLimit needs.
constexpr int64_t kLatticeVisitLimit = int64_t(8) * kParticleLimit;
// Share of one diameter per step a unit of pressure pushes two particles apart.
constexpr float kPressureStrength = 0.05f;
// Largest push of one contact, in diameters per step.
constexpr float kMaxPush = 0.25f;
constexpr float kViscousStrength = 0.25f;

bool Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A cell coordinate saturated into 31 bits, biased to be unsigned.
uint64_t CellCoordinate(float v, float size) {
  const double c = std::floor(double(v) / double(size));
  const double bounded = std::clamp(c, -1073741824.0, 1073741823.0);
  return uint64_t(int64_t(bounded) + 1073741825);  // 1 .. 2^31: a neighbour never leaves 32 bits
}

uint64_t CellKey(uint64_t cx, uint64_t cy) { return (cy << 32) | cx; }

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

}  // namespace

// ---- shapes ----

SParticleShape SParticleShape::Circle(b2Vec2 centre, float radius) {
  SParticleShape shape;
  shape.kind = kCircle;
  shape.centre = centre;
  shape.radius = std::fabs(radius);
  return shape;
}

SParticleShape SParticleShape::Box(float halfWidth, float halfHeight) {
  const float w = std::fabs(halfWidth), h = std::fabs(halfHeight);
  const b2Vec2 corners[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
  return Polygon(corners, 4);
}

SParticleShape SParticleShape::Polygon(const b2Vec2* points, int32_t count) {
  SParticleShape shape;
  count = std::min(count, kMaxPoints);
  // Distinct finite points, then the hull by wrapping from the lowest-left point.
  b2Vec2 unique[kMaxPoints];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!Finite(points[i])) return shape;
    bool seen = false;
    for (int32_t k = 0; k < n && !seen; ++k) seen = b2DistanceSquared(unique[k], points[i]) < 1e-12f;
    if (!seen) unique[n++] = points[i];
  }
  if (n < 3) return shape;
  int32_t start = 0;
  for (int32_t i = 1; i < n; ++i)
    if (unique[i].x < unique[start].x || (unique[i].x == unique[start].x && unique[i].y < unique[start].y)) start = i;
  int32_t hull[kMaxPoints];
  int32_t m = 0;
  int32_t current = start;
  for (;;) {
    hull[m++] = current;
    int32_t next = current == 0 ? 1 : 0;
    for (int32_t i = 0; i < n; ++i) {
      if (i == current || i == next) continue;
      const b2Vec2 a = unique[next] - unique[current];
      const b2Vec2 b = unique[i] - unique[current];
      const float cross = b2Cross(a, b);
      // Turn clockwise to the outermost point; of collinear ones, the farthest.
      if (cross < 0 || (cross == 0 && b2Dot(b, b) > b2Dot(a, a))) next = i;
    }
    current = next;
    if (current == start || m == kMaxPoints) break;
  }
  // Store counter-clockwise whichever way the wrap ran.
  float area = 0;
  for (int32_t i = 0; i < m; ++i) area += b2Cross(unique[hull[i]], unique[hull[(i + 1) % m]]);
  if (m < 3 || std::fabs(area) < 1e-12f) return shape;
  shape.kind = kPolygon;
  shape.count = m;
  for (int32_t i = 0; i < m; ++i) shape.points[i] = unique[hull[area > 0 ? i : m - 1 - i]];
  return shape;
}

bool SParticleShape::Contains(const b2Transform& transform, b2Vec2 point) const {
  const b2Vec2 p = b2MulT(transform, point);
  if (kind == kCircle) return b2DistanceSquared(p, centre) <= radius * radius;
  if (kind != kPolygon) return false;
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 e = points[(i + 1) % count] - points[i];
    if (b2Cross(e, p - points[i]) < 0) return false;
  }
  return true;
}

bool SParticleShape::Extent(double low, double high, double& from, double& to) const {
  if (kind == kCircle) {
    const double cy = centre.y, r = radius;
    if (high < cy - r || low > cy + r) return false;
    const double dy = cy < low ? low - cy : cy > high ? cy - high : 0.0;
    const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
    from = double(centre.x) - half;
    to = double(centre.x) + half;
    return true;
  }
  if (kind != kPolygon) return false;
  bool met = false;
  const auto take = [&](double x) {
    from = met ? std::min(from, x) : x;
    to = met ? std::max(to, x) : x;
    met = true;
  };
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 a = points[i], b = points[(i + 1) % count];
    if (a.y >= low && a.y <= high) take(a.x);
    for (double y : {low, high})
      if ((a.y < y && b.y > y) || (a.y > y && b.y < y))
        take(double(a.x) + (double(b.x) - double(a.x)) * (y - double(a.y)) / (double(b.y) - double(a.y)));
  }
  return met;
}

bool SParticleShape::Bounds(const b2Transform& transform, b2Vec2& lower, b2Vec2& upper) const {
  if (kind == kCircle) {
    const b2Vec2 c = b2Mul(transform, centre);
    lower = c - b2Vec2(radius, radius);
    upper = c + b2Vec2(radius, radius);
    return true;
  }
  if (kind != kPolygon) return false;
  lower = upper = b2Mul(transform, points[0]);
  for (int32_t i = 1; i < count; ++i) {
    const b2Vec2 p = b2Mul(transform, points[i]);
    lower = b2Min(lower, p);
    upper = b2Max(upper, p);
  }
  return true;
}

// ---- particles and groups ----

void CParticleSystem::Append(uint32_t flags, b2Vec2 position, b2Vec2 velocity, SParticleColour colour,
                             int32_t userData, CParticleGroup* group) {
  m_flags.push_back(flags);
  m_positions.push_back(position);
  m_velocities.push_back((flags & PARTICLE_WALL) ? b2Vec2(0, 0) : velocity);
  m_colours.push_back(colour);
  m_userData.push_back(userData);
  m_groupOf.push_back(group);
}

int32_t CParticleSystem::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, SParticleColour colour,
                                        int32_t userData) {
  if (!HasRoom(1) || Count() >= kParticleLimit || !Finite(position) || !Finite(velocity)) return -1;
  Append(flags, position, velocity, colour, userData, nullptr);
  return Count() - 1;
}

CParticleGroup* CParticleSystem::CreateGroup(const SParticleGroupDef& def, const SParticleShape& shape) {
  if (shape.kind == SParticleShape::kNone || !Finite(def.position) || !std::isfinite(def.angle) ||
      !Finite(def.linearVelocity) || !std::isfinite(def.angularVelocity))
    return nullptr;
  // The lattice in the shape's own frame, then placed.
  b2Vec2 lower, upper;
  shape.Bounds(b2Transform(b2Vec2(0, 0), b2Rot(0)), lower, upper);
  const float stride = 2.0f * m_radius;
  const b2Transform place(def.position, b2Rot(def.angle));
  auto group = std::make_unique<CParticleGroup>();
  CParticleGroup* g = group.get();
  g->m_groupFlags = def.groupFlags;
  g->m_strength = def.strength;
  g->m_destroyAutomatically = def.destroyAutomatically;
  g->m_userData = def.userData;
  g->m_position = def.position;
  g->m_angle = def.angle;
  g->m_linearVelocity = def.linearVelocity;
  g->m_angularVelocity = def.angularVelocity;
  g->m_serial = m_nextSerial++;
  g->m_first = Count();
  const int32_t room = std::min(m_maxCount > 0 ? m_maxCount - Count() : kParticleLimit, kParticleLimit - Count());
  int32_t made = 0;
  if (std::isfinite(lower.y / stride) && std::isfinite(upper.y / stride)) {
    const double y0 = std::ceil(double(lower.y) / stride), y1 = std::floor(double(upper.y) / stride);
    const double x0 = std::ceil(double(lower.x) / stride), x1 = std::floor(double(upper.x) / stride);
    // Each row only where the shape lies within a stride of it (a stride
    // wider each way, for rounding), and within a bound on the rows and
    // points visited: a huge or thin shape of small particles cannot hold
    // the walk.
    int64_t visits = 0;
    for (double iy = y0; iy <= y1 && made < room && visits < kLatticeVisitLimit; ++iy) {
      ++visits;
      double from, to;
      const double y = double(float(iy * stride));
      if (!shape.Extent(y - stride, y + stride, from, to)) continue;
      const double xa = std::max(x0, std::ceil(from / stride) - 1), xb = std::min(x1, std::floor(to / stride) + 1);
      for (double ix = xa; ix <= xb && made < room && visits < kLatticeVisitLimit; ++ix) {
        ++visits;
        const b2Vec2 local(float(ix * stride), float(iy * stride));
        if (!shape.Contains(b2Transform(b2Vec2(0, 0), b2Rot(0)), local)) continue;
        const b2Vec2 p = b2Mul(place, local);
        const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
        Append(def.flags, p, v, def.colour, def.userData, g);
        ++made;
      }
    }
  }
  g->m_end = Count();
  m_groups.emplace(g->m_serial, std::move(group));
  return g;
}

CParticleGroup* CParticleSystem::FindGroup(uint32_t serial) const {
  auto found = m_groups.find(serial);
  return found == m_groups.end() ? nullptr : found->second.get();
}

void CParticleSystem::JoinGroups(CParticleGroup* to, CParticleGroup* from) {
  if (!to || !from || to == from) return;
  for (int32_t i = from->m_first; i < from->m_end; ++i) m_groupOf[size_t(i)] = to;
  m_groups.erase(from->m_serial);
  Regroup();
}

void CParticleSystem::DestroyGroup(CParticleGroup* group) {
  if (!group) return;
  for (int32_t i = group->m_first; i < group->m_end; ++i) {
    m_flags[size_t(i)] |= PARTICLE_ZOMBIE;
    m_groupOf[size_t(i)] = nullptr;
  }
  m_groups.erase(group->m_serial);
}

void CParticleSystem::DestroyParticle(int32_t index) {
  if (index >= 0 && index < Count()) m_flags[size_t(index)] |= PARTICLE_ZOMBIE;
}

int32_t CParticleSystem::DestroyParticlesInShape(const SParticleShape& shape, const b2Transform& transform) {
  int32_t count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if ((m_flags[size_t(i)] & PARTICLE_ZOMBIE) || !shape.Contains(transform, m_positions[size_t(i)])) continue;
    m_flags[size_t(i)] |= PARTICLE_ZOMBIE;
    ++count;
  }
  return count;
}

void CParticleSystem::SetRanges() {
  for (auto& [serial, group] : m_groups) group->m_first = group->m_end = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    CParticleGroup* g = m_groupOf[size_t(i)];
    if (!g) continue;
    if (g->m_first < 0) g->m_first = i;
    g->m_end = i + 1;
  }
  for (auto& [serial, group] : m_groups)
    if (group->m_first < 0) group->m_first = group->m_end = Count();
}

void CParticleSystem::Regroup() {
  const int32_t n = Count();
  std::vector<std::pair<int32_t, int32_t>> order(size_t(n), {0, 0});
  for (int32_t i = 0; i < n; ++i) {
    CParticleGroup* g = m_groupOf[size_t(i)];
    order[size_t(i)] = {g ? g->m_first : i, i};
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto permute = [&](auto& values) {
    auto copy = values;
    for (int32_t i = 0; i < n; ++i) values[size_t(i)] = copy[size_t(order[size_t(i)].second)];
  };
  permute(m_flags);
  permute(m_positions);
  permute(m_velocities);
  permute(m_colours);
  permute(m_userData);
  permute(m_groupOf);
  SetRanges();
}

void CParticleSystem::RemoveZombies() {
  size_t kept = 0;
  for (size_t i = 0; i < m_flags.size(); ++i) {
    if (m_flags[i] & PARTICLE_ZOMBIE) continue;
    m_flags[kept] = m_flags[i];
    m_positions[kept] = m_positions[i];
    m_velocities[kept] = m_velocities[i];
    m_colours[kept] = m_colours[i];
    m_userData[kept] = m_userData[i];
    m_groupOf[kept] = m_groupOf[i];
    ++kept;
  }
  if (kept != m_flags.size()) {
    m_flags.resize(kept);
    m_positions.resize(kept);
    m_velocities.resize(kept);
    m_colours.resize(kept);
    m_userData.resize(kept);
    m_groupOf.resize(kept);
    SetRanges();
  }
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    if (it->second->Count() == 0 && it->second->m_destroyAutomatically)
      it = m_groups.erase(it);
    else
      ++it;
  }
}

// ---- group measures ----

float CParticleSystem::GroupMass(const CParticleGroup& group) const { return ParticleMass() * float(group.Count()); }

b2Vec2 CParticleSystem::GroupCentre(const CParticleGroup& group) const {
  if (group.Count() == 0) return b2Vec2(0, 0);
  b2Vec2 sum(0, 0);
  for (int32_t i = group.m_first; i < group.m_end; ++i) sum += m_positions[size_t(i)];
  return (1.0f / float(group.Count())) * sum;
}

b2Vec2 CParticleSystem::GroupLinearVelocity(const CParticleGroup& group) const {
  if (group.Count() == 0) return b2Vec2(0, 0);
  b2Vec2 sum(0, 0);
  for (int32_t i = group.m_first; i < group.m_end; ++i) sum += m_velocities[size_t(i)];
  return (1.0f / float(group.Count())) * sum;
}

float CParticleSystem::GroupInertia(const CParticleGroup& group) const {
  const b2Vec2 c = GroupCentre(group);
  float sum = 0;
  for (int32_t i = group.m_first; i < group.m_end; ++i) sum += b2DistanceSquared(m_positions[size_t(i)], c);
  return ParticleMass() * sum;
}

float CParticleSystem::GroupAngularVelocity(const CParticleGroup& group) const {
  const b2Vec2 c = GroupCentre(group);
  const b2Vec2 v = GroupLinearVelocity(group);
  float moment = 0, spread = 0;
  for (int32_t i = group.m_first; i < group.m_end; ++i) {
    const b2Vec2 r = m_positions[size_t(i)] - c;
    moment += b2Cross(r, m_velocities[size_t(i)] - v);
    spread += b2Dot(r, r);
  }
  return spread > 0 ? moment / spread : 0.0f;
}

// ---- the step ----

bool CParticleSystem::Step(float dt, b2Vec2 gravity) {
  RemoveZombies();
  if (Count() == 0 || !(dt > 0) || !std::isfinite(dt)) return true;
  if (!FindContacts()) return false;
  const b2Vec2 pull = (dt * m_gravityScale) * gravity;
  for (int32_t i = 0; i < Count(); ++i)
    if (!(m_flags[size_t(i)] & PARTICLE_WALL)) m_velocities[size_t(i)] += pull;
  SolvePressure(dt);
  SolveRigid(dt);
  SolveFixtures(dt);
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_flags[size_t(i)] & PARTICLE_WALL) {
      m_velocities[size_t(i)].SetZero();
      continue;
    }
    const CParticleGroup* g = m_groupOf[size_t(i)];
    if (g && (g->m_groupFlags & PARTICLE_GROUP_RIGID)) continue;
    m_positions[size_t(i)] += dt * m_velocities[size_t(i)];
  }
  // Rigid groups move as one: turned about their centre, not along straight
  // lines, so that they keep their shape.
  for (auto& [serial, group] : m_groups) {
    const CParticleGroup& g = *group;
    if (!(g.m_groupFlags & PARTICLE_GROUP_RIGID) || g.Count() == 0) continue;
    const b2Vec2 c = GroupCentre(g);
    const b2Vec2 v = GroupLinearVelocity(g);
    const float w = GroupAngularVelocity(g);
    const b2Rot turn(w * dt);
    const b2Vec2 centre = c + dt * v;
    // The velocities turn with the particles, so the spin is kept.
    for (int32_t i = g.m_first; i < g.m_end; ++i) {
      if (m_flags[size_t(i)] & PARTICLE_WALL) continue;
      const b2Vec2 r = b2Mul(turn, m_positions[size_t(i)] - c);
      m_positions[size_t(i)] = centre + r;
      m_velocities[size_t(i)] = v + b2Cross(w, r);
    }
  }
  return true;
}

int64_t CParticleSystem::ContactLimit() const { return kContactFloor + kContactsPerParticle * int64_t(Count()); }

bool CParticleSystem::FindContacts() {
  m_contacts.clear();
  const float diameter = 2.0f * m_radius;
  const int32_t n = Count();
  m_cells.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = m_positions[size_t(i)];
    m_cells[size_t(i)] = {CellKey(CellCoordinate(p.x, diameter), CellCoordinate(p.y, diameter)), i};
  }
  std::sort(m_cells.begin(), m_cells.end());
  // The occupied cells, each with the cells after it that it pairs with.
  m_runs.clear();
  for (int32_t s = 0; s < n;) {
    int32_t t = s + 1;
    while (t < n && m_cells[size_t(t)].first == m_cells[size_t(s)].first) ++t;
    m_runs.push_back(SCellRun{m_cells[size_t(s)].first, s, t, {-1, -1, -1, -1}});
    s = t;
  }
  // Every pair within a diameter lies in one cell or two neighbouring ones,
  // so the pairs those cells make bound the contacts before any is made.
  int64_t pairs = 0;
  for (SCellRun& run : m_runs) {
    const uint64_t cx = run.key & 0xFFFFFFFFu, cy = run.key >> 32;
    const uint64_t others[4] = {CellKey(cx + 1, cy), CellKey(cx - 1, cy + 1), CellKey(cx, cy + 1),
                                CellKey(cx + 1, cy + 1)};
    const int64_t count = run.end - run.begin;
    pairs += count * (count - 1) / 2;
    for (int32_t k = 0; k < 4; ++k) {
      auto it = std::lower_bound(m_runs.begin(), m_runs.end(), others[k],
                                 [](const SCellRun& r, uint64_t key) { return r.key < key; });
      if (it == m_runs.end() || it->key != others[k]) continue;
      run.next[k] = int32_t(it - m_runs.begin());
      pairs += count * (it->end - it->begin);
    }
  }
  const float diameter2 = diameter * diameter;
  if (pairs > ContactLimit() && !ContactsFit(diameter2)) return false;
  auto touch = [&](int32_t a, int32_t b) {
    if ((m_flags[size_t(a)] & m_flags[size_t(b)] & PARTICLE_WALL) != 0) return;
    const b2Vec2 d = m_positions[size_t(b)] - m_positions[size_t(a)];
    const float d2 = b2Dot(d, d);
    if (d2 >= diameter2) return;
    const float length = std::sqrt(d2);
    const b2Vec2 normal = length > 1e-6f * diameter ? (1.0f / length) * d : b2Vec2(0, 1);
    m_contacts.push_back(SContact{a, b, 1.0f - length / diameter, normal});
  };
  for (const SCellRun& run : m_runs)
    for (int32_t s = run.begin; s < run.end; ++s) {
      const int32_t a = m_cells[size_t(s)].second;
      for (int32_t t = s + 1; t < run.end; ++t) touch(a, m_cells[size_t(t)].second);
      for (int32_t k = 0; k < 4; ++k) {
        if (run.next[k] < 0) continue;
        const SCellRun& other = m_runs[size_t(run.next[k])];
        for (int32_t t = other.begin; t < other.end; ++t) touch(a, m_cells[size_t(t)].second);
      }
    }
  return true;
}

bool CParticleSystem::ContactsFit(float diameter2) const {
  const int64_t limit = ContactLimit();
  int64_t within = 0, visited = 0;
  for (const SCellRun& run : m_runs)
    for (int32_t s = run.begin; s < run.end; ++s) {
      const int32_t a = m_cells[size_t(s)].second;
      const auto count = [&](int32_t begin, int32_t end) {
        visited += end - begin;
        for (int32_t t = begin; t < end; ++t) {
          const int32_t b = m_cells[size_t(t)].second;
          if ((m_flags[size_t(a)] & m_flags[size_t(b)] & PARTICLE_WALL) != 0) continue;
          const b2Vec2 d = m_positions[size_t(b)] - m_positions[size_t(a)];
          within += b2Dot(d, d) < diameter2 ? 1 : 0;
        }
      };
      count(s + 1, run.end);
      for (int32_t k = 0; k < 4; ++k)
        if (run.next[k] >= 0) count(m_runs[size_t(run.next[k])].begin, m_runs[size_t(run.next[k])].end);
      if (within > limit || visited > kContactVisitsPerLimit * limit) return false;
    }
  return true;
}

void CParticleSystem::SolvePressure(float dt) {
  const int32_t n = Count();
  m_weights.assign(size_t(n), 0.0f);
  for (const SContact& c : m_contacts) {
    m_weights[size_t(c.a)] += c.weight;
    m_weights[size_t(c.b)] += c.weight;
  }
  const float critical = 2.0f * m_radius / dt;
  const float damping = std::clamp(m_damping, 0.0f, 1.0f);
  for (const SContact& c : m_contacts) {
    const bool wallA = (m_flags[size_t(c.a)] & PARTICLE_WALL) != 0;
    const bool wallB = (m_flags[size_t(c.b)] & PARTICLE_WALL) != 0;
    const float shareA = wallA ? 0.0f : wallB ? 1.0f : 0.5f;
    const float shareB = wallB ? 0.0f : wallA ? 1.0f : 0.5f;
    b2Vec2& va = m_velocities[size_t(c.a)];
    b2Vec2& vb = m_velocities[size_t(c.b)];
    // Pressure pushes apart along the normal.
    const float pressure = m_weights[size_t(c.a)] + m_weights[size_t(c.b)];
    const float push = std::min(kPressureStrength * pressure * c.weight, kMaxPush) * critical;
    // Damping takes away the speed at which they close in.
    const float closing = b2Dot(vb - va, c.normal);
    const float brake = closing < 0 ? damping * c.weight * closing : 0.0f;
    const b2Vec2 impulse = (push - brake) * c.normal;
    va -= shareA * impulse;
    vb += shareB * impulse;
    if ((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & PARTICLE_VISCOUS) {
      const b2Vec2 drag = (kViscousStrength * c.weight) * (vb - va);
      va += shareA * drag;
      vb -= shareB * drag;
    }
  }
}

void CParticleSystem::SolveRigid(float dt) {
  for (auto& [serial, group] : m_groups) {
    CParticleGroup& g = *group;
    if (!(g.m_groupFlags & PARTICLE_GROUP_RIGID) || g.Count() == 0) continue;
    const b2Vec2 c = GroupCentre(g);
    const b2Vec2 v = GroupLinearVelocity(g);
    const float w = GroupAngularVelocity(g);
    for (int32_t i = g.m_first; i < g.m_end; ++i)
      if (!(m_flags[size_t(i)] & PARTICLE_WALL)) m_velocities[size_t(i)] = v + b2Cross(w, m_positions[size_t(i)] - c);
    g.m_linearVelocity = v;
    g.m_angularVelocity = w;
    const b2Rot turn(w * dt);
    g.m_position = c + b2Mul(turn, g.m_position - c) + dt * v;
    g.m_angle += w * dt;
  }
}

void CParticleSystem::SolveFixtures(float dt) {
  if (!m_pWorld || Count() == 0) return;
  const int32_t n = Count();
  b2AABB all;
  all.lowerBound = all.upperBound = m_positions[0];
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = m_positions[size_t(i)], q = p + dt * m_velocities[size_t(i)];
    all.lowerBound = b2Min(all.lowerBound, b2Min(p, q));
    all.upperBound = b2Max(all.upperBound, b2Max(p, q));
  }
  const b2Vec2 margin(m_radius, m_radius);
  all.lowerBound -= margin;
  all.upperBound += margin;
  if (!Finite(all.lowerBound) || !Finite(all.upperBound)) return;
  struct CQuery : b2QueryCallback {
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override {
      if (!fixture->IsSensor()) fixtures.push_back(fixture);
      return true;
    }
  } query;
  m_pWorld->QueryAABB(&query, all);
  const float mass = ParticleMass();
  for (b2Fixture* fixture : query.fixtures) {
    b2Body* body = fixture->GetBody();
    const b2Transform& xf = body->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
      b2AABB box;
      shape->ComputeAABB(&box, xf, child);
      box.lowerBound -= margin;
      box.upperBound += margin;
      for (int32_t i = 0; i < n; ++i) {
        if (m_flags[size_t(i)] & PARTICLE_WALL) continue;
        const b2Vec2 p = m_positions[size_t(i)];
        b2Vec2& v = m_velocities[size_t(i)];
        b2Vec2 q = p + dt * v;
        if (std::max(p.x, q.x) < box.lowerBound.x || std::min(p.x, q.x) > box.upperBound.x ||
            std::max(p.y, q.y) < box.lowerBound.y || std::min(p.y, q.y) > box.upperBound.y)
          continue;
        // A path that crosses the surface stops on it; one that ends closer
        // than the radius ends a radius out. The speed into the surface goes,
        // and the position (not the speed) takes the correction, so resting
        // particles gain no energy from the push.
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
        if (!changed) continue;
        const float closing = b2Dot(v, into);
        const b2Vec2 newVelocity = closing < 0 ? v - closing * into : v;
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * (newVelocity - v), q, true);
        v = newVelocity;
        m_positions[size_t(i)] = q - dt * v;
      }
    }
  }
}
