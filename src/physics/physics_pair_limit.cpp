// The bound on the pairs of the library's broad phase. Its pair buffer has
// 32-bit sizes, and every overlapping pair of boxes it meets while searching
// for new contacts takes a place there (a pair that collides a contact too):
// a bind that would crowd the world is refused, and a world whose next step
// would pair past the limit does not step.
#include <algorithm>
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

bool CPhysicsWorld::MayStep() {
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
  // Kinematic bodies move by their velocities, and their pairs with static
  // and kinematic bodies never reach the contact filter that tells how many
  // pairs a step met: their boxes count as moved ones.
  for (b2Body* body = m_world.GetBodyList(); body && !crowded; body = body->GetNext())
    if (body->GetType() == b2_kinematicBody && body->IsAwake() &&
        (body->GetLinearVelocity().LengthSquared() != 0 || body->GetAngularVelocity() != 0))
      count(body, 1);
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
