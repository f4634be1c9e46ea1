// TOrderIndex: an index beside a doubly linked list that is kept in ascending
// order of a key (the room's active list by sorted depth, its layers by
// depth). For each key it holds the first node that has it, so the place a
// walk along the list would stop at is found in logarithmic time.
//
// The list tells the index every link and unlink. The index counts the
// neighbours that are out of order and the keys that are unordered with
// themselves (NaN): while that count is zero it answers; otherwise the
// callers walk the list as the rule says, and the index is made afresh the
// first time the list is in order again. The keys lie in sorted blocks
// (world/sorted_blocks.h), not one tree node per key.
//
// A node linked where its caller found the place without asking the index
// (LinkedDeferred) is noted and entered at the next question or change;
// many of them at once drop the index, made afresh by one walk when asked.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "world/sorted_blocks.h"

// Traits: static T* Next(const T*), static T* Prev(const T*), static Key KeyOf(const T*).
template <typename T, typename Key, typename Traits>
class TOrderIndex {
 public:
  // After x was linked between its neighbours.
  void Linked(T* x) {
    Settle();
    ++m_nodes;
    T* p = Traits::Prev(x);
    T* n = Traits::Next(x);
    if (p && n) m_disorder -= Bad(p, n);
    if (p) m_disorder += Bad(p, x);
    if (n) m_disorder += Bad(x, n);
    m_disorder += Bad(x, x);
    if (m_disorder != 0) {
      Drop();
      return;
    }
    if (m_valid && (!p || !Same(p, x))) m_first.Set(Traits::KeyOf(x), x);
  }
  // After x was linked, in an ordered list, right before FirstAbove's
  // answer for its key (a key that orders), where heldBefore said whether
  // nodes of its key were listed: its neighbours are in order around it
  // by that answer, so the list stays in order and their keys need no
  // reading; x is noted only as the first of a new key.
  void LinkedInPlace(T* x, bool heldBefore) {
    Settle();
    ++m_nodes;
    if (m_valid && !heldBefore) m_first.Set(Traits::KeyOf(x), x);
  }
  // After x was linked, in a list in order (Ordered), between a node of a
  // smaller key (or none) and one of a greater key (or none): the first of
  // a new key, in order around it.
  void LinkedDeferred(T* x) {
    ++m_nodes;
    if (m_valid) m_pending.push_back(x);
  }
  // Whether the list is in order, without making the index.
  bool Ordered() const { return m_disorder == 0; }
  // Before x is unlinked from its neighbours.
  void Unlinking(T* x) {
    Settle();
    --m_nodes;
    T* p = Traits::Prev(x);
    T* n = Traits::Next(x);
    if (m_disorder == 0 && m_valid && (!p || !Same(p, x))) {
      if (n && Same(n, x)) m_first.Set(Traits::KeyOf(x), n);
      else m_first.Erase(Traits::KeyOf(x));
    }
    if (p) m_disorder -= Bad(p, x);
    if (n) m_disorder -= Bad(x, n);
    if (p && n) m_disorder += Bad(p, n);
    m_disorder -= Bad(x, x);
    if (m_disorder != 0) Drop();
  }
  // Whether the list is in order (then the queries below answer); makes the
  // index from the list's head when it was dropped.
  bool InOrder(T* head) {
    Settle();
    if (m_disorder != 0) return false;
    if (!m_valid) {
      m_first.clear();
      T* previous = nullptr;
      for (T* x = head; x; x = Traits::Next(x)) {
        if (!previous || !Same(previous, x)) m_first.Append(Traits::KeyOf(x), x);
        previous = x;
      }
      m_valid = true;
    }
    return true;
  }
  // In order: the first node whose key is greater than key, or null.
  T* FirstAbove(Key key) const {
    T* const* x = m_first.Above(key);
    return x ? *x : nullptr;
  }
  // The same, and whether nodes of this key are listed.
  T* FirstAbove(Key key, bool& held) const {
    T* const* x = m_first.Above(key, held);
    return x ? *x : nullptr;
  }
  // In order: the first node whose key is not less than key, or null.
  T* FirstFrom(Key key) const {
    T* const* x = m_first.From(key);
    return x ? *x : nullptr;
  }
  // In order: the first node of this key, or null.
  T* FirstOf(Key key) const {
    T* const* x = m_first.Find(key);
    return x ? *x : nullptr;
  }

 private:
  // Whether a node may not stand before b (for a == b: its key is unordered).
  static int64_t Bad(const T* a, const T* b) { return Traits::KeyOf(a) <= Traits::KeyOf(b) ? 0 : 1; }
  static bool Same(const T* a, const T* b) { return Traits::KeyOf(a) == Traits::KeyOf(b); }
  // Enters the nodes linked deferred: each by itself while they are few
  // beside the nodes listed, else the index is made afresh from the list at
  // the next question (a walk of at most 16 nodes for each one deferred; a
  // room filled at new depths asks none meanwhile).
  void Settle() {
    if (!m_pending.empty()) SettlePending();
  }
  __attribute__((noinline)) void SettlePending() {
    if (m_valid && int64_t(m_pending.size()) * 16 < m_nodes) {
      for (T* x : m_pending) m_first.Set(Traits::KeyOf(x), x);
      m_pending.clear();
    } else {
      Drop();
    }
  }
  void Drop() {
    m_pending.clear();
    if (!m_valid) return;
    m_first.clear();
    m_valid = false;
  }

  int64_t m_disorder = 0;
  // The nodes listed (linked and not unlinked since).
  int64_t m_nodes = 0;
  bool m_valid = true;
  // The first node of each key.
  TSortedBlocks<Key, T*> m_first;
  // Nodes linked deferred, not yet in m_first (only while m_valid).
  std::vector<T*> m_pending;
};
