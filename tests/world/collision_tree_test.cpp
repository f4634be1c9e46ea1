// The collision tree against a plain list of the same rectangles: random
// inserts, moves and removals, with the node invariants checked after each
// batch and every query answered as the list answers it.
#include "world/collision_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace { namespace VANTOR_UNITY_ID {

struct SEntry {
  SCollisionRect rect;
  bool live;
};

SCollisionRect RandomRect(std::mt19937& rng, int32_t world, int32_t maxSize) {
  std::uniform_int_distribution<int32_t> at(-world / 10, world), size(0, maxSize);
  SCollisionRect r;
  r.minX = at(rng);
  r.minY = at(rng);
  r.maxX = r.minX + size(rng);
  r.maxY = r.minY + size(rng);
  return r;
}

void* Data(size_t i) { return reinterpret_cast<void*>(i + 1); }

std::multiset<void*> TreeHits(CCollisionTree& tree, const SCollisionRect& q, int32_t& hits) {
  std::multiset<void*> found;
  hits = 0;
  CollisionTree_Query(
      &tree, tree.Root(), q, &hits,
      [](void* data, void* context) {
        static_cast<std::multiset<void*>*>(context)->insert(data);
        return 1;
      },
      &found);
  return found;
}

std::multiset<void*> ListHits(const std::vector<SEntry>& entries, const SCollisionRect& q) {
  std::multiset<void*> found;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].live && CollisionRect_Overlap(entries[i].rect, q)) found.insert(Data(i));
  return found;
}

void ExpectSound(const CCollisionTree& tree, const std::vector<SEntry>& entries) {
  std::string why;
  ASSERT_TRUE(CollisionTree_Check(&tree, &why)) << why;
  std::vector<void*> leaves;
  CollisionTree_Leaves(&tree, leaves);
  std::multiset<void*> held(leaves.begin(), leaves.end()), live;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].live) live.insert(Data(i));
  ASSERT_EQ(held, live);
}

void ExpectQueriesAgree(CCollisionTree& tree, const std::vector<SEntry>& entries, std::mt19937& rng, int32_t world) {
  for (int k = 0; k < 40; ++k) {
    const SCollisionRect q = RandomRect(rng, world, world / 4);
    int32_t hits = 0;
    const std::multiset<void*> found = TreeHits(tree, q, hits);
    ASSERT_EQ(found, ListHits(entries, q));
    ASSERT_EQ(hits, int32_t(found.size()));
  }
}

TEST(CollisionTree, AgreesWithAListThroughInsertsMovesAndRemovals) {
  struct SCase {
    uint32_t seed;
    int32_t count, world, maxSize;
  };
  for (const SCase& c :
       {SCase{1, 40, 100, 20}, SCase{2, 600, 1000, 30}, SCase{3, 2000, 400, 60}, SCase{4, 300, 50, 0}}) {
    SCOPED_TRACE(c.seed);
    std::mt19937 rng(c.seed);
    CCollisionTree tree;
    std::vector<SEntry> entries;
    for (int32_t i = 0; i < c.count; ++i) {
      entries.push_back({RandomRect(rng, c.world, c.maxSize), true});
      tree.Insert(entries.back().rect, Data(entries.size() - 1), 0);
    }
    ExpectSound(tree, entries);
    ExpectQueriesAgree(tree, entries, rng, c.world);
    // Moves: out by the old rectangle, in by the new one.
    for (int32_t i = 0; i < c.count; i += 2) {
      ASSERT_EQ(tree.Remove(entries[size_t(i)].rect, Data(size_t(i))), 0);
      entries[size_t(i)].rect = RandomRect(rng, c.world, c.maxSize);
      tree.Insert(entries[size_t(i)].rect, Data(size_t(i)), 0);
    }
    ExpectSound(tree, entries);
    ExpectQueriesAgree(tree, entries, rng, c.world);
    // Removals in a random order, down to nothing, checked along the way.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t i = order[k];
      ASSERT_EQ(k % 2 ? tree.Remove(entries[i].rect, Data(i)) : tree.RemoveExact(entries[i].rect, Data(i)), 0);
      entries[i].live = false;
      if (k % 97 == 0) {
        ExpectSound(tree, entries);
        ExpectQueriesAgree(tree, entries, rng, c.world);
      }
    }
    ExpectSound(tree, entries);
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 0);
  }
}

TEST(CollisionTree, SplitsAFullLeafAndGrowsANewRoot) {
  CCollisionTree tree;
  for (int32_t i = 0; i < 6; ++i) tree.Insert(SCollisionRect{i * 10, 0, i * 10 + 5, 5}, Data(size_t(i)), 0);
  EXPECT_EQ(tree.Root()->level, 0);
  EXPECT_EQ(tree.Root()->count, 6);
  tree.Insert(SCollisionRect{70, 0, 75, 5}, Data(6), 0);
  const SCollisionNode* root = tree.Root();
  ASSERT_EQ(root->level, 1);
  ASSERT_EQ(root->count, 2);
  EXPECT_GE(root->Child(0)->count, 2);
  EXPECT_GE(root->Child(1)->count, 2);
  EXPECT_EQ(root->Child(0)->count + root->Child(1)->count, 7);
  std::string why;
  EXPECT_TRUE(CollisionTree_Check(&tree, &why)) << why;
}

TEST(CollisionTree, RemovalsShrinkTheRootAndReinsertUnderfilledNodes) {
  CCollisionTree tree;
  for (int32_t i = 0; i < 7; ++i) tree.Insert(SCollisionRect{i * 10, 0, i * 10 + 5, 5}, Data(size_t(i)), 0);
  ASSERT_EQ(tree.Root()->level, 1);
  // Take entries out until one leaf drops below two: its last entry moves up
  // by reinsertion and the root, left with one branch, gives way to its child.
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(tree.Remove(SCollisionRect{i * 10, 0, i * 10 + 5, 5}, Data(size_t(i))), 0);
  EXPECT_EQ(tree.Root()->level, 0);
  EXPECT_EQ(tree.Root()->count, 2);
  std::string why;
  EXPECT_TRUE(CollisionTree_Check(&tree, &why)) << why;
}

TEST(CollisionTree, RemovalAndQueryEdges) {
  CCollisionTree tree;
  tree.Insert(SCollisionRect{0, 0, 9, 9}, Data(0), 0);
  tree.Insert(SCollisionRect{20, 0, 29, 9}, Data(1), 0);
  for (int32_t i = 0; i < 12; ++i) tree.Insert(SCollisionRect{200 + i, 200, 210 + i, 210}, Data(size_t(40 + i)), 0);
  ASSERT_GT(tree.Root()->level, 0);
  // Not found under rectangles that miss the entry; found by the whole cover.
  EXPECT_EQ(tree.Remove(SCollisionRect{100, 100, 110, 110}, Data(0)), 1);
  EXPECT_EQ(tree.Remove(SCollisionRect{0, 0, 0, 0}, Data(5)), 1);
  // Touching edges overlap.
  int32_t hits = 0;
  EXPECT_EQ(TreeHits(tree, SCollisionRect{9, 9, 20, 20}, hits).size(), 2u);
  EXPECT_EQ(TreeHits(tree, SCollisionRect{10, 0, 19, 9}, hits).size(), 0u);
  // A callback that stops ends the query at once, the hits seen so far counted.
  for (int32_t i = 2; i < 30; ++i) tree.Insert(SCollisionRect{0, 0, 50, 50}, Data(size_t(i)), 0);
  hits = 0;
  int calls = 0;
  EXPECT_EQ(CollisionTree_Query(
                &tree, tree.Root(), SCollisionRect{0, 0, 50, 50}, &hits,
                [](void*, void* context) { return ++*static_cast<int*>(context) < 3 ? 1 : 0; }, &calls),
            0);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(hits, 3);
  EXPECT_EQ(tree.Remove(tree.Cover(), Data(0)), 0);
}

TEST(CollisionTree, LineWalkFindsTheBoxesTheSegmentCrosses) {
  CCollisionTree tree;
  std::vector<SCollisionRect> boxes;
  std::mt19937 rng(7);
  for (int32_t i = 0; i < 300; ++i) {
    boxes.push_back(RandomRect(rng, 500, 25));
    tree.Insert(boxes.back(), Data(size_t(i)), 0);
  }
  // A segment crossing a box as a set of pixel cells: sampled finely, so the
  // walk must find at least every box a sample falls in.
  for (int k = 0; k < 60; ++k) {
    std::uniform_real_distribution<float> at(-50, 550);
    const float x1 = at(rng), y1 = at(rng), x2 = at(rng), y2 = at(rng);
    std::set<void*> found;
    CollisionTree_QueryLine(
        &tree, tree.Root(), x1, y1, x2, y2, nullptr,
        [](void* data, void* context) {
          static_cast<std::set<void*>*>(context)->insert(data);
          return 1;
        },
        &found);
    const float tx1 = std::trunc(x1), ty1 = std::trunc(y1), tx2 = std::trunc(x2), ty2 = std::trunc(y2);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const SCollisionRect& b = boxes[i];
      bool sampled = false;
      for (int s = 0; s <= 4000 && !sampled; ++s) {
        const float t = s / 4000.0f;
        const float px = tx1 + (tx2 - tx1) * t, py = ty1 + (ty2 - ty1) * t;
        sampled = px >= b.minX + 0.01f && px < b.maxX + 0.99f && py >= b.minY + 0.01f && py < b.maxY + 0.99f;
      }
      if (sampled) {
        EXPECT_TRUE(found.count(Data(i))) << "box " << i << " segment " << x1 << "," << y1 << " " << x2 << "," << y2;
      }
    }
  }
  // A segment that enters a box only within its last pixel column is found.
  CCollisionTree corner;
  corner.Insert(SCollisionRect{0, 0, 9, 9}, Data(0), 0);
  int32_t cornerHits = 0;
  CollisionTree_QueryLine(&corner, corner.Root(), 9, -1, 10, 1, &cornerHits, nullptr, nullptr);
  EXPECT_EQ(cornerHits, 1);
  // Equal truncated x: a vertical segment; the box to its right is not reached.
  CCollisionTree small;
  small.Insert(SCollisionRect{11, 0, 20, 20}, Data(0), 0);
  small.Insert(SCollisionRect{5, 0, 10, 20}, Data(1), 0);
  int32_t hits = 0;
  CollisionTree_QueryLine(&small, small.Root(), 10.2f, 0, 10.9f, 20, &hits, nullptr, nullptr);
  EXPECT_EQ(hits, 1);
}

}  }  // namespace
