// Liquid particles of a physics world: the script calls' cases, physical
// sense (a closed box keeps its liquid, a slope makes it flow, runs repeat
// bit for bit), groups joined and deleted, slots of removed groups refused,
// and the ranges and limits that scripts cannot pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/value.h"
#include "foundation/value_stream.h"
#include "library/buffer.h"
#include "physics/particles/particle_flags.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr float kScale = 0.1f;  // metres per pixel

// A world at 60 steps a second whose particles have a radius of r pixels.
std::unique_ptr<CPhysicsWorld> MakeWorld(float radiusPixels) {
  auto world = std::make_unique<CPhysicsWorld>(60, kScale);
  world->Particles().SetRadius(radiusPixels);
  return world;
}

// A box group of half sizes (pixels) at (x, y) pixels.
int32_t BoxGroup(CPhysicsParticles& p, float x, float y, float hw, float hh, uint32_t groupFlags = 0) {
  p.GroupBegin(0, groupFlags, 0xFFFFFF, 0, x, y, 0, 0, 0, 0, 1, 1);
  p.GroupBox(hw, hh);
  return p.GroupEnd();
}

void StepFrames(CPhysicsWorld& world, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) world.Step(60, false);
}

TEST(PhysicsParticles, TheScriptCallsCases) {
  auto world = MakeWorld(0.5f);  // lattice stride 1 pixel
  CPhysicsParticles& p = world->Particles();
  // A box of (0, 0) is one pixel each way: a 3 x 3 lattice, not an empty shape.
  const int32_t first = BoxGroup(p, 100, 100, 0, 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(p.GroupCount(first), 9);
  // The definition stays: another end makes another group; the third slot
  // comes after the table grew from 1 to 3 slots, the fourth from 3 to 6.
  EXPECT_EQ(p.GroupEnd(), 1);
  EXPECT_EQ(p.m_slots.size(), 3u);
  EXPECT_EQ(p.GroupEnd(), 2);
  EXPECT_EQ(p.GroupEnd(), 3);
  EXPECT_EQ(p.m_slots.size(), 6u);
  EXPECT_EQ(p.Count(), 36);

  // The angle reads back with its sign turned, the angular velocity without.
  p.GroupBegin(0, 0, 0, 0, 50, 50, 30, 0, 0, 30, 1, 1);
  p.GroupCircle(4);
  const int32_t turning = p.GroupEnd();
  EXPECT_NEAR(p.GroupQuery(turning, CPhysicsParticles::kAngle), -30, 1e-3);
  EXPECT_NEAR(p.GroupQuery(turning, CPhysicsParticles::kAngularVel), 30, 1e-2);
  EXPECT_NEAR(p.GroupQuery(turning, CPhysicsParticles::kX), 50, 1e-4);

  // Alpha 2.0 is the byte 254 (510 in 8 bits); category flags 0 reach every particle.
  const int32_t single = p.CreateParticle(0, 0x332211, 7, 10, 20, 30, 40, 2.0f);
  EXPECT_EQ(p.m_system.m_colours[size_t(single)].a, 254);
  EXPECT_EQ(p.m_system.m_colours[size_t(single)].r, 0x11);
  EXPECT_EQ(p.m_system.m_colours[size_t(single)].b, 0x33);
  p.SetCategoryFlags(0, PARTICLE_VISCOUS);
  for (int32_t i = 0; i < p.Count(); ++i) EXPECT_EQ(p.m_system.m_flags[size_t(i)], PARTICLE_VISCOUS);
  p.SetCategoryFlags(7, 0);
  EXPECT_EQ(p.m_system.m_flags[size_t(single)], 0u);
  EXPECT_EQ(p.m_system.m_flags[0], PARTICLE_VISCOUS);

  // Data flags 10: position and colour, 12 bytes a particle, the position kept.
  IBuffer buffer(64, BUFFER_GROW, 1);
  buffer.Seek(BUFFER_SEEK_START, 4);
  p.DataToBuffer(&buffer, 10, single, single + 1);
  EXPECT_EQ(buffer.Tell(), 4);
  float xy[2];
  uint32_t colour;
  std::memcpy(xy, buffer.m_pData + 4, 8);
  std::memcpy(&colour, buffer.m_pData + 12, 4);
  EXPECT_NEAR(xy[0], 10, 1e-4);
  EXPECT_NEAR(xy[1], 20, 1e-4);
  EXPECT_EQ(colour, 0xFE112233u);  // alpha, red, green, blue
  // All fields in their order: flags, position, velocity, colour, category.
  buffer.Seek(BUFFER_SEEK_START, 0);
  p.DataToBuffer(&buffer, 31, single, single + 1);
  int32_t category;
  std::memcpy(&category, buffer.m_pData + 24, 4);
  EXPECT_EQ(category, 7);
  std::memcpy(xy, buffer.m_pData + 12, 8);
  EXPECT_NEAR(xy[0], 30, 1e-4);
  EXPECT_NEAR(xy[1], 40, 1e-4);
}

// Ranges from scripts are checked; the maximum count is never passed.
TEST(PhysicsParticles, RangesAndTheMaximumCount) {
  auto world = MakeWorld(0.5f);
  CPhysicsParticles& p = world->Particles();
  for (int i = 0; i < 3; ++i) p.CreateParticle(0, 0, 0, float(i), 0, 0, 0, 1);
  const struct {
    int32_t first, end;
    int32_t bytes;
  } kRanges[] = {{0, 3, 24}, {2, 3, 8}, {1, 1, 0}, {-1, 2, 0}, {3, 3, 0}, {0, 4, 0}, {2, 1, 0}};
  for (const auto& r : kRanges) {
    IBuffer buffer(0, BUFFER_GROW, 1);
    p.DataToBuffer(&buffer, 2, r.first, r.end);
    EXPECT_EQ(buffer.UsedSize(), r.bytes) << r.first << ".." << r.end;
  }
  p.SetMaxCount(5);
  EXPECT_EQ(p.CreateParticle(0, 0, 0, 0, 0, 0, 0, 1), 3);
  EXPECT_EQ(BoxGroup(p, 0, 0, 10, 10), 0);
  EXPECT_EQ(p.Count(), 5);
  EXPECT_EQ(p.CreateParticle(0, 0, 0, 0, 0, 0, 0, 1), -1);
  // Out-of-range indexes and slots do nothing and read 0.
  p.SetFlags(5, 4);
  p.SetFlags(-1, 4);
  for (int32_t slot : {-1, 1, 99}) {
    EXPECT_EQ(p.GroupCount(slot), 0);
    EXPECT_EQ(p.GroupQuery(slot, CPhysicsParticles::kMass), 0);
  }
}

// A closed box of four walls around a block of liquid: after 1,000 steps every
// particle is still there and inside, the liquid lies at the bottom, and a
// second run gives the same particles bit for bit.
std::vector<b2Vec2> PourIntoBox() {
  auto world = MakeWorld(1.0f);  // 0.1 m
  b2BodyDef def;
  b2Body* box = world->m_world.CreateBody(&def);
  b2PolygonShape wall;
  wall.SetAsBox(0.5f, 6, b2Vec2(-0.5f, 5), 0);  // left, inner edge x = 0
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(0.5f, 6, b2Vec2(10.5f, 5), 0);  // right, inner edge x = 10
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(6, 0.5f, b2Vec2(5, -0.5f), 0);  // top, inner edge y = 0
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(6, 0.5f, b2Vec2(5, 10.5f), 0);  // floor, inner edge y = 10
  box->CreateFixture(&wall, 0);
  CPhysicsParticles& p = world->Particles();
  // Thrown sideways and down so that it hits the walls hard.
  p.GroupBegin(0, 0, 0xFF0000, 0, 50, 30, 0, 300, 200, 0, 1, 1);
  p.GroupBox(20, 20);
  p.GroupEnd();
  const int32_t count = p.Count();
  EXPECT_GT(count, 300);
  for (int32_t frame = 0; frame < 1000; ++frame) {
    world->Step(60, false);
    EXPECT_EQ(p.Count(), count);
    int32_t outside = 0;
    for (const b2Vec2& q : p.m_system.m_positions) outside += (q.x > 0 && q.x < 10 && q.y > 0 && q.y < 10) ? 0 : 1;
    EXPECT_EQ(outside, 0) << "frame " << frame;
    if (outside) break;
  }
  float mean = 0;
  for (const b2Vec2& q : p.m_system.m_positions) mean += q.y / float(count);
  EXPECT_GT(mean, 8.0f);  // settled on the floor
  return p.m_system.m_positions;
}

TEST(PhysicsParticles, AClosedBoxKeepsItsLiquidAndRunsRepeat) {
  const std::vector<b2Vec2> first = PourIntoBox();
  const std::vector<b2Vec2> second = PourIntoBox();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(b2Vec2)), 0);
}

// A block dropped on a slope falling to the right flows down it and stays above it.
TEST(PhysicsParticles, LiquidFlowsDownASlope) {
  auto world = MakeWorld(1.0f);
  b2BodyDef def;
  b2Body* ground = world->m_world.CreateBody(&def);
  b2EdgeShape slope;
  slope.SetTwoSided(b2Vec2(0, 2), b2Vec2(20, 12));  // y grows downward: the right end is lower
  ground->CreateFixture(&slope, 0);
  CPhysicsParticles& p = world->Particles();
  const int32_t group = BoxGroup(p, 30, 0, 10, 5);
  const double startX = p.GroupQuery(group, CPhysicsParticles::kCentreX);
  StepFrames(*world, 240);
  EXPECT_GT(p.GroupQuery(group, CPhysicsParticles::kCentreX), startX + 30);
  for (const b2Vec2& q : p.m_system.m_positions) {
    if (q.x > 0 && q.x < 20) {
      EXPECT_LT(q.y, 2 + q.x * 0.5f) << q.x;
    }
  }
}

TEST(PhysicsParticles, GroupsJoin) {
  auto world = MakeWorld(0.5f);
  CPhysicsParticles& p = world->Particles();
  const int32_t a = BoxGroup(p, 0, 0, 2, 2);     // 25 particles
  p.CreateParticle(0, 0, 0, 50, 50, 0, 0, 1);  // one of no group between them
  const int32_t b = BoxGroup(p, 20, 0, 1, 1);    // 9 particles
  p.GroupJoin(a, b);
  EXPECT_EQ(p.GroupCount(a), 34);
  EXPECT_EQ(p.GroupCount(b), 0);
  EXPECT_EQ(p.m_slots[size_t(b)], 0u);
  // The joined group covers one range; the lone particle comes after it.
  const CParticleGroup* g = p.m_system.FindGroup(p.m_slots[size_t(a)]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->First(), 0);
  for (int32_t i = g->First(); i < g->End(); ++i) EXPECT_EQ(p.m_system.m_groupOf[size_t(i)], g);
  EXPECT_EQ(p.m_system.m_groupOf[34], nullptr);
  EXPECT_EQ(p.m_system.m_positions[34].x, 50 * kScale);
  // A group never joins itself, and empty slots are refused.
  p.GroupJoin(a, a);
  p.GroupJoin(a, b);
  EXPECT_EQ(p.GroupCount(a), 34);
}

// Deletion by region marks the particles; the next step removes them and
// moves the rest down in order.
TEST(PhysicsParticles, DeletionByRegion) {
  const struct {
    const char* name;
    void (*remove)(CPhysicsParticles&);
    int32_t left;
  } kCases[] = {
      {"circle", [](CPhysicsParticles& p) { p.DeleteInCircle(0, 0, 1.5f); }, 25 - 9},
      {"box", [](CPhysicsParticles& p) { p.DeleteInBox(-2, 0, 0.5f, 10); }, 25 - 5},
      {"polygon", [](CPhysicsParticles& p) { p.DeleteInPolygon({-2.5f, -2.5f, 2.5f, -2.5f, -2.5f, 2.5f}); }, 25 - 15},
      {"polygon of two points", [](CPhysicsParticles& p) { p.DeleteInPolygon({-9, -9, 9, 9}); }, 25},
      {"particle", [](CPhysicsParticles& p) { p.DeleteParticle(3); }, 24},
      {"group", [](CPhysicsParticles& p) { p.DeleteGroup(0); }, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto world = MakeWorld(0.5f);
    world->m_world.SetGravity(b2Vec2(0, 0));
    CPhysicsParticles& p = world->Particles();
    p.SetDamping(0);
    BoxGroup(p, 0, 0, 2, 2);  // 5 x 5 at whole pixels -2..2
    c.remove(p);
    EXPECT_EQ(p.Count(), 25);
    p.m_system.RemoveZombies();
    EXPECT_EQ(p.Count(), c.left);
    for (int32_t i = 1; i < p.Count(); ++i) {
      const b2Vec2 a = p.m_system.m_positions[size_t(i - 1)], b = p.m_system.m_positions[size_t(i)];
      EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x)) << "order kept at " << i;
    }
  }
}

// A group emptied by deletions goes at the next step; its slot is refused
// from then on (it held a group the system removed) and is taken again.
TEST(PhysicsParticles, AnEmptiedGroupGoesAndItsSlotIsRefused) {
  auto world = MakeWorld(0.5f);
  CPhysicsParticles& p = world->Particles();
  const int32_t doomed = BoxGroup(p, 0, 0, 1, 1);
  const int32_t kept = BoxGroup(p, 40, 0, 1, 1);
  p.SetGroupFlags(doomed, 5);
  p.DeleteInCircle(0, 0, 3);
  EXPECT_EQ(p.GroupCount(doomed), 9);  // marked, not yet removed
  world->Step(60, false);
  EXPECT_EQ(p.m_system.GroupCount(), 1);
  EXPECT_EQ(p.GroupCount(doomed), 0);
  EXPECT_EQ(p.GetGroupFlags(doomed), 0u);
  EXPECT_EQ(p.GroupQuery(doomed, CPhysicsParticles::kMass), 0);
  p.SetGroupFlags(doomed, 3);
  p.GroupJoin(kept, doomed);
  p.DeleteGroup(doomed);
  IBuffer buffer(0, BUFFER_GROW, 1);
  p.GroupDataToBuffer(doomed, &buffer, 31);
  EXPECT_EQ(buffer.UsedSize(), 0);
  EXPECT_EQ(p.GroupCount(kept), 9);
  EXPECT_EQ(BoxGroup(p, 80, 0, 1, 1), doomed);
  EXPECT_EQ(p.GroupCount(doomed), 9);
}

// A rigid group keeps its shape while it falls and turns; walls never move.
TEST(PhysicsParticles, RigidGroupsAndWalls) {
  auto world = MakeWorld(1.0f);
  CPhysicsParticles& p = world->Particles();
  p.GroupBegin(0, PARTICLE_GROUP_RIGID, 0, 0, 0, 0, 0, 0, 0, 90, 1, 1);
  p.GroupBox(5, 5);
  const int32_t rigid = p.GroupEnd();
  const int32_t wall = p.CreateParticle(PARTICLE_WALL, 0, 0, 100, 100, 50, 50, 1);
  const float side = b2Distance(p.m_system.m_positions[0], p.m_system.m_positions[10]);
  StepFrames(*world, 60);
  EXPECT_NEAR(b2Distance(p.m_system.m_positions[0], p.m_system.m_positions[10]), side, 1e-3f);
  EXPECT_GT(p.GroupQuery(rigid, CPhysicsParticles::kY), 40);  // fell about 50 pixels in a second
  EXPECT_NEAR(p.GroupQuery(rigid, CPhysicsParticles::kAngularVel), 90, 1);
  EXPECT_EQ(p.m_system.m_positions[size_t(wall)].x, 100 * kScale);
  EXPECT_EQ(p.m_system.m_positions[size_t(wall)].y, 100 * kScale);
}


// Whether every particle's position differs from the one given.
bool AllMoved(const CParticleSystem& system, const std::vector<b2Vec2>& before) {
  for (size_t i = 0; i < before.size(); ++i)
    if (system.m_positions[i] == before[i]) return false;
  return true;
}

// Particles on one point would pair past the contact limit (4,000 make 8
// million pairs): the step makes contacts up to it and every particle
// moves; with enough of them gone, every pair is made again. As many on a
// lattice pair in full.
TEST(PhysicsParticles, ParticlesOnOnePointStepWithTheirContactsBounded) {
  auto world = MakeWorld(1.0f);
  CParticleSystem& system = world->Particles().m_system;
  for (int32_t i = 0; i < 4000; ++i) world->Particles().CreateParticle(0, 0, 0, 50, 50, 0, 0, 1);
  std::vector<b2Vec2> before = system.m_positions;
  system.Step(1.0f / 60, b2Vec2(0, 10));
  EXPECT_TRUE(system.ContactsBounded());
  EXPECT_TRUE(AllMoved(system, before));
  for (int32_t i = 100; i < 4000; ++i) system.DestroyParticle(i);
  system.Step(1.0f / 60, b2Vec2(0, 10));
  EXPECT_FALSE(system.ContactsBounded());
  auto spread = MakeWorld(1.0f);
  CParticleSystem& lattice = spread->Particles().m_system;
  BoxGroup(spread->Particles(), 0, 0, 70, 70);  // 69 x 69 or more, two pixels apart
  EXPECT_GE(lattice.Count(), 4000);
  before = lattice.m_positions;
  lattice.Step(1.0f / 60, b2Vec2(0, 10));
  EXPECT_FALSE(lattice.ContactsBounded());
  EXPECT_TRUE(AllMoved(lattice, before));
}

// Boxes of 60 x 60 pixels, all on one spot in the middle of a block of
// 70 x 70 particles two pixels apart, each meeting the 900 or more of them
// its box covers: 20,000 would pass the fixtures' pair limit 15-fold, and
// the step makes the pairs up to it while every particle and a rigid group
// beside them move under gravity; with the boxes gone, every pair is made
// again. 100 such boxes pair in full.
TEST(PhysicsParticles, ParticlesUnderManyFixturesStepWithTheirPairsBounded) {
  for (const int32_t boxes : {20000, 100}) {
    SCOPED_TRACE(boxes);
    auto world = MakeWorld(1.0f);
    CParticleSystem& system = world->Particles().m_system;
    BoxGroup(world->Particles(), 0, 0, 70, 70);
    const int32_t rigid = BoxGroup(world->Particles(), 0, -100, 4, 4, PARTICLE_GROUP_RIGID);
    const CParticleGroup* group = system.FindGroup(world->Particles().m_slots[size_t(rigid)]);
    b2BodyDef def;
    std::vector<b2Body*> slabs;
    b2PolygonShape square;
    square.SetAsBox(3, 3);
    for (int32_t i = 0; i < boxes; ++i) {
      slabs.push_back(world->m_world.CreateBody(&def));
      slabs.back()->CreateFixture(&square, 0);
    }
    const std::vector<b2Vec2> before = system.m_positions;
    system.Step(1.0f / 60, b2Vec2(0, 10));
    EXPECT_EQ(system.FixturePairsBounded(), boxes > 1000);
    EXPECT_FALSE(system.ContactsBounded());
    EXPECT_TRUE(AllMoved(system, before));
    EXPECT_GT(group->m_linearVelocity.y, 0);
    for (b2Body* slab : slabs) world->m_world.DestroyBody(slab);
    system.Step(1.0f / 60, b2Vec2(0, 10));
    EXPECT_FALSE(system.FixturePairsBounded());
  }
}

// Particles whose positions or paths are not finite take no contact and no
// push-out: the block of liquid beside them comes to rest on a floor of many
// tiles (looked up by cell) as it does alone.
TEST(PhysicsParticles, ParticlesGoneToInfinityLeaveTheRestOnTheFloor) {
  for (const bool lost : {true, false}) {
    SCOPED_TRACE(lost);
    auto world = MakeWorld(1.0f);
    b2BodyDef def;
    b2Body* ground = world->m_world.CreateBody(&def);
    b2PolygonShape tile;
    for (int32_t i = 0; i < 40; ++i) {
      tile.SetAsBox(0.5f, 0.5f, b2Vec2(-19.5f + float(i), 4.5f), 0);  // tops at 4 metres
      ground->CreateFixture(&tile, 0);
    }
    CPhysicsParticles& p = world->Particles();
    BoxGroup(p, 0, 0, 20, 20);
    const int32_t count = p.Count();
    if (lost) {
      p.CreateParticle(0, 0, 0, std::numeric_limits<float>::infinity(), 0, 0, 0, 1);
      p.CreateParticle(0, 0, 0, std::nanf(""), 0, 0, 0, 1);
      p.CreateParticle(0, 0, 0, 0, 1, 1e38f, 0, 1);
    }
    StepFrames(*world, 90);
    for (int32_t i = 0; i < count; ++i) {
      const b2Vec2 q = p.m_system.m_positions[size_t(i)];
      EXPECT_TRUE(std::isfinite(q.x) && q.y > 0 && q.y < 4.0f) << i << ": " << q.x << ", " << q.y;
    }
  }
}

// A floor of one box, and the same floor with 40 tiles buried in it (their
// boxes out of the liquid's reach, but in the box of all particles): the
// first meets every particle, the second looks them up by cell, and the
// pour ends bit for bit alike, at rest on the floor.
TEST(PhysicsParticles, FixturesLookedUpByCellPushAsEveryParticleTried) {
  std::vector<b2Vec2> ends[2];
  for (int32_t buried = 0; buried < 2; ++buried) {
    auto world = MakeWorld(1.0f);
    b2BodyDef def;
    b2Body* ground = world->m_world.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(40, 2, b2Vec2(0, 6), 0);  // top at 4 metres, 40 pixels
    ground->CreateFixture(&shape, 0);
    for (int32_t i = 0; buried && i < 40; ++i) {
      shape.SetAsBox(0.2f, 0.2f, b2Vec2(-19.5f + float(i), 7.5f), 0);
      ground->CreateFixture(&shape, 0);
    }
    // Two blocks of liquid, one each side, so that the box of all particles
    // takes in every tile.
    BoxGroup(world->Particles(), -150, 0, 20, 20);
    BoxGroup(world->Particles(), 150, 0, 20, 20);
    StepFrames(*world, 90);
    ends[buried] = world->Particles().m_system.m_positions;
    for (const b2Vec2& q : ends[buried]) EXPECT_LT(q.y, 4.0f);
  }
  ASSERT_EQ(ends[0].size(), ends[1].size());
  EXPECT_EQ(std::memcmp(ends[0].data(), ends[1].data(), ends[0].size() * sizeof(b2Vec2)), 0);
}

}  }  // namespace
