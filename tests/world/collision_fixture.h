// A world fixture for the collision tree, pass and queries: games whose event
// code records (self, other) pairs with test_pair, the collision-tree option
// switched per test, and the tree and its lists dropped after each test.
#pragma once

#include <utility>

#include "world/collision_tracking.h"
#include "world_fixture.h"

inline std::vector<std::pair<int32_t, int32_t>> CollisionPairs;

inline void F_TestPair(SValue&, CGameInstance* self, CGameInstance* other, int, SValue*) {
  CollisionPairs.emplace_back(self ? self->m_id : -1, other ? other->m_id : -1);
}

class CollisionTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    CollisionPairs.clear();
    Code_Function_Register("test_pair", F_TestPair, 0, 0);
  }
  void TearDown() override {
    WorldTest::TearDown();
    Collision_DestroyTree();
    Collision_ClearLists();
    Game_Options.collisionTree = false;
  }
  // Loads the game with the collision-tree option on or off.
  bool LoadWith(bool tree, const std::string& text) {
    return Load(std::string("option collision_tree ") + (tree ? "1" : "0") + "\n" + text);
  }
};

// A collision event with the object that records the pair.
inline std::string PairEvent(const std::string& object) {
  return "  event collision " + object + "\n    call.i test_pair 0\n    popz.v\n  end\n";
}
