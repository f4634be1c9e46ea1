// The bound on the pairs of the library's broad phase. Its pair buffer has
// 32-bit sizes, and every overlapping pair of boxes it meets while searching
// for new contacts takes a place there (a pair that collides a contact too):
// a bind that would crowd the world is refused, and a world whose next step
// would pair past the limit does not step: boxes moved by scripts, and the
// boxes every moving body's step takes out of their places, counted before.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <vector>

#include "foundation/console.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_values.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/object_types.h"

namespace {

// Counts the proxies whose boxes overlap a box, up to a limit (then stops).
class COverlapCounter : public b2QueryCallback {
 public:
  COverlapCounter(const b2Fixture* self, int64_t limit) : m_self(self), m_limit(limit) {}
  bool ReportFixture(b2Fixture* fixture) override {
    if (fixture == m_self) return true;
    return ++m_count <= m_limit;
  }
  int64_t m_count = 0;

 private:
  const b2Fixture* m_self;
  int64_t m_limit;
};

// A box as the broad phase holds it, widened by the library's margin.
b2AABB Fattened(b2AABB box) {
  const b2Vec2 margin(b2_aabbExtension, b2_aabbExtension);
  box.lowerBound -= margin;
  box.upperBound += margin;
  return box;
}

// The pairs a shape's own children make (a chain's edges, each overlapping its
// neighbours at least), up to a limit (then limit + 1): they are paired with
// each other when the shape joins the broad phase, though never collide.
class CChildPairs {
 public:
  int64_t Count(const b2Shape& shape, const b2Transform& transform, int64_t limit) {
    const int32 children = shape.GetChildCount();
    if (children < 2) return 0;
    std::vector<int32> proxies(static_cast<size_t>(children));
    for (int32 child = 0; child < children; ++child) {
      b2AABB box;
      shape.ComputeAABB(&box, transform, child);
      proxies[size_t(child)] = m_tree.CreateProxy(box, nullptr);
    }
    // Each pair is met from both of its children.
    m_limit = 2 * limit;
    for (size_t i = 0; i < proxies.size() && m_twice <= m_limit; ++i) {
      m_self = proxies[i];
      m_tree.Query(this, m_tree.GetFatAABB(m_self));
    }
    return m_twice > 2 * limit ? limit + 1 : m_twice / 2;
  }
  bool QueryCallback(int32 proxy) {
    if (proxy == m_self) return true;
    return ++m_twice <= m_limit;
  }

 private:
  b2DynamicTree m_tree;
  int32 m_self = 0;
  int64_t m_twice = 0, m_limit = 0;
};

// The broad phase's proxies of a fixture (the library keeps them to itself;
// a pointer to the member, named through a class of ours, reads them).
struct CFixtureProxies : b2Fixture {
  static const b2FixtureProxy* Of(const b2Fixture* fixture) { return fixture->*(&CFixtureProxies::m_proxies); }
  static int32 CountOf(const b2Fixture* fixture) { return fixture->*(&CFixtureProxies::m_proxyCount); }
};
// A gear's constant, the same way: its joints' coordinates as it was made
// (the first plus the ratio times the second), what its solver holds them to.
struct CGearConstant : b2GearJoint {
  static float Of(const b2GearJoint* joint) { return joint->*(&CGearConstant::m_constant); }
};

// Asks for the memory the bound reads of the body k places ahead in a walk
// of bodies, a stage at a time: each body's parts are asked for once the
// part that points to them has come (the bodies lie apart in memory; a walk
// that waits for each in turn spends most of its time waiting).
void PrefetchAhead(const std::vector<b2Body*>& bodies, size_t i, const b2BroadPhase& broadPhase) {
  constexpr size_t kBody = 12, kLinks = 8, kParts = 4, kNode = 2;
  const size_t n = bodies.size();
  if (i + kBody < n) {
    const char* body = reinterpret_cast<const char*>(bodies[i + kBody]);
    __builtin_prefetch(body);
    __builtin_prefetch(body + 64);
    __builtin_prefetch(body + 128);
  }
  if (i + kLinks < n) {
    const b2Body* body = bodies[i + kLinks];
    if (const b2Fixture* f = body->GetFixtureList()) {
      __builtin_prefetch(f);
      __builtin_prefetch(&const_cast<b2Fixture*>(f)->GetUserData());  // its second line
    }
    if (const b2ContactEdge* e = body->GetContactList()) __builtin_prefetch(e);  // within its contact
  }
  if (i + kParts < n) {
    const b2Body* body = bodies[i + kParts];
    if (const b2Fixture* f = body->GetFixtureList()) {
      __builtin_prefetch(CFixtureProxies::Of(f));
      __builtin_prefetch(reinterpret_cast<const void*>(const_cast<b2Fixture*>(f)->GetUserData().pointer));
    }
    if (const b2ContactEdge* e = body->GetContactList()) {
      __builtin_prefetch(e->other);
      if (e->next) __builtin_prefetch(e->next);
    }
  }
  if (i + kNode < n) {
    const b2Fixture* f = bodies[i + kNode]->GetFixtureList();
    if (f && CFixtureProxies::CountOf(f) > 0) __builtin_prefetch(&broadPhase.GetFatAABB(CFixtureProxies::Of(f)[0].proxyId));
  }
}

// The distance from a point to the farthest corner of a box.
float Reach(const b2Vec2& from, const b2AABB& box) {
  const float x = std::max(std::abs(box.lowerBound.x - from.x), std::abs(box.upperBound.x - from.x));
  const float y = std::max(std::abs(box.lowerBound.y - from.y), std::abs(box.upperBound.y - from.y));
  return std::sqrt(x * x + y * y);
}

// The speed of the fastest point of a body within a distance of its centre.
float PointSpeed(const b2Body* body, float reach) {
  return body->GetLinearVelocity().Length() + std::abs(body->GetAngularVelocity()) * reach;
}

// How far a joint's position solver may carry the anchors of its bodies in
// one step (metres) and turn them (radians): the whole error of its
// constraints, which the library corrects within a step (a point, a rigid
// length, a pulley's or a gear's sum, a limit), and whether it may drive
// them as fast as the library lets bodies go (a spring, a motor).
struct SJointError {
  float linear = 0, angular = 0;
  bool drives = false;
};

SJointError JointError(b2Joint* joint) {
  SJointError e;
  const b2Vec2 d = joint->GetAnchorB() - joint->GetAnchorA();
  const auto outside = [](float v, float lower, float upper) { return std::max({0.0f, lower - v, v - upper}); };
  const float turned = joint->GetBodyB()->GetAngle() - joint->GetBodyA()->GetAngle();
  // A prismatic or wheel joint: how far the anchors lie off its axis, and
  // past its limits along it.
  const auto offAxis = [&](auto* j) {
    const b2Vec2 axis = joint->GetBodyA()->GetWorldVector(j->GetLocalAxisA());
    float off = std::abs(b2Cross(axis, d));
    if (j->IsLimitEnabled()) off += outside(b2Dot(axis, d), j->GetLowerLimit(), j->GetUpperLimit());
    return off;
  };
  switch (joint->GetType()) {
    case e_distanceJoint: {
      auto* j = static_cast<b2DistanceJoint*>(joint);
      e.linear = outside(j->GetCurrentLength(), j->GetMinLength(), j->GetMaxLength());
      e.drives = j->GetStiffness() > 0;
      break;
    }
    case e_revoluteJoint: {
      auto* j = static_cast<b2RevoluteJoint*>(joint);
      e.linear = d.Length();
      if (j->IsLimitEnabled()) e.angular = outside(j->GetJointAngle(), j->GetLowerLimit(), j->GetUpperLimit());
      e.drives = j->IsMotorEnabled();
      break;
    }
    case e_weldJoint: {
      auto* j = static_cast<b2WeldJoint*>(joint);
      e.linear = d.Length();
      e.angular = std::abs(turned - j->GetReferenceAngle());
      e.drives = j->GetStiffness() > 0;
      break;
    }
    case e_prismaticJoint: {
      auto* j = static_cast<b2PrismaticJoint*>(joint);
      e.linear = offAxis(j);
      e.angular = std::abs(turned - j->GetReferenceAngle());
      e.drives = j->IsMotorEnabled();
      break;
    }
    case e_wheelJoint: {
      auto* j = static_cast<b2WheelJoint*>(joint);
      e.linear = offAxis(j);
      e.drives = j->IsMotorEnabled() || j->GetStiffness() > 0;
      break;
    }
    case e_pulleyJoint: {
      auto* j = static_cast<b2PulleyJoint*>(joint);
      const float ratio = j->GetRatio();
      const float error = j->GetLengthA() + ratio * j->GetLengthB() - j->GetCurrentLengthA() -
                          ratio * j->GetCurrentLengthB();
      e.linear = std::abs(error) * std::max(1.0f, 1 / ratio);
      break;
    }
    case e_gearJoint: {
      auto* j = static_cast<b2GearJoint*>(joint);
      const float ratio = j->GetRatio();
      const float error = PhysicsJoint_Coordinate(j->GetJoint1()) + ratio * PhysicsJoint_Coordinate(j->GetJoint2()) -
                          CGearConstant::Of(j);
      // A coordinate is a prismatic joint's translation or a revolute one's angle.
      e.linear = e.angular = std::abs(error) * std::max(1.0f, 1 / std::abs(ratio));
      break;
    }
    default:  // a friction joint only slows its bodies
      break;
  }
  // (Not a number: as far as can be.)
  if (!(e.linear <= PHYSICS_MAX_LENGTH)) e.linear = 4 * PHYSICS_MAX_LENGTH;
  if (!(e.angular <= 1e6f)) e.angular = 1e6f;
  return e;
}

// How fast a body's points may go besides its own velocity once its
// contacts and joints push it: the speeds of the points that push, times
// what a bounce, a ratio or a motor can add.
float PushedSpeed(const b2Body* body, float ownSpeed, float reach, bool touching) {
  float pushed = 0;
  for (const b2ContactEdge* e = touching ? body->GetContactList() : nullptr; e; e = e->next) {
    const b2Contact* contact = e->contact;
    if (!contact->IsTouching()) continue;
    const bool otherIsA = contact->GetFixtureA()->GetBody() == e->other;
    const b2Fixture* f = otherIsA ? contact->GetFixtureA() : contact->GetFixtureB();
    const int32 child = otherIsA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    // (A still body's points, a static or sleeping one's, do not move: its box is not read.)
    const b2Body* by = e->other;
    const float other = by->GetLinearVelocity().x == 0 && by->GetLinearVelocity().y == 0 && by->GetAngularVelocity() == 0
                            ? 0.0f
                            : PointSpeed(by, Reach(by->GetWorldCenter(), f->GetAABB(child)));
    pushed = std::max(pushed, (1 + std::max(0.0f, contact->GetRestitution())) * (ownSpeed + other));
  }
  for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
    b2Joint* joint = e->joint;
    const b2Vec2 anchor = joint->GetBodyA() == e->other ? joint->GetAnchorA() : joint->GetAnchorB();
    float ratio = 1, motor = 0;
    switch (joint->GetType()) {
      case e_gearJoint: ratio = std::abs(static_cast<b2GearJoint*>(joint)->GetRatio()); break;
      case e_pulleyJoint: ratio = std::abs(static_cast<b2PulleyJoint*>(joint)->GetRatio()); break;
      case e_revoluteJoint:
        if (static_cast<b2RevoluteJoint*>(joint)->IsMotorEnabled())
          motor = std::abs(static_cast<b2RevoluteJoint*>(joint)->GetMotorSpeed()) * reach;
        break;
      case e_wheelJoint:
        if (static_cast<b2WheelJoint*>(joint)->IsMotorEnabled())
          motor = std::abs(static_cast<b2WheelJoint*>(joint)->GetMotorSpeed()) * reach;
        break;
      case e_prismaticJoint:
        if (static_cast<b2PrismaticJoint*>(joint)->IsMotorEnabled())
          motor = std::abs(static_cast<b2PrismaticJoint*>(joint)->GetMotorSpeed());
        break;
      default: break;
    }
    const float other = PointSpeed(e->other, (anchor - e->other->GetWorldCenter()).Length());
    pushed = std::max(pushed, 2 * std::max(1.0f, ratio) * (ownSpeed + other) + motor);
  }
  return pushed;
}

// The largest size of the boxes along each axis among those no larger than
// four times what nearly all (31 in 32) keep to, that rounded up to a power
// of two: the sizes counted by their binary exponents.
b2Vec2 NearlyAllSize(const std::vector<b2AABB>& boxes) {
  // (Zero, below zero and the smallest in the first; not a number and the
  // infinite in the last.)
  const auto exponentOf = [](float size) {
    const uint32_t exponent = std::bit_cast<uint32_t>(size) >> 23;
    return exponent > 255 ? 0 : exponent;
  };
  uint32_t counts[2][256] = {};
  for (const b2AABB& box : boxes) {
    const b2Vec2 size = box.upperBound - box.lowerBound;
    ++counts[0][exponentOf(size.x)];
    ++counts[1][exponentOf(size.y)];
  }
  const size_t most = boxes.size() - boxes.size() / 32 - 1;
  float cut[2];
  for (int axis = 0; axis < 2; ++axis) {
    size_t below = 0, exponent = 0;
    while (exponent < 255 && below + counts[axis][exponent] <= most) below += counts[axis][exponent++];
    cut[axis] = exponent >= 254 ? INFINITY : 4 * std::bit_cast<float>(uint32_t(exponent + 1) << 23);
  }
  b2Vec2 largest(0, 0);
  for (const b2AABB& box : boxes) {
    const b2Vec2 size = box.upperBound - box.lowerBound;
    largest.x = size.x <= cut[0] && size.x > largest.x ? size.x : largest.x;
    largest.y = size.y <= cut[1] && size.y > largest.y ? size.y : largest.y;
  }
  return largest;
}

// Counts the boxes of a tree overlapping a box, but for one proxy's own and
// those whose ids are at most a floor, up to a limit (then stops).
class CLaterCounter {
 public:
  CLaterCounter(int32 self, int32 floor, int64_t limit) : m_self(self), m_floor(floor), m_limit(limit) {}
  bool QueryCallback(int32 proxy) {
    if (proxy == m_self || proxy <= m_floor) return true;
    return ++m_count <= m_limit;
  }
  int64_t m_count = 0;

 private:
  int32 m_self, m_floor;
  int64_t m_limit;
};

}  // namespace

int64_t CPhysicsWorld::CountPairs(int64_t limit) {
  // Each pair is met from both of its proxies.
  int64_t twice = 0;
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
    if (!body->IsEnabled()) continue;  // no proxies
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
      for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
        COverlapCounter counter(f, 2 * limit - twice);
        m_world.QueryAABB(&counter, Fattened(f->GetAABB(child)));
        twice += counter.m_count;
        if (twice > 2 * limit) return limit + 1;
      }
  }
  return twice / 2;
}

bool CPhysicsWorld::AdmitShape(const b2Shape& shape, const b2Transform& transform) {
  CChildPairs own;
  int64_t added = own.Count(shape, transform, PHYSICS_MAX_BROAD_PHASE_PAIRS);
  for (int32 child = 0; child < shape.GetChildCount() && added <= PHYSICS_MAX_BROAD_PHASE_PAIRS; ++child) {
    b2AABB box;
    shape.ComputeAABB(&box, transform, child);
    COverlapCounter counter(nullptr, PHYSICS_MAX_BROAD_PHASE_PAIRS - added);
    m_world.QueryAABB(&counter, Fattened(box));
    added += counter.m_count;
  }
  if (added > PHYSICS_MAX_BROAD_PHASE_PAIRS) return false;
  if (m_pairEstimate + added > PHYSICS_MAX_BROAD_PHASE_PAIRS && !m_pairsCounted) {
    m_pairEstimate = CountPairs(PHYSICS_MAX_BROAD_PHASE_PAIRS);
    m_pairsCounted = true;
  }
  if (m_pairEstimate + added > PHYSICS_MAX_BROAD_PHASE_PAIRS) return false;
  m_pairEstimate += added;
  return true;
}

void CPhysicsWorld::RefuseCrowded(const CGameInstance* instance) {
  // Reported once a world: a room of thousands of such bodies is one error, not thousands.
  if (m_crowdedReported) return;
  m_crowdedReported = true;
  Physics_Error("A physics fixture of %s was not bound: the physics world holds too many overlapping fixtures "
                "(later fixtures that would overlap too many are not bound either)",
                Object_GetName(instance->m_objectIndex));
}

void CPhysicsWorld::TouchBody(CPhysicsObject* object) {
  if (object->m_touchSlot < 0) {
    object->m_touchSlot = int32_t(m_touched.size());
    m_touched.push_back(object);
  }
  ++object->m_touches;
}

void CPhysicsWorld::ForgetTouched(CPhysicsObject* object) {
  const int32_t slot = object->m_touchSlot;
  if (slot < 0) return;
  m_touched[size_t(slot)] = m_touched.back();
  m_touched[size_t(slot)]->m_touchSlot = slot;
  m_touched.pop_back();
  object->m_touchSlot = -1;
  object->m_touches = 0;
}

void CPhysicsWorld::CollectStepBodies() {
  // Every awake body that can move; then what the step wakes: the bodies
  // those share a contact (touching, or that may touch in the step) or a
  // joint with, and those the woken touch or are joined to in turn (two
  // sleeping bodies begin no contact). Sleeping bodies nothing awake
  // reaches stay where they are. The rest, static or asleep, are kept in
  // m_stillBodies.
  m_stepBodies.clear();
  m_stillBodies.clear();
  m_woken.clear();
  bool sleepers = false;
  for (size_t i = 0; i < m_bodies.size(); ++i) {
    if (i + 8 < m_bodies.size()) __builtin_prefetch(m_bodies[i + 8]);
    b2Body* body = m_bodies[i];
    if (!body->IsEnabled()) continue;
    if (body->GetType() != b2_staticBody && body->IsAwake()) {
      m_stepBodies.push_back(body);
    } else {
      m_stillBodies.push_back(body);
      sleepers = sleepers || body->GetType() != b2_staticBody;
    }
  }
  if (!sleepers || m_stepBodies.empty()) return;
  const auto reach = [&](b2Body* other) {
    if (other->GetType() == b2_staticBody || !other->IsEnabled() || other->IsAwake()) return;
    if (m_woken.insert(other).second) m_stepBodies.push_back(other);
  };
  const size_t awake = m_stepBodies.size();
  for (size_t i = 0; i < m_stepBodies.size(); ++i) {
    for (b2ContactEdge* e = m_stepBodies[i]->GetContactList(); e; e = e->next)
      if (i < awake || e->contact->IsTouching()) reach(e->other);
    for (b2JointEdge* e = m_stepBodies[i]->GetJointList(); e; e = e->next) reach(e->other);
  }
}

void CPhysicsWorld::GatherJointErrors() {
  // The bodies joined to each other (through bodies the joints can move)
  // share the errors of all their joints: the position solver passes a
  // correction along a chain within the step.
  m_jointSets.clear();
  m_jointSetOf.clear();
  if (m_world.GetJointCount() == 0) return;
  const auto setOf = [&](b2Body* body) -> int32_t {
    if (body->GetType() != b2_dynamicBody) return -1;
    auto [at, fresh] = m_jointSetOf.emplace(body, int32_t(m_jointSets.size()));
    if (fresh) m_jointSets.push_back(SJointSet{at->second, 0, 0, false});
    return at->second;
  };
  const auto root = [&](int32_t set) {
    while (m_jointSets[size_t(set)].parent != set) {
      m_jointSets[size_t(set)].parent = m_jointSets[size_t(m_jointSets[size_t(set)].parent)].parent;
      set = m_jointSets[size_t(set)].parent;
    }
    return set;
  };
  for (b2Body* body : m_stepBodies)
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
      b2Joint* joint = edge->joint;
      // Each joint once: from its first body in the list that moves.
      if (joint->GetBodyA() != body && joint->GetBodyA()->GetType() != b2_staticBody &&
          joint->GetBodyA()->IsEnabled() && (joint->GetBodyA()->IsAwake() || m_woken.count(joint->GetBodyA())))
        continue;
      const SJointError error = JointError(joint);
      b2Body* bodies[4] = {joint->GetBodyA(), joint->GetBodyB(), nullptr, nullptr};
      if (joint->GetType() == e_gearJoint) {
        // A gear moves the bodies of the joints it couples too.
        bodies[2] = static_cast<b2GearJoint*>(joint)->GetJoint1()->GetBodyA();
        bodies[3] = static_cast<b2GearJoint*>(joint)->GetJoint2()->GetBodyA();
      }
      int32_t joined = -1;
      for (b2Body* b : bodies) {
        const int32_t set = b ? setOf(b) : -1;
        if (set < 0) continue;
        const int32_t top = root(set);
        if (joined < 0) {
          joined = top;
        } else if (top != joined) {
          SJointSet& from = m_jointSets[size_t(top)];
          SJointSet& into = m_jointSets[size_t(joined)];
          from.parent = joined;
          into.linear += from.linear;
          into.angular += from.angular;
          into.drives = into.drives || from.drives;
        }
      }
      if (joined < 0) continue;
      SJointSet& set = m_jointSets[size_t(joined)];
      set.linear += error.linear;
      set.angular += error.angular;
      set.drives = set.drives || error.drives;
    }
  for (SJointSet& set : m_jointSets) {
    const SJointSet& top = m_jointSets[size_t(root(set.parent))];
    set.linear = top.linear;
    set.angular = top.angular;
    set.drives = top.drives;
  }
}

CPhysicsWorld::SStepMotion CPhysicsWorld::StepMotion(b2Body* body, float dt, float reach) const {
  b2Vec2 v = body->GetLinearVelocity();
  float w = body->GetAngularVelocity();
  // How far the position solver may carry the body's points for its
  // joints: the errors of its set, each turn at most a circle of reach.
  float joined = 0;
  bool driven = false;
  if (body->GetType() == b2_dynamicBody) {
    const float mass = body->GetMass();
    const float inertia = body->GetInertia() - mass * b2Dot(body->GetLocalCenter(), body->GetLocalCenter());
    b2Vec2 force(0, 0);
    float torque = 0;
    const CPhysicsObject* object = m_forcesApplied ? Physics_ObjectOfBody(body) : nullptr;
    if (object) {
      force = object->m_force;
      torque = object->m_torque;
    }
    if (mass > 0) v += dt * (1 / mass) * (body->GetGravityScale() * mass * m_world.GetGravity() + force);
    if (inertia > 0) w += dt * (1 / inertia) * torque;
    v *= 1 / (1 + dt * body->GetLinearDamping());
    w *= 1 / (1 + dt * body->GetAngularDamping());
    if (body->GetJointList()) {
      const auto set = m_jointSetOf.find(body);
      if (set != m_jointSetOf.end()) {
        const SJointSet& s = m_jointSets[size_t(set->second)];
        // A correction of a point at the distance r from the centre turns
        // the body by at most its length over twice the radius of gyration.
        float turn = body->IsFixedRotation() ? 0 : s.angular;
        if (!body->IsFixedRotation() && s.linear > 0)
          turn += inertia > 0 && mass > 0 ? s.linear / (2 * std::sqrt(inertia / mass)) : 4.0f;
        joined = s.linear + std::min(2 * reach, turn * reach);
        driven = s.drives;
      }
    }
  }
  const float ownSpeed = v.Length() + std::abs(w) * reach;
  // (Its contacts are walked only when some touch: a fixture without a
  // count of its own is taken to.)
  bool touching = false;
  for (b2Fixture* f = body->GetContactList() ? body->GetFixtureList() : nullptr; f && !touching; f = f->GetNext()) {
    const auto* record = reinterpret_cast<const SPhysicsFixtureFilter*>(f->GetUserData().pointer);
    touching = !record || record->touching != 0;
  }
  const float pushed = driven ? INFINITY : PushedSpeed(body, ownSpeed, reach, touching);
  SStepMotion motion;
  motion.move = dt * v;
  if (motion.move.LengthSquared() > b2_maxTranslationSquared) motion.move *= b2_maxTranslation / motion.move.Length();
  motion.turn = std::clamp(dt * w, -b2_maxRotation, b2_maxRotation);
  // What the pushes, the joints and float rounding may add to any point's move.
  const b2Vec2 centre = body->GetWorldCenter();
  motion.slack = std::min(dt * pushed, 2 * (b2_maxTranslation + b2_maxRotation * reach)) + joined + 0.001f +
                 1e-5f * (std::abs(centre.x) + std::abs(centre.y) + reach);
  motion.spread = std::abs(motion.turn) * reach + motion.slack;
  return motion;
}

void CPhysicsWorld::AddMover(int32 proxy, const b2AABB& held, const b2AABB& region) {
  // How far the box of the step reaches past the held one, each way.
  const b2Vec2 below = b2Max(held.lowerBound - region.lowerBound, b2Vec2(0, 0));
  const b2Vec2 above = b2Max(region.upperBound - held.upperBound, b2Vec2(0, 0));
  m_movers.push_back(SMover{proxy, 0, {below.x, below.y, above.x, above.y}, region});
  // Where the proxy may be at the search: held, or moved within the box of the step.
  b2AABB anywhere = held;
  anywhere.Combine(region);
  m_countBoxes.push_back(anywhere);
}

bool CPhysicsWorld::BuildMoversRoughly(float dt) {
  // A proxy's own box is where its shape went over the last step (or was
  // put since): it holds the shape now. Each box of a body the step moves
  // ends within that box moved by the body's move and widened by how far a
  // point may go besides (the reach from the centre to its farthest corner
  // bounds its points'): the box of the step is that swept, with the
  // library's margin and four times its move. Every such box counts as
  // leaving its place (it may also stay in its held box). False when a box
  // is too large to tell (not finite).
  const b2BroadPhase& broadPhase = m_world.GetContactManager().m_broadPhase;
  const float margin = b2_aabbExtension;
  m_movers.clear();
  m_countBoxes.clear();
  for (size_t i = 0; i < m_stepBodies.size(); ++i) {
    PrefetchAhead(m_stepBodies, i, broadPhase);
    b2Body* body = m_stepBodies[i];
    const b2Vec2 centre = body->GetWorldCenter();
    float reach = 0;
    bool any = false;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      const b2FixtureProxy* proxies = CFixtureProxies::Of(f);
      for (int32 child = 0; child < CFixtureProxies::CountOf(f); ++child) {
#ifndef NDEBUG
        b2AABB now;
        f->GetShape()->ComputeAABB(&now, body->GetTransform(), child);
        assert(proxies[child].aabb.Contains(now) && "a proxy's box holds its shape between steps");
#endif
        reach = std::max(reach, Reach(centre, proxies[child].aabb));
        any = true;
      }
    }
    if (!any) continue;
    if (!(reach < PHYSICS_MAX_LENGTH)) return false;
    const SStepMotion motion = StepMotion(body, dt, reach);
    const b2Vec2 spread(motion.spread, motion.spread), zero(0, 0);
    const b2Vec2 below = b2Min(motion.move, zero) - spread - b2Vec2(margin, margin) +
                         b2_aabbMultiplier * b2Min(motion.move - spread, zero);
    const b2Vec2 above = b2Max(motion.move, zero) + spread + b2Vec2(margin, margin) +
                         b2_aabbMultiplier * b2Max(motion.move + spread, zero);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      const b2FixtureProxy* proxies = CFixtureProxies::Of(f);
      for (int32 child = 0; child < CFixtureProxies::CountOf(f); ++child) {
        const b2AABB& from = proxies[child].aabb;
        const b2AABB& held = broadPhase.GetFatAABB(proxies[child].proxyId);
        AddMover(proxies[child].proxyId, held, b2AABB{from.lowerBound + below, from.upperBound + above});
      }
    }
  }
  return true;
}

void CPhysicsWorld::BuildMovers(float dt) {
  const b2BroadPhase& broadPhase = m_world.GetContactManager().m_broadPhase;
  const float margin = b2_aabbExtension;
  m_movers.clear();
  m_countBoxes.clear();
  for (b2Body* body : m_stepBodies) {
    const b2Vec2 centre = body->GetWorldCenter();
    const b2Transform& now = body->GetTransform();
    m_boxes.clear();
    float reach = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
      for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, now, child);
        m_boxes.push_back(box);
        reach = std::max(reach, Reach(centre, box));
      }
    if (m_boxes.empty()) continue;
    const SStepMotion motion = StepMotion(body, dt, reach);
    const b2Vec2 move = motion.move;
    const float turn = motion.turn, slack = motion.slack, spread = motion.spread;
    // Where the body goes (worked out for its first box that leaves its place).
    b2Transform next;
    bool placed = false;
    size_t k = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      const b2FixtureProxy* proxies = CFixtureProxies::Of(f);
      for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child, ++k) {
        const b2AABB& from = m_boxes[k];
        const b2AABB& held = broadPhase.GetFatAABB(proxies[child].proxyId);
        // Every bound of the box at the end is within spread of the box now
        // moved by move: kept when it stays within the held box, and the held
        // box within the box at the end widened five margins.
        const b2Vec2 low = from.lowerBound + move, high = from.upperBound + move;
        if (held.lowerBound.x <= std::min(from.lowerBound.x, low.x - spread) &&
            held.lowerBound.y <= std::min(from.lowerBound.y, low.y - spread) &&
            held.upperBound.x >= std::max(from.upperBound.x, high.x + spread) &&
            held.upperBound.y >= std::max(from.upperBound.y, high.y + spread) &&
            held.lowerBound.x >= low.x + spread - 5 * margin && held.lowerBound.y >= low.y + spread - 5 * margin &&
            held.upperBound.x <= high.x - spread + 5 * margin && held.upperBound.y <= high.y - spread + 5 * margin) {
          m_countBoxes.push_back(held);
          continue;
        }
        b2AABB to;
        if (!placed) {
          next.q.Set(body->GetAngle() + turn);
          next.p = centre + move - b2Mul(next.q, body->GetLocalCenter());
          placed = true;
        }
        f->GetShape()->ComputeAABB(&to, next, child);
        const b2Vec2 shift = to.GetCenter() - from.GetCenter();
        b2AABB region;
        region.lowerBound = b2Min(from.lowerBound, to.lowerBound - b2Vec2(slack, slack)) - b2Vec2(margin, margin);
        region.upperBound = b2Max(from.upperBound, to.upperBound + b2Vec2(slack, slack)) + b2Vec2(margin, margin);
        region.lowerBound += b2_aabbMultiplier * b2Min(shift - b2Vec2(slack, slack), b2Vec2(0, 0));
        region.upperBound += b2_aabbMultiplier * b2Max(shift + b2Vec2(slack, slack), b2Vec2(0, 0));
        AddMover(proxies[child].proxyId, held, region);
      }
    }
  }
}

int64_t CPhysicsWorld::CountStepPairs(float dt, int64_t limit) {
  // The library's step moves every awake body (and every body an awake one
  // touches or is joined to) by its velocity after gravity, force and
  // damping, within b2_maxTranslation and b2_maxRotation; contacts and joints
  // change that velocity within the step by what the points pushing it can
  // give, and the position solver carries jointed bodies by their joints'
  // errors. Then each proxy whose box over the step, from where it is to
  // where it goes, leaves its box in the broad phase (or leaves it far too
  // large) takes the box of the step, widened by the library's margin and
  // four times its move, and is paired with every proxy whose box overlaps
  // that.
  const b2BroadPhase& broadPhase = m_world.GetContactManager().m_broadPhase;
  // However far everything goes, a search pairs each proxy with each other
  // at most once.
  const int64_t proxies = broadPhase.GetProxyCount();
  if (proxies * (proxies - 1) / 2 <= limit) return proxies * (proxies - 1) / 2;
  CollectStepBodies();
  if (m_stepBodies.empty()) return 0;
  GatherJointErrors();
  // First from the proxies' own boxes, which reads no shape: enough unless
  // the world is crowded. Where it was not, the next few counts go to the
  // shapes at once rather than read every body twice. A few bodies among
  // many go to the shapes at once too: the tree is searched for each of
  // them, which costs less than a look at every proxy.
  constexpr int32_t kRoughRest = 16;
  if (m_roughRest > 0) {
    --m_roughRest;
  } else if (int64_t(m_stepBodies.size()) * 32 >= proxies && BuildMoversRoughly(dt)) {
    if (m_movers.empty()) return 0;
    const int64_t rough = CountStepPairsByCells(limit);
    if (rough <= limit) return rough;
    m_roughRest = kRoughRest;
  }
  BuildMovers(dt);
  if (m_movers.empty()) return 0;
  // A cheap bound first (the boxes counted on grids, which takes a look at
  // every proxy); the exact count only when that passes the limit, or at
  // once when few boxes move among many (a search of the tree each).
  if (int64_t(m_movers.size()) * 32 >= proxies) {
    const int64_t cheap = CountStepPairsByCells(limit);
    if (cheap <= limit) return cheap;
  }
  const float margin = b2_aabbExtension;
  // A moving box whose box of the step reaches at most so far past its held
  // one, each way, meets the box of the step of another only where that,
  // widened as far the other ways, meets its held one: the boxes of the
  // step widened by the reaches of nearly all of them (the boxes that reach
  // farther, a few, in a tree of their own) are counted against every box
  // the broad phase holds. The count is more than the search meets (pairs
  // of those that reach no farther are met from both, and the held boxes of
  // moving proxies too), never fewer.
  float reach[4];
  bool fewFarther = true;
  for (int way = 0; way < 4; ++way) {
    m_reaches.clear();
    for (const SMover& mover : m_movers) m_reaches.push_back(mover.past[way]);
    const size_t most = m_reaches.size() - m_reaches.size() / 32 - 1;
    std::nth_element(m_reaches.begin(), m_reaches.begin() + std::ptrdiff_t(most), m_reaches.end());
    reach[way] = m_reaches[most];
    fewFarther = fewFarther && reach[way] >= *std::max_element(m_reaches.begin() + std::ptrdiff_t(most), m_reaches.end());
  }
  // Below one's box, the others reach above theirs, and so on.
  const b2Vec2 down(reach[2], reach[3]), up(reach[0], reach[1]);
  int64_t pairs = 0;
  for (size_t i = 0; i < m_movers.size() && pairs <= limit; ++i) {
    CLaterCounter counter(m_movers[i].proxy, -1, limit - pairs);
    broadPhase.Query(&counter, b2AABB{m_movers[i].region.lowerBound - down, m_movers[i].region.upperBound + up});
    pairs += counter.m_count;
  }
  if (pairs > limit || fewFarther) return std::min(pairs, limit + 1);
  // The far reaching ones with each other where they go (each pair once);
  // the tree widens what it holds by the margin: given each box less it.
  b2DynamicTree farther;
  const b2Vec2 fattening(margin, margin);
  m_far.clear();
  for (SMover& mover : m_movers)
    if (mover.past[0] > reach[0] || mover.past[1] > reach[1] || mover.past[2] > reach[2] || mover.past[3] > reach[3]) {
      mover.slot = farther.CreateProxy(
          b2AABB{mover.region.lowerBound + fattening, mover.region.upperBound - fattening}, nullptr);
      m_far.push_back(&mover);
    }
  for (size_t i = 0; i < m_far.size() && pairs <= limit; ++i) {
    CLaterCounter counter(m_far[i]->slot, m_far[i]->slot, limit - pairs);
    farther.Query(&counter, m_far[i]->region);
    pairs += counter.m_count;
  }
  return std::min(pairs, limit + 1);
}

int64_t CPhysicsWorld::CountStepPairsByCells(int64_t limit) {
  // Where each proxy may be at the search: the boxes of the bodies the step
  // moves are in; then the held boxes of the rest.
  const b2BroadPhase& broadPhase = m_world.GetContactManager().m_broadPhase;
  for (b2Body* body : m_stillBodies) {
    if (!m_woken.empty() && m_woken.count(body)) continue;  // counted with the moving ones
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      const b2FixtureProxy* proxy = CFixtureProxies::Of(f);
      for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child)
        m_countBoxes.push_back(broadPhase.GetFatAABB(proxy[child].proxyId));
    }
  }
  // Nearly all are counted by their corners, widened by the largest size
  // among them (up to four times the size of nearly all); the few larger
  // one by one, or by the cells of a coarser grid they touch when many.
  const b2Vec2 size = NearlyAllSize(m_countBoxes);
  m_cornerCounts.Clear();
  m_largeBoxes.clear();
  for (const b2AABB& box : m_countBoxes) {
    if (box.upperBound.x - box.lowerBound.x <= size.x && box.upperBound.y - box.lowerBound.y <= size.y)
      m_cornerCounts.Add(box.lowerBound);
    else
      m_largeBoxes.push_back(box);
  }
  m_cornerCounts.Build(size, 2 * m_countBoxes.size());
  constexpr size_t kOneByOne = 16;
  const bool gridded = m_largeBoxes.size() > kOneByOne;
  if (gridded) {
    m_cellCounts.Reset(std::clamp(4 * std::max(size.x, size.y), 0.01f, 1e5f), m_largeBoxes.size() * 4 + 64);
    for (const b2AABB& box : m_largeBoxes) m_cellCounts.Add(box);
  }
  const int64_t every = int64_t(m_countBoxes.size());
  int64_t pairs = 0;
  for (size_t i = 0; i < m_movers.size() && pairs <= limit; ++i) {
    const b2AABB& region = m_movers[i].region;
    int64_t large = 0;
    if (gridded) {
      large = m_cellCounts.Overlapping(region);
      if (large < 0) large = every;
    } else {
      for (const b2AABB& box : m_largeBoxes) large += b2TestOverlap(box, region) ? 1 : 0;
    }
    pairs += m_cornerCounts.Overlapping(region) + large;
  }
  return std::min(pairs, limit + 1);
}

bool CPhysicsWorld::MayStep(float dt) {
  // The pairs the library's search will meet for the moved bodies' boxes:
  // each queued box against the broad phase as it is now.
  int64_t pairs = 0, queued = 0;
  bool crowded = false;
  const auto count = [&](b2Body* body, int64_t times) {
    if (!body->IsEnabled()) return;  // no boxes
    for (b2Fixture* f = body->GetFixtureList(); f && !crowded; f = f->GetNext())
      for (int32 child = 0; child < f->GetShape()->GetChildCount() && !crowded; ++child) {
        COverlapCounter counter(f, PHYSICS_MAX_BROAD_PHASE_PAIRS - pairs);
        m_world.QueryAABB(&counter, Fattened(f->GetAABB(child)));
        pairs += counter.m_count;
        queued += times * counter.m_count;
        crowded = pairs > PHYSICS_MAX_BROAD_PHASE_PAIRS || queued > PHYSICS_MAX_STEP_PAIRS;
      }
  };
  for (size_t i = 0; i < m_touched.size() && !crowded; ++i) count(m_touched[i]->m_pBody, m_touched[i]->m_touches);
  // Then the pairs of the step's own search, for the boxes the bodies'
  // motion takes out of their places in the broad phase (whatever moves
  // them, and the pairs of a body's own boxes too).
  if (!crowded) crowded = pairs + CountStepPairs(dt, PHYSICS_MAX_BROAD_PHASE_PAIRS - pairs) > PHYSICS_MAX_BROAD_PHASE_PAIRS;
  // The world's own pairs: counted when the moved bodies or the last step
  // came near the limit.
  if (!crowded && (m_recountBeforeStep || m_pairEstimate + pairs > PHYSICS_MAX_BROAD_PHASE_PAIRS)) {
    m_pairEstimate = CountPairs(PHYSICS_MAX_BROAD_PHASE_PAIRS);
    m_pairsCounted = true;
    m_recountBeforeStep = false;
    crowded = m_pairEstimate > PHYSICS_MAX_BROAD_PHASE_PAIRS;
  } else if (!crowded) {
    m_pairEstimate += pairs;
  }
  if (crowded) {
    // Counted again before the next try, whatever moves by then.
    m_recountBeforeStep = true;
    if (!m_stepRefusalReported) {
      m_stepRefusalReported = true;
      DebugConsole->Output("The physics world holds too many overlapping fixtures to step: it does not move until "
                           "fewer overlap\n");
    }
    return false;
  }
  for (CPhysicsObject* object : m_touched) {
    object->m_touchSlot = -1;
    object->m_touches = 0;
  }
  m_touched.clear();
  return true;
}
