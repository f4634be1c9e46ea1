// Moving to contact, moving outside, bouncing and the random free place.
#include "world/collision_moves.h"

#include <cmath>

#include "collision_fixture.h"
#include "foundation/random.h"
#include "world/collision_queries.h"

namespace { namespace VANTOR_UNITY_ID {

// a: 10 x 10; wall: solid 10 x 10; post: not solid 10 x 10.
const std::string kMoves =
    "sprite square size 10 10\n"
    "object a sprite 0\nend\n"
    "object wall sprite 0 solid 1\nend\n"
    "object post sprite 0\nend\n";

class CollisionMoveTest : public CollisionTest {
 protected:
  template <typename Body>
  void EachMode(Body&& body) {
    for (bool tree : {false, true}) {
      SCOPED_TRACE(tree ? "tree" : "lists");
      ASSERT_TRUE(LoadWith(tree, kMoves));
      body();
      TearDown();
      SetUp();
    }
  }
};

TEST_F(CollisionMoveTest, ContactStopsBeforeWhatItMeets) {
  struct SCase {
    const char* obstacle;
    bool all;
    float maxSteps;
    float startX, endX;
  };
  const SCase cases[] = {
      {"wall", false, -1, 0, 40},   // stops with its box touching the wall's
      {"wall", false, 0, 0, 40},    // 0 steps: as many as 1000
      {"wall", false, 5, 0, 5},     // at most five steps
      {"wall", false, 2.5f, 0, 2},  // nearest integer, halves to even
      {"post", false, 60, 0, 60},   // not solid: passed through
      {"post", true, 60, 0, 40},    // all instances count
      {"wall", false, -1, 45, 45},  // starting inside: no move at all
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.obstacle) + " " + std::to_string(c.maxSteps) + " " + std::to_string(c.startX));
    EachMode([&] {
      CGameInstance* a = Make("a", c.startX, 0);
      Make(c.obstacle, 50, 0);
      Command_MoveContact(a, c.all, 0, c.maxSteps);
      EXPECT_FLOAT_EQ(a->m_x, c.endX);
      EXPECT_EQ(a->m_y, 0);
    });
  }
}

TEST_F(CollisionMoveTest, OutsideStepsUntilFree) {
  struct SCase {
    bool all;
    float maxSteps;
    float endX;
  };
  // a starts on the obstacle at x 50 and moves left.
  for (const SCase& c : {SCase{true, 0, 40}, SCase{true, 0.4f, 50}, SCase{true, 3, 47}, SCase{false, 0, 50}}) {
    SCOPED_TRACE(std::to_string(c.all) + " " + std::to_string(c.maxSteps));
    EachMode([&] {
      CGameInstance* a = Make("a", 50, 0);
      Make("post", 50, 0);
      Command_MoveOutside(a, c.all, 180, c.maxSteps);
      EXPECT_FLOAT_EQ(a->m_x, c.endX);
    });
  }
}

TEST_F(CollisionMoveTest, PlainBounceReversesTheBlockedComponents) {
  struct SCase {
    const char* name;
    float wallX, wallY;
    float hspeed, vspeed;
    float endH, endV;
  };
  // a at (20, 20), 10 x 10.
  const SCase cases[] = {
      {"wall to the right", 33, 20, 4, 2, -4, 2},
      {"floor below", 20, 33, 2, 4, 2, -4},
      {"corner only", 33, 33, 4, 4, -4, -4},
      {"nothing near", 200, 200, 4, 4, 4, 4},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    EachMode([&] {
      CGameInstance* a = Make("a", 20, 20);
      Make("wall", c.wallX, c.wallY);
      a->SetHSpeed(c.hspeed);
      a->SetVSpeed(c.vspeed);
      Command_MoveBounce(a, false, false);
      EXPECT_FLOAT_EQ(a->m_hspeed, c.endH);
      EXPECT_FLOAT_EQ(a->m_vspeed, c.endV);
      EXPECT_EQ(a->m_x, 20);
    });
  }
  // Both ways blocked: both reversed.
  EachMode([&] {
    CGameInstance* a = Make("a", 20, 20);
    Make("wall", 33, 20);
    Make("wall", 20, 33);
    a->SetHSpeed(4);
    a->SetVSpeed(4);
    Command_MoveBounce(a, false, false);
    EXPECT_FLOAT_EQ(a->m_hspeed, -4);
    EXPECT_FLOAT_EQ(a->m_vspeed, -4);
  });
}

TEST_F(CollisionMoveTest, BounceFromInsideGoesBackFirst) {
  EachMode([&] {
    CGameInstance* a = Make("a", 20, 20);
    a->m_xprevious = 8;
    a->m_yprevious = 20;
    a->SetPosition(15, 20);
    Make("wall", 24, 20);
    a->SetHSpeed(7);
    Command_MoveBounce(a, false, false);
    EXPECT_EQ(a->m_x, 8);
    EXPECT_FLOAT_EQ(a->m_hspeed, -7);
  });
}

TEST_F(CollisionMoveTest, AdvancedBounceTurnsAway) {
  // Free 10 degrees either side and not colliding: nothing changes.
  EachMode([&] {
    CGameInstance* a = Make("a", 20, 20);
    Make("wall", 100, 100);
    a->SetSpeed(4);
    a->SetDirection(33);
    Command_MoveBounce(a, true, false);
    EXPECT_FLOAT_EQ(a->m_direction, 33);
  });
  // A wall straight ahead, symmetric about the direction: straight back.
  EachMode([&] {
    CGameInstance* a = Make("a", 20, 20);
    Make("wall", 31, 0);
    Make("wall", 31, 10);
    Make("wall", 31, 20);
    Make("wall", 31, 30);
    Make("wall", 31, 40);
    a->SetSpeed(4);
    a->SetDirection(0);
    Command_MoveBounce(a, true, false);
    EXPECT_NEAR(a->m_direction, 180, 0.001);
    EXPECT_LT(a->m_hspeed, 0);
  });
  // A floor below, going down at 300 degrees: the first free angles are 200
  // (clockwise) and 340 (anticlockwise), so the direction becomes
  // 180 - 300 + 200 + 340 = 420, that is 60: mirrored up off the floor.
  EachMode([&] {
    CGameInstance* a = Make("a", 20, 20);
    for (int x = -20; x <= 60; x += 10) Make("wall", float(x), 31);
    a->SetSpeed(4);
    a->SetDirection(300);
    Command_MoveBounce(a, true, false);
    EXPECT_NEAR(a->m_direction, 60, 0.001);
    EXPECT_LT(a->m_vspeed, 0);
  });
}

TEST_F(CollisionMoveTest, RandomPlacesAreFreeAndInsideTheRoom) {
  EachMode([&] {
    Random_SetSeed(5);
    CGameInstance* a = Make("a", 0, 0);
    for (int i = 0; i < 30; ++i) Make("wall", float(i * 17 % 600), float(i * 29 % 440));
    for (int k = 0; k < 50; ++k) {
      Command_MoveRandom(a, 16, 0, 100);
      ASSERT_EQ(std::fmod(a->m_x, 16.0f), 0);
      ASSERT_GE(a->m_x, 0);
      ASSERT_LE(a->m_x + 10, 640);
      ASSERT_GE(a->m_y, 0);
      ASSERT_LE(a->m_y + 10, 480);
      ASSERT_TRUE(Command_PlaceFree(a, a->m_x, a->m_y));
    }
  });
}

TEST_F(CollisionMoveTest, RandomPlaceInAFullOrNarrowRoom) {
  // Filled with solid instances: 100 tries, then it stays.
  EachMode([&] {
    Room_Running()->m_width = 40;
    Room_Running()->m_height = 40;
    CGameInstance* a = Make("a", 3, 4);
    for (int x = 0; x < 40; x += 10)
      for (int y = 0; y < 40; y += 10) Make("wall", float(x), float(y));
    Command_MoveRandom(a, 0, 0, 100);
    EXPECT_EQ(a->m_x, 3);
    EXPECT_EQ(a->m_y, 4);
  });
  // A room narrower than the box: the range has no width and stays at its
  // start instead of jumping by an unbounded draw.
  for (int32_t width : {10, 9, 5, 0}) {
    SCOPED_TRACE(width);
    EachMode([&] {
      Room_Running()->m_width = width;
      CGameInstance* a = Make("a", 0, 0);
      for (int k = 0; k < 20; ++k) {
        Command_MoveRandom(a, 0, 0, 100);
        EXPECT_EQ(a->m_x, 0);
        EXPECT_GE(a->m_y, 0);
        EXPECT_LE(a->m_y, 470);
      }
    });
  }
}

}  }  // namespace
