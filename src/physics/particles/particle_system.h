// Liquid particles beside a Box2D world. Particles live in contiguous arrays
// (flags, position, velocity, colour, user data) in index order; a group
// owns one index range of them. Destroying a particle marks it (the zombie
// bit); the next step removes the marked ones, moves the rest down in
// order, and removes groups left empty that asked for it. Each step runs
// gravity, pressure and damping between neighbours found on a grid of the
// particle diameter, rigid groups, and the push-out of the world's fixtures
// (each fixture meets the particles of the cells its box covers).
// Nothing reads a clock and every loop runs in index order, so the same
// calls give the same particles bit for bit. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct SParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A convex region: a circle or a polygon of up to eight points.
struct SParticleShape {
  enum Kind : int32_t { kNone, kCircle, kPolygon };
  static constexpr int32_t kMaxPoints = 8;
  Kind kind = kNone;
  b2Vec2 centre{0, 0};
  float radius = 0;
  int32_t count = 0;
  b2Vec2 points[kMaxPoints];

  static SParticleShape Circle(b2Vec2 centre, float radius);
  static SParticleShape Box(float halfWidth, float halfHeight);
  // The convex hull of the points, counter-clockwise; kind kNone when the
  // points span no area.
  static SParticleShape Polygon(const b2Vec2* points, int32_t count);
  bool Contains(const b2Transform& transform, b2Vec2 point) const;
  // The x extent of the shape (unplaced) between the lines at y low and y
  // high; false when the band misses it.
  bool Extent(double low, double high, double& from, double& to) const;
  // The box the shape covers once placed; false for an empty shape.
  bool Bounds(const b2Transform& transform, b2Vec2& lower, b2Vec2& upper) const;
};

struct SParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position{0, 0};
  float angle = 0;
  b2Vec2 linearVelocity{0, 0};
  float angularVelocity = 0;
  SParticleColour colour;
  float strength = 1.0f;
  bool destroyAutomatically = true;
  int32_t userData = 0;
};

class CParticleGroup {
 public:
  int32_t First() const { return m_first; }
  int32_t End() const { return m_end; }
  int32_t Count() const { return m_end - m_first; }
  uint32_t m_groupFlags = 0;
  float m_strength = 1.0f;
  bool m_destroyAutomatically = true;
  int32_t m_userData = 0;
  // The group's frame: where it was made, followed by rigid groups.
  b2Vec2 m_position{0, 0};
  float m_angle = 0;
  // A rigid group's velocities, kept between steps.
  b2Vec2 m_linearVelocity{0, 0};
  float m_angularVelocity = 0;

 private:
  friend class CParticleSystem;
  int32_t m_first = 0, m_end = 0;
  uint32_t m_serial = 0;
};

class CParticleSystem {
 public:
  explicit CParticleSystem(b2World* world) : m_pWorld(world) {}
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;

  // The new particle's index, -1 when the system is at its maximum count.
  int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, SParticleColour colour,
                         int32_t userData);
  // Particles on a lattice of the particle diameter inside the shape, placed
  // at the definition's position and angle; as many as the maximum count
  // allows. Null when the shape is empty.
  CParticleGroup* CreateGroup(const SParticleGroupDef& def, const SParticleShape& shape);
  // The from group's particles join the to group, which then covers both
  // ranges; the from group is gone.
  void JoinGroups(CParticleGroup* to, CParticleGroup* from);
  // Marks the group's particles for removal; the group is gone at once.
  void DestroyGroup(CParticleGroup* group);
  void DestroyParticle(int32_t index);
  // Marks every particle inside the placed shape; answers how many.
  int32_t DestroyParticlesInShape(const SParticleShape& shape, const b2Transform& transform);
  // The group of a serial while it lives, else null.
  CParticleGroup* FindGroup(uint32_t serial) const;
  uint32_t SerialOf(const CParticleGroup* group) const { return group->m_serial; }
  int32_t GroupCount() const { return int32_t(m_groups.size()); }

  // Group measures from its particles: mass, inertia about the centre,
  // centre of mass, mean velocity and the angular velocity about the centre.
  float GroupMass(const CParticleGroup& group) const;
  float GroupInertia(const CParticleGroup& group) const;
  b2Vec2 GroupCentre(const CParticleGroup& group) const;
  b2Vec2 GroupLinearVelocity(const CParticleGroup& group) const;
  float GroupAngularVelocity(const CParticleGroup& group) const;

  // One step of dt seconds under the gravity: every particle moves. The
  // contacts between particles are made up to ContactLimit() (and their
  // search visits pairs up to a bound), the pairs of a fixture child and a
  // particle it meets up to FixturePairLimit(): past a bound no further one
  // is made in the step, and ContactsBounded() or FixturePairsBounded() says
  // so until the next step.
  void Step(float dt, b2Vec2 gravity);
  // The most neighbour contacts a step makes: a floor, and more for more particles.
  int64_t ContactLimit() const;
  // The most pairs of a fixture child and a particle near its box a step meets.
  int64_t FixturePairLimit() const;
  bool ContactsBounded() const { return m_contactsBounded; }
  bool FixturePairsBounded() const { return m_fixturePairsBounded; }
  // Removes marked particles, then the empty groups that asked for it (the
  // step does this first).
  void RemoveZombies();

  int32_t Count() const { return int32_t(m_flags.size()); }
  int32_t m_maxCount = 0;  // 0: no limit
  float ParticleMass() const { return m_density * 4.0f * m_radius * m_radius; }
  float m_radius = 1.0f;
  float m_density = 1.0f;
  float m_damping = 1.0f;
  float m_gravityScale = 1.0f;

  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_positions;
  std::vector<b2Vec2> m_velocities;
  std::vector<SParticleColour> m_colours;
  std::vector<int32_t> m_userData;
  std::vector<CParticleGroup*> m_groupOf;  // null for a particle of no group

 private:
  struct SContact {
    int32_t a, b;
    float weight;
    b2Vec2 normal;
  };
  bool HasRoom(int32_t n) const { return m_maxCount <= 0 || Count() + n <= m_maxCount; }
  void Append(uint32_t flags, b2Vec2 position, b2Vec2 velocity, SParticleColour colour, int32_t userData,
              CParticleGroup* group);
  // Puts every group's particles next to each other, keeping the order of
  // everything else, and sets the ranges again.
  void Regroup();
  void SetRanges();
  // The contacts of the step, made cell by cell in the cells' order up to
  // ContactLimit(), the pairs visited up to a bound of their own (particles
  // sharing one cell far apart, past the grid's edge, are visited but make
  // no contact).
  void FindContacts();
  void SolvePressure(float dt);
  void SolveRigid(float dt);
  // The push-out of the fixtures, their pairs with particles made up to
  // FixturePairLimit(); the impulses on dynamic bodies are applied at the end.
  void SolveFixtures(float dt);
  // The fixture push-out's grid (particle_fixtures.cpp): each particle's
  // path this step (from its position to where its velocity takes it) sits
  // in the cell of its lower corner on the finest level whose cells (the
  // diameter times 4^level) are no smaller than the path; a path no level
  // holds is met by every fixture (one not finite, and pushed by none). A
  // particle a fixture moves is placed again (its old entry stays, and is
  // passed over).
  struct SFixtureEntry {
    int32_t level;
    int32_t particle;
    uint64_t key;
  };
  struct SFixtureTarget {
    b2Fixture* fixture;
    int32_t child;
    b2AABB box;  // the child's box grown by the radius
  };
  struct SPushedBody {
    b2Body* body;
    b2Vec2 impulse, point;
  };
  // Where a particle's path sits: its level and cell, level -1 for none.
  void PlaceForFixtures(int32_t i, float dt, int32_t& level, uint64_t& key) const;
  void BuildFixtureGrid(float dt);
  // Calls visit(particle) for the entries in the cells of the box on every
  // level, moved particles included, then for the particles no level holds;
  // adds the rows and entries walked to work.
  template <typename Visit>
  void VisitFixtureCells(const b2AABB& box, Visit&& visit, int64_t& work) const;
  // The push-out of one particle from one fixture child, as it has always
  // been; the impulse on a dynamic body waits in m_pushedBodies. True when
  // the particle moved.
  bool PushOut(int32_t i, const SFixtureTarget& target, float dt);
  b2World* m_pWorld;
  uint32_t m_nextSerial = 1;
  std::map<uint32_t, std::unique_ptr<CParticleGroup>> m_groups;  // by serial: creation order
  std::vector<SContact> m_contacts;
  std::vector<float> m_weights;
  std::vector<std::pair<uint64_t, int32_t>> m_cells;  // (cell key, particle), sorted
  // An occupied cell: its entries in m_cells and the runs of the four cells
  // after it (right, below left, below, below right) it pairs with, -1 empty.
  struct SCellRun {
    uint64_t key;
    int32_t begin, end;
    int32_t next[4];
  };
  std::vector<SCellRun> m_runs;
  bool m_contactsBounded = false;
  bool m_fixturePairsBounded = false;
  float m_fixtureCell = 1.0f;  // the cell size of level 0
  std::vector<SFixtureEntry> m_fixtureEntries;  // sorted by level, key and particle
  static constexpr int32_t kFixtureLevels = 16;
  // Where each level's entries begin in m_fixtureEntries (level 0's are
  // m_cells, the contacts' cells: every particle by its position).
  int32_t m_fixtureLevelBegin[kFixtureLevels + 1] = {};
  uint32_t m_fixtureLevelsUsed = 0;  // a bit for each level with an entry or a moved particle
  std::map<std::pair<int32_t, uint64_t>, std::vector<int32_t>> m_fixtureMoved;  // by level and cell
  std::vector<int32_t> m_fixtureWide;     // particles no level holds
  std::vector<int32_t> m_fixtureLevel;    // each particle's level, -1 wide
  std::vector<uint64_t> m_fixtureKey;     // each particle's cell
  std::vector<uint32_t> m_fixtureMark;    // each particle's last target, to meet it once
  uint32_t m_fixtureMarkNow = 0;
  std::vector<int32_t> m_fixtureMet;
  std::vector<SFixtureTarget> m_fixtureTargets;
  std::vector<SPushedBody> m_pushedBodies;
};
