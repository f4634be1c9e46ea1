/*
 * Keeps particles in parallel arrays and steps them as a liquid, with groups that own contiguous
 * index ranges and may move rigidly. Shapes are used to fill new groups with a lattice of
 * particles and to mark particles for removal. A step first drops the marked particles, then finds
 * contacts from the positions at its start, turns them into velocity changes, fits rigid groups to
 * one motion, solves fixtures and only then moves anything. Removing particles or joining groups
 * changes indices, and SetRanges then rebuilds the ranges from m_groupOf.
 */
#include "physics/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "foundation/test_settings.h"
#include "physics/particles/particle_cells.h"
#include "physics/particles/particle_flags.h"

namespace {

// Hard bound on particles when the game sets no maximum, so a tiny radius
// in a huge shape cannot take all memory.
constexpr int32_t kParticleLimit = 1 << 20;
// The contacts a step makes at most. Settling water makes ten to twenty a
// particle, while n particles on one point would make n (n - 1) / 2, 450
// million for 30,000: past the limit no further contact is made in the step.
// (A test run may set the floor smaller: foundation/test_settings.h.)
const int64_t g_contactFloor = TestLimits_Get("particle_contacts", int64_t(1) << 22);
// Added to the floor for each particle, so 30,000 particles with the default floor may make
// 4,194,304 + 1,920,000 = 6,114,304 contacts.
constexpr int64_t kContactsPerParticle = 64;
// The pairs of neighbouring cells' particles a step visits at most, in
// limits of contacts: packed liquid whose radius grew visits about three
// times the contacts it makes, while particles sharing one cell far apart
// (positions past the grid's edge) would visit every pair and make none.
constexpr int64_t kContactVisitsPerLimit = 4;
// Rows and lattice points a group's creation may visit: beyond those a
// full group of kParticleLimit needs.
constexpr int64_t kLatticeVisitLimit = int64_t(8) * kParticleLimit;
// Share of one diameter per step a unit of pressure pushes two particles apart.
constexpr float kPressureStrength = 0.05f;
// Largest push of one contact, in diameters per step.
constexpr float kMaxPush = 0.25f;
constexpr float kViscousStrength = 0.25f;

}  // namespace

// ---- shapes ----

SParticleShape SParticleShape::Circle(b2Vec2 centre, float radius) {
  SParticleShape shape;
  shape.kind = kCircle;
  shape.centre = centre;
  shape.radius = std::fabs(radius);
  return shape;
}

// Goes through Polygon, so a box with no width or no height is refused there like any other flat
// outline.
SParticleShape SParticleShape::Box(float halfWidth, float halfHeight) {
  const float w = std::fabs(halfWidth), h = std::fabs(halfHeight);
  const b2Vec2 corners[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
  return Polygon(corners, 4);
}

// Builds the convex hull of the points, so their order doesn't matter and inner points are
// dropped. Points past kMaxPoints are ignored. A non-finite point, fewer than three distinct ones
// or a hull with almost no area returns the shape without making it a polygon.
SParticleShape SParticleShape::Polygon(const b2Vec2* points, int32_t count) {
  SParticleShape shape;
  count = std::min(count, kMaxPoints);
  // Distinct finite points, then the hull by wrapping from the lowest-left point.
  b2Vec2 unique[kMaxPoints];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!Particle_Finite(points[i])) return shape;
    bool seen = false;
    // Points closer than 1e-6 count as one, since a repeated point would give the wrap an edge of
    // no length and no direction.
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
    // Any point other than the current one will do as the first candidate; the loop below improves
    // on it.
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
    // The wrap normally ends back at the start. The second test keeps hull within its array if
    // rounding stops it from closing.
    if (current == start || m == kMaxPoints) break;
  }
  // Store counter-clockwise whichever way the wrap ran.
  float area = 0;
  // Sums twice the signed area, positive when counter-clockwise: a unit square gives 2 or -2.
  for (int32_t i = 0; i < m; ++i) area += b2Cross(unique[hull[i]], unique[hull[(i + 1) % m]]);
  if (m < 3 || std::fabs(area) < 1e-12f) return shape;
  shape.kind = kPolygon;
  shape.count = m;
  // Contains relies on this order, because it takes the inside to be on the left of each edge.
  for (int32_t i = 0; i < m; ++i) shape.points[i] = unique[hull[area > 0 ? i : m - 1 - i]];
  return shape;
}

// Brings the point into the shape's own frame, then tests it there. Points exactly on the outline
// count as inside.
bool SParticleShape::Contains(const b2Transform& transform, b2Vec2 point) const {
  const b2Vec2 p = b2MulT(transform, point);
  if (kind == kCircle) return b2DistanceSquared(p, centre) <= radius * radius;
  if (kind != kPolygon) return false;
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 e = points[(i + 1) % count] - points[i];
    // A negative cross product puts the point to the right of this edge, which is outside a
    // counter-clockwise convex polygon.
    if (b2Cross(e, p - points[i]) < 0) return false;
  }
  return true;
}

// Finds the span of x that the shape covers within the band of y from low to high, in the shape's
// own frame. When it returns false, from and to are left unset.
bool SParticleShape::Extent(double low, double high, double& from, double& to) const {
  if (kind == kCircle) {
    const double cy = centre.y, r = radius;
    if (high < cy - r || low > cy + r) return false;
    // Distance from the centre to the nearest y in the band, where the circle is widest. With
    // centre 0, radius 5 and a band from 3 to 4, dy is 3 and half is 4.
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
  // A convex outline is widest in the band either at a corner inside it or where an edge crosses
  // one of its two limits, so taking both kinds of point is enough.
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 a = points[i], b = points[(i + 1) % count];
    if (a.y >= low && a.y <= high) take(a.x);
    // The strict comparisons leave out level edges, so the division below never has a zero height.
    for (double y : {low, high})
      if ((a.y < y && b.y > y) || (a.y > y && b.y < y))
        take(double(a.x) + (double(b.x) - double(a.x)) * (y - double(a.y)) / (double(b.y) - double(a.y)));
  }
  return met;
}

// Gives the axis-aligned box around the placed shape. For a polygon the corners are turned first
// and then measured, so the box fits the turned outline.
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
  // The six arrays must grow together, since one index names the same particle in all of them. A
  // wall starts at rest whatever velocity was asked for.
  m_flags.push_back(flags);
  m_positions.push_back(position);
  m_velocities.push_back((flags & PARTICLE_WALL) ? b2Vec2(0, 0) : velocity);
  m_colours.push_back(colour);
  m_userData.push_back(userData);
  m_groupOf.push_back(group);
}

int32_t CParticleSystem::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, SParticleColour colour,
                                        int32_t userData) {
  // kParticleLimit holds even when the game's own maximum is higher. Refusing non-finite values
  // here keeps them out of the sums over contacts and groups, where one would spread to other
  // particles.
  if (!HasRoom(1) || Count() >= kParticleLimit || !Particle_Finite(position) || !Particle_Finite(velocity)) return -1;
  Append(flags, position, velocity, colour, userData, nullptr);
  return Count() - 1;
}

// Fills the shape with particles one diameter apart and returns the group, which may be empty if
// no lattice point falls inside. Returns null only when the shape has no kind or the definition
// has a non-finite placement or velocity.
CParticleGroup* CParticleSystem::CreateGroup(const SParticleGroupDef& def, const SParticleShape& shape) {
  if (shape.kind == SParticleShape::kNone || !Particle_Finite(def.position) || !std::isfinite(def.angle) ||
      !Particle_Finite(def.linearVelocity) || !std::isfinite(def.angularVelocity))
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
  // Appending from the current end makes the new particles one contiguous range, which the other
  // group methods depend on.
  g->m_first = Count();
  // The smaller of what the game's maximum and the hard bound leave. With a maximum of 1,000 and
  // 900 particles present, room is 100 and the fill stops there, leaving a partial group.
  const int32_t room = std::min(m_maxCount > 0 ? m_maxCount - Count() : kParticleLimit, kParticleLimit - Count());
  int32_t made = 0;
  // A tiny stride can overflow the division to infinity, which would leave the loops without
  // usable ends.
  if (std::isfinite(lower.y / stride) && std::isfinite(upper.y / stride)) {
    // Lattice points are whole multiples of the stride from the shape's origin. With a stride of
    // 1, a box reaching from -1.2 to 1.2 gets rows -1, 0 and 1.
    const double y0 = std::ceil(double(lower.y) / stride), y1 = std::floor(double(upper.y) / stride);
    const double x0 = std::ceil(double(lower.x) / stride), x1 = std::floor(double(upper.x) / stride);
    // Each row only where the shape lies within a stride of it (a stride
    // wider each way, for rounding), and within a bound on the rows and
    // points visited: a huge or thin shape of small particles cannot hold
    // the walk.
    int64_t visits = 0;
    for (double iy = y0; iy <= y1 && made < room && visits < kLatticeVisitLimit; ++iy) {
      // Rows count as visits too, so a tall shape whose rows hold no points still uses up the
      // bound.
      ++visits;
      double from, to;
      const double y = double(float(iy * stride));
      if (!shape.Extent(y - stride, y + stride, from, to)) continue;
      const double xa = std::max(x0, std::ceil(from / stride) - 1), xb = std::min(x1, std::floor(to / stride) + 1);
      for (double ix = xa; ix <= xb && made < room && visits < kLatticeVisitLimit; ++ix) {
        ++visits;
        const b2Vec2 local(float(ix * stride), float(iy * stride));
        // The row's span was widened, so each point still needs the exact test.
        if (!shape.Contains(b2Transform(b2Vec2(0, 0), b2Rot(0)), local)) continue;
        const b2Vec2 p = b2Mul(place, local);
        // Spin is taken about def.position, so each particle also gets a velocity at right angles
        // to its offset from there.
        const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
        Append(def.flags, p, v, def.colour, def.userData, g);
        ++made;
      }
    }
  }
  g->m_end = Count();
  // Moving the pointer into the map doesn't move the group itself, so g stays valid until the
  // group is erased.
  m_groups.emplace(g->m_serial, std::move(group));
  return g;
}

// Returns null once the group has been joined into another, destroyed or removed as empty, so a
// kept serial can be checked where a kept pointer could not.
CParticleGroup* CParticleSystem::FindGroup(uint32_t serial) const {
  auto found = m_groups.find(serial);
  return found == m_groups.end() ? nullptr : found->second.get();
}

// Moves the particles of one group into another and frees the emptied one. Particle indices can
// change, so any index kept from before may name another particle afterwards.
void CParticleSystem::JoinGroups(CParticleGroup* to, CParticleGroup* from) {
  if (!to || !from || to == from) return;
  // The owners are changed before the erase, or m_groupOf would point at a freed group.
  for (int32_t i = from->m_first; i < from->m_end; ++i) m_groupOf[size_t(i)] = to;
  m_groups.erase(from->m_serial);
  Regroup();
}

// Frees the group at once but only marks its particles, which stay in the arrays and in Count()
// until the next step. Clearing m_groupOf keeps them from pointing at the freed group.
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
    // Particles already marked are skipped, so the result counts only those marked by this call.
    if ((m_flags[size_t(i)] & PARTICLE_ZOMBIE) || !shape.Contains(transform, m_positions[size_t(i)])) continue;
    m_flags[size_t(i)] |= PARTICLE_ZOMBIE;
    ++count;
  }
  return count;
}

// Rebuilds each group's range from m_groupOf in one pass. It records just the first and last index
// found, so the particles of a group must already be contiguous. Groups left without particles get
// an empty range at the end of the arrays.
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
    // Members sort by their group's old first index and loose particles by their own. If a group
    // at 0 to 2 takes in one at 4 to 5 with a loose particle at 3, the keys are 0, 0, 0, 3, 0, 0
    // and the new order is 0, 1, 2, 4, 5, 3.
    order[size_t(i)] = {g ? g->m_first : i, i};
  }
  // Equal keys must keep their order, so that particles within a group are not shuffled.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto permute = [&](auto& values) {
    auto copy = values;
    for (int32_t i = 0; i < n; ++i) values[size_t(i)] = copy[size_t(order[size_t(i)].second)];
  };
  // A new per-particle array must be permuted here, and also handled in Append and RemoveZombies,
  // or its entries would drift to other particles.
  permute(m_flags);
  permute(m_positions);
  permute(m_velocities);
  permute(m_colours);
  permute(m_userData);
  permute(m_groupOf);
  SetRanges();
}

// Compacts the arrays in place. Survivors keep their order, so groups stay contiguous, but each
// survivor after a removed particle moves to a lower index.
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
  // Runs even when no particle was removed, so a group that was created empty goes here too if it
  // is set to destroy itself.
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    if (it->second->Count() == 0 && it->second->m_destroyAutomatically)
      it = m_groups.erase(it);
    else
      ++it;
  }
}

// ---- group measures ----

float CParticleSystem::GroupMass(const CParticleGroup& group) const { return ParticleMass() * float(group.Count()); }

// All particles have the same mass, so the plain mean is the centre of mass. An empty group gives
// the origin.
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

// Divides the group's angular momentum about its centre by its inertia; the mass cancels out.
// Particles at (1, 0) and (-1, 0) moving at (0, 2) and (0, -2) give 4 / 2 = 2 radians per second.
// A single particle has no spread and gives 0.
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

void CParticleSystem::Step(float dt, b2Vec2 gravity) {
  m_contactsBounded = m_fixturePairsBounded = false;
  RemoveZombies();
  // Written as a negation so that a NaN dt is refused along with zero and negative ones. Marked
  // particles have already been removed by then, even if time doesn't advance.
  if (Count() == 0 || !(dt > 0) || !std::isfinite(dt)) return;
  FindContacts();
  // Gravity goes in before the pressure pass, so damping already sees the closing speed it adds.
  const b2Vec2 pull = (dt * m_gravityScale) * gravity;
  for (int32_t i = 0; i < Count(); ++i)
    if (!(m_flags[size_t(i)] & PARTICLE_WALL)) m_velocities[size_t(i)] += pull;
  SolvePressure(dt);
  // Comes after pressure, so that pushes on single particles are averaged into the motion of their
  // whole group.
  SolveRigid(dt);
  SolveFixtures(dt);
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_flags[size_t(i)] & PARTICLE_WALL) {
      // Contacts can have changed a wall's velocity. It is cleared so that nothing carries over to
      // the next step.
      m_velocities[size_t(i)].SetZero();
      continue;
    }
    const CParticleGroup* g = m_groupOf[size_t(i)];
    // Rigid groups are moved in the loop below; moving them here as well would advance them twice.
    if (g && (g->m_groupFlags & PARTICLE_GROUP_RIGID)) continue;
    m_positions[size_t(i)] += dt * m_velocities[size_t(i)];
  }
  // Rigid groups move as one: turned about their centre, not along straight
  // lines, so that they keep their shape.
  for (auto& [serial, group] : m_groups) {
    const CParticleGroup& g = *group;
    if (!(g.m_groupFlags & PARTICLE_GROUP_RIGID) || g.Count() == 0) continue;
    // Centre and velocities are measured afresh, after SolveFixtures, and before the loop
    // overwrites the positions they come from.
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
}

int64_t CParticleSystem::ContactLimit() const { return g_contactFloor + kContactsPerParticle * int64_t(Count()); }

// Sorts particles into square cells one diameter wide, then tests only pairs in the same or
// touching cells, which avoids comparing every particle with every other.
void CParticleSystem::FindContacts() {
  m_contacts.clear();
  const float diameter = 2.0f * m_radius;
  const int32_t n = Count();
  m_cells.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = m_positions[size_t(i)];
    m_cells[size_t(i)] = {Particle_CellKey(Particle_CellCoordinate(p.x, diameter), Particle_CellCoordinate(p.y, diameter)), i};
  }
  // Sorting by key brings each cell's particles together, and ties fall back to the index, so
  // equal input gives contacts in the same order.
  std::sort(m_cells.begin(), m_cells.end());
  // The occupied cells, each with the cells after it that it pairs with:
  // every pair within a diameter lies in one cell or two neighbouring ones.
  m_runs.clear();
  // Each run is the half-open range of one cell: keys 5, 5, 9 become the runs [0, 2) and [2, 3).
  for (int32_t s = 0; s < n;) {
    int32_t t = s + 1;
    while (t < n && m_cells[size_t(t)].first == m_cells[size_t(s)].first) ++t;
    m_runs.push_back(SCellRun{m_cells[size_t(s)].first, s, t, {-1, -1, -1, -1}});
    s = t;
  }
  for (SCellRun& run : m_runs) {
    const uint64_t cx = run.key & 0xFFFFFFFFu, cy = run.key >> 32;
    // Only four of the eight neighbours are listed: right, upper left, above and upper right. The
    // other four list this cell in turn, so a pair across two cells is met once and not twice.
    const uint64_t others[4] = {Particle_CellKey(cx + 1, cy), Particle_CellKey(cx - 1, cy + 1), Particle_CellKey(cx, cy + 1),
                                Particle_CellKey(cx + 1, cy + 1)};
    for (int32_t k = 0; k < 4; ++k) {
      // The binary search works because the runs were built from sorted cells and so are in
      // ascending key order.
      auto it = std::lower_bound(m_runs.begin(), m_runs.end(), others[k],
                                 [](const SCellRun& r, uint64_t key) { return r.key < key; });
      if (it != m_runs.end() && it->key == others[k]) run.next[k] = int32_t(it - m_runs.begin());
    }
  }
  const float diameter2 = diameter * diameter;
  const size_t limit = size_t(ContactLimit());
  int64_t visits = kContactVisitsPerLimit * ContactLimit();
  // Pairs a with the entries [begin, end) of m_cells; false once a bound is
  // reached, and no further pair is visited or made in the step.
  const auto pair = [&](int32_t a, int32_t begin, int32_t end) {
    // The whole range is charged before it is read, so one crowded cell cannot run far past the
    // bound.
    if ((visits -= end - begin) < 0) return false;
    for (int32_t t = begin; t < end; ++t) {
      const int32_t b = m_cells[size_t(t)].second;
      // Two walls make no contact, as neither could be moved by it.
      if ((m_flags[size_t(a)] & m_flags[size_t(b)] & PARTICLE_WALL) != 0) continue;
      const b2Vec2 d = m_positions[size_t(b)] - m_positions[size_t(a)];
      const float d2 = b2Dot(d, d);
      if (!(d2 < diameter2)) continue;  // NaN too
      if (m_contacts.size() == limit) return false;
      const float length = std::sqrt(d2);
      // Particles at nearly the same point have no usable direction, so they are pushed apart
      // vertically instead of being divided by a length near zero.
      const b2Vec2 normal = length > 1e-6f * diameter ? (1.0f / length) * d : b2Vec2(0, 1);
      // The weight rises from 0 at one diameter apart to 1 at the same point; three quarters of a
      // diameter gives 0.25. The normal points from a to b.
      m_contacts.push_back(SContact{a, b, 1.0f - length / diameter, normal});
    }
    return true;
  };
  for (const SCellRun& run : m_runs)
    for (int32_t s = run.begin; s < run.end; ++s) {
      const int32_t a = m_cells[size_t(s)].second;
      // Starting after s keeps a particle from pairing with itself and meets each pair within the
      // cell once.
      bool more = pair(a, s + 1, run.end);
      for (int32_t k = 0; k < 4 && more; ++k)
        if (run.next[k] >= 0) more = pair(a, m_runs[size_t(run.next[k])].begin, m_runs[size_t(run.next[k])].end);
      if (!more) {
        // The contacts made so far are kept and solved; the flag records that the list is
        // incomplete.
        m_contactsBounded = true;
        return;
      }
    }
}

// The first pass sums the contact weights of each particle as a measure of crowding, and the
// second needs those sums complete. Velocities are changed in place, so later contacts see the
// effect of earlier ones.
void CParticleSystem::SolvePressure(float dt) {
  const int32_t n = Count();
  m_weights.assign(size_t(n), 0.0f);
  for (const SContact& c : m_contacts) {
    m_weights[size_t(c.a)] += c.weight;
    m_weights[size_t(c.b)] += c.weight;
  }
  // The speed that covers one diameter in one step. It turns pushes given in diameters per step
  // into velocities.
  const float critical = 2.0f * m_radius / dt;
  const float damping = std::clamp(m_damping, 0.0f, 1.0f);
  for (const SContact& c : m_contacts) {
    const bool wallA = (m_flags[size_t(c.a)] & PARTICLE_WALL) != 0;
    const bool wallB = (m_flags[size_t(c.b)] & PARTICLE_WALL) != 0;
    // A wall takes no share and its partner takes all of it; otherwise each side takes half. The
    // relative velocity changes by the full impulse either way.
    const float shareA = wallA ? 0.0f : wallB ? 1.0f : 0.5f;
    const float shareB = wallB ? 0.0f : wallA ? 1.0f : 0.5f;
    b2Vec2& va = m_velocities[size_t(c.a)];
    b2Vec2& vb = m_velocities[size_t(c.b)];
    // Pressure pushes apart along the normal.
    const float pressure = m_weights[size_t(c.a)] + m_weights[size_t(c.b)];
    // Two particles touching only each other at weight 0.25 have a pressure of 0.5, so the push is
    // 0.05 * 0.5 * 0.25 = 0.00625 diameters per step. The cap keeps dense piles from bursting
    // apart.
    const float push = std::min(kPressureStrength * pressure * c.weight, kMaxPush) * critical;
    // Damping takes away the speed at which they close in.
    const float closing = b2Dot(vb - va, c.normal);
    // Negative when closing, so subtracting it adds to the push. With damping 1, weight 0.5 and a
    // closing speed of -2, brake is -1 and the pair closes at 1 before the push counts. Separating
    // pairs are not slowed.
    const float brake = closing < 0 ? damping * c.weight * closing : 0.0f;
    const b2Vec2 impulse = (push - brake) * c.normal;
    va -= shareA * impulse;
    vb += shareB * impulse;
    // One viscous particle is enough for drag on both. The velocities are references, so drag
    // works on the values after pressure and damping.
    if ((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & PARTICLE_VISCOUS) {
      const b2Vec2 drag = (kViscousStrength * c.weight) * (vb - va);
      va += shareA * drag;
      vb -= shareB * drag;
    }
  }
}

// Replaces the separate velocities of a rigid group with the single translation and spin that
// match their mean velocity and angular momentum, then carries the group's recorded position and
// angle forward by that motion.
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
    // The recorded position need not be the centre, so it is swung around it. With the centre at
    // (0, 0), a position of (1, 0) and a quarter turn, it goes to (0, 1), then shifts by dt * v.
    g.m_position = c + b2Mul(turn, g.m_position - c) + dt * v;
    g.m_angle += w * dt;
  }
}
