/*
 * Runs a room's physics: it binds instances to library bodies, steps the library in slices of the
 * frame, copies the results back to the instances and then fires their collision events. While the
 * library steps, the listener gathers contacts by fixture pair; the events run once the step is
 * over, when scripts may change the world. The collision events between objects also decide the
 * category bits that let fixtures touch. A CPhysicsObject belongs to its instance's extras, and a
 * fixture must be forgotten by the contact records before the library destroys it.
 */
#include "physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "drawing/sprite.h"
#include "foundation/console.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/test_settings.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_particles.h"
#include "physics/physics_values.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_self.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

// The pair and contact limits of this run (smaller for a test run that sets
// them; foundation/test_settings.h).
const int32_t g_maxStepPairs = int32_t(TestLimits_Get("physics_pairs", PHYSICS_MAX_STEP_PAIRS));
// Both limits are fixed at start-up; the constructor hands them to the library and NoteCrowded
// quotes them.
const int32_t g_maxContacts = int32_t(TestLimits_Get("physics_contacts", PHYSICS_MAX_CONTACTS));

// Null when no CPhysicsObject is attached to the body, which callers must allow for.
CGameInstance* InstanceOf(const b2Body* body) {
  const CPhysicsObject* object = Physics_ObjectOfBody(body);
  return object ? object->m_pInstance : nullptr;
}

// The record AddFixture hung on the fixture. The object's m_fixtures map owns it, so it lives as
// long as the fixture's entry there. The cast is needed because GetUserData is not const.
const SPhysicsFixtureFilter* FilterOf(const b2Fixture* fixture) {
  return reinterpret_cast<const SPhysicsFixtureFilter*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

// The object pairs with a collision event between them, each once, through
// parents; answered again only when the event tables changed.
const std::vector<std::pair<int32_t, int32_t>>& CollisionPairs() {
  static std::vector<std::pair<int32_t, int32_t>> pairs;
  static uint32_t generation = 0;
  // No object count equals -1, so the first call builds the list.
  static int32_t count = -1;
  if (generation == Object_EventGeneration && count == Object_Count) return pairs;
  generation = Object_EventGeneration;
  count = Object_Count;
  pairs.clear();
  const std::vector<int32_t>& types = Object_Indices();
  for (size_t i = 0; i < types.size(); ++i) {
    // Starting at i visits a pair once and includes an object with itself: types 3 and 5 give
    // (3,3), (3,5) and (5,5).
    for (size_t k = i; k < types.size(); ++k) {
      const int32_t a = types[i], b = types[k];
      // An event on either side is enough for the pair.
      if (Object_FindEvent(a, EVENT_COLLISION, b, nullptr) || Object_FindEvent(b, EVENT_COLLISION, a, nullptr))
        pairs.emplace_back(a, b);
    }
  }
  return pairs;
}

}  // namespace

// The library's callbacks: solid contacts once per library step, sensors when they begin.
class CPhysicsWorld::CListener : public b2ContactListener {
 public:
  explicit CListener(CPhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override {
    // Sensors are not solved, so PostSolve does not come for them; recording their beginning is
    // the one chance to see them. Solid contacts are left to PostSolve, or their first step would
    // be recorded twice.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->RecordContact(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_world->RecordContact(contact); }

 private:
  CPhysicsWorld* m_world;
};

// The group rule, then the 32-bit categories the library's filter cannot hold.
class CPhysicsWorld::CFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    // Two fixtures of the same nonzero group skip the categories: a positive group collides, a
    // negative one does not.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    const SPhysicsFixtureFilter* ra = FilterOf(a);
    const SPhysicsFixtureFilter* rb = FilterOf(b);
    if (!ra || !rb) return b2ContactFilter::ShouldCollide(a, b);
    // Both sides must accept the other, which is why AssignCollisionCategory widens two masks at a
    // time.
    return (ra->mask & rb->category) != 0 && (rb->mask & ra->category) != 0;
  }
  // A fixture of an object without a collision event touches nothing: the
  // broad phase keeps no wall of it, nor probes walls with it.
  bool MayTouch(b2Fixture* f) override {
    // A positive group collides with its own kind whatever the masks say, so an empty mask does
    // not rule the fixture out.
    if (f->GetFilterData().groupIndex > 0) return true;
    const SPhysicsFixtureFilter* r = FilterOf(f);
    return !r || (r->category != 0 && r->mask != 0);
  }
};

// ---- CPhysicsObject ----

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, CGameInstance* instance, float offsetX,
                               float offsetY, int32_t category)
    : m_pBody(body), m_pWorld(world), m_pInstance(instance), m_offsetX(offsetX), m_offsetY(offsetY),
      m_previous(body->GetPosition()), m_start(body->GetPosition()), m_category(category) {
  // The way back from a body to its object, on which stepping, contacts and the world's destructor
  // rely; the object must therefore keep its address.
  body->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
}

CPhysicsObject::~CPhysicsObject() {
  if (!m_pBody) return;
  // Contact records hold raw fixture pointers and must drop them while the fixtures still exist.
  // The filter records go last, as members, after DestroyBody has removed the fixtures that point
  // at them.
  for (b2Fixture* f = m_pBody->GetFixtureList(); f; f = f->GetNext()) m_pWorld->ForgetFixture(f);
  // Its joints' records go before the library destroys the joints with the body.
  PhysicsJoint_DeleteOfBody(m_pWorld, m_pBody);
  m_pWorld->m_world.DestroyBody(m_pBody);
}

int32_t CPhysicsObject::AddFixture(b2FixtureDef& def, const SPhysicsFixtureFilter& filter) {
  // Ids count up and are not reused when a fixture is removed, so an old id cannot come to mean a
  // newer fixture.
  const int32_t id = m_nextFixtureId++;
  // The filter is the fixture's from its making: the broad phase reads
  // whether it may touch anything as its proxies are made.
  auto record = std::make_unique<SPhysicsFixtureFilter>(filter);
  def.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
  m_fixtures[id] = SBound{m_pBody->CreateFixture(&def), std::move(record)};
  return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
  auto found = m_fixtures.find(id);
  return found == m_fixtures.end() ? nullptr : found->second.fixture;
}

int32_t CPhysicsObject::RemoveFixture(int32_t id) {
  auto found = m_fixtures.find(id);
  if (found == m_fixtures.end()) return 0;
  // Forget, destroy, erase, in that order: erasing frees the filter record the fixture points at.
  m_pWorld->ForgetFixture(found->second.fixture);
  m_pBody->DestroyFixture(found->second.fixture);
  m_fixtures.erase(found);
  return 1;
}

void CPhysicsObject::ApplyCategory(uint32_t category, uint32_t mask) {
  for (auto& [id, bound] : m_fixtures) {
    // Refiltering makes the library look at the fixture's contacts and pairs again, so fixtures
    // whose bits are unchanged are passed over.
    if (bound.filter->category == category && bound.filter->mask == mask) continue;
    bound.filter->category = category;
    bound.filter->mask = mask;
    bound.fixture->Refilter();
  }
}

void CPhysicsObject::SetPosition(float x, float y) {
  m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
  // The new place becomes the start of the frame: the next Step reports it as the previous
  // position, and StopBroken would return the body to it.
  m_start = m_pBody->GetPosition();
  m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngle(float degrees) {
  m_pBody->SetTransform(m_pBody->GetPosition(), degrees * PHYSICS_DEG_TO_RAD);
  m_pBody->SetAwake(true);
}

// Takes metres a second and wakes the body, since a sleeping one is not moved by the step.
void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  const b2Vec2 v(vx, vy);
  // A static body cannot move, so a nonzero velocity turns it kinematic, and it stays so when the
  // velocity later returns to 0. A zero velocity leaves it static.
  if (v.LengthSquared() > 0 && m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
  if (m_pBody->GetType() != b2_staticBody) m_pBody->SetLinearVelocity(v);
  m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degrees) {
  // Unlike a linear velocity, a spin does not change a static body's type; it is ignored there.
  if (m_pBody->GetType() != b2_staticBody) m_pBody->SetAngularVelocity(degrees * PHYSICS_DEG_TO_RAD);
  m_pBody->SetAwake(true);
}

void CPhysicsObject::ApplyForce(const b2Vec2& force, const b2Vec2& point) {
  m_pBody->ApplyForce(force, point, true);
  m_force += force;
  // The library keeps its sums to itself, so they are repeated here. The arm runs from the centre
  // of mass: arm (2, 0) and force (0, 3) add a torque of 2 x 3 - 0 x 0 = 6.
  m_torque += b2Cross(point - m_pBody->GetWorldCenter(), force);
  // Tells the next Step that there are sums to zero.
  m_pWorld->m_forcesApplied = true;
}

void CPhysicsObject::ApplyTorque(float torque) {
  m_pBody->ApplyTorque(torque, true);
  m_torque += torque;
  m_pWorld->m_forcesApplied = true;
}

// ---- CPhysicsWorld ----

CPhysicsWorld::CPhysicsWorld(int32_t updateSpeed, float scale)
    : m_world(b2Vec2(0, 10)), m_updateSpeed(updateSpeed), m_scale(scale),
      m_pListener(std::make_unique<CListener>(this)), m_pFilter(std::make_unique<CFilter>()) {
  m_contacts.reserve(10);
  // The library keeps plain pointers to the listener and the filter; this object owns both.
  m_world.SetContactListener(m_pListener.get());
  m_world.SetContactFilter(m_pFilter.get());
  m_world.SetPairLimits(g_maxStepPairs, g_maxContacts);
}

CPhysicsWorld::~CPhysicsWorld() {
  // Destroying bodies ends their contacts; with the listener gone, no callback reaches a world
  // that is being taken down.
  m_world.SetContactListener(nullptr);
  // Every body's instance forgets it before the library world goes.
  for (b2Body* body = m_world.GetBodyList(); body;) {
    // Read first, because DestroyObject frees the body.
    b2Body* next = body->GetNext();
    if (CGameInstance* instance = InstanceOf(body)) DestroyObject(instance);
    body = next;
  }
  PhysicsJoint_ForgetWorld(this);
}

int32_t CPhysicsWorld::DeleteJoint(int32_t id) {
  // The lock holds during the library's own step. Collision events run after it, so their scripts
  // may delete joints.
  if (m_world.IsLocked()) {
    Physics_Error("The physics world cannot change while it steps");
    return 0;
  }
  return PhysicsJoint_Delete(this, id);
}

// Made and registered with the library on first use.
CPhysicsDebugDraw& CPhysicsWorld::DebugDraw() {
  if (!m_pDebugDraw) {
    m_pDebugDraw = std::make_unique<CPhysicsDebugDraw>(this);
    m_world.SetDebugDraw(m_pDebugDraw.get());
  }
  return *m_pDebugDraw;
}

// Made on first use; until then Step spends nothing on particles.
CPhysicsParticles& CPhysicsWorld::Particles() {
  if (!m_pParticles) m_pParticles = std::make_unique<CPhysicsParticles>(this);
  return *m_pParticles;
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
  if (!Physics_ValueFits(gx) || !Physics_ValueFits(gy)) {
    Physics_Error("The gravity of the physics world must be finite numbers within %g", double(PHYSICS_MAX_VALUE));
    return;
  }
  m_world.SetGravity(b2Vec2(gx, gy));
  // Sleeping bodies are not integrated, so they would hang in place under a new pull. Without
  // gravity there is nothing to wake them for.
  if (gx == 0 && gy == 0) return;
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

void CPhysicsWorld::DestroyObject(CGameInstance* instance) {
  SInstanceExtras& extras = instance->Extras();
  auto* object = static_cast<CPhysicsObject*>(extras.physicsBody);
  // Cleared before the delete, so that Physics_ObjectOf finds no half-destroyed object while the
  // destructor runs. An instance without a body passes through harmlessly.
  extras.physicsBody = nullptr;
  delete object;
}

// Splits one frame of 1 / speed seconds into steps of 1 / updateSpeed, the last one shortened to
// fit. The list is empty when either speed is below 1.
std::vector<float> Physics_SubSteps(int32_t updateSpeed, int32_t speed, bool* held) {
  std::vector<float> steps;
  if (held) *held = false;
  if (speed < 1 || updateSpeed < 1) return steps;
  const float ratio = float(updateSpeed) / float(speed);
  if (ratio > float(PHYSICS_MAX_SUB_STEPS)) {
    // More steps than a frame can take: the frame's time in as many as it can.
    if (held) *held = true;
    steps.assign(size_t(PHYSICS_MAX_SUB_STEPS), 1.0f / (float(speed) * float(PHYSICS_MAX_SUB_STEPS)));
    return steps;
  }
  const float step = 1.0f / float(updateSpeed);
  // Update speed 60 at 40 frames a second: r is 1.5, then 0.5, giving 1/60 and 1/120, together
  // 1/40 of a second. Update speed 30 at 60 frames gives a single step of 0.5/30 = 1/60.
  for (float r = ratio; r > 0; r -= 1) steps.push_back(r > 1 ? step : r * step);
  return steps;
}

// One frame: paths, library steps, instances, then events. The order matters, as the events should
// see the instances where this frame has put them.
void CPhysicsWorld::Step(int32_t speed, bool pathsActive) {
  if (speed < 1) return;
  if (pathsActive) SyncBodiesFromInstances();
  // A paused world still follows paths, but it fires no events, and forces already applied wait
  // for the next frame that steps.
  if (m_paused) return;
  bool held = false;
  const std::vector<float> subSteps = Physics_SubSteps(m_updateSpeed, speed, &held);
  if (held && !m_subStepsHeld)
    DebugConsole->Output("The physics update speed %d asks for more steps than a frame can take: %d steps a frame\n",
                         m_updateSpeed, PHYSICS_MAX_SUB_STEPS);
  // Kept from frame to frame so the message appears when the limit is first passed, and again only
  // after a frame within it.
  m_subStepsHeld = held;
  const bool iterationsHeld = m_iterations > PHYSICS_MAX_ITERATIONS;
  if (iterationsHeld && !m_iterationsHeld)
    DebugConsole->Output("The physics update iterations %d are more than a step can take: %d iterations a step\n",
                         m_iterations, PHYSICS_MAX_ITERATIONS);
  m_iterationsHeld = iterationsHeld;
  const int32_t iterations = iterationsHeld ? PHYSICS_MAX_ITERATIONS : m_iterations;
  // A game without collision events reads no contact: none is kept.
  m_keepContacts = !CollisionPairs().empty();
  for (float dt : subSteps) {
    // The same count serves the velocity and the position iterations. As the library clears forces
    // after a step, a script's force acts in the first sub-step of the frame.
    m_world.Step(dt, iterations, iterations);
    NoteCrowded();
    if (m_pParticles) m_pParticles->Step(dt);
  }
  // Each library step clears the forces it was given (the world clears them
  // itself): only a frame that took no step clears them here.
  if (subSteps.empty()) m_world.ClearForces();
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
    CPhysicsObject* object = Physics_ObjectOfBody(body);
    if (!object) continue;
    CGameInstance* instance = object->m_pInstance;
    // Forces are summed only in a frame that applied any (else every sum is
    // zero still, and none is read).
    if (m_forcesApplied) {
      object->m_force.SetZero();
      object->m_torque = 0;
    }
    // A broken body has been put back where the frame began, which is where its instance still
    // stands, so nothing is copied.
    if (StopBroken(object)) continue;
    const float angle = body->GetAngle();
    float ox = object->m_offsetX, oy = object->m_offsetY;
    // The offset is in pixels in the body's own frame and turns with it: (4, 0) at a quarter turn
    // becomes (0, 4). Without an offset the sine and cosine are saved.
    if (ox != 0 || oy != 0) {
      const float c = std::cos(angle), s = std::sin(angle);
      const float rx = ox * c - oy * s, ry = ox * s + oy * c;
      ox = rx;
      oy = ry;
    }
    const b2Vec2& p = body->GetPosition();
    // The old start must be handed on before it is overwritten, or both would hold the new place.
    object->m_previous = object->m_start;
    object->m_start = p;
    // Back to pixels and degrees, with the sign of the angle reversed: a body at 3.2 metres and
    // scale 0.1 puts its instance at 32. BindFixture does the inverse.
    instance->SetPlace(p.x / m_scale + ox, p.y / m_scale + oy, angle * -PHYSICS_RAD_TO_DEG);
  }
  // Reset before the events, so that a force applied inside one sets the flag again and its sum is
  // zeroed by the next frame.
  m_forcesApplied = false;
  FireCollisionEvents();
}

void CPhysicsWorld::NoteCrowded() {
  // The library is asked first, so the question is put after each sub-step even when the message
  // has already been given. The message comes once per world.
  if (m_world.TakePairLimitReached() && !m_crowdedSaid) {
    m_crowdedSaid = true;
    DebugConsole->Output("The physics world holds too many overlapping fixtures: a step makes no new contact past %d "
                         "pairs or %d contacts, and every body moves on\n",
                         g_maxStepPairs, g_maxContacts);
  }
  if (m_world.TakeQueryCut() && !m_queryCutSaid) {
    m_queryCutSaid = true;
    DebugConsole->Output("A physics fixture overlaps more fixtures than a step pairs: its contacts begin over the next "
                         "steps; fixtures waiting for their pairs: %d\n",
                         m_world.GetWaitingProxyCount());
  }
}

// True when the library has made the body's place, angle or speed infinite or NaN and the body has
// been stopped; false for a sound body, which is left untouched.
bool CPhysicsWorld::StopBroken(CPhysicsObject* object) {
  b2Body* body = object->m_pBody;
  const b2Vec2& p = body->GetPosition();
  const b2Vec2& v = body->GetLinearVelocity();
  if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(body->GetAngle()) && std::isfinite(v.x) &&
      std::isfinite(v.y) && std::isfinite(body->GetAngularVelocity()))
    return false;
  // Out of the broad phase and the solver: its joints and contacts leave it
  // be; it stays where the frame's steps began, as its instance is.
  CGameInstance* instance = object->m_pInstance;
  // Disabled first: that takes its boxes out of the broad phase before the transform is replaced.
  body->SetEnabled(false);
  // m_start holds only a position, so the angle comes from the instance, negated as in
  // BindFixture.
  body->SetTransform(object->m_start, instance->m_imageAngle * -PHYSICS_DEG_TO_RAD);
  body->SetLinearVelocity(b2Vec2(0, 0));
  body->SetAngularVelocity(0);
  if (!m_brokenSaid) {
    m_brokenSaid = true;
    DebugConsole->Output("The physics world made the place or speed of a body of %s not a finite number: that body "
                         "stops (and any other that comes to it)\n",
                         Object_GetName(instance->m_objectIndex));
  }
  return true;
}

void CPhysicsWorld::SyncBodiesFromInstances() {
  CGameRoom* room = Run_Room;
  if (!room) return;
  // Path instances without a body move here too, so a room with a world must not step their paths
  // a second time in the same frame.
  room->WalkActive([&](CGameInstance* i) {
    if (i->m_pathIndex < 0) return;
    if (i->StepPath()) Instance_PerformEvent(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
    // Looked up after the event, whose script may have removed or replaced the body. Dynamic
    // bodies are left to the simulation.
    CPhysicsObject* object = Physics_ObjectOf(i);
    if (object && object->m_pBody->GetType() != b2_dynamicBody)
      object->SetPosition(i->m_x * m_scale, i->m_y * m_scale);
  });
}

// Climbs to the highest ancestor in an unbroken line that takes part in exactly partnerCount
// pairs, so that children which merely inherit their collisions share one category. With 3
// partners, a parent in 3 pairs and a grandparent in 5, the parent is returned.
int32_t CPhysicsWorld::CollisionAncestor(int32_t objectIndex, int32_t partnerCount) const {
  const auto& pairs = CollisionPairs();
  int32_t current = objectIndex;
  // The bound ends the climb even if the parents form a loop.
  for (int32_t steps = 0; steps <= Object_Count; ++steps) {
    CGameObject* object = Object_Get(current);
    const int32_t parent = object ? object->m_parentIndex : -1;
    if (parent < 0 || !Object_Exists(parent)) break;
    int32_t count = 0;
    for (const auto& [a, b] : pairs) count += (a == parent || b == parent) ? 1 : 0;
    if (count != partnerCount) break;
    current = parent;
  }
  return current;
}

// The category slot of an object, claimed if need be; -1 when it has no collision partner or the
// table is full.
int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
  const auto& pairs = CollisionPairs();
  std::vector<int32_t> partners;
  for (const auto& [a, b] : pairs) {
    // The else keeps an object paired with itself from being listed twice.
    if (a == objectIndex) partners.push_back(b);
    else if (b == objectIndex) partners.push_back(a);
  }
  if (partners.empty()) return -1;
  const int32_t owner = CollisionAncestor(objectIndex, int32_t(partners.size()));
  // An owner that already has a slot keeps it, and its relatives share it.
  for (int32_t k = 0; k < PHYSICS_CATEGORY_COUNT; ++k)
    if (m_categories[k].object == owner) return k;
  int32_t k = 0;
  while (k < PHYSICS_CATEGORY_COUNT && m_categories[k].object != -1) ++k;
  if (k == PHYSICS_CATEGORY_COUNT) {
    const SReportName name = Error_ReportName(Object_GetName(owner), kMessageNameLimit);
    Physics_Error("Unable to assign a collision category for object %.*s%s.\nConsider using parenting to reduce "
                  "collision overheads where possible.",
                  name.length, name.text, name.marker);
    return -1;
  }
  // Slot 3 gets bit 8. For slot 31 the signed steps fill the upper half as well, giving
  // 0xFFFFFFFF80000000; BindFixture keeps the low 32 bits, 0x80000000.
  m_categories[k] = SCategorySlot{owner, uint64_t(int64_t(int32_t(uint32_t(1) << k))), 0};
  m_categoriesWidened = true;
  // Both sides are widened: new slot 2 meeting a partner in slot 0 gains bit 1, and slot 0 gains
  // bit 4. An object paired with itself finds the slot just filled and gains its own bit.
  for (int32_t partner : partners)
    for (SCategorySlot& m : m_categories)
      if (m.object == partner) {
        m_categories[k].mask |= m.bit;
        m.mask |= m_categories[k].bit;
      }
  return k;
}

// Adds the fixture to the instance's body, making the body first if there is none, and returns the
// fixture's id within that object, or -1 if it is refused. The checks come before the library sees
// a value, because a failed check inside it would end the process.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CGameInstance* instance, float offsetX, float offsetY) {
  if (m_world.IsLocked()) {
    Physics_Error("The physics world cannot change while it steps");
    return -1;
  }
  const char* objectName = Object_GetName(instance->m_objectIndex);
  const SReportName name = Error_ReportName(objectName, kMessageNameLimit);
  std::unique_ptr<b2Shape> shape = fixture->MakeShape(objectName);
  if (!shape) return -1;
  const float values[] = {fixture->m_density, fixture->m_friction, fixture->m_restitution, fixture->m_linearDamping,
                          fixture->m_angularDamping, offsetX, offsetY, instance->m_x, instance->m_y,
                          instance->m_imageAngle};
  for (float v : values)
    if (!Physics_ValueFits(v)) {
      Physics_Error("A physics fixture of %.*s%s was not bound: its values must be finite numbers within %g",
                    name.length, name.text, name.marker, double(PHYSICS_MAX_VALUE));
      return -1;
    }
  // After the loop above, since a NaN compares false with 0 and would slip through here.
  if (fixture->m_density < 0 || fixture->m_linearDamping < 0 || fixture->m_angularDamping < 0) {
    Physics_Error("A physics fixture of %.*s%s was not bound: density and damping must not be negative", name.length,
                  name.text, name.marker);
    return -1;
  }
  if (!Physics_MassFits(*shape, fixture->m_density)) {
    Physics_Error("A physics fixture of %.*s%s was not bound: its density and shape give a mass or inertia the "
                  "physics world cannot hold",
                  name.length, name.text, name.marker);
    return -1;
  }
  // Claimed after the checks above, so a fixture they refuse uses up none of the few slots.
  const int32_t k = AssignCollisionCategory(instance->m_objectIndex);
  SPhysicsFixtureFilter filter;
  if (k >= 0) filter = SPhysicsFixtureFilter{uint32_t(m_categories[k].bit), uint32_t(m_categories[k].mask)};
  b2FixtureDef def;
  // The library clones the shape, so this one may go when the function returns.
  def.shape = shape.get();
  def.friction = fixture->m_friction;
  def.restitution = fixture->m_restitution;
  def.density = fixture->m_density;
  def.isSensor = fixture->m_sensor;
  def.filter.groupIndex = fixture->m_group;

  // A body that exists keeps its type, damping and offset from its first fixture; later fixtures
  // bring shape, material and filter.
  if (CPhysicsObject* object = Physics_ObjectOf(instance))
    return object->AddFixture(def, filter);
  b2BodyDef bodyDef;
  // Any density makes the body dynamic, even if the fixture is marked kinematic.
  bodyDef.type = fixture->m_density > 0 ? b2_dynamicBody : fixture->m_kinematic ? b2_kinematicBody : b2_staticBody;
  const float angle = instance->m_imageAngle * -PHYSICS_DEG_TO_RAD;
  bodyDef.angle = angle;
  bodyDef.linearDamping = fixture->m_linearDamping;
  bodyDef.angularDamping = fixture->m_angularDamping;
  bodyDef.awake = fixture->m_awake;
  float rx = offsetX, ry = offsetY;
  if (rx != 0 || ry != 0) {
    const float c = std::cos(angle), s = std::sin(angle);
    rx = offsetX * c - offsetY * s;
    ry = offsetX * s + offsetY * c;
  }
  // The turned offset is taken off, as Step adds it back: an instance at (100, 50) with offset (4,
  // 0), no angle and scale 0.1 puts the body at (9.6, 5) metres.
  bodyDef.position.Set((instance->m_x - rx) * m_scale, (instance->m_y - ry) * m_scale);
  if (!Physics_LengthFits(bodyDef.position.x) || !Physics_LengthFits(bodyDef.position.y)) {
    Physics_Error("A physics fixture of %.*s%s was not bound: its position must be within %g metres", name.length,
                  name.text, name.marker, double(PHYSICS_MAX_LENGTH));
    return -1;
  }
  b2Body* body = m_world.CreateBody(&bodyDef);
  // The instance's extras own the object from here; DestroyObject deletes it.
  auto* object = new CPhysicsObject(this, body, instance, offsetX, offsetY, k);
  instance->Extras().physicsBody = object;
  const int32_t id = object->AddFixture(def, filter);
  // Masks widened by this object reach the bodies bound before it (only a
  // new category slot widens any: at most 32 walks in a world's life).
  if (m_categoriesWidened) {
    m_categoriesWidened = false;
    for (b2Body* b = m_world.GetBodyList(); b; b = b->GetNext()) {
      CPhysicsObject* o = Physics_ObjectOfBody(b);
      // Objects without a category have no slot to read from.
      if (o && o->m_category >= 0)
        o->ApplyCategory(uint32_t(m_categories[o->m_category].bit), uint32_t(m_categories[o->m_category].mask));
    }
  }
  return id;
}

// ---- contacts ----

namespace {
// The order of the arguments changes the result, so callers pass the lower address first. The
// upper half of the last product is returned, where the multiplication mixes best.
size_t PairHash(const b2Fixture* low, const b2Fixture* high) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(low)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(reinterpret_cast<uintptr_t>(high)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= h >> 29;
  return size_t(h * 0xBF58476D1CE4E5B9ull >> 32);
}
}  // namespace

void CPhysicsWorld::ClearPairs() {
  m_pairCount = 0;
  // Raising the stamp makes the whole table stale without writing to it. When the counter wraps to
  // 0, very old stamps could match again, so they are wiped and counting restarts at 1.
  if (++m_pairStamp == 0) {
    for (SPairSlot& slot : m_pairs) slot.stamp = 0;
    m_pairStamp = 1;
  }
}

// Every entry that still has both fixtures, the first of a pair winning (as
// the search from the first entry found it).
void CPhysicsWorld::RebuildPairs(size_t capacity) {
  // The capacity must be a power of two, for the index mask, and at least twice the pairs to be
  // entered, or the claims below would start another rebuild.
  m_pairs.assign(capacity, SPairSlot());
  m_pairStamp = 1;
  m_pairCount = 0;
  for (size_t i = 0; i < m_contacts.size(); ++i)
    if (m_contacts[i].fixtureA && m_contacts[i].fixtureB)
      FindOrClaimPair(m_contacts[i].fixtureA, m_contacts[i].fixtureB, int32_t(i));
}

// Returns the contact entry that holds this pair, or claims a slot for the index fresh and returns
// -1; the caller must then append the entry at that index.
int32_t CPhysicsWorld::FindOrClaimPair(const b2Fixture* a, const b2Fixture* b, int32_t fresh) {
  // At most half the slots are in use, so the search below meets a free one. With 64 slots the
  // 33rd pair asks for 66 and the table grows to 128; an empty table starts at 64.
  if (size_t(m_pairCount + 1) * 2 > m_pairs.size()) RebuildPairs(std::max<size_t>(64, m_pairs.size() * 2));
  // Ordered by address so that (a, b) and (b, a) are one pair; std::less is defined for unrelated
  // pointers where < is not.
  const b2Fixture* low = std::min(a, b, std::less<const b2Fixture*>());
  const b2Fixture* high = std::max(a, b, std::less<const b2Fixture*>());
  const size_t mask = m_pairs.size() - 1;
  for (size_t i = PairHash(low, high) & mask;; i = (i + 1) & mask) {
    SPairSlot& slot = m_pairs[i];
    // A slot with another stamp is free: the pair is not in the table, as entries are not removed
    // one by one.
    if (slot.stamp != m_pairStamp) {
      slot = SPairSlot{low, high, fresh, m_pairStamp};
      ++m_pairCount;
      return -1;
    }
    if (slot.low == low && slot.high == high) return slot.entry;
  }
}

// Adds the contact's points to the entry of its fixture pair. Sub-steps of one frame collect as
// manifolds in one entry, so the pair fires its events once a frame.
void CPhysicsWorld::RecordContact(b2Contact* contact) {
  if (!m_keepContacts) return;
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  const int32_t found = FindOrClaimPair(a, b, int32_t(m_contacts.size()));
  SPhysicsContact* entry = found >= 0 ? &m_contacts[size_t(found)] : nullptr;
  // The entry is full: later manifolds are dropped with a warning, and the events still fire.
  if (entry && entry->manifoldCount >= PHYSICS_CONTACT_MANIFOLDS) {
    DebugConsole->Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  if (!entry) {
    // Lands at the index FindOrClaimPair was given, so nothing may be appended in between.
    m_contacts.emplace_back();
    entry = &m_contacts.back();
    entry->fixtureA = a;
    entry->fixtureB = b;
  }
  b2WorldManifold world;
  contact->GetWorldManifold(&world);
  SPhysicsContact::SManifold& m = entry->manifolds[entry->manifoldCount++];
  // Readers go by this count, since the points beyond it mean nothing. A sensor contact has no
  // points: its event fires and reports a count of 0.
  m.pointCount = contact->GetManifold()->pointCount;
  m.normal = world.normal;
  for (int32_t i = 0; i < b2_maxManifoldPoints; ++i) m.points[i] = world.points[i];
}

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture) {
  // The current contact is a copy outside m_contacts. Once it loses a fixture, the contact readers
  // answer as if there were no contact.
  if (m_current.fixtureA == fixture) m_current.fixtureA = nullptr;
  if (m_current.fixtureB == fixture) m_current.fixtureB = nullptr;
  bool changed = false;
  // Entries are blanked, not erased, because the pair table refers to them by index;
  // FireCollisionEvents skips them.
  for (SPhysicsContact& c : m_contacts) {
    if (c.fixtureA == fixture) c.fixtureA = nullptr, changed = true;
    if (c.fixtureB == fixture) c.fixtureB = nullptr, changed = true;
  }
  // An entry that lost a fixture is found by no contact again.
  if (changed && !m_pairs.empty()) RebuildPairs(m_pairs.size());
}

// Works from the newest entry to the oldest. Two instances with several touching fixtures get
// events for each fixture pair.
void CPhysicsWorld::FireCollisionEvents() {
  while (!m_contacts.empty()) {
    // Copied and removed before the scripts run: they may destroy fixtures, and ForgetFixture must
    // be able to blank this contact without the loop holding a reference into the vector.
    m_current = m_contacts.back();
    m_contacts.pop_back();
    if (!m_current.fixtureA || !m_current.fixtureB) continue;
    CGameInstance* a = InstanceOf(m_current.fixtureA->GetBody());
    CGameInstance* b = InstanceOf(m_current.fixtureB->GetBody());
    if (!a || !b) continue;
    // Set just around the two events; outside them the phy_collision values find no contact.
    m_pCurrentContact = &m_current;
    Instance_PerformEvent(a, b, EVENT_COLLISION, b->m_objectIndex);
    Instance_PerformEvent(b, a, EVENT_COLLISION, a->m_objectIndex);
    m_pCurrentContact = nullptr;
  }
  // The table's indices point into a list that is now empty, so it is cleared with it.
  ClearPairs();
  m_current = SPhysicsContact();
}

namespace {
// False outside an event, after a fixture of the contact was destroyed, or for an instance that is
// not one of the two.
bool ContactOf(const SPhysicsContact* c, const CGameInstance* instance) {
  return c && c->fixtureA && c->fixtureB &&
         (InstanceOf(c->fixtureA->GetBody()) == instance || InstanceOf(c->fixtureB->GetBody()) == instance);
}
}  // namespace

int32_t CPhysicsWorld::GetContactPointCount(const CGameInstance* instance) const {
  if (!ContactOf(m_pCurrentContact, instance)) return 0;
  int32_t count = 0;
  for (int32_t m = 0; m < m_pCurrentContact->manifoldCount; ++m) count += m_pCurrentContact->manifolds[m].pointCount;
  return count;
}

// The index counts on through the manifolds: with 2 points and then 1, index 2 passes over the
// first manifold and becomes index 0 of the second.
bool CPhysicsWorld::GetContactPoint(const CGameInstance* instance, int32_t index, bool normal, b2Vec2& out) const {
  if (!ContactOf(m_pCurrentContact, instance) || index < 0) return false;
  for (int32_t m = 0; m < m_pCurrentContact->manifoldCount; ++m) {
    const SPhysicsContact::SManifold& manifold = m_pCurrentContact->manifolds[m];
    if (index < manifold.pointCount) {
      // Points are turned into pixels; the normal is a direction and stays unscaled. It is shared
      // by the manifold's points and runs from fixture A to fixture B, whichever instance asks.
      out = normal ? manifold.normal : b2Vec2(manifold.points[index].x / m_scale, manifold.points[index].y / m_scale);
      return true;
    }
    index -= manifold.pointCount;
  }
  return false;
}

// Tests self as if it stood at x, y and angle, in metres and radians, against other where it is.
// Nothing is moved, and filters and sensors are not considered.
bool CPhysicsWorld::TestOverlap(CGameInstance* self, CGameInstance* other, float x, float y, float angle) const {
  CPhysicsObject* a = Physics_ObjectOf(self);
  CPhysicsObject* b = Physics_ObjectOf(other);
  if (!a || !b || !a->m_pBody->GetFixtureList()) return false;
  const b2Transform at(b2Vec2(x, y), b2Rot(angle));
  const b2Transform& bt = b->m_pBody->GetTransform();
  for (b2Fixture* fa = a->m_pBody->GetFixtureList(); fa; fa = fa->GetNext())
    for (b2Fixture* fb = b->m_pBody->GetFixtureList(); fb; fb = fb->GetNext())
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, at, bt)) return true;
  return false;
}

// ---- the running room ----

CPhysicsObject* Physics_ObjectOf(const CGameInstance* instance) {
  // Null for a missing instance as well as for one without a body, so callers need a single test.
  return Instance_Is(instance) ? static_cast<CPhysicsObject*>(instance->ExtrasRead().physicsBody) : nullptr;
}

CPhysicsWorld* Physics_WorldOf(const CGameRoom* room) {
  return room ? static_cast<CPhysicsWorld*>(room->m_pPhysics) : nullptr;
}

CPhysicsWorld* Physics_CurrentWorld() { return Physics_WorldOf(Run_Room); }

int32_t Physics_GameSpeed() {
  // Cut to a whole number: 59.94 frames a second counts as 59.
  if (Run_Version2) return int32_t(Run_FrameTimer.GetFPS());
  // Without a room the speed is 0, at which Step does nothing.
  return Run_Room ? Run_Room->m_speed : 0;
}

void Physics_CreateWorld(CGameRoom* room, float scale) {
  const int32_t speed = Run_Version2 ? int32_t(Run_FrameTimer.GetFPS()) : room->m_speed;
  if (CPhysicsWorld* world = Physics_WorldOf(room)) {
    // Existing bodies keep their metres, so a new scale changes where they appear: 3.2 metres is
    // 32 pixels at 0.1 and 64 at 0.05.
    world->m_scale = scale;
    world->m_updateSpeed = speed;
    return;
  }
  room->m_pPhysics = new CPhysicsWorld(speed, scale);
}

// Builds the body an object's settings describe, through a temporary fixture that BindFixture
// reads and that is deleted at the end whether or not it was bound.
void Physics_CreateObjectBody(CGameInstance* instance, CGameRoom* room) {
  CGameObject* object = Object_Get(instance->m_objectIndex);
  CPhysicsWorld* world = Physics_WorldOf(room);
  if (!object || !object->m_usesPhysics || !world || !Sprite_Exists(instance->m_spriteIndex)) return;
  const char* name = Object_GetName(instance->m_objectIndex);
  CPhysicsFixture* fixture = PhysicsFixture_Create();
  const float scale = world->m_scale;
  float ox = 0, oy = 0;
  const SObjectShapePoint* points = object->m_pShapePoints;
  const int32_t count = object->m_shapePointCount;
  bool shaped = true;
  if (object->m_shape == 1 || object->m_shape == 2) {
    fixture->SetPolygonShape();
    // One negative scale reverses the winding of the outline, so the points are taken from last to
    // first to restore it. Two negative scales are a half turn and keep the order.
    const bool mirrored = instance->m_imageXScale * instance->m_imageYScale < 0;
    for (int32_t n = 0; n < count; ++n) {
      const SObjectShapePoint& p = points[mirrored ? count - 1 - n : n];
      fixture->AddPoint(p.x * scale * instance->m_imageXScale, p.y * scale * instance->m_imageYScale);
    }
  } else if (object->m_shape == 0) {
    // A circle is stored as two points: the centre, then the radius in the second one's x.
    if (count < 2) {
      Error_Show((std::string("Corrupt shape data for ") + name + "\n").c_str(), false);
      shaped = false;
    } else {
      float s = instance->m_imageXScale;
      // A circle cannot be stretched; unequal scales are reported and the circle is made at scale
      // 1.
      if (std::fabs(instance->m_imageXScale - instance->m_imageYScale) >= 0.0001f) {
        Error_Show((std::string("Image scale for physics object using circle collision should not vary across axes: ") +
                    name + "\n").c_str(), false);
        s = 1;
      }
      fixture->SetCircleShape(s * scale * points[1].x);
      // Negative because BindFixture subtracts the offset: a centre at x = 8 with scale 2 gives
      // -16, which puts the body 16 pixels to the right of the instance.
      ox = -s * points[0].x;
      oy = -s * points[0].y;
    }
  }
  fixture->m_linearDamping = object->m_linearDamping;
  fixture->m_angularDamping = object->m_angularDamping;
  fixture->m_sensor = object->m_sensor;
  fixture->m_group = int16_t(object->m_collisionGroup);
  fixture->m_density = object->m_density;
  fixture->m_restitution = object->m_restitution;
  fixture->m_friction = object->m_friction;
  fixture->m_awake = object->m_awake;
  if (object->m_kinematic) fixture->m_kinematic = true;
  if (shaped) world->BindFixture(fixture, instance, ox, oy);
  PhysicsFixture_Delete(fixture->m_id);
}

// False means that the running room has no world, and so no paths were moved here either. A paused
// world still returns true.
bool Physics_StepRoom(bool pathsActive) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) return false;
  world->Step(Physics_GameSpeed(), pathsActive);
  return true;
}
