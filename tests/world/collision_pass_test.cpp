// The collision pass in tree mode and pair-list mode: the same events for the
// same scenes, pairs found from both sides handled once, partners looked at
// again while they still overlap, the solid rule, and the pair list's twice
// handled self-colliding types.
#include "world/pending_lists.h"
#include "world/collision_pass.h"

#include <algorithm>
#include <random>
#include <set>

#include "collision_fixture.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

const std::string kTwoTypes =
    "sprite box size 10 10\n"
    "object a sprite 0\n" +
    PairEvent("b") +
    "end\n"
    "object b sprite 0\n" +
    PairEvent("a") + "end\n";

// Runs steps of random motion over a scene of a's and b's and returns the
// sorted events of each step, instance ids taken from the first one made.
std::vector<std::vector<std::pair<int32_t, int32_t>>> RunScene(std::vector<CGameInstance*>& made, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> step(-6, 6);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> steps;
  const int32_t base = made.front()->m_id;
  for (int s = 0; s < 8; ++s) {
    for (CGameInstance* i : made) {
      i->m_xprevious = i->m_x;
      i->m_yprevious = i->m_y;
    }
    // Some instances move; the others stay where they are.
    for (size_t k = 0; k < made.size(); k += 1 + size_t(s % 3))
      made[k]->SetPosition(made[k]->m_x + step(rng), made[k]->m_y + step(rng));
    CollisionPairs.clear();
    Collision_Pass();
    for (auto& p : CollisionPairs) p = {p.first - base, p.second - base};
    std::sort(CollisionPairs.begin(), CollisionPairs.end());
    steps.push_back(CollisionPairs);
  }
  return steps;
}

std::vector<CGameInstance*> MakeScene(CollisionTest& test, uint32_t seed, int count,
                                      CGameInstance* (*make)(const char*, float, float)) {
  (void)test;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> at(0, 200);
  std::vector<CGameInstance*> made;
  for (int i = 0; i < count; ++i) made.push_back(make(i % 2 ? "b" : "a", at(rng), at(rng)));
  return made;
}

CGameInstance* MakeIn(const char* object, float x, float y) {
  return Room_Running()->CreateInstance(Object_Find(object), x, y);
}

TEST_F(CollisionTest, TreeModeAndPairModeGiveTheSameEvents) {
  std::vector<std::vector<std::vector<std::pair<int32_t, int32_t>>>> results;
  for (bool tree : {false, true}) {
    // Boxes rounded in both modes (the tree mode truncates them otherwise).
    ASSERT_TRUE(LoadWith(tree, "option bbox_rounding 1\n" + kTwoTypes));
    ASSERT_EQ(Game_Options.collisionTree, tree);
    std::vector<CGameInstance*> made = MakeScene(*this, 5, 120, MakeIn);
    results.push_back(RunScene(made, 9));
    TearDown();
    SetUp();
  }
  size_t events = 0;
  for (const auto& step : results[0]) events += step.size();
  EXPECT_GT(events, 20u);
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t s = 0; s < results[0].size(); ++s) EXPECT_EQ(results[0][s], results[1][s]) << "step " << s;
}

TEST_F(CollisionTest, StillOverlappingPairsMeetEveryStepAndOncePerStep) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree);
    ASSERT_TRUE(LoadWith(tree, kTwoTypes));
    CGameInstance* a = Make("a", 0, 0);
    CGameInstance* b = Make("b", 5, 5);
    for (int s = 0; s < 3; ++s) {
      CollisionPairs.clear();
      Collision_Pass();
      std::sort(CollisionPairs.begin(), CollisionPairs.end());
      const std::vector<std::pair<int32_t, int32_t>> expected = {{a->m_id, b->m_id}, {b->m_id, a->m_id}};
      EXPECT_EQ(CollisionPairs, expected) << "step " << s;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CollisionTest, ATypeMeetingItselfIsHandledTwiceInThePairList) {
  const std::string game = "sprite box size 10 10\nobject c sprite 0\n" + PairEvent("c") + "end\n";
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree);
    ASSERT_TRUE(LoadWith(tree, game));
    Make("c", 0, 0);
    Make("c", 3, 3);
    Collision_Pass();
    EXPECT_EQ(CollisionPairs.size(), tree ? 2u : 4u);
    TearDown();
    SetUp();
  }
}

// A solid a at (0, 0); b, 10 x 10, overlapping it at (5, 0) after moving from
// its previous place with its speed. Both go back to their previous places
// and then move by their speeds; a place that still collides sends them back.
TEST_F(CollisionTest, SolidInstancesArePutBack) {
  struct SCase {
    float previous, hspeed;
    float endX;
  };
  const std::string game =
      "sprite box size 10 10\n"
      "object a sprite 0 solid 1\n" +
      PairEvent("b") +
      "end\n"
      "object b sprite 0\n" +
      PairEvent("a") + "end\n";
  for (bool tree : {false, true}) {
    for (const SCase& c : {SCase{20, -15, 20}, SCase{20, -5, 15}, SCase{30, 0, 30}}) {
      SCOPED_TRACE(std::to_string(tree) + " " + std::to_string(c.hspeed));
      ASSERT_TRUE(LoadWith(tree, game));
      CGameInstance* a = Make("a", 0, 0);
      CGameInstance* b = Make("b", 5, 0);
      b->m_xprevious = c.previous;
      b->SetHSpeed(c.hspeed);
      Collision_Pass();
      EXPECT_EQ(CollisionPairs.size(), 2u);
      EXPECT_EQ(a->m_x, 0);
      EXPECT_EQ(b->m_x, c.endX);
      TearDown();
      SetUp();
    }
  }
}

TEST_F(CollisionTest, InstancesWithoutTheEventOrApartDoNotMeet) {
  const std::string game =
      "sprite box size 10 10\n"
      "object a sprite 0\n" +
      PairEvent("b") +
      "end\n"
      "object b sprite 0\nend\n"
      "object c sprite 0\nend\n";
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree);
    ASSERT_TRUE(LoadWith(tree, game));
    CGameInstance* a = Make("a", 0, 0);
    CGameInstance* b = Make("b", 9, 9);  // touching a's last pixel
    Make("c", 2, 2);                     // no event with a
    Make("b", 10, 10);                   // just past a
    Collision_Pass();
    const std::vector<std::pair<int32_t, int32_t>> expected = {{a->m_id, b->m_id}};
    EXPECT_EQ(CollisionPairs, expected);
    // A destroyed (marked) partner no longer meets.
    b->m_marked = 1;
    CollisionPairs.clear();
    Collision_Pass();
    EXPECT_TRUE(CollisionPairs.empty());
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

// The tree's leaves as a set.
std::multiset<CGameInstance*> TreeLeaves() {
  std::vector<void*> leaves;
  if (Collision_Tree) CollisionTree_Leaves(Collision_Tree, leaves);
  std::multiset<CGameInstance*> out;
  for (void* leaf : leaves) out.insert(static_cast<CGameInstance*>(leaf));
  return out;
}

TEST_F(CollisionTest, TheTreeFollowsCreationsMovesAndRemovals) {
  ASSERT_TRUE(LoadWith(true, kTwoTypes));
  std::vector<CGameInstance*> made;
  for (int i = 0; i < 400; ++i) made.push_back(Make(i % 2 ? "b" : "a", float(i * 7 % 300), float(i * 13 % 300)));
  for (int i = 0; i < 400; i += 3) made[size_t(i)]->SetPosition(made[size_t(i)]->m_x + 40, made[size_t(i)]->m_y - 9);
  ASSERT_NE(Collision_QueryTree(), nullptr);
  std::string why;
  EXPECT_TRUE(CollisionTree_Check(Collision_Tree, &why)) << why;
  EXPECT_EQ(TreeLeaves(), std::multiset<CGameInstance*>(made.begin(), made.end()));
  for (CGameInstance* i : made) {
    const SInstanceBox b = i->m_bbox;
    Compute_BoundingBox(i, false);
    EXPECT_EQ(b.left, i->m_bbox.left);
  }
  // A few removals go one by one; more than 250 rebuild the tree in one pass.
  for (size_t count : {size_t(10), size_t(260)}) {
    SCOPED_TRACE(count);
    for (size_t k = 0; k < count; ++k) {
      Instance_MarkRemoved(made.back());
      made.pop_back();
    }
    Run_Room->RemoveMarkedInstances();
    EXPECT_EQ(Instance_RemovedCount, 0);
    ASSERT_NE(Collision_QueryTree(), nullptr);
    EXPECT_TRUE(CollisionTree_Check(Collision_Tree, &why)) << why;
    EXPECT_EQ(TreeLeaves(), std::multiset<CGameInstance*>(made.begin(), made.end()));
  }
}

// The moved list is linked through the instances, new entries at its head;
// an instance is on it when it has a previous entry or is the head. Puts and
// takes in mixed orders (the head, the tail, the middle, one not on the
// list, one put twice) leave the list a model list holds.
TEST_F(CollisionTest, TheMovedListFollowsPutsAndTakesInAnyOrder) {
  ASSERT_TRUE(LoadWith(true, kTwoTypes));
  std::vector<CGameInstance*> made;
  for (int i = 0; i < 12; ++i) made.push_back(Make(i % 2 ? "b" : "a", float(i), 0));
  Collision_ClearLists();
  std::vector<CGameInstance*> model;  // head first
  auto put = [&](CGameInstance* i) {
    model.erase(std::remove(model.begin(), model.end(), i), model.end());
    model.insert(model.begin(), i);
    Collision_PutOnMoved(i);
  };
  auto take = [&](CGameInstance* i) {
    model.erase(std::remove(model.begin(), model.end(), i), model.end());
    Collision_TakeOffMoved(i);
  };
  auto listed = [] {
    std::vector<CGameInstance*> list;
    for (CGameInstance* i = Collision_MovedHead(); i && list.size() < 64; i = i->TreeStateRead().moved.next)
      list.push_back(i);
    return list;
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    CGameInstance* i = made[rng() % made.size()];
    switch (rng() % 4) {
      case 0: take(model.empty() ? i : model.front()); break;  // the head
      case 1: take(model.empty() ? i : model.back()); break;   // the tail
      case 2: take(i); break;  // anywhere, or not on the list
      default: put(i); break;  // new, or again to the head
    }
    ASSERT_EQ(listed(), model) << round;
  }
  Collision_ClearLists();
  EXPECT_EQ(Collision_MovedHead(), nullptr);
  for (CGameInstance* i : made) EXPECT_EQ(i->TreeStateRead().moved.prev, nullptr);
}

// The tree's bookkeeping is a record of the instance made when the tree
// first lists it: a game without the tree makes none for any instance, moved
// or not; with the tree every colliding instance the pass saw has one.
TEST_F(CollisionTest, TheTreeRecordIsMadeOnlyWhenTheTreeListsAnInstance) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree);
    ASSERT_TRUE(LoadWith(tree, kTwoTypes));
    std::vector<CGameInstance*> made = MakeScene(*this, 5, 30, MakeIn);
    RunScene(made, 5);
    for (CGameInstance* i : made) EXPECT_EQ(i->m_pTree != nullptr, tree) << i->m_id;
  }
}

TEST_F(CollisionTest, TheTreeHoldsOnlyTheRunningRoom) {
  ASSERT_TRUE(LoadWith(true, kTwoTypes));
  CGameInstance* first = Make("a", 0, 0);
  ASSERT_NE(Collision_QueryTree(), nullptr);
  // Another room runs (a kept room's instances stay alive, out of the way).
  CGameRoom* kept = Run_Room;
  auto* other = new CGameRoom();
  Run_Room = other;
  CGameInstance* second = Make("b", 0, 0);
  ASSERT_NE(Collision_QueryTree(), nullptr);
  EXPECT_EQ(TreeLeaves(), std::multiset<CGameInstance*>({second}));
  // Every instance of the new room is a mover of the next pass.
  EXPECT_EQ(Collision_MovedHead(), second);
  Collision_Pass();
  EXPECT_TRUE(CollisionPairs.empty());
  Run_Room = kept;
  other->DeleteActiveInstances();
  delete other;
  EXPECT_EQ(TreeLeaves().count(first), 0u);
  ASSERT_NE(Collision_QueryTree(), nullptr);
  EXPECT_EQ(TreeLeaves(), std::multiset<CGameInstance*>({first}));
}

}  // namespace

namespace {

TEST_F(CollisionTest, AnEntryWhoseBoxChangedPastTheBookkeepingStillLeaves) {
  ASSERT_TRUE(LoadWith(true, kTwoTypes));
  std::vector<CGameInstance*> made;
  for (int i = 0; i < 60; ++i) made.push_back(Make("a", float(i * 11 % 200), float(i * 17 % 200)));
  ASSERT_NE(Collision_QueryTree(), nullptr);
  // The box the entry was filed under is forgotten: its removal searches the whole tree.
  CGameInstance* lost = made[17];
  lost->TreeState().treeBox = SInstanceBox{5000, 5000, 5010, 5010};
  Run_Room->DeleteInstance(lost);
  made.erase(made.begin() + 17);
  std::vector<void*> leaves;
  CollisionTree_Leaves(Collision_Tree, leaves);
  EXPECT_EQ(leaves.size(), made.size());
  EXPECT_EQ(std::count(leaves.begin(), leaves.end(), static_cast<void*>(lost)), 0);
  std::string why;
  EXPECT_TRUE(CollisionTree_Check(Collision_Tree, &why)) << why;
}

}  // namespace

}  }  // namespace
