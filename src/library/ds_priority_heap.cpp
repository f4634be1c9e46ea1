/*
 * Keeps two lazily built heaps in step with an entry list that the caller stores elsewhere and
 * names by position. Two arrays tie the sides together: one maps positions to serials, the other
 * maps serials back to positions, with -1 for a dead serial. Reset comes first; after that, each
 * add, removal or change in the list must be mirrored here in the same order, or the positions
 * returned by a query no longer match.
 */
#include "library/ds_priority_heap.h"

#include <algorithm>

void CDsPriorityIndex::Reset(int32_t count) {
  // Serials start equal to positions and drift apart with later removals and changes, so neither
  // may stand in for the other.
  m_serialAt.resize(size_t(count));
  m_positionOf.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) m_serialAt[size_t(i)] = m_positionOf[size_t(i)] = i;
  for (SHeap& heap : m_heaps) {
    heap.built = false;
    heap.nodes.clear();
  }
}

int32_t CDsPriorityIndex::NewSerial(int32_t position) {
  int32_t serial = int32_t(m_positionOf.size());
  m_positionOf.push_back(position);
  return serial;
}

void CDsPriorityIndex::Add(int32_t position, double key) {
  int32_t serial = NewSerial(position);
  if (size_t(position) >= m_serialAt.size()) m_serialAt.resize(size_t(position) + 1);
  m_serialAt[size_t(position)] = serial;
  for (int largest = 0; largest < 2; ++largest)
    if (m_heaps[largest].built) Push(m_heaps[largest], largest != 0, SNode{key, serial});
}

void CDsPriorityIndex::Remove(int32_t position, int32_t last) {
  // The pair of the leaving entry stays in the heaps until it surfaces. The moved entry keeps its
  // serial, so only its position is rewritten: with three entries, removing 0 puts serial 2 at
  // position 0.
  m_positionOf[size_t(m_serialAt[size_t(position)])] = -1;
  if (position != last) {
    int32_t moved = m_serialAt[size_t(last)];
    m_serialAt[size_t(position)] = moved;
    m_positionOf[size_t(moved)] = position;
  }
  m_serialAt.resize(size_t(last));
}

void CDsPriorityIndex::Change(int32_t position, double key) {
  m_positionOf[size_t(m_serialAt[size_t(position)])] = -1;
  // A fresh serial is needed because the pair with the old key is still in the heaps; reusing the
  // serial would bring that pair back to life.
  int32_t serial = NewSerial(position);
  m_serialAt[size_t(position)] = serial;
  for (int largest = 0; largest < 2; ++largest)
    if (m_heaps[largest].built) Push(m_heaps[largest], largest != 0, SNode{key, serial});
}

void CDsPriorityIndex::Push(SHeap& heap, bool largest, const SNode& node) {
  heap.nodes.push_back(node);
  size_t slot = heap.nodes.size() - 1;
  // Parents slide down into the hole and the node is written once at the end. An equal key stops
  // the climb.
  while (slot > 0) {
    size_t parent = (slot - 1) / kArity;
    if (!Above(node, heap.nodes[parent], largest)) break;
    heap.nodes[slot] = heap.nodes[parent];
    slot = parent;
  }
  heap.nodes[slot] = node;
}

void CDsPriorityIndex::SiftDown(SHeap& heap, bool largest, size_t slot) {
  std::vector<SNode>& nodes = heap.nodes;
  const size_t count = nodes.size();
  const SNode node = nodes[slot];
  for (;;) {
    size_t first = slot * kArity + 1;
    if (first >= count) break;
    size_t best = first;
    size_t end = std::min(first + kArity, count);
    for (size_t child = first + 1; child < end; ++child)
      if (Above(nodes[child], nodes[best], largest)) best = child;
    if (!Above(nodes[best], node, largest)) break;
    nodes[slot] = nodes[best];
    slot = best;
  }
  nodes[slot] = node;
}

void CDsPriorityIndex::PopTop(SHeap& heap, bool largest) {
  heap.nodes.front() = heap.nodes.back();
  heap.nodes.pop_back();
  // Popping the only node leaves nothing to sift, and SiftDown reads its slot at once.
  if (!heap.nodes.empty()) SiftDown(heap, largest, 0);
}

void CDsPriorityIndex::Heapify(SHeap& heap, bool largest) {
  size_t count = heap.nodes.size();
  // Also keeps the unsigned count - 2 below from wrapping around.
  if (count < 2) return;
  // Starts at the last node that has a child: with 6 nodes, (6 - 2) / 4 + 1 = 2, so slots 1 and 0
  // are sifted, children before parents.
  for (size_t slot = (count - 2) / kArity + 1; slot-- > 0;) SiftDown(heap, largest, slot);
}

void CDsPriorityIndex::Settle(bool largest) {
  SHeap& heap = m_heaps[largest ? 1 : 0];
  while (!heap.nodes.empty() && Dead(heap.nodes.front())) PopTop(heap, largest);
}

int32_t CDsPriorityIndex::Winner(SHeap& heap, bool largest, double epsilon) {
  while (!heap.nodes.empty() && Dead(heap.nodes.front())) PopTop(heap, largest);
  if (heap.nodes.empty()) return -1;
  const double best = heap.nodes.front().key;
  int32_t winner = m_positionOf[size_t(heap.nodes.front().serial)];
  // Walk the part of the heap that is not clearly beyond the best key (a
  // node's subtree lies at or beyond its own key): live keys there must equal
  // the best, and the lowest position among them wins.
  std::vector<size_t>& pending = m_pending;
  pending.clear();
  for (size_t child = 1; child <= size_t(kArity) && child < heap.nodes.size(); ++child) pending.push_back(child);
  while (!pending.empty()) {
    size_t slot = pending.back();
    pending.pop_back();
    const SNode& node = heap.nodes[slot];
    double gap = largest ? best - node.key : node.key - best;
    // Skipping the node skips its whole subtree. A dead node within the tolerance is still walked
    // through, as live ones may lie below it.
    if (gap > epsilon) continue;
    if (!Dead(node)) {
      // For a minimum of 5 with tolerance 0.1, a live 5.05 gives -1, while another 5 only competes
      // on position.
      if (node.key != best) return -1;
      winner = std::min(winner, m_positionOf[size_t(node.serial)]);
    }
    size_t first = slot * kArity + 1;
    for (size_t child = first; child < first + kArity && child < heap.nodes.size(); ++child) pending.push_back(child);
  }
  return winner;
}
