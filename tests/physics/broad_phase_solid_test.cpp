// The broad phase past its pair limit, on a world stepped directly: the
// copies it keeps of the solid proxies (static and kinematic bodies' fixtures
// that may touch) against the world's fixtures, as bodies move, change type,
// are refiltered, disabled and destroyed; and the contacts a crowded world
// ends with (queries resumed past the pair buffer's bound, probes of the
// solid proxies) against a full search of every fat box.
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <set>
#include <utility>
#include <vector>

#include "box2d_box.h"

namespace { namespace VANTOR_UNITY_ID {

// The broad-phase proxy of a fixture's child, found by its box.
int32 ProxyOf(b2World& world, b2Fixture* fixture, int32 child) {
  struct SFind {
    const b2BroadPhase* broadPhase;
    b2Fixture* fixture;
    int32 child;
    int32 found;
    bool QueryCallback(int32 proxyId) {
      const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
      if (proxy->fixture != fixture || proxy->childIndex != child) return true;
      found = proxyId;
      return false;
    }
  } find = {&world.GetContactManager().m_broadPhase, fixture, child, b2BroadPhase::e_nullProxy};
  find.broadPhase->Query(&find, fixture->GetAABB(child));
  return find.found;
}

struct SCollect {
  std::set<int32> ids;
  bool QueryCallback(int32 proxyId) {
    ids.insert(proxyId);
    return true;
  }
};

// Every fixture's proxies are of the kind its body and filter give, every
// solid one's copy has its fat box, and the copies are those and no others.
void CheckSolidCopies(b2World& world) {
  const b2BroadPhase& broadPhase = world.GetContactManager().m_broadPhase;
  b2ContactFilter filter;
  std::set<int32> solid;
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      for (int32 i = 0; i < (b->IsEnabled() ? f->GetShape()->GetChildCount() : 0); ++i) {
        const int32 proxyId = ProxyOf(world, f, i);
        const int32 kind = !filter.MayTouch(f)                   ? b2BroadPhase::e_neither
                           : b->GetType() == b2_dynamicBody ? b2BroadPhase::e_probesSolid
                                                                 : b2BroadPhase::e_solid;
        EXPECT_EQ(broadPhase.GetProxyKind(proxyId), kind);
        if (kind == b2BroadPhase::e_solid) {
          EXPECT_TRUE(broadPhase.SolidCopyMatches(proxyId));
          solid.insert(proxyId);
        }
      }
  SCollect copies;
  b2AABB everywhere;
  everywhere.lowerBound.Set(-1e6f, -1e6f);
  everywhere.upperBound.Set(1e6f, 1e6f);
  broadPhase.QuerySolid(&copies, everywhere);
  EXPECT_EQ(copies.ids, solid);
}

// A crowd of 30 sensors moved every step keeps the search past its limit of
// 50 pairs while walls are made and destroyed, a kinematic body moves, a body
// changes type, a fixture is refiltered to touch nothing and back, a body is
// disabled and enabled and the origin shifts: after each step the copies are
// what the fixtures say.
TEST(BroadPhaseSolid, SolidCopiesFollowTheirFixtures) {
  b2World world(b2Vec2(0, 0));
  world.SetPairLimits(50, 1 << 20);
  std::vector<b2Body*> crowd;
  for (int i = 0; i < 30; ++i) crowd.push_back(Box(world, b2_dynamicBody, b2Vec2(0, 0), 0.5f, true));
  std::vector<b2Body*> walls;
  for (int i = 0; i < 5; ++i) walls.push_back(Box(world, b2_staticBody, b2Vec2(float(3 * i), 2), 1, false));
  b2Body* mover = Box(world, b2_kinematicBody, b2Vec2(-5, 0), 1, false);
  mover->SetLinearVelocity(b2Vec2(60, 0));
  b2Body* changing = Box(world, b2_staticBody, b2Vec2(6, 0), 1, false);
  b2Body* refiltered = Box(world, b2_staticBody, b2Vec2(9, 0), 1, false);
  b2Body* toggled = Box(world, b2_staticBody, b2Vec2(12, 0), 1, false);
  const b2BodyType types[] = {b2_staticBody, b2_kinematicBody, b2_dynamicBody};
  bool reached = false;
  for (int step = 1; step <= 24; ++step) {
    SCOPED_TRACE(step);
    for (b2Body* b : crowd) b->SetTransform(b2Vec2(step % 2 ? 3.0f : 0.0f, 0), 0);
    changing->SetType(types[step % 3]);
    b2Filter filter;
    if (step % 3 == 0) filter.maskBits = 0;
    refiltered->GetFixtureList()->SetFilterData(filter);
    if (step % 5 == 0) toggled->SetEnabled(!toggled->IsEnabled());
    if (step == 10) {
      world.DestroyBody(walls.back());
      walls.pop_back();
    }
    if (step == 12) walls.push_back(Box(world, b2_staticBody, b2Vec2(0, 0), 2, false));
    if (step == 15) world.ShiftOrigin(b2Vec2(1, 1));
    world.Step(1.0f / 60, 8, 3);
    reached = world.TakePairLimitReached() || reached;
    CheckSolidCopies(world);
  }
  EXPECT_TRUE(reached);
}

// The fixture pairs whose fat boxes overlap, of which one body is dynamic:
// those a full search of every proxy gives contacts.
std::set<std::pair<b2Fixture*, b2Fixture*>> FullSearch(b2World& world) {
  std::vector<b2Fixture*> fixtures;
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
  const b2BroadPhase& broadPhase = world.GetContactManager().m_broadPhase;
  std::set<std::pair<b2Fixture*, b2Fixture*>> pairs;
  for (size_t i = 0; i < fixtures.size(); ++i)
    for (size_t j = i + 1; j < fixtures.size(); ++j) {
      b2Fixture* a = fixtures[i];
      b2Fixture* b = fixtures[j];
      if (a->GetBody()->GetType() != b2_dynamicBody && b->GetBody()->GetType() != b2_dynamicBody) continue;
      if (a->GetBody() == b->GetBody()) continue;
      if (broadPhase.TestOverlap(ProxyOf(world, a, 0), ProxyOf(world, b, 0))) pairs.insert(std::minmax(a, b));
    }
  return pairs;
}

std::set<std::pair<b2Fixture*, b2Fixture*>> Contacts(b2World& world) {
  std::set<std::pair<b2Fixture*, b2Fixture*>> pairs;
  for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    pairs.insert(std::minmax(c->GetFixtureA(), c->GetFixtureB()));
  return pairs;
}

// At a limit of 100 pairs (a buffer of 189): 400 sensors in a grid, a static
// sensor over all of them and a dynamic one over 300, made last, and a crowd
// of 40 on one spot. For 8 steps the crowd and the dynamic sensor move (its
// resumed query begins again) and four of the grid are carried into the
// crowd and back; then nothing moves. Within 3 steps (here the first) the
// world's contacts are those a full search gives, and stay so.
TEST(BroadPhaseSolid, PairsEndAsAFullSearchGivesThem) {
  b2World world(b2Vec2(0, 0));
  world.SetPairLimits(100, 1 << 20);
  std::vector<b2Body*> grid;
  for (int i = 0; i < 400; ++i) grid.push_back(Box(world, b2_dynamicBody, b2Vec2(float(i % 20), float(i / 20)), 0.35f, true));
  std::vector<b2Body*> crowd;
  for (int i = 0; i < 40; ++i) crowd.push_back(Box(world, b2_dynamicBody, b2Vec2(-10, 0), 0.5f, true));
  Box(world, b2_staticBody, b2Vec2(9.5f, 9.5f), 10.5f, true);
  b2Body* sweeping = Box(world, b2_dynamicBody, b2Vec2(9.5f, 7), 7.5f, true);
  bool cut = false;
  for (int step = 1; step <= 8; ++step) {
    for (b2Body* b : crowd) b->SetTransform(b2Vec2(step % 2 ? -13.0f : -10.0f, 0), 0);
    sweeping->SetTransform(b2Vec2(9.5f, float(7 + step % 2)), 0);
    for (int k = 0; k < 4; ++k)
      grid[size_t(k * 97)]->SetTransform(step % 2 ? b2Vec2(-10, 0) : b2Vec2(float(k * 97 % 20), float(k * 97 / 20)), 0);
    world.Step(1.0f / 60, 8, 3);
    cut = world.GetContactManager().m_broadPhase.GetWaitingCount() > 0 || cut;
    EXPECT_TRUE(world.TakePairLimitReached());
  }
  EXPECT_TRUE(world.TakeQueryCut());
  const auto full = FullSearch(world);
  ASSERT_GT(full.size(), 1100u);
  int equalFrom = -1;
  for (int step = 1; step <= 16; ++step) {
    world.Step(1.0f / 60, 8, 3);
    const bool equal = Contacts(world) == full;
    if (equal && equalFrom < 0) equalFrom = step;
    if (!equal) equalFrom = -1;
  }
  EXPECT_GE(equalFrom, 1);
  EXPECT_LE(equalFrom, 3);
  EXPECT_TRUE(cut);
}

// At a limit of 100 pairs (a buffer of 189): 300 sensors in a grid, a
// dynamic sensor over all of them moved every step (its query never ends in
// one step, and once it ends it is made again) and a static sensor over 140
// of them made after it. The moving sensor's query is made again behind the
// other's: the static one meets its 140 within 6 steps.
TEST(BroadPhaseSolid, AQueryTooLargeForAStepThatMovesEveryStepLetsOthersBeSearched) {
  b2World world(b2Vec2(0, 0));
  world.SetPairLimits(100, 1 << 20);
  std::vector<b2Body*> grid;
  for (int i = 0; i < 300; ++i) grid.push_back(Box(world, b2_dynamicBody, b2Vec2(float(i % 20), float(i / 20)), 0.35f, true));
  b2Body* moving = Box(world, b2_dynamicBody, b2Vec2(9.5f, 7), 10.5f, true);
  b2BodyDef def;
  def.position.Set(9.5f, 3);
  b2Body* resting = world.CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(10.2f, 3.4f);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.isSensor = true;
  resting->CreateFixture(&fixture);
  int metAt = -1;
  for (int step = 1; step <= 20 && metAt < 0; ++step) {
    moving->SetTransform(b2Vec2(9.5f, 7 + float(step % 2) * 0.3f), 0);
    world.Step(1.0f / 60, 8, 3);
    int met = 0;
    for (b2ContactEdge* e = resting->GetContactList(); e; e = e->next) met += e->other != moving;
    if (met == 140) metAt = step;
  }
  EXPECT_GE(metAt, 1);
  EXPECT_LE(metAt, 6);
}

// At a limit of 100 pairs: a crowd of 200 sensors on one spot moved every
// step keeps every search full past its first query, so the 40 bodies made
// after it wait behind it for tens of steps; each, moved a little every
// step, overlaps 70 static sensors of its own (more than a probe of the
// whole tree looks at; 560 pairs, 5.6 times the room of the solid probes).
// The solid probes take turns (without, the same first bodies would take
// the room every search): every body meets its 70 within 8 steps (6 here).
TEST(BroadPhaseSolid, WaitingBodiesWhoseWallsPassTheRoomTakeTurns) {
  b2World world(b2Vec2(0, 0));
  world.SetPairLimits(100, 1 << 20);
  std::vector<b2Body*> crowd;
  for (int i = 0; i < 200; ++i) crowd.push_back(Box(world, b2_dynamicBody, b2Vec2(-50, 0), 0.5f, true));
  std::vector<b2Body*> bodies;
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 70; ++k) Box(world, b2_staticBody, b2Vec2(float(5 * i), 0), 1, true);
    bodies.push_back(Box(world, b2_dynamicBody, b2Vec2(float(5 * i), 0), 0.5f, true));
  }
  int allAt = -1;
  for (int step = 1; step <= 10 && allAt < 0; ++step) {
    for (b2Body* b : crowd) b->SetTransform(b2Vec2(step % 2 ? -53.0f : -50.0f, 0), 0);
    for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->SetTransform(b2Vec2(5.0f * float(i) + float(step % 2) * 0.3f, 0), 0);
    world.Step(1.0f / 60, 8, 3);
    EXPECT_GT(world.GetContactManager().m_broadPhase.GetWaitingCount(), 200);
    int met = 0;
    for (b2Body* b : bodies)
      for (b2ContactEdge* e = b->GetContactList(); e; e = e->next) met += e->other->GetType() == b2_staticBody;
    if (met == 560) allAt = step;
  }
  EXPECT_GE(allAt, 1);
  EXPECT_LE(allAt, 8);
}

}}  // namespace
