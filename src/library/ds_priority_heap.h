// An index over the priorities of a ds_priority whose priorities are all
// plain numbers, so that the winner of a minimum or maximum scan is found
// without visiting every entry.
//
// Every entry carries a serial number; a heap (four children a node) holds
// (priority, serial) pairs ordered by priority alone. Removing or changing an
// entry only marks its serial dead: dead pairs leave the heap when they reach
// its top, and moving the last entry into a removed position changes no pair.
// The heaps are built when a query first needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDsPriorityIndex {
 public:
  // Indexes entries 0 .. count - 1 afresh; no heap is built yet.
  void Reset(int32_t count);
  // A new entry at position (the next position).
  void Add(int32_t position, double key);
  // The entry at position leaves; the entry at last moves into its position.
  void Remove(int32_t position, int32_t last);
  // The entry at position takes a new key.
  void Change(int32_t position, double key);
  // Drops the dead pairs from the top of a built heap.
  void Settle(bool largest);
  // Whether dead serials outnumber the live entries enough to start afresh.
  bool Worn(int32_t count) const { return int64_t(m_positionOf.size()) > 2 * int64_t(count) + 64; }

  // The position a linear scan in entry order would choose with this
  // tolerance (largest: the maximum, else the minimum): the lowest position
  // holding the extreme key, provided no other key lies within the tolerance
  // of it; -1 when some key does (the scan's result then depends on the
  // order of the entries). key(position) gives the keys for a first build.
  template <typename Key>
  int32_t Winner(bool largest, double epsilon, int32_t count, Key key) {
    SHeap& heap = m_heaps[largest ? 1 : 0];
    if (!heap.built) {
      heap.nodes.resize(size_t(count));
      for (int32_t i = 0; i < count; ++i) heap.nodes[size_t(i)] = SNode{key(i), m_serialAt[size_t(i)]};
      heap.built = true;
      Heapify(heap, largest);
    }
    return Winner(heap, largest, epsilon);
  }

 private:
  static constexpr int32_t kArity = 4;
  struct SNode {
    double key;
    int32_t serial;
  };
  struct SHeap {
    bool built = false;
    std::vector<SNode> nodes;
  };
  static bool Above(const SNode& a, const SNode& b, bool largest) { return largest ? a.key > b.key : a.key < b.key; }
  bool Dead(const SNode& node) const { return m_positionOf[size_t(node.serial)] < 0; }
  int32_t NewSerial(int32_t position);
  void Push(SHeap& heap, bool largest, const SNode& node);
  void PopTop(SHeap& heap, bool largest);
  void SiftDown(SHeap& heap, bool largest, size_t slot);
  void Heapify(SHeap& heap, bool largest);
  int32_t Winner(SHeap& heap, bool largest, double epsilon);

  std::vector<size_t> m_pending;      // the walk's scratch list
  std::vector<int32_t> m_serialAt;    // by position
  std::vector<int32_t> m_positionOf;  // by serial; -1 once dead
  SHeap m_heaps[2];                   // [0] minimum, [1] maximum
};
