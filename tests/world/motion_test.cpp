// Friction and gravity, bounding boxes, the shape tests against brute-force
// pixel sets, and path following with its end actions.
#include <cmath>
#include <random>

#include "world/path.h"
#include "world/path_table.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

class MotionTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    saved_ = Game_Options;
    ASSERT_TRUE(Load("sprite square size 32 32 origin 16 16 bbox 0 0 31 31\n"
                     "sprite wide size 9 5 origin 2 1 bbox 1 0 7 4\n"
                     "object a sprite 0\nend\n"
                     "object b sprite 1\nend\n"
                     "object bare\nend\n"));
  }
  void TearDown() override {
    Game_Options = saved_;
    Path_FreeAll();
    WorldTest::TearDown();
  }
  SGameOptions saved_;
};

TEST_F(MotionTest, FrictionStopsOrSlowsAndGravityAddsMotion) {
  CGameInstance* i = Make("bare");
  i->SetSpeed(0.5f);
  i->m_friction = 1;
  i->ApplyFrictionGravity();
  EXPECT_EQ(i->m_speed, 0);
  EXPECT_EQ(i->m_hspeed, 0);
  EXPECT_FALSE(std::signbit(i->m_hspeed));
  EXPECT_EQ(i->m_vspeed, 0);
  i->SetSpeed(3);
  i->ApplyFrictionGravity();
  EXPECT_EQ(i->m_speed, 2);
  EXPECT_EQ(i->m_hspeed, 2);
  i->SetSpeed(-3);
  i->ApplyFrictionGravity();
  EXPECT_EQ(i->m_speed, -2);
  i->m_friction = 0;
  i->SetSpeed(0);
  i->m_gravity = 0.5f;  // gravity direction 270: down
  i->ApplyFrictionGravity();
  i->ApplyFrictionGravity();
  EXPECT_EQ(i->m_vspeed, 1);
  EXPECT_NEAR(i->m_hspeed, 0, 1e-6);  // components are not snapped
  EXPECT_EQ(i->m_direction, 270);
  EXPECT_EQ(i->m_speed, 1);
  i->AddMotion(180, 1);
  EXPECT_NEAR(i->m_hspeed, -1, 1e-6);
  EXPECT_NEAR(i->m_direction, 225, 1e-4);
}

TEST_F(MotionTest, BoxesTruncateOrRoundAndSwapForNegativeScales) {
  struct SCase {
    float x, xscale;
    bool tree, rounding;
    int32_t left, right;
  };
  const SCase cases[] = {
      {101.5f, 1, false, false, 86, 117}, {101.5f, 1, true, false, 85, 116}, {101.5f, 1, true, true, 86, 117},
      {100.5f, 1, false, false, 84, 115}, {100.5f, 1, true, false, 84, 115}, {100.5f, -1, false, false, 84, 115},
  };
  CGameInstance* i = Make("a");
  for (const SCase& c : cases) {
    Game_Options.collisionTree = c.tree;
    Game_Options.bboxRounding = c.rounding;
    i->SetPosition(c.x, 50);
    i->SetImageXScale(c.xscale);
    Compute_BoundingBox(i, false);
    EXPECT_EQ(i->m_bbox.left, c.left) << c.x << " " << c.xscale << c.tree << c.rounding;
    EXPECT_EQ(i->m_bbox.right, c.right) << c.x << " " << c.xscale << c.tree << c.rounding;
    EXPECT_EQ(i->m_bbox.top, 34);
    EXPECT_EQ(i->m_bbox.bottom, 65);
    i->SetPosition(0, 0);
  }
  // Rotated a quarter turn the square keeps its size.
  i->SetImageXScale(1);
  i->SetImageAngle(90);
  i->SetPosition(100, 50);
  Compute_BoundingBox(i, false);
  EXPECT_EQ(i->m_bbox.right - i->m_bbox.left, 31);
  EXPECT_EQ(i->m_bbox.bottom - i->m_bbox.top, 31);
  // Without a sprite the box is the position, truncated.
  CGameInstance* bare = Make("bare", 7.9f, -2.5f);
  Compute_BoundingBox(bare, false);
  EXPECT_EQ(bare->m_bbox.left, 7);
  EXPECT_EQ(bare->m_bbox.right, 7);
  EXPECT_EQ(bare->m_bbox.top, -2);
  EXPECT_EQ(bare->m_bbox.bottom, -2);
}

TEST_F(MotionTest, PointsOnTheRightEdge) {
  CGameInstance* i = Make("a", 100.5f, 50);
  Compute_BoundingBox(i, false);
  const float right = float(i->m_bbox.right);
  EXPECT_TRUE(i->CollisionPoint(false, right + 0.999f, 50));
  EXPECT_FALSE(i->CollisionPoint(false, right + 1, 50));
  EXPECT_TRUE(i->CollisionPoint(false, float(i->m_bbox.left), float(i->m_bbox.top)));
  EXPECT_FALSE(i->CollisionPoint(false, float(i->m_bbox.left) - 0.001f, 50));
  i->m_marked = 1;
  EXPECT_FALSE(i->CollisionPoint(false, 100, 50));
  // No mask sprite: no point meets it.
  CGameInstance* bare = Make("bare", 5, 5);
  EXPECT_FALSE(bare->CollisionPoint(false, 5, 5));
}

// The box's pixels as a set; shapes with whole-pixel corners against it.
TEST_F(MotionTest, ShapeTestsMatchBruteForcePixelSets) {
  CGameInstance* i = Make("b", 20, 30);
  Compute_BoundingBox(i, false);
  const SInstanceBox box = i->m_bbox;
  auto inBox = [&](double x, double y) {
    return x >= box.left && x < box.right + 1 && y >= box.top && y < box.bottom + 1;
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(10, 40);
  int lineHits = 0, ellipseHits = 0;
  for (int n = 0; n < 3000; ++n) {
    const int x1 = coordinate(random), y1 = coordinate(random), x2 = coordinate(random), y2 = coordinate(random);
    // Rectangle: some box pixel lies in the inclusive rectangle.
    bool rectangle = false;
    for (int px = box.left; px <= box.right; ++px)
      for (int py = box.top; py <= box.bottom; ++py)
        rectangle |= px >= std::min(x1, x2) && px <= std::max(x1, x2) && py >= std::min(y1, y2) &&
                     py <= std::max(y1, y2);
    EXPECT_EQ(i->CollisionRectangle(false, float(x1), float(y1), float(x2), float(y2)), rectangle)
        << x1 << "," << y1 << " " << x2 << "," << y2;
    // Point: the pixel under it.
    EXPECT_EQ(i->CollisionPoint(false, float(x1), float(y1)), inBox(x1, y1)) << x1 << "," << y1;
    // Line: a dense walk along the segment finds the box whenever the test does not miss it.
    bool walked = false;
    for (int k = 0; k <= 4000 && !walked; ++k) {
      const double t = k / 4000.0;
      walked = inBox(x1 + t * (x2 - x1), y1 + t * (y2 - y1));
    }
    const bool line = i->CollisionLine(false, float(x1), float(y1), float(x2), float(y2));
    if (walked) { EXPECT_TRUE(line) << x1 << "," << y1 << " " << x2 << "," << y2; }
    lineHits += line;
    // Ellipse (centre and radii in whole pixels, halves dropped): when a box
    // pixel lies inside it the test accepts the box.
    if (x1 != x2 && y1 != y2) {
      const int a = std::min(x1, x2), b = std::min(y1, y2), c = std::max(x1, x2), d = std::max(y1, y2);
      const double cx = (a + c) / 2, cy = (b + d) / 2, rx = (c - a) / 2, ry = (d - b) / 2;
      bool inside = false;
      for (int px = box.left; px <= box.right; ++px)
        for (int py = box.top; py <= box.bottom; ++py)
          inside |= std::pow((px - cx) / rx, 2) + std::pow((py - cy) / ry, 2) <= 1;
      const bool ellipse = i->CollisionEllipse(false, float(x1), float(y1), float(x2), float(y2));
      if (inside) { EXPECT_TRUE(ellipse) << x1 << "," << y1 << " " << x2 << "," << y2; }
      if (!rectangle) { EXPECT_FALSE(ellipse) << x1 << "," << y1 << " " << x2 << "," << y2; }
      ellipseHits += ellipse;
    }
  }
  EXPECT_GT(lineHits, 100);
  EXPECT_GT(ellipseHits, 100);
  // A line wholly left of the box, and one passing above it.
  EXPECT_FALSE(i->CollisionLine(false, 0, 30, float(box.left) - 0.5f, 30));
  EXPECT_FALSE(i->CollisionLine(false, 0, float(box.top) - 1, 60, float(box.top) - 1));
  EXPECT_TRUE(i->CollisionLine(false, 0, 10, 60, 70));
  EXPECT_FALSE(i->CollisionLine(false, 0, 0, 60, 60));
}

TEST_F(MotionTest, InstancesTouchingOnOneColumnCollide) {
  CGameInstance* p = Make("a", 100, 50);
  CGameInstance* q = Make("a", 131, 50);
  Compute_BoundingBox(p, false);
  Compute_BoundingBox(q, false);
  ASSERT_EQ(p->m_bbox.right, q->m_bbox.left);
  EXPECT_TRUE(Collision_Instance(p, q, false));
  EXPECT_TRUE(Collision_Instance(p, q, true));  // masks answer like their boxes
  EXPECT_FALSE(Collision_Instance(p, p, false));
  q->SetPosition(132, 50);
  EXPECT_FALSE(Collision_Instance(p, q, false));
  q->SetPosition(120, 50);
  q->m_marked = 1;
  EXPECT_FALSE(Collision_Instance(p, q, false));
  EXPECT_FALSE(Collision_Instance(p, Make("bare", 100, 50), false));
}

// A straight open path from (0, 0) to (100, 0): speed 120 takes a step to 1.2.
class PathMotionTest : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    path_ = Path_Add();
    CPath* path = Path_Get(path_);
    path->SetClosed(false);
    path->AddPoint(0, 0, 100);
    path->AddPoint(100, 0, 100);
  }
  int32_t path_ = -1;
};

TEST_F(PathMotionTest, EndActionsAtTheEnd) {
  struct SCase {
    int32_t action;
    float position, speed, x;
    int32_t index;
  };
  const SCase cases[] = {
      {0, 1.0f, 120, 100, -1}, {1, 0.2f, 120, 20, 0}, {2, 0.2f, 120, 120, 0},
      {3, 0.8f, -120, 80, 0},  {9, 1.0f, 120, 100, -1},
  };
  for (const SCase& c : cases) {
    CGameInstance* i = Make("bare", 5, 5);
    i->StartPath(path_, false, c.action, 120, 1, 0);
    EXPECT_EQ(i->m_x, 0);  // absolute: moved to the path's start
    EXPECT_TRUE(i->StepPath()) << c.action;
    EXPECT_NEAR(i->m_pathPosition, c.position, 1e-5) << c.action;
    EXPECT_EQ(i->PathSpeed(), c.speed) << c.action;
    EXPECT_NEAR(i->m_x, c.x, 1e-3) << c.action;
    EXPECT_EQ(i->m_y, 0);
    EXPECT_EQ(i->m_pathIndex, c.index < 0 ? -1 : path_) << c.action;
    EXPECT_EQ(i->m_speed, 0);  // a direction but no speed after a path step
  }
}

TEST_F(PathMotionTest, RelativePathsScalesAndRotations) {
  CGameInstance* i = Make("bare", 10, 10);
  i->StartPath(path_, true, 0, 25, 2, 90);
  ASSERT_EQ(i->m_pathIndex, path_);
  // Scale 2 halves the progress; orientation 90 turns +x into -y.
  EXPECT_FALSE(i->StepPath());
  EXPECT_NEAR(i->m_pathPosition, 0.125, 1e-6);
  EXPECT_NEAR(i->m_x, 10, 1e-3);
  EXPECT_NEAR(i->m_y, 10 - 25, 1e-3);
  EXPECT_NEAR(i->m_direction, 90, 1e-3);
  // A missing path, an empty path or a negative scale leave no path.
  i->StartPath(99, true, 0, 1, 1, 0);
  EXPECT_EQ(i->m_pathIndex, -1);
  i->StartPath(Path_Add(), true, 0, 1, 1, 0);
  EXPECT_EQ(i->m_pathIndex, -1);
  i->StartPath(path_, true, 0, 1, -1, 0);
  EXPECT_EQ(i->m_pathIndex, -1);
  // A negative speed starts at the end; a zero speed at an end reports nothing.
  i->StartPath(path_, false, 0, -50, 1, 0);
  EXPECT_EQ(i->m_pathPosition, 1);
  EXPECT_EQ(i->m_x, 100);
  i->StartPath(path_, false, 0, 0, 1, 0);
  EXPECT_FALSE(i->StepPath());
  EXPECT_EQ(i->m_pathIndex, path_);
}

}  }  // namespace
