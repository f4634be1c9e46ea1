// An index over the priorities of a ds_priority whose priorities are all
// plain numbers: a heap of (priority, position) with the heap slot of
// every position, so that the winner of a minimum or maximum scan is found
// without visiting every entry. Four children a node: a shallow heap touches
// fewer cache lines on the way down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDsPriorityHeap {
 public:
  // largestFirst: the heap of the maximum; else of the minimum.
  explicit CDsPriorityHeap(bool largestFirst) : m_largestFirst(largestFirst) {}

  // A heap of entries 0 .. count - 1 whose keys key(i) gives.
  template <typename Key>
  void Build(int32_t count, Key key) {
    m_nodes.resize(size_t(count));
    m_slotOf.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) m_nodes[size_t(i)] = SNode{key(i), i};
    Heapify();
  }
  // A new entry at position (always the next position).
  void Insert(int32_t position, double key);
  void Remove(int32_t position);
  // The entry at position from now sits at position to (to < from); its key is unchanged.
  void Move(int32_t from, int32_t to);
  void Update(int32_t position, double key);

  // The position a linear scan in entry order would choose with this
  // tolerance: the lowest position holding the extreme key, provided no
  // other key lies within the tolerance of it. -1 when some key does (the
  // scan's result then depends on the order of the entries), or when empty.
  int32_t Winner(double epsilon) const;

 private:
  static constexpr int32_t kArity = 4;
  struct SNode {
    double key;
    int32_t position;
  };
  // a goes above b in the heap.
  bool Above(const SNode& a, const SNode& b) const {
    if (a.key != b.key) return m_largestFirst ? a.key > b.key : a.key < b.key;
    return a.position < b.position;
  }
  void Place(int32_t slot, const SNode& node) {
    m_nodes[size_t(slot)] = node;
    m_slotOf[size_t(node.position)] = slot;
  }
  void Heapify();
  // The child of slot that goes highest, or -1 for a leaf.
  int32_t BestChild(int32_t slot) const;
  void SiftUp(int32_t slot);
  void SiftDown(int32_t slot);
  void Fix(int32_t slot);

  bool m_largestFirst;
  std::vector<SNode> m_nodes;
  std::vector<int32_t> m_slotOf;  // by entry position
};
