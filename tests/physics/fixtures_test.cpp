// Fixture templates and the frame's sub-steps: ids, the polygon test, the
// chain's growth, and the library steps a frame takes.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/console.h"
#include "interpreter/vm_error.h"
#include "physics/physics_fixture.h"
#include "physics/physics_world.h"

namespace { namespace VANTOR_UNITY_ID {

// The steps are 1 / updateSpeed long and updateSpeed / speed of them make up a frame. A fraction
// left over becomes a shorter last step: 50 / 30 is one whole step and two thirds of another. A
// zero or negative rate gives no steps, and a quotient above 64 changes the step length instead of
// the frame's time.
TEST(PhysicsSubSteps, TheUpdateSpeedOverTheGameSpeed) {
  const struct {
    int32_t updateSpeed, speed;
    std::vector<float> steps;
  } kCases[] = {
      {60, 30, {1.0f / 60, 1.0f / 60}},
      {50, 30, {1.0f / 50, (50.0f / 30 - 1) * (1.0f / 50)}},  // 1/50 s, then 1/75 s
      {30, 60, {0.5f * (1.0f / 30)}},                          // one step of 1/60 s
      {30, 30, {1.0f / 30}},
      {0, 30, {}},
      {-5, 30, {}},
      {60, 0, {}},
      {64 * 30, 30, std::vector<float>(64, 1.0f / (64 * 30))},  // as many as a frame takes
      // More than a frame takes: the frame's time in 64 equal steps.
      {1000000000, 60, std::vector<float>(64, 1.0f / (60.0f * 64))},
      {2147483647, 1, std::vector<float>(64, 1.0f / 64)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.updateSpeed);
    SCOPED_TRACE(c.speed);
    // Vectors compare with exact float equality, so the table writes its values as expressions
    // such as 0.5f * (1.0f / 30). Reordering the arithmetic in Physics_SubSteps can fail a case by
    // one rounding.
    EXPECT_EQ(Physics_SubSteps(c.updateSpeed, c.speed), c.steps);
  }
  // Every frame simulates 1 / speed seconds.
  float total = 0;
  for (float dt : Physics_SubSteps(50, 30)) total += dt;
  EXPECT_NEAR(total, 1.0f / 30, 1e-7f);
  bool held = false;
  // 1,000,000,000 / 60 is nearly 16.7 million steps, far over the 64, so the flag is set.
  Physics_SubSteps(1000000000, 60, &held);
  EXPECT_TRUE(held);
  // The flag still holds true from the call before, so this also shows that an ordinary frame
  // writes false and does not just leave it.
  Physics_SubSteps(60, 60, &held);
  EXPECT_FALSE(held);
}

// The second id must be exactly one more, so nothing else may create a fixture between the two
// calls.
TEST(PhysicsFixtures, IdsCountOnAndAreNeverReused) {
  CPhysicsFixture* first = PhysicsFixture_Create();
  // Kept apart from the fixture, because the id is still needed after the fixture is deleted.
  const int32_t id = first->m_id;
  EXPECT_EQ(PhysicsFixture_Find(id), first);
  EXPECT_EQ(PhysicsFixture_Delete(id), 1);
  EXPECT_EQ(PhysicsFixture_Delete(id), 0);
  EXPECT_EQ(PhysicsFixture_Find(id), nullptr);
  CPhysicsFixture* second = PhysicsFixture_Create();
  EXPECT_EQ(second->m_id, id + 1);
  PhysicsFixture_Delete(second->m_id);
}

// Clockwise on screen (y down) passes; the reverse order fails at its third
// point (which stays), a ninth point is refused and only polygons and chains take points.
TEST(PhysicsFixtures, PolygonPointsAreCheckedForConvexOrder) {
  // This flag is global, so it is put back at the end. The checks are EXPECT and not ASSERT, which
  // would return early and leave it set for later tests.
  VMIgnoreErrors = true;
  CPhysicsFixture clockwise(1);
  clockwise.SetPolygonShape();
  EXPECT_EQ(clockwise.AddPoint(0, 0), 1);
  EXPECT_EQ(clockwise.AddPoint(1, 0), 1);
  EXPECT_EQ(clockwise.AddPoint(1, 1), 1);
  CPhysicsFixture reverse(2);
  reverse.SetPolygonShape();
  EXPECT_EQ(reverse.AddPoint(0, 0), 1);
  EXPECT_EQ(reverse.AddPoint(1, 1), 1);
  // The edges (1, 1) and (0, -1) have a cross product of -1, where the clockwise triangle's have
  // +1. The 0 reports the wrong turn, but the point is still counted.
  EXPECT_EQ(reverse.AddPoint(1, 0), 0);
  EXPECT_EQ(reverse.PointCount(), 3u);
  CPhysicsFixture full(3);
  full.SetPolygonShape();
  for (int i = 0; i < 8; ++i) full.AddPoint(float(i), 0);  // collinear points pass the test
  // Unlike the misordered point above, a ninth point is not stored: the count stays 8.
  EXPECT_EQ(full.AddPoint(9, 0), 0);
  EXPECT_EQ(full.PointCount(), 8u);
  CPhysicsFixture circle(4);
  circle.SetCircleShape(1);
  EXPECT_EQ(circle.AddPoint(0, 0), 0);
  VMIgnoreErrors = false;
}

// Each growth adds half the capacity, rounded down: 8 + 4 = 12, and 27 + 13 = 40. The 100 points
// pass 90, so the last growth is to 135.
TEST(PhysicsFixtures, AChainGrowsByHalves) {
  CPhysicsFixture chain(1);
  chain.SetChainShape(false);
  // Read before the first point, so the list starts with the capacity an empty chain has.
  std::vector<size_t> capacities{chain.Capacity()};
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(chain.AddPoint(float(i), float(i % 2)), 1);
    if (chain.Capacity() != capacities.back()) capacities.push_back(chain.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{8, 12, 18, 27, 40, 60, 90, 135}));
}

// Shapes the library would stop the process on are refused before they reach it.
TEST(PhysicsFixtures, ShapesTheLibraryWouldRefuseAreNotMade) {
  VMIgnoreErrors = true;
  const struct {
    const char* name;
    void (*build)(CPhysicsFixture&);
    bool made;
  } kCases[] = {
      {"circle", [](CPhysicsFixture& f) { f.SetCircleShape(1); }, true},
      {"zero circle", [](CPhysicsFixture& f) { f.SetCircleShape(0); }, false},
      {"box", [](CPhysicsFixture& f) { f.SetBoxShape(1, 2); }, true},
      {"zero box", [](CPhysicsFixture& f) { f.SetBoxShape(0, 2); }, false},
      {"NaN box", [](CPhysicsFixture& f) { f.SetBoxShape(0.0f / 0.0f, 2); }, false},
      {"edge", [](CPhysicsFixture& f) { f.SetEdgeShape(0, 0, 1, 0); }, true},
      {"point edge", [](CPhysicsFixture& f) { f.SetEdgeShape(1, 1, 1, 1); }, false},
      {"triangle",
       [](CPhysicsFixture& f) {
         f.SetPolygonShape();
         f.AddPoint(0, 0), f.AddPoint(1, 0), f.AddPoint(1, 1);
       },
       true},
      {"two points",
       [](CPhysicsFixture& f) {
         f.SetPolygonShape();
         f.AddPoint(0, 0), f.AddPoint(1, 0);
       },
       false},
      {"collinear",
       [](CPhysicsFixture& f) {
         f.SetPolygonShape();
         // AddPoint accepts points on one line, as the eight-point polygon above shows, so it is
         // MakeShape that has to refuse this one.
         f.AddPoint(0, 0), f.AddPoint(1, 0), f.AddPoint(2, 0);
       },
       false},
      {"chain",
       [](CPhysicsFixture& f) {
         f.SetChainShape(false);
         f.AddPoint(0, 0), f.AddPoint(1, 0);
       },
       true},
      {"chain of one point",
       [](CPhysicsFixture& f) {
         f.SetChainShape(false);
         f.AddPoint(0, 0);
       },
       false},
      {"loop of two points",
       [](CPhysicsFixture& f) {
         // The same two points make an open chain above; only the loop argument differs.
         f.SetChainShape(true);
         f.AddPoint(0, 0), f.AddPoint(1, 0);
       },
       false},
      {"duplicate chain points",
       [](CPhysicsFixture& f) {
         f.SetChainShape(false);
         // Points need not be equal to count as duplicates: 0.001 apart is already too close.
         f.AddPoint(0, 0), f.AddPoint(0.001f, 0), f.AddPoint(1, 0);
       },
       false},
      {"box of no area", [](CPhysicsFixture& f) { f.SetBoxShape(1e-30f, 0.8f); }, false},
      {"box narrower than the welding distance", [](CPhysicsFixture& f) { f.SetBoxShape(0.001f, 1); }, false},
      {"small box", [](CPhysicsFixture& f) { f.SetBoxShape(0.01f, 0.01f); }, true},
      // Far out, the third point rounds onto the line of the other two.
      {"collinear far out",
       [](CPhysicsFixture& f) {
         f.SetPolygonShape();
         // Floats near 100,000 lie 1/128 apart, so adding 1e-4 changes nothing and all three y
         // values are equal, while the 0.5 and 1 added to x are kept.
         f.AddPoint(1e5f, 1e5f), f.AddPoint(1e5f + 1, 1e5f), f.AddPoint(1e5f + 0.5f, 1e5f + 1e-4f);
       },
       false},
      {"triangle far out",
       [](CPhysicsFixture& f) {
         f.SetPolygonShape();
         f.AddPoint(1e5f, 1e5f), f.AddPoint(1e5f + 1, 1e5f), f.AddPoint(1e5f + 1, 1e5f + 1);
       },
       true},
      {"no shape", [](CPhysicsFixture&) {}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so no shape carries over; the last case depends on that.
    CPhysicsFixture fixture(1);
    c.build(fixture);
    EXPECT_EQ(fixture.MakeShape("thing") != nullptr, c.made);
  }
  VMIgnoreErrors = false;
}

}  }  // namespace
