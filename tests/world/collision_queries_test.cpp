// Every collision and instance query against a brute-force answer over the
// same scene, with the collision tree and with the list walks: a first-hit
// query answers one of the instances that meet the shape (the first in list
// order when the lists are walked) or none when none does; counts and the
// nearest and furthest instances are exact.
#include "world/collision_queries.h"

#include <functional>
#include <random>
#include <set>

#include "collision_fixture.h"
#include "world/pending_lists.h"

namespace { namespace VANTOR_UNITY_ID {

// Only a has a parent and MakeScene makes no p, so a query for p can succeed only through descent.
// The origin of sprite 1 makes b reach 3 left and 7 up from its position.
const std::string kScene =
    "sprite square size 10 10\n"
    "sprite tall size 6 14 origin 3 7\n"
    "object p\nend\n"
    "object a sprite 0 parent p\nend\n"
    "object b sprite 1\nend\n"
    "object s sprite 0 solid 1\nend\n";

struct SShape {
  float x1, y1, x2, y2;
};

// The live instances of a target, in list order (the brute-force candidates).
std::vector<CGameInstance*> Candidates(int32_t target) {
  std::vector<CGameInstance*> out;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) {
    if (i->m_marked || i->m_deactivated) continue;
    // -3 takes every live instance, a number above 99999 is an instance id, and 0 to 99999 is an
    // object index that also covers its descendants. Anything else, such as -1, matches nothing.
    const bool matches = target == -3 || (target > 99999 && i->m_id == target) ||
                         (target >= 0 && target <= 99999 &&
                          (i->m_objectIndex == target || (i->m_pObject && i->m_pObject->IsDescendantOf(target))));
    if (matches) out.push_back(i);
  }
  return out;
}

// Pairs a command with the single-instance test that defines its right answer. Both functions of a
// row must use the same precision setting, or the two sides could disagree near sprite edges.
struct SRow {
  const char* name;
  // The query's answer.
  std::function<CGameInstance*(CGameInstance* caller, int32_t target, const SShape& s)> query;
  // Whether a candidate meets the shape.
  std::function<bool(CGameInstance* caller, CGameInstance* i, const SShape& s)> meets;
  // When set, the test drops the caller from the expected hits. instance_place leaves it clear
  // because its own meets already rejects the caller, and instance_position because the command is
  // given no caller to leave out.
  bool notMe;
  // Whether the tree may answer another hit than the first in list order.
  bool treeOrder;
};

// Tests the caller as if it stood at x, y by moving it there and back. The old position must
// return even after a miss, since the next candidate and the next query start from it.
bool PlaceMeets(CGameInstance* caller, CGameInstance* i, float x, float y) {
  const float ox = caller->m_x, oy = caller->m_y;
  caller->SetPosition(x, y);
  const bool met = Collision_Instance(caller, i, true);
  caller->SetPosition(ox, oy);
  return met;
}

const std::vector<SRow>& Rows() {
  static const std::vector<SRow> rows = {
      {"collision_point",
       [](CGameInstance* c, int32_t t, const SShape& s) {
         return Command_CollisionPoint(c, t, true, true, s.x1, s.y1);
       },
       [](CGameInstance*, CGameInstance* i, const SShape& s) { return i->CollisionPoint(true, s.x1, s.y1); }, true,
       false},
      {"collision_rectangle",
       [](CGameInstance* c, int32_t t, const SShape& s) {
         return Command_CollisionRectangle(c, t, false, true, s.x1, s.y1, s.x2, s.y2);
       },
       [](CGameInstance*, CGameInstance* i, const SShape& s) {
         return i->CollisionRectangle(false, s.x1, s.y1, s.x2, s.y2);
       },
       true, true},
      {"collision_rectangle with me",
       [](CGameInstance* c, int32_t t, const SShape& s) {
         return Command_CollisionRectangle(c, t, true, false, s.x1, s.y1, s.x2, s.y2);
       },
       [](CGameInstance*, CGameInstance* i, const SShape& s) {
         return i->CollisionRectangle(true, s.x1, s.y1, s.x2, s.y2);
       },
       false, true},
      {"collision_ellipse",
       [](CGameInstance* c, int32_t t, const SShape& s) {
         return Command_CollisionEllipse(c, t, true, true, s.x1, s.y1, s.x2, s.y2);
       },
       [](CGameInstance*, CGameInstance* i, const SShape& s) {
         return i->CollisionEllipse(true, s.x1, s.y1, s.x2, s.y2);
       },
       true, false},
      {"collision_line",
       [](CGameInstance* c, int32_t t, const SShape& s) {
         return Command_CollisionLine(c, t, true, true, s.x1, s.y1, s.x2, s.y2);
       },
       [](CGameInstance*, CGameInstance* i, const SShape& s) { return i->CollisionLine(true, s.x1, s.y1, s.x2, s.y2); },
       true, true},
      {"instance_position",
       [](CGameInstance*, int32_t t, const SShape& s) { return Command_InstancePosition(t, s.x1, s.y1); },
       [](CGameInstance*, CGameInstance* i, const SShape& s) { return i->CollisionPoint(true, s.x1, s.y1); }, false,
       false},
      {"instance_place",
       [](CGameInstance* c, int32_t t, const SShape& s) { return Command_InstancePlace(c, t, s.x1, s.y1); },
       [](CGameInstance* c, CGameInstance* i, const SShape& s) { return i != c && PlaceMeets(c, i, s.x1, s.y1); },
       false, true},
  };
  return rows;
}

class CollisionQueryTest : public CollisionTest {
 protected:
  CGameInstance* caller = nullptr;
  std::vector<CGameInstance*> scene;

  void MakeScene(uint32_t seed) {
    // Seeded anew on each call, so the list pass and the tree pass build the same scene.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> at(0, 150), kind(0, 2);
    const char* names[] = {"a", "b", "s"};
    for (int i = 0; i < 70; ++i) {
      CGameInstance* made = Make(names[kind(rng)], float(at(rng)), float(at(rng)));
      // Over 70 instances this marks 5, 18, 31, 44 and 57, and the next line deactivates 3, 20, 37
      // and 54, which leaves 61 live. The tests rely on scene[5] being marked and scene[7] being
      // live.
      if (i % 13 == 5) made->m_marked = 1;
      if (i % 17 == 3) made->m_deactivated = 1;
      scene.push_back(made);
    }
    caller = Make("a", 50, 50);
  }
};

TEST_F(CollisionQueryTest, FirstHitQueriesAgreeWithBruteForce) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "lists");
    ASSERT_TRUE(LoadWith(tree, kScene));
    MakeScene(11);
    const int32_t targets[] = {
        -3, Object_Find("a"), Object_Find("b"), Object_Find("p"), Object_Find("s"), scene[7]->m_id, caller->m_id, 57,
        -1};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-10, 170), size(0, 40);
    int answered = 0;
    for (int k = 0; k < 150; ++k) {
      SShape s{at(rng), at(rng), 0, 0};
      // k picks the direction of each side: k = 0 puts x2 left of x1 and y2 above y1, k = 1
      // reverses neither, k = 2 only x and k = 3 only y. The queries must therefore accept corners
      // in either order.
      s.x2 = s.x1 + size(rng) * (k % 2 ? 1 : -1);
      s.y2 = s.y1 + size(rng) * (k % 3 ? 1 : -1);
      for (const SRow& row : Rows()) {
        for (int32_t target : targets) {
          SCOPED_TRACE(std::string(row.name) + " target " + std::to_string(target) + " query " + std::to_string(k));
          // A place query may shift the caller while it tests, as PlaceMeets does, so the position
          // is compared exactly afterwards.
          const float cx = caller->m_x, cy = caller->m_y;
          CGameInstance* found = row.query(caller, target, s);
          ASSERT_EQ(caller->m_x, cx);
          ASSERT_EQ(caller->m_y, cy);
          std::vector<CGameInstance*> meeting;
          for (CGameInstance* i : Candidates(target))
            if (!(row.notMe && i == caller) && row.meets(caller, i, s)) meeting.push_back(i);
          if (meeting.empty()) {
            EXPECT_EQ(found, nullptr);
            continue;
          }
          ++answered;
          ASSERT_NE(found, nullptr);
          // Membership is enough only in the tree pass and only for rows that allow it. Point,
          // ellipse and instance_position must name the first in list order in both passes.
          if (tree && row.treeOrder)
            EXPECT_NE(std::find(meeting.begin(), meeting.end(), found), meeting.end());
          else
            EXPECT_EQ(found, meeting.front());
        }
      }
    }
    // Of the 150 * 7 * 9 = 9450 comparisons more than 300 must have had a hit; otherwise queries
    // that came up empty throughout would pass unnoticed.
    EXPECT_GT(answered, 300);
    // The framework sets the fixture up once per test, so the second pass resets it by hand. scene
    // has to be emptied too, because MakeScene appends and scene[7] would otherwise be an instance
    // from the first pass.
    TearDown();
    SetUp();
    scene.clear();
  }
}

TEST_F(CollisionQueryTest, PlacesCountsAndDistancesAgreeWithBruteForce) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "lists");
    ASSERT_TRUE(LoadWith(tree, kScene));
    MakeScene(21);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> at(-10, 170);
    int blocked = 0;
    for (int k = 0; k < 200; ++k) {
      const float x = at(rng), y = at(rng);
      bool empty = true, free = true, meetingB = false;
      for (CGameInstance* i : Candidates(-3)) {
        if (i == caller || !PlaceMeets(caller, i, x, y)) continue;
        empty = false;
        // One solid hit makes the place not free, while a hit that is not solid only makes it not
        // empty.
        free = free && !i->m_solid;
        meetingB = meetingB || i->m_objectIndex == Object_Find("b");
      }
      blocked += empty ? 0 : 1;
      EXPECT_EQ(Command_PlaceEmpty(caller, x, y), empty);
      EXPECT_EQ(Command_PlaceFree(caller, x, y), free);
      EXPECT_EQ(Command_PlaceMeeting(caller, Object_Find("b"), x, y), meetingB);
      bool atPoint = false;
      // No caller is passed to this query, so the caller counts like the other candidates.
      for (CGameInstance* i : Candidates(-3)) atPoint = atPoint || i->CollisionPoint(true, x, y);
      EXPECT_EQ(Command_PositionMeeting(-3, x, y), atPoint);
      // Nearest and furthest by squared distance, the first on ties.
      for (int32_t target : {-3, int32_t(Object_Find("p")), int32_t(Object_Find("b"))}) {
        CGameInstance *nearest = nullptr, *furthest = nullptr;
        // With these starting values the first candidate is taken for both, even at distance 0,
        // and the strict comparisons below keep the earlier one on a tie.
        float best = 3.4028235e38f, worst = -1;
        for (CGameInstance* i : Candidates(target)) {
          const float d = (i->m_y - y) * (i->m_y - y) + (i->m_x - x) * (i->m_x - x);
          if (d < best) best = d, nearest = i;
          if (d > worst) worst = d, furthest = i;
        }
        EXPECT_EQ(Command_InstanceNearest(target, x, y), nearest);
        EXPECT_EQ(Command_InstanceFurthest(target, x, y), furthest);
      }
    }
    EXPECT_GT(blocked, 20);
    for (int32_t target : {-3, int32_t(Object_Find("a")), int32_t(Object_Find("p")), int32_t(Object_Find("s"))})
      EXPECT_EQ(Command_InstanceNumber(target), int32_t(Candidates(target).size()));
    EXPECT_EQ(Command_InstanceNumber(caller->m_id), 1);
    EXPECT_EQ(Command_InstanceNumber(scene[5]->m_id), 0);  // marked
    EXPECT_EQ(Command_InstanceNumber(57), 0);
    // An instance id is a valid target for the count but not for the nearest instance, so the loop
    // above compares only -3 and object indices.
    EXPECT_EQ(Command_InstanceNearest(caller->m_id, 0, 0), nullptr);
    TearDown();
    SetUp();
    scene.clear();
  }
}

TEST_F(CollisionQueryTest, QueryEdges) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "lists");
    ASSERT_TRUE(LoadWith(tree, kScene));
    CGameInstance* a = Make("a", 0, 0);
    CGameInstance* b = Make("b", 100, 100);
    // Place free at its own place ignores the caller.
    EXPECT_TRUE(Command_PlaceFree(a, 0, 0));
    EXPECT_TRUE(Command_PlaceEmpty(a, 0, 0));
    // Nearest: two at the same distance, the earlier in the list wins.
    CGameInstance* twin = Make("b", 100, 100);
    EXPECT_EQ(Command_InstanceNearest(Object_Find("b"), 0, 0), b);
    EXPECT_EQ(Command_InstanceFurthest(Object_Find("b"), 0, 0), b);
    (void)twin;
    // After a place query elsewhere the caller is back, and (with the tree)
    // it is on the moved list of the collision pass.
    Collision_ClearLists();
    // At 50, 50 the caller reaches no further than 60, while b starts at 100 - 3 = 97 across and
    // 100 - 7 = 93 down, so nothing is met.
    EXPECT_FALSE(Command_PlaceMeeting(a, -3, 50, 50));
    EXPECT_EQ(a->m_x, 0);
    // The lists were cleared just before, so a can be at the head only because of this one query.
    EXPECT_EQ(Collision_MovedHead() == a, tree);
    // A line that meets a only within its last pixel column.
    EXPECT_EQ(Command_CollisionLine(nullptr, -3, false, false, 9, -1, 10, 1), a);
    // instance_number counts an instance changed into the type this step.
    const int32_t before = Command_InstanceNumber(Object_Find("s"));
    a->ChangeObject(Object_Find("s"));
    EXPECT_EQ(Command_InstanceNumber(Object_Find("s")), before + 1);
    // No step runs in this test, so the pending change is dropped by hand and the second pass
    // starts without an entry for this pass's instance.
    PendingObjectChangeList.clear();
    TearDown();
    SetUp();
  }
}

}  }  // namespace
