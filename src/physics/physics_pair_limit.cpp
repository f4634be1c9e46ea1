// The bound on the pairs of the library's broad phase. Its pair buffer has
// 32-bit sizes, and every overlapping pair of boxes it meets while searching
// for new contacts takes a place there (a pair that collides a contact too):
// a bind that would crowd the world is refused, and a world whose next step
// would pair past the limit does not step: boxes moved by scripts, and the
// boxes every moving body's step takes out of their places, counted before.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/console.h"
#include "physics/physics_fixture.h"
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
};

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

// Whether the library's step wakes a sleeping body: an awake body that moves
// touches it or is joined to it.
bool TouchesAwake(const b2Body* body) {
  const auto moves = [](const b2Body* other) { return other->IsAwake() && other->GetType() != b2_staticBody; };
  for (const b2ContactEdge* e = body->GetContactList(); e; e = e->next)
    if (e->contact->IsTouching() && moves(e->other)) return true;
  for (const b2JointEdge* e = body->GetJointList(); e; e = e->next)
    if (moves(e->other)) return true;
  return false;
}

// How fast a body's points may go besides its own velocity once its
// contacts and joints push it: the speeds of the points that push, times
// what a bounce, a ratio or a motor can add.
float PushedSpeed(const b2Body* body, float ownSpeed, float reach) {
  float pushed = 0;
  for (const b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
    const b2Contact* contact = e->contact;
    if (!contact->IsTouching()) continue;
    const bool otherIsA = contact->GetFixtureA()->GetBody() == e->other;
    const b2Fixture* f = otherIsA ? contact->GetFixtureA() : contact->GetFixtureB();
    const int32 child = otherIsA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    const float other = PointSpeed(e->other, Reach(e->other->GetWorldCenter(), f->GetAABB(child)));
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

int64_t CPhysicsWorld::CountStepPairs(float dt, int64_t limit) {
  // The library's step moves every awake body (and every body an awake one
  // touches or is joined to) by its velocity after gravity, force and
  // damping, within b2_maxTranslation and b2_maxRotation; contacts and joints
  // change that velocity within the step by what the points pushing it can
  // give. Then each proxy whose box over the step, from where it is to where
  // it goes, leaves its box in the broad phase (or leaves it far too large)
  // takes the box of the step, widened by the library's margin and four
  // times its move, and is paired with every proxy whose box overlaps that.
  const b2BroadPhase& broadPhase = m_world.GetContactManager().m_broadPhase;
  const b2Vec2 gravity = m_world.GetGravity();
  const float margin = b2_aabbExtension;
  m_movers.clear();
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
    if (body->GetType() == b2_staticBody || !body->IsEnabled()) continue;
    if (!body->IsAwake() && !TouchesAwake(body)) continue;  // stays asleep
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
    b2Vec2 v = body->GetLinearVelocity();
    float w = body->GetAngularVelocity();
    if (body->GetType() == b2_dynamicBody) {
      const float mass = body->GetMass();
      const float inertia = body->GetInertia() - mass * b2Dot(body->GetLocalCenter(), body->GetLocalCenter());
      b2Vec2 force(0, 0);
      float torque = 0;
      const CPhysicsObject* object =
          m_forcesApplied ? Physics_ObjectOf(reinterpret_cast<const CGameInstance*>(body->GetUserData().pointer))
                          : nullptr;
      if (object) {
        force = object->m_force;
        torque = object->m_torque;
      }
      if (mass > 0) v += dt * (1 / mass) * (body->GetGravityScale() * mass * gravity + force);
      if (inertia > 0) w += dt * (1 / inertia) * torque;
      v *= 1 / (1 + dt * body->GetLinearDamping());
      w *= 1 / (1 + dt * body->GetAngularDamping());
    }
    const float ownSpeed = v.Length() + std::abs(w) * reach;
    const float pushed = PushedSpeed(body, ownSpeed, reach);
    b2Vec2 move = dt * v;
    if (move.LengthSquared() > b2_maxTranslationSquared) move *= b2_maxTranslation / move.Length();
    const float turn = std::clamp(dt * w, -b2_maxRotation, b2_maxRotation);
    // What the pushes and float rounding may add to any point's move.
    const float slack = std::min(dt * pushed, 2 * (b2_maxTranslation + b2_maxRotation * reach)) + 0.001f +
                        1e-5f * (std::abs(centre.x) + std::abs(centre.y) + reach);
    const float spread = std::abs(turn) * reach + slack;
    b2Transform next;
    next.q.Set(body->GetAngle() + turn);
    next.p = centre + move - b2Mul(next.q, body->GetLocalCenter());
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
            held.upperBound.x <= high.x - spread + 5 * margin && held.upperBound.y <= high.y - spread + 5 * margin)
          continue;
        b2AABB to;
        f->GetShape()->ComputeAABB(&to, next, child);
        const b2Vec2 shift = to.GetCenter() - from.GetCenter();
        b2AABB region;
        region.lowerBound = b2Min(from.lowerBound, to.lowerBound - b2Vec2(slack, slack)) - b2Vec2(margin, margin);
        region.upperBound = b2Max(from.upperBound, to.upperBound + b2Vec2(slack, slack)) + b2Vec2(margin, margin);
        region.lowerBound += b2_aabbMultiplier * b2Min(shift - b2Vec2(slack, slack), b2Vec2(0, 0));
        region.upperBound += b2_aabbMultiplier * b2Max(shift + b2Vec2(slack, slack), b2Vec2(0, 0));
        // How far the box of the step reaches past the held one, each way.
        const b2Vec2 below = b2Max(held.lowerBound - region.lowerBound, b2Vec2(0, 0));
        const b2Vec2 above = b2Max(region.upperBound - held.upperBound, b2Vec2(0, 0));
        m_movers.push_back(SMover{proxies[child].proxyId, 0, {below.x, below.y, above.x, above.y}, region});
      }
    }
  }
  if (m_movers.empty()) return 0;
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
