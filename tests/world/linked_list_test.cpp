// SLinkedList against a plain model: items in several lists, some twice in
// one list, appended, removed (the earliest node of the item in that list),
// taken out of every list or of some, and lists cleared, in a long mixed order; after
// every step each list holds what the model holds, in its order, and each
// item's ring of nodes is the nodes of the lists holding it, in the order
// they were appended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "world/linked_list.h"

namespace { namespace VANTOR_UNITY_ID {

struct SItem {
  SLinkedList<SItem>::Node* m_pListNodes = nullptr;
};

TEST(LinkedList, ListsAndEachItemsRingFollowAModelThroughMixedChanges) {
  constexpr int kLists = 5, kItems = 12, kSteps = 3000;
  std::vector<SItem> items(kItems);
  std::vector<SLinkedList<SItem>> lists(kLists);
  std::vector<std::vector<int>> model(kLists);
  // Per item: the lists of its nodes, in the order they were appended.
  std::vector<std::vector<int>> rings(kItems);
  uint32_t seed = 12345;
  const auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // The item's earliest node in the list leaves its ring.
  const auto dropFromRing = [&](int item, int list) {
    auto& ring = rings[size_t(item)];
    auto at = std::find(ring.begin(), ring.end(), list);
    if (at != ring.end()) ring.erase(at);
  };
  for (int step = 0; step < kSteps; ++step) {
    const int list = int(next(kLists)), item = int(next(kItems));
    const uint32_t op = next(20);
    if (op < 10) {
      lists[size_t(list)].Append(&items[size_t(item)]);
      model[size_t(list)].push_back(item);
      rings[size_t(item)].push_back(list);
    } else if (op < 17) {
      auto& m = model[size_t(list)];
      auto at = std::find(m.begin(), m.end(), item);
      EXPECT_EQ(lists[size_t(list)].Remove(&items[size_t(item)]), at != m.end()) << step;
      if (at != m.end()) {
        m.erase(at);
        dropFromRing(item, list);
      }
    } else if (op < 18) {
      SLinkedList<SItem>::LeaveAll(&items[size_t(item)]);
      for (auto& m : model) std::erase(m, item);
      rings[size_t(item)].clear();
    } else if (op < 19) {
      // Out of the lists of even index (every node in each).
      SLinkedList<SItem>::LeaveWhere(&items[size_t(item)],
                                     [&](const SLinkedList<SItem>* l) { return (l - lists.data()) % 2 == 0; });
      for (int l = 0; l < kLists; l += 2) std::erase(model[size_t(l)], item);
      std::erase_if(rings[size_t(item)], [](int l) { return l % 2 == 0; });
    } else {
      lists[size_t(list)].Clear();
      for (int i : model[size_t(list)]) dropFromRing(i, list);
      model[size_t(list)].clear();
    }
    for (int l = 0; l < kLists; ++l) {
      std::vector<int> held;
      for (auto* n = lists[size_t(l)].head; n; n = n->next) held.push_back(int(n->item - items.data()));
      ASSERT_EQ(held, model[size_t(l)]) << "list " << l << " after step " << step;
      ASSERT_EQ(lists[size_t(l)].count, int32_t(held.size()));
    }
    for (int i = 0; i < kItems; ++i) {
      std::vector<int> ring;
      if (auto* latest = items[size_t(i)].m_pListNodes) {
        auto* n = latest;
        do {
          n = n->sibling;
          ring.push_back(int(n->list - lists.data()));
        } while (n != latest && ring.size() <= size_t(kSteps));
      }
      ASSERT_EQ(ring, rings[size_t(i)]) << "item " << i << " after step " << step;
    }
  }
  for (auto& l : lists) l.Clear();
}

}  }  // namespace
