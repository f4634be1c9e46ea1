#include "library/ds_priority_heap.h"

#include <algorithm>

void CDsPriorityHeap::Heapify() {
  int32_t count = int32_t(m_nodes.size());
  if (count < 2) return;
  for (int32_t slot = (count - 2) / kArity; slot >= 0; --slot) SiftDown(slot);
  for (int32_t slot = 0; slot < count; ++slot) m_slotOf[size_t(m_nodes[size_t(slot)].position)] = slot;
}

void CDsPriorityHeap::SiftUp(int32_t slot) {
  SNode node = m_nodes[size_t(slot)];
  while (slot > 0) {
    int32_t parent = (slot - 1) / kArity;
    if (!Above(node, m_nodes[size_t(parent)])) break;
    Place(slot, m_nodes[size_t(parent)]);
    slot = parent;
  }
  Place(slot, node);
}

int32_t CDsPriorityHeap::BestChild(int32_t slot) const {
  int32_t first = slot * kArity + 1;
  int32_t count = int32_t(m_nodes.size());
  if (first >= count) return -1;
  int32_t last = std::min(first + kArity, count);
  int32_t best = first;
  for (int32_t child = first + 1; child < last; ++child)
    if (Above(m_nodes[size_t(child)], m_nodes[size_t(best)])) best = child;
  return best;
}

void CDsPriorityHeap::SiftDown(int32_t slot) {
  SNode node = m_nodes[size_t(slot)];
  for (;;) {
    int32_t child = BestChild(slot);
    if (child < 0) break;
    if (!Above(m_nodes[size_t(child)], node)) break;
    Place(slot, m_nodes[size_t(child)]);
    slot = child;
  }
  Place(slot, node);
}

void CDsPriorityHeap::Fix(int32_t slot) {
  if (slot > 0 && Above(m_nodes[size_t(slot)], m_nodes[size_t((slot - 1) / kArity)]))
    SiftUp(slot);
  else
    SiftDown(slot);
}

void CDsPriorityHeap::Insert(int32_t position, double key) {
  if (size_t(position) >= m_slotOf.size()) m_slotOf.resize(size_t(position) + 1);
  m_nodes.push_back(SNode{key, position});
  SiftUp(int32_t(m_nodes.size()) - 1);
}

void CDsPriorityHeap::Remove(int32_t position) {
  int32_t slot = m_slotOf[size_t(position)];
  SNode last = m_nodes.back();
  m_nodes.pop_back();
  if (slot >= int32_t(m_nodes.size())) return;
  // The hole sinks to a leaf along the best children, then the last node
  // rises from there to its place.
  for (int32_t child = BestChild(slot); child >= 0; child = BestChild(slot)) {
    Place(slot, m_nodes[size_t(child)]);
    slot = child;
  }
  Place(slot, last);
  SiftUp(slot);
}

void CDsPriorityHeap::Move(int32_t from, int32_t to) {
  int32_t slot = m_slotOf[size_t(from)];
  m_nodes[size_t(slot)].position = to;
  m_slotOf[size_t(to)] = slot;
  SiftUp(slot);
}

void CDsPriorityHeap::Update(int32_t position, double key) {
  int32_t slot = m_slotOf[size_t(position)];
  m_nodes[size_t(slot)].key = key;
  Fix(slot);
}

int32_t CDsPriorityHeap::Winner(double epsilon) const {
  if (m_nodes.empty()) return -1;
  const double best = m_nodes[0].key;
  // Walk the part of the heap that is not clearly beyond the best key: keys
  // equal to it lie above every other key, so the walk stops at the first
  // key of each branch that differs.
  int32_t pending[64];
  int32_t depth = 0;
  std::vector<int32_t> overflow;
  auto push = [&](int32_t slot) {
    if (slot >= int32_t(m_nodes.size())) return;
    if (depth < 64)
      pending[depth++] = slot;
    else
      overflow.push_back(slot);
  };
  for (int32_t child = 1; child <= kArity; ++child) push(child);
  while (depth > 0 || !overflow.empty()) {
    int32_t slot;
    if (!overflow.empty()) {
      slot = overflow.back();
      overflow.pop_back();
    } else {
      slot = pending[--depth];
    }
    double key = m_nodes[size_t(slot)].key;
    if (key == best) {
      for (int32_t child = 1; child <= kArity; ++child) push(slot * kArity + child);
      continue;
    }
    double gap = m_largestFirst ? best - key : key - best;
    if (!(gap > epsilon)) return -1;
  }
  return m_nodes[0].position;
}
