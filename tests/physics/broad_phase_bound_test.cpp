// The library's bound on the pairs a step gathers and the contacts a world
// holds, with small limits on a world stepped directly: a proxy whose search
// the bound skips waits and is searched within a bounded number of steps
// however a crowd refills the limit, and a pair refused at the contact limit
// gets its contact once a crowd thins.
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <set>
#include <utility>
#include <vector>

#include "box2d_box.h"

namespace { namespace VANTOR_UNITY_ID {

// The bodies of bodies that have a contact with another of them.
size_t ContactsAmong(b2World& world, const std::vector<b2Body*>& bodies) {
  const std::set<b2Body*> in(bodies.begin(), bodies.end());
  size_t count = 0;
  for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    if (in.count(c->GetFixtureA()->GetBody()) && in.count(c->GetFixtureB()->GetBody())) ++count;
  return count;
}

// 80 static sensors, stepped once; then a crowd of 100 boxes that collide
// with nothing, moved off their broad-phase boxes every step (4,950 pairs a
// search, ten times the limit of 500), a body overlapping the 80 sensors
// (more than a probe looks at) and 40 pairs of overlapping sensors apart. The
// pairs of each are met within the steps the crowd's searches take, step
// after step.
TEST(BroadPhaseBound, ProxiesBehindACrowdThatRefillsTheLimitAreSearchedInBoundedSteps) {
  b2World world(b2Vec2(0, 0));
  world.SetPairLimits(500, 1 << 20);
  std::vector<b2Body*> heavy;
  for (int i = 0; i < 80; ++i)
    heavy.push_back(Box(world, b2_staticBody, b2Vec2(float(100 + i % 9 - 4), float(i / 9 - 4)), 0.2f, true));
  world.Step(1.0f / 60, 8, 3);
  std::vector<b2Body*> crowd;
  for (int i = 0; i < 100; ++i) crowd.push_back(Box(world, b2_dynamicBody, b2Vec2(0, 0), 0.5f, false, 0));
  heavy.push_back(Box(world, b2_dynamicBody, b2Vec2(100, 0), 5, true));
  std::vector<std::vector<b2Body*>> pairs;
  for (int i = 0; i < 40; ++i)
    pairs.push_back({Box(world, b2_dynamicBody, b2Vec2(200 + 5 * i, 0), 0.5f, true),
                     Box(world, b2_dynamicBody, b2Vec2(200.3f + 5 * i, 0), 0.5f, true)});
  int heavyMet = -1, pairsMet = -1;
  for (int step = 1; step <= 40 && (heavyMet < 0 || pairsMet < 0); ++step) {
    for (b2Body* b : crowd) b->SetTransform(b2Vec2(step % 2 ? 3.0f : 0.0f, 0), 0);
    world.Step(1.0f / 60, 8, 3);
    EXPECT_TRUE(world.TakePairLimitReached());
    if (heavyMet < 0 && ContactsAmong(world, heavy) == 80) heavyMet = step;
    bool all = true;
    for (const auto& p : pairs) all = all && ContactsAmong(world, p) == 1;
    if (pairsMet < 0 && all) pairsMet = step;
  }
  // The pairs apart are probed in the first step; the heavy body waits for
  // its turn behind the 100 crowd proxies (about ten a step).
  EXPECT_EQ(pairsMet, 1);
  EXPECT_GE(heavyMet, 1);
  EXPECT_LE(heavyMet, 15);
}

// 20 sensors on one spot (190 pairs) in a world of at most 50 contacts: 50
// are made. 15 of them go: every pair of the 5 left has its contact within
// two steps, though none of them moves.
TEST(BroadPhaseBound, PairsRefusedAtTheContactLimitAreMetOnceTheCrowdThins) {
  b2World world(b2Vec2(0, 0));
  world.SetPairLimits(1 << 20, 50);
  std::vector<b2Body*> crowd;
  for (int i = 0; i < 20; ++i) crowd.push_back(Box(world, b2_dynamicBody, b2Vec2(0, 0), 0.5f, true));
  world.Step(1.0f / 60, 8, 3);
  EXPECT_TRUE(world.TakePairLimitReached());
  EXPECT_EQ(world.GetContactCount(), 50);
  for (int i = 0; i < 15; ++i) world.DestroyBody(crowd[size_t(i)]);
  const std::vector<b2Body*> left(crowd.begin() + 15, crowd.end());
  world.Step(1.0f / 60, 8, 3);
  world.Step(1.0f / 60, 8, 3);
  EXPECT_EQ(ContactsAmong(world, left), 10u);
  EXPECT_FALSE(world.TakePairLimitReached());
  // Nothing moved.
  for (b2Body* b : left) EXPECT_EQ(b->GetPosition(), b2Vec2(0, 0));
}

}}  // namespace
