// The physics world of a running room over a Box2D world: stepping with the
// room, bodies written back to their instances, the 32 collision categories,
// the contact stack and the collision events made from it; and the bodies
// bound to instances (CPhysicsObject). The library works in metres, seconds
// and radians; instances in pixels, frames and degrees.
#pragma once

#include <box2d/box2d.h>

#include "physics/physics_cell_counts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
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
// The most fixture pairs whose boxes a world lets overlap in its broad phase:
// a bind that would take the world past it is refused. (The library's pair
// buffer has 32-bit sizes and overflows past 2^28 pairs; a pair that collides
// also holds a contact of a few hundred bytes.)
constexpr int64_t PHYSICS_MAX_BROAD_PHASE_PAIRS = int64_t(1) << 20;
// The most pairs the library's next step may form from the bodies scripts
// moved since the last one, a body moved n times counting n times (each move
// may queue its boxes again): a world past it, or past the pair limit, does
// not step.
constexpr int64_t PHYSICS_MAX_STEP_PAIRS = PHYSICS_MAX_BROAD_PHASE_PAIRS * 16;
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
  // The fixture's contacts that touch now (counted as they begin and end).
  int32_t touching = 0;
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
  int32_t AddFixture(b2Fixture* fixture, const SPhysicsFixtureFilter& filter);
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
  int32_t m_slot;  // in the world's m_bodies
  // Moves and changes by scripts since the world's last step, and the body's
  // place in the world's list of them (-1 when none).
  int64_t m_touches = 0;
  int32_t m_touchSlot = -1;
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
  // A fixture or body went: the pair count is an upper bound from now on.
  void ForgetPairs() { m_pairsCounted = false; }
  // A script moved a body or changed it in the broad phase (its boxes are
  // queued for the library's next pair search); a body going leaves the list.
  void TouchBody(CPhysicsObject* object);
  void ForgetTouched(CPhysicsObject* object);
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
  // Whether a shape at a transform may join the broad phase: its overlaps
  // with the proxies there keep the world's pairs within the limit (counted
  // again whole, once per step, before a refusal). Counts them in when so.
  bool AdmitShape(const b2Shape& shape, const b2Transform& transform);
  int64_t CountPairs(int64_t limit);
  void RefuseCrowded(const CGameInstance* instance);
  // Whether the library may step now by dt: the pairs its searches can form
  // from the bodies scripts moved and from every body the step moves, and
  // the world's pairs when those or the last step came near the limit
  // (counted then, within the limit), keep within the limits. A refusal is
  // said once a world; the moved bodies stay listed.
  bool MayStep(float dt);
  // The pairs the search at the end of a library step of dt can form, up to
  // a limit (then limit + 1): the boxes the step takes out of their places
  // in the broad phase, at the most the step can move them, against the
  // rest and each other.
  int64_t CountStepPairs(float dt, int64_t limit);
  // How the next library step of dt may move a body whose points lie within
  // reach of its centre: its move, its turn, and how far its points may go
  // besides (slack, and spread with the turn).
  struct SStepMotion {
    b2Vec2 move;
    float turn, slack, spread;
  };
  SStepMotion StepMotion(b2Body* body, float dt, float reach) const;
  // The boxes of the step of the bodies in m_stepBodies, into m_movers, and
  // where every proxy of theirs may be at the search, into m_countBoxes.
  void BuildMovers(float dt);
  // The same from the boxes the broad phase holds, without the bodies'
  // shapes: looser, every box of theirs taken to leave its place. False
  // when a box is too large to tell.
  bool BuildMoversRoughly(float dt);
  // A proxy whose box of the step is region, held where it is: into
  // m_movers, and where it may be at the search into m_countBoxes.
  void AddMover(int32 proxy, const b2AABB& held, const b2AABB& region);
  // An upper bound on CountStepPairs' count from the cells of a grid its
  // boxes touch, up to a limit (then limit + 1).
  int64_t CountStepPairsByCells(int64_t limit);
  // The bodies the next library step can move (into m_stepBodies).
  void CollectStepBodies();
  // The joint errors each of those bodies may be carried by (m_jointSets).
  void GatherJointErrors();
  // After a library step: whether the pairs it met came near the limit.
  bool SteppedCrowded() const;
  std::vector<CPhysicsObject*> m_touched;
  // Every body of the world, in no order (read side by side, not along the
  // library's list); each object knows its place.
  friend class CPhysicsObject;
  std::vector<b2Body*> m_bodies;
  // CountStepPairs' scratch: a body's boxes, the proxies that leave their
  // places (and their slots in a tree of their boxes).
  struct SMover {
    int32 proxy;
    int32 slot;
    float past[4];  // how far region reaches past the proxy's held box: below in x, y, above in x, y
    b2AABB region;
  };
  std::vector<b2AABB> m_boxes;
  std::vector<SMover> m_movers;
  std::vector<float> m_reaches;
  std::vector<SMover*> m_far;
  std::vector<b2Body*> m_stepBodies, m_stillBodies;
  std::unordered_set<const b2Body*> m_woken;
  // Bodies joined to each other, each set with its joints' errors summed.
  struct SJointSet {
    int32_t parent;
    float linear, angular;
    bool drives;
  };
  std::vector<SJointSet> m_jointSets;
  std::unordered_map<const b2Body*, int32_t> m_jointSetOf;
  // CountStepPairsByCells' scratch: where each proxy may be at the search,
  // and those boxes counted.
  std::vector<b2AABB> m_countBoxes, m_largeBoxes;
  CPhysicsCornerCounts m_cornerCounts;
  CPhysicsCellCounts m_cellCounts;
  bool m_recountBeforeStep = false;
  // Counts left that skip the first, shapeless count after it passed the limit.
  int32_t m_roughRest = 0;
  bool m_stepRefusalReported = false;
  // Pairs of overlapping proxy boxes: an upper bound while nothing moves,
  // exact after a count until the next step or removal.
  int64_t m_pairEstimate = 0;
  bool m_pairsCounted = false;
  bool m_subStepsHeld = false;
  bool m_iterationsHeld = false;
  bool m_crowdedReported = false;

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
