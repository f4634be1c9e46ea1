/*
 * Wraps the particle system of one physics world for callers that work in pixels, degrees and
 * integer slots, multiplying lengths by the world's m_scale on the way in and dividing on the way
 * out. Groups are reached through m_slots, which holds serials instead of pointers, so a vanished
 * group resolves to null. A new group is built over several calls: GroupBegin fills m_pending, a
 * shape call resets m_pendingShape, GroupAddPoint extends it, and GroupEnd creates the group and
 * returns its slot. Step advances the system and restarts the free-slot search when groups have
 * gone.
 */
#include "physics/physics_particles.h"

#include <algorithm>
#include <cmath>

#include "foundation/console.h"
#include "foundation/value.h"
#include "foundation/value_stream.h"
#include "library/buffer.h"
#include "physics/physics_fixture.h"
#include "physics/physics_values.h"
#include "physics/physics_world.h"

namespace {

// Red is the lowest byte: 0x3264C8 gives red 200, green 100 and blue 50. The top byte of colour is
// ignored, as alpha arrives separately.
SParticleColour ColourOf(uint32_t colour, float alpha) {
  return SParticleColour{uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF),
                         PhysicsParticles_AlphaByte(alpha)};
}

// Passing through a double loses nothing for the 32-bit integers written here.
void WriteReal(IBuffer* buffer, int32_t type, double value) {
  SValue v;
  SValue_SetReal(v, value);
  buffer->Write(type, v);
}

}  // namespace

// Wraps instead of clamping: 0.5 gives 127, but 2.0 scales to 510 and keeps only its low byte,
// 254. The magnitude test must come first, because converting a float outside the int64 range is
// undefined.
uint8_t PhysicsParticles_AlphaByte(float alpha) {
  const float scaled = alpha * 255.0f;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18f) return 0;
  return uint8_t(int64_t(scaled) & 0xFF);
}

// The world must outlive this object, as its scale is read through m_pWorld on most calls.
CPhysicsParticles::CPhysicsParticles(CPhysicsWorld* world) : m_system(&world->m_world), m_pWorld(world) {}

CParticleGroup* CPhysicsParticles::Group(int32_t slot) const {
  // A serial of 0 marks a free slot, so any slot number from a script can be passed in and a bad
  // one simply yields null.
  if (slot < 0 || slot >= int32_t(m_slots.size()) || m_slots[size_t(slot)] == 0) return nullptr;
  CParticleGroup* group = m_system.FindGroup(m_slots[size_t(slot)]);
  // Clears a slot whose group no longer exists, even from a const query. m_filledBelow is not
  // lowered here; Step does that.
  if (!group) const_cast<std::vector<uint32_t>&>(m_slots)[size_t(slot)] = 0;
  return group;
}

// ---- particles ----

int32_t CPhysicsParticles::CreateParticle(uint32_t flags, uint32_t colour, int32_t category, float x, float y,
                                          float vx, float vy, float alpha) {
  const float s = m_pWorld->m_scale;
  return m_system.CreateParticle(flags, b2Vec2(x * s, y * s), b2Vec2(vx * s, vy * s), ColourOf(colour, alpha),
                                 category);
}

void CPhysicsParticles::DeleteParticle(int32_t index) { m_system.DestroyParticle(index); }

void CPhysicsParticles::SetFlags(int32_t index, uint32_t flags) {
  if (index >= 0 && index < Count()) m_system.m_flags[size_t(index)] = flags;
}

// Compares against each particle's userData, where CreateParticle's category is expected; 0
// matches all.
void CPhysicsParticles::SetCategoryFlags(int32_t category, uint32_t flags) {
  for (int32_t i = 0; i < Count(); ++i)
    if (category == 0 || m_system.m_userData[size_t(i)] == category) m_system.m_flags[size_t(i)] = flags;
}

// ---- the pending group ----

void CPhysicsParticles::GroupBegin(uint32_t flags, uint32_t groupFlags, uint32_t colour, int32_t category, float x,
                                   float y, float angle, float vx, float vy, float angularVelocity, float alpha,
                                   float strength) {
  // At a scale of 0.1, x 200 is stored as 20. The pending shape is not touched, so one set earlier
  // stays in force until a shape call replaces it.
  const float s = m_pWorld->m_scale;
  m_pending.flags = flags;
  m_pending.groupFlags = groupFlags;
  m_pending.position = b2Vec2(x * s, y * s);
  m_pending.angle = angle * -PHYSICS_DEG_TO_RAD;
  m_pending.linearVelocity = b2Vec2(vx * s, vy * s);
  m_pending.angularVelocity = angularVelocity * PHYSICS_DEG_TO_RAD;
  m_pending.colour = ColourOf(colour, alpha);
  m_pending.strength = strength;
  m_pending.destroyAutomatically = true;
  m_pending.userData = category;
}

void CPhysicsParticles::GroupCircle(float radius) {
  m_pendingShape = SPendingShape{};
  m_pendingShape.kind = SParticleShape::kCircle;
  // A negative radius counts by its size: -20 at a scale of 0.1 gives 2.
  m_pendingShape.radius = std::fabs(radius * m_pWorld->m_scale);
}

void CPhysicsParticles::GroupBox(float halfWidth, float halfHeight) {
  const float s = m_pWorld->m_scale;
  // A zero half size becomes 1 pixel before scaling, so the box never collapses to a line for that
  // reason. At a scale of 0.1 it turns into 0.1, a side of 0.2.
  const float w = (halfWidth == 0 ? 1.0f : halfWidth) * s, h = (halfHeight == 0 ? 1.0f : halfHeight) * s;
  m_pendingShape = SPendingShape{};
  m_pendingShape.kind = SParticleShape::kPolygon;
  // Corners lie around (0, 0) because the group's place comes from m_pending.position.
  const b2Vec2 corners[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
  std::copy(corners, corners + 4, m_pendingShape.points);
  m_pendingShape.count = 4;
}

void CPhysicsParticles::GroupPolygon() {
  m_pendingShape = SPendingShape{};
  m_pendingShape.kind = SParticleShape::kPolygon;
}

void CPhysicsParticles::GroupAddPoint(float x, float y) {
  // Extra points are dropped silently, which keeps the write below inside the fixed array. A box
  // is also a polygon with four points, so it can be extended.
  if (m_pendingShape.kind != SParticleShape::kPolygon || m_pendingShape.count >= SParticleShape::kMaxPoints) return;
  const float s = m_pWorld->m_scale;
  m_pendingShape.points[m_pendingShape.count++] = b2Vec2(x * s, y * s);
}

int32_t CPhysicsParticles::GroupEnd() {
  SParticleShape shape;
  if (m_pendingShape.kind == SParticleShape::kCircle)
    shape = SParticleShape::Circle(b2Vec2(0, 0), m_pendingShape.radius);
  else if (m_pendingShape.kind == SParticleShape::kPolygon)
    shape = SParticleShape::Polygon(m_pendingShape.points, m_pendingShape.count);
  CParticleGroup* group = m_system.CreateGroup(m_pending, shape);
  if (!group) return -1;
  // Slots below m_filledBelow are taken to be in use, so the search starts there. Calling Group()
  // in the loop also frees slots with stale serials, which makes them usable at once.
  int32_t slot = m_filledBelow;
  while (slot < int32_t(m_slots.size()) && Group(slot)) ++slot;
  // Grows by about half, from 0 to 1, 3, 6 and then 10. The result is larger than before for each
  // size, so slot becomes a valid index, and the new entries are 0, meaning free.
  if (slot == int32_t(m_slots.size())) m_slots.resize((m_slots.size() * 3 + 3) / 2, 0);
  m_slots[size_t(slot)] = m_system.SerialOf(group);
  // The search passed only live groups and this slot is now filled, so the next search can begin
  // just after it.
  m_filledBelow = slot + 1;
  return slot;
}

void CPhysicsParticles::GroupJoin(int32_t to, int32_t from) {
  CParticleGroup* a = Group(to);
  CParticleGroup* b = Group(from);
  // Joining a group with itself is refused; otherwise the lines below would free the slot of a
  // group that is still wanted.
  if (!a || !b || a == b) return;
  m_system.JoinGroups(a, b);
  m_slots[size_t(from)] = 0;
  // Lowered only if this slot comes earlier: freeing slot 2 while m_filledBelow is 5 sets it to 2,
  // but freeing slot 7 leaves it at 5.
  m_filledBelow = std::min(m_filledBelow, from);
}

void CPhysicsParticles::DeleteGroup(int32_t group) {
  CParticleGroup* g = Group(group);
  if (!g) return;
  // The group must be destroyed before its slot is cleared, and the slot is then free without
  // waiting for a step.
  m_system.DestroyGroup(g);
  m_slots[size_t(group)] = 0;
  m_filledBelow = std::min(m_filledBelow, group);
}

// ---- destruction by region ----

void CPhysicsParticles::DeleteInCircle(float x, float y, float radius) {
  const float s = m_pWorld->m_scale;
  // The shape is centred on (0, 0) and the transform moves it into place, with no rotation.
  m_system.DestroyParticlesInShape(SParticleShape::Circle(b2Vec2(0, 0), radius * s),
                                   b2Transform(b2Vec2(x * s, y * s), b2Rot(0)));
}

void CPhysicsParticles::DeleteInBox(float x, float y, float halfWidth, float halfHeight) {
  const float s = m_pWorld->m_scale;
  m_system.DestroyParticlesInShape(SParticleShape::Box(halfWidth * s, halfHeight * s),
                                   b2Transform(b2Vec2(x * s, y * s), b2Rot(0)));
}

void CPhysicsParticles::DeleteInPolygon(const std::vector<float>& xy) {
  const float s = m_pWorld->m_scale;
  b2Vec2 points[SParticleShape::kMaxPoints];
  // Points beyond kMaxPoints are ignored, and the halved size skips an unpaired last value.
  const int32_t count = std::min(int32_t(xy.size() / 2), SParticleShape::kMaxPoints);
  for (int32_t i = 0; i < count; ++i) points[i] = b2Vec2(xy[size_t(2 * i)] * s, xy[size_t(2 * i + 1)] * s);
  // The points are already in world coordinates, so the transform neither moves nor turns them.
  m_system.DestroyParticlesInShape(SParticleShape::Polygon(points, count), b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

// ---- groups ----

void CPhysicsParticles::SetGroupFlags(int32_t group, uint32_t flags) {
  if (CParticleGroup* g = Group(group)) g->m_groupFlags = flags;
}

uint32_t CPhysicsParticles::GetGroupFlags(int32_t group) const {
  const CParticleGroup* g = Group(group);
  return g ? g->m_groupFlags : 0;
}

int32_t CPhysicsParticles::GroupCount(int32_t group) const {
  const CParticleGroup* g = Group(group);
  return g ? g->Count() : 0;
}

double CPhysicsParticles::GroupQuery(int32_t group, EGroupQuery what) const {
  const CParticleGroup* g = Group(group);
  if (!g) return 0;
  const float s = m_pWorld->m_scale;
  switch (what) {
    // Mass and inertia are returned without the pixel conversion that the positions and velocities
    // get.
    case kMass: return m_system.GroupMass(*g);
    case kInertia: return m_system.GroupInertia(*g);
    case kCentreX: return m_system.GroupCentre(*g).x / s;
    case kCentreY: return m_system.GroupCentre(*g).y / s;
    case kVelX: return m_system.GroupLinearVelocity(*g).x / s;
    case kVelY: return m_system.GroupLinearVelocity(*g).y / s;
    case kAngularVel: return m_system.GroupAngularVelocity(*g) * PHYSICS_RAD_TO_DEG;
    case kX: return g->m_position.x / s;
    case kY: return g->m_position.y / s;
    case kAngle: return g->m_angle * PHYSICS_RAD_TO_DEG;
  }
  return 0;
}

// ---- data into buffers ----

void CPhysicsParticles::DataToBuffer(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) const {
  // The range excludes end. With no particles, first 0 already fails the test against Count(), so
  // nothing is written.
  if (!buffer || first < 0 || first >= Count() || end < first || end > Count()) return;
  // Remembered so that the final Seek can return to it, leaving the caller ready to read what was
  // just written.
  const int32_t start = buffer->m_Position;
  const float s = m_pWorld->m_scale;
  for (int32_t i = first; i < end; ++i) {
    const size_t k = size_t(i);
    // Fields follow in ascending bit order with no gaps for those left out, so a reader needs the
    // same dataFlags. A value of 18 writes x, y and userData for each particle.
    if (dataFlags & 1) WriteReal(buffer, BUFFER_U32, m_system.m_flags[k]);
    if (dataFlags & 2) {
      WriteReal(buffer, BUFFER_F32, m_system.m_positions[k].x / s);
      WriteReal(buffer, BUFFER_F32, m_system.m_positions[k].y / s);
    }
    if (dataFlags & 4) {
      WriteReal(buffer, BUFFER_F32, m_system.m_velocities[k].x / s);
      WriteReal(buffer, BUFFER_F32, m_system.m_velocities[k].y / s);
    }
    if (dataFlags & 8) {
      const SParticleColour& c = m_system.m_colours[k];
      // Red and blue sit the other way round from the word Draw builds: red 200, green 100, blue
      // 50 and alpha 255 give 0xFFC86432.
      WriteReal(buffer, BUFFER_U32, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
    }
    if (dataFlags & 16) WriteReal(buffer, BUFFER_S32, m_system.m_userData[k]);
  }
  buffer->Seek(BUFFER_SEEK_START, start);
}

void CPhysicsParticles::GroupDataToBuffer(int32_t group, IBuffer* buffer, uint32_t dataFlags) const {
  const CParticleGroup* g = Group(group);
  // Relies on a group's particles sitting next to each other in the arrays, from First() on.
  if (g) DataToBuffer(buffer, dataFlags, g->First(), g->First() + g->Count());
}

// ---- settings ----

void CPhysicsParticles::SetMaxCount(int32_t count) { m_system.m_maxCount = std::max(count, 0); }

float CPhysicsParticles::Radius() const { return m_system.m_radius / m_pWorld->m_scale; }

void CPhysicsParticles::SetRadius(float radius) {
  const float r = radius * m_pWorld->m_scale;
  // The limits apply after scaling, in metres. A NaN fails both comparisons and so reaches the
  // error, and a refused radius leaves the old one in place.
  if (r >= PHYSICS_MIN_PARTICLE_RADIUS && r <= PHYSICS_MAX_LENGTH) {
    m_system.m_radius = r;
    return;
  }
  Physics_Error("A physics particle radius must be a number from %g to %g metres (%g pixels at this scale)",
                double(PHYSICS_MIN_PARTICLE_RADIUS), double(PHYSICS_MAX_LENGTH),
                double(PHYSICS_MIN_PARTICLE_RADIUS) / double(m_pWorld->m_scale));
}

void CPhysicsParticles::SetDensity(float density) {
  // Zero is refused for density, whereas damping below accepts it. Both ignore bad values without
  // a message.
  if (std::isfinite(density) && density > 0) m_system.m_density = density;
}

void CPhysicsParticles::SetDamping(float damping) {
  if (std::isfinite(damping) && damping >= 0) m_system.m_damping = damping;
}

void CPhysicsParticles::SetGravityScale(float scale) {
  // Zero and negative scales are accepted; only infinities and NaN are ignored.
  if (std::isfinite(scale)) m_system.m_gravityScale = scale;
}

void CPhysicsParticles::Step(float dt) {
  // Taken before the step, because a lower count afterwards is the only sign used here that some
  // slots have become free.
  const int32_t groups = m_system.GroupCount();
  m_system.Step(dt, m_pWorld->m_world.GetGravity());
  // Groups left empty went with the step, and their slots with them.
  if (m_system.GroupCount() < groups) m_filledBelow = 0;
  // The flag limits this to one message per object, as the bound could otherwise be reported on
  // each step. The fixture bound below has its own flag, so both can appear.
  if (m_system.ContactsBounded() && !m_crowdedReported) {
    m_crowdedReported = true;
    DebugConsole->Output(
        "The physics particles overlap too much to pair them all: a step makes their contacts up to its bound and "
        "no more\n");
  }
  if (m_system.FixturePairsBounded() && !m_amongFixturesReported) {
    m_amongFixturesReported = true;
    DebugConsole->Output(
        "The physics particles lie among too many fixtures to meet them all: a step makes their pairs up to its "
        "bound and no more\n");
  }
}

bool CPhysicsParticles::Selected(int32_t index, uint32_t typeMask, int32_t category) const {
  const uint32_t flags = m_system.m_flags[size_t(index)];
  // A particle with no flags passes any mask. Flags 6 pass mask 4 but not mask 1, and mask 0
  // selects only particles without flags. The caller must supply a valid index, since none is
  // checked here.
  if (flags != 0 && (flags & typeMask) == 0) return false;
  return category == 0 || m_system.m_userData[size_t(index)] == category;
}
