// The physics world of a running room over a Box2D world: stepping with the
// room, bodies written back to their instances, the 32 collision categories,
// the contact stack and the collision events made from it; and the bodies
// bound to instances (CPhysicsObject). The library works in metres, seconds
// and radians; instances in pixels, frames and degrees.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CGameInstance;
class CGameRoom;
class CPhysicsWorld;
class CPhysicsDebugDraw;
class CPhysicsParticles;

// Degrees of image_angle to the body's radians and back (the sign turns).
constexpr float PHYSICS_DEG_TO_RAD = 0.017453292f;
constexpr float PHYSICS_RAD_TO_DEG = 57.295776f;
constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;
constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;
// The most fixture pairs the library's broad phase gathers in one step, and
// the most contacts a world holds: past either, the step goes on and makes no
// new contact (said once a world). The pair buffer's 32-bit sizes then never
// overflow (it holds 8 bytes a pair), contacts take at most a few hundred MB,
// and a step meets at most so many pairs. (A test run may set both smaller:
// foundation/test_settings.h.)
constexpr int32_t PHYSICS_MAX_STEP_PAIRS = 1 << 20;
constexpr int32_t PHYSICS_MAX_CONTACTS = 1 << 20;
// The most library steps one frame takes; an update speed that asks for more
// spreads the frame's time over this many.
constexpr int32_t PHYSICS_MAX_SUB_STEPS = 64;
// The most velocity and position iterations one library step takes; more
// would hold a frame for seconds (the default is 10, games ask a few dozen).
constexpr int32_t PHYSICS_MAX_ITERATIONS = 1000;

// What the engine keeps of a bound fixture: the 32-bit category and mask
// (the library's filter has 16-bit ones; our contact filter reads these).
struct SPhysicsFixtureFilter {
  uint32_t category = 0;
  uint32_t mask = 0;
};

// One fixture pair's contacts gathered during a frame's step. Only the first
// manifoldCount manifolds are ever read, each written whole when recorded, so
// a new entry leaves the rest unwritten (no 240 bytes cleared per contact).
struct SPhysicsContact {
  SPhysicsContact() {}
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;
  b2Fixture* fixtureB = nullptr;
  struct SManifold {
    int32_t pointCount;
    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
  } manifolds[PHYSICS_CONTACT_MANIFOLDS];
};

// The body of an instance and the fixtures bound to it.
class CPhysicsObject {
 public:
  // The body's user data becomes the object.
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, CGameInstance* instance, float offsetX, float offsetY,
                 int32_t category);
  ~CPhysicsObject();

  // Registers a fixture made on the body; its id (counted from 0, never reused).
  int32_t AddFixture(b2FixtureDef& def, const SPhysicsFixtureFilter& filter);
  // 1 when the id was bound (the fixture leaves the contact stack first), else 0.
  int32_t RemoveFixture(int32_t id);
  b2Fixture* FindFixture(int32_t id) const;
  // Every bound fixture's 32-bit filter is set from the category slot; refilters.
  void ApplyCategory(uint32_t category, uint32_t mask);

  void SetPosition(float x, float y);
  void SetAngle(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degrees);
  // Forces on a dynamic body for the frame's steps (the world keeps their sum too).
  void ApplyForce(const b2Vec2& force, const b2Vec2& point);
  void ApplyTorque(float torque);

  b2Body* m_pBody;
  CPhysicsWorld* m_pWorld;
  CGameInstance* m_pInstance;
  float m_offsetX, m_offsetY;
  // Where the body was when the frame's steps began; where it is when the
  // next ones begin (as they left it, or as a script put it since).
  b2Vec2 m_previous, m_start;
  int32_t m_category;
  int32_t m_nextFixtureId = 0;
  // The forces and torque applied since the frame's steps began, as the
  // library sums them (read only while the world's m_forcesApplied is set).
  b2Vec2 m_force{0, 0};
  float m_torque = 0;
  struct SBound {
    b2Fixture* fixture;
    std::unique_ptr<SPhysicsFixtureFilter> filter;
  };
  std::map<int32_t, SBound> m_fixtures;
};

class CPhysicsWorld {
 public:
  CPhysicsWorld(int32_t updateSpeed, float scale);
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  void SetGravity(float gx, float gy);
  // The frame's physics: sub-steps of the update speed over the game speed,
  // positions and angles written back, collision events.
  void Step(int32_t speed, bool pathsActive);
  void SyncBodiesFromInstances();
  // The category slot of an object's fixtures, -1 when it collides with nothing.
  // Sets m_categoriesWidened when a new slot widened the masks of others.
  int32_t AssignCollisionCategory(int32_t objectIndex);
  int32_t CollisionAncestor(int32_t objectIndex, int32_t partnerCount) const;
  // Body fixture id, or -1 (nothing bound).
  int32_t BindFixture(class CPhysicsFixture* fixture, CGameInstance* instance, float offsetX, float offsetY);
  // The body and its fixtures go; the instance's pointer is cleared.
  void DestroyObject(CGameInstance* instance);

  void RecordContact(b2Contact* contact);
  void ForgetFixture(const b2Fixture* fixture);
  void FireCollisionEvents();
  int32_t GetContactPointCount(const CGameInstance* instance) const;
  bool GetContactPoint(const CGameInstance* instance, int32_t index, bool normal, b2Vec2& out) const;
  bool TestOverlap(CGameInstance* self, CGameInstance* other, float x, float y, float angle) const;
  // 1 when a joint of this world had the id.
  int32_t DeleteJoint(int32_t id);
  // The library's debug drawing of this world (made on first use).
  CPhysicsDebugDraw& DebugDraw();
  // The liquid particles of this world (made on first use).
  CPhysicsParticles& Particles();

  b2World m_world;
  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  float m_scale;
  bool m_paused = false;
  struct SCategorySlot {
    int32_t object = -1;
    uint64_t bit = 0;
    uint64_t mask = 0;
  } m_categories[PHYSICS_CATEGORY_COUNT];
  std::vector<SPhysicsContact> m_contacts;
  // The pair whose events run (a copy of the popped entry, which loses its
  // fixtures as the stack's entries do), else null.
  const SPhysicsContact* m_pCurrentContact = nullptr;
  SPhysicsContact m_current;
  bool m_categoriesWidened = false;
  // Some body had a force or torque applied since the frame's steps began.
  bool m_forcesApplied = false;
  // The frame's contacts are kept for collision events (some object has one).
  bool m_keepContacts = true;

 private:
  // After a library step: the pair bound said once a world when the step met it.
  void NoteCrowded();
  // A body whose place or speed the library made not finite stops where the
  // frame's steps began, disabled (said once a world); the rest step on.
  // True when the body was stopped.
  bool StopBroken(CPhysicsObject* object);
  bool m_subStepsHeld = false;
  bool m_iterationsHeld = false;
  bool m_crowdedSaid = false;
  bool m_queryCutSaid = false;
  bool m_brokenSaid = false;

  // The stack's entries by fixture pair (either order), so that a contact
  // finds its pair's entry without a search of the stack: open addressing,
  // a slot live when its stamp is the table's; emptied with the stack.
  struct SPairSlot {
    const b2Fixture* low = nullptr;
    const b2Fixture* high = nullptr;
    int32_t entry = 0;
    uint32_t stamp = 0;
  };
  // The entry of the pair, else -1 after claiming the pair for entry fresh.
  int32_t FindOrClaimPair(const b2Fixture* a, const b2Fixture* b, int32_t fresh);
  void ClearPairs();
  void RebuildPairs(size_t capacity);
  std::vector<SPairSlot> m_pairs;
  uint32_t m_pairStamp = 1;
  int32_t m_pairCount = 0;

  class CListener;
  class CFilter;
  std::unique_ptr<CListener> m_pListener;
  std::unique_ptr<CFilter> m_pFilter;
  std::unique_ptr<CPhysicsDebugDraw> m_pDebugDraw;
  std::unique_ptr<CPhysicsParticles> m_pParticles;  // goes before the library world
};

// The physics of an instance and of the running room, null when none.
CPhysicsObject* Physics_ObjectOf(const CGameInstance* instance);
// A body's own record: its user data (none for a body of the library's own).
inline CPhysicsObject* Physics_ObjectOfBody(const b2Body* body) {
  return body ? reinterpret_cast<CPhysicsObject*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}
CPhysicsWorld* Physics_WorldOf(const CGameRoom* room);
CPhysicsWorld* Physics_CurrentWorld();
// A new world for the running room (or the scale and update speed of its own).
void Physics_CreateWorld(CGameRoom* room, float scale);
// The body an object type's physics settings describe (on creation and object change).
void Physics_CreateObjectBody(CGameInstance* instance, CGameRoom* room);
// The game speed the per-frame speeds use.
int32_t Physics_GameSpeed();
// The sub-step times of a frame at update speed over speed (none below one
// step's worth); more than PHYSICS_MAX_SUB_STEPS are held to that many equal
// steps over the frame's time (held tells).
std::vector<float> Physics_SubSteps(int32_t updateSpeed, int32_t speed, bool* held = nullptr);
// Steps the running room's world; false when it has none.
bool Physics_StepRoom(bool pathsActive);
