// TSortedBlocks: an ordered map of unique keys to values held in blocks of
// up to kBlockCap sorted entries. The blocks are listed in groups of up to
// kGroupCap, each group with the first key of each of its blocks, and the
// groups with the first key of each. A search is a binary search over the
// groups' first keys, one over the group's and one inside a block; an
// insertion or erasure moves at most a block's entries and, when a block
// splits or empties, a group's entries (and, when a group splits or
// empties, the groups'). With the room's depths (a million keys) this
// touches a few cache lines where a balanced tree of nodes touches one per
// level, and no change moves more than a few thousand bytes (one flat
// directory of every block moved tens of kilobytes at each split).
//
// Keys compare with `<` only; the caller keeps keys that do not order
// (NaN) out of it. Main thread only, as the world is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/prefetch.h"
#include "world/record_blocks.h"

template <typename Key, typename Value, uint32_t kBlockCap = 32, uint32_t kGroupCap = 256>
class TSortedBlocks {
  static_assert(kBlockCap >= 4 && kGroupCap >= 4, "blocks and groups split in halves and merge under a quarter");

 public:
  TSortedBlocks() = default;
  TSortedBlocks(const TSortedBlocks&) = delete;
  TSortedBlocks& operator=(const TSortedBlocks&) = delete;
  ~TSortedBlocks() { clear(); }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  void clear() {
    for (std::unique_ptr<SGroup>& g : m_groups)
      for (uint32_t b = 0; b < g->count; ++b) delete g->blocks[b];
    m_groups.clear();
    m_groupFirst.clear();
    m_size = 0;
    m_hint = false;
  }

  // The value of key, or null.
  const Value* Find(const Key& key) const {
    if (m_size == 0) return nullptr;
    uint32_t i;
    const SBlock& b = BlockAt(Locate(key, i));
    if (i < b.count && !(key < b.keys[i])) return &b.values[i];
    return nullptr;
  }
  // The value of the least key greater than key, or null.
  const Value* Above(const Key& key) const {
    bool held;
    return Above(key, held);
  }
  // The same, and whether key is held.
  const Value* Above(const Key& key, bool& held) const {
    held = false;
    if (m_size == 0) return nullptr;
    uint32_t i;
    const SAt at = Locate(key, i);
    const SBlock& b = BlockAt(at);
    if (i < b.count && !(key < b.keys[i])) {
      held = true;
      ++i;  // keys are unique
    }
    if (i < b.count) return &b.values[i];
    return FirstOfNext(at);
  }
  // The value of the least key not less than key, or null.
  const Value* From(const Key& key) const {
    if (m_size == 0) return nullptr;
    uint32_t i;
    const SAt at = Locate(key, i);
    const SBlock& b = BlockAt(at);
    if (i < b.count) return &b.values[i];
    return FirstOfNext(at);
  }

  // Sets key's value, adding the key when it is new.
  void Set(const Key& key, const Value& value) {
    if (m_groups.empty()) {
      m_groups.push_back(std::make_unique<SGroup>());
      m_groupFirst.push_back(key);
      SGroup& g = *m_groups.back();
      g.blocks[0] = new SBlock();
      g.first[0] = key;
      g.count = 1;
      m_hint = false;
    }
    uint32_t i;
    SAt at = Locate(key, i);
    SBlock* b = &BlockAt(at);
    m_hint = false;
    if (i < b->count && !(key < b->keys[i])) {
      b->values[i] = value;
      return;
    }
    if (b->count == kBlockCap) {
      // Split in halves; the new key goes into the half that holds its place.
      auto* right = new SBlock();
      const uint32_t half = kBlockCap / 2;
      right->count = kBlockCap - half;
      std::copy(b->keys + half, b->keys + kBlockCap, right->keys);
      std::copy(b->values + half, b->values + kBlockCap, right->values);
      b->count = half;
      const SAt rightAt = InsertBlockAfter(at, right);
      if (i > half) {
        at = rightAt;
        i -= half;
        b = right;
      }
    }
    std::copy_backward(b->keys + i, b->keys + b->count, b->keys + b->count + 1);
    std::copy_backward(b->values + i, b->values + b->count, b->values + b->count + 1);
    b->keys[i] = key;
    b->values[i] = value;
    ++b->count;
    NoteFirst(at);
    ++m_size;
  }

  // Adds a key greater than every key held (a build in order).
  void Append(const Key& key, const Value& value) {
    m_hint = false;
    SGroup* g = m_groups.empty() ? nullptr : m_groups.back().get();
    SBlock* b = g ? g->blocks[g->count - 1] : nullptr;
    if (!b || b->count == kBlockCap) {
      if (!g || g->count == kGroupCap) {
        m_groups.push_back(std::make_unique<SGroup>());
        m_groupFirst.push_back(key);
        g = m_groups.back().get();
      }
      b = new SBlock();
      g->blocks[g->count] = b;
      g->first[g->count] = key;
      ++g->count;
    }
    b->keys[b->count] = key;
    b->values[b->count] = value;
    ++b->count;
    ++m_size;
  }

  // Removes key when held.
  void Erase(const Key& key) {
    if (m_size == 0) return;
    uint32_t i;
    const SAt at = Locate(key, i);
    SBlock* b = &BlockAt(at);
    if (i == b->count || key < b->keys[i]) return;
    m_hint = false;
    std::copy(b->keys + i + 1, b->keys + b->count, b->keys + i);
    std::copy(b->values + i + 1, b->values + b->count, b->values + i);
    --b->count;
    --m_size;
    if (b->count == 0) {
      EraseBlock(at);
      return;
    }
    NoteFirst(at);
    // A block under a quarter full takes in its right neighbour, or goes into
    // its left one, when they fit in one block: the groups stay within a few
    // blocks per kBlockCap keys.
    if (b->count < kBlockCap / 4) {
      const SAt next = Next(at);
      if (next.g < m_groups.size() && b->count + BlockAt(next).count <= kBlockCap) {
        Merge(at, next);
      } else if (const SAt prev = Prev(at); prev.g < m_groups.size() && BlockAt(prev).count + b->count <= kBlockCap) {
        Merge(prev, at);
      }
    }
  }

 private:
  struct SBlock {
    uint32_t count = 0;
    Key keys[kBlockCap];
    Value values[kBlockCap];
    // From a pool of blocks (world/record_blocks.h), on huge pages as it grows.
    static void* operator new(size_t size) {
      static_assert(sizeof(SBlock) >= sizeof(void*));
      (void)size;
      return TRecordPool<sizeof(SBlock)>::Instance().Take();
    }
    static void operator delete(void* block) { TRecordPool<sizeof(SBlock)>::Instance().Give(block); }
  };
  struct SGroup {
    uint32_t count = 0;
    Key first[kGroupCap];  // each block's first key
    SBlock* blocks[kGroupCap];
  };
  // A block's place: its group and its index there (g past the last group: none).
  struct SAt {
    size_t g;
    uint32_t b;
  };

  SBlock& BlockAt(SAt at) const { return *m_groups[at.g]->blocks[at.b]; }
  SAt Next(SAt at) const {
    if (at.b + 1 < m_groups[at.g]->count) return {at.g, at.b + 1};
    return {at.g + 1, 0};
  }
  // The block before (g past the last group when there is none).
  SAt Prev(SAt at) const {
    if (at.b > 0) return {at.g, at.b - 1};
    if (at.g == 0) return {m_groups.size(), 0};
    return {at.g - 1, m_groups[at.g - 1]->count - 1};
  }
  const Value* FirstOfNext(SAt at) const {
    const SAt next = Next(at);
    return next.g < m_groups.size() ? &BlockAt(next).values[0] : nullptr;
  }
  // After the block's first key may have changed: the group's entry, and
  // the groups' when the block is its group's first.
  void NoteFirst(SAt at) {
    SGroup& g = *m_groups[at.g];
    g.first[at.b] = g.blocks[at.b]->keys[0];
    if (at.b == 0) m_groupFirst[at.g] = g.first[0];
  }
  // Lists a block right after at (a group that is full splits in halves,
  // and at follows its block); answers the new block's place.
  SAt InsertBlockAfter(SAt& at, SBlock* block) {
    SGroup* g = m_groups[at.g].get();
    if (g->count == kGroupCap) {
      auto right = std::make_unique<SGroup>();
      const uint32_t half = kGroupCap / 2;
      right->count = kGroupCap - half;
      std::copy(g->first + half, g->first + kGroupCap, right->first);
      std::copy(g->blocks + half, g->blocks + kGroupCap, right->blocks);
      g->count = half;
      m_groupFirst.insert(m_groupFirst.begin() + std::ptrdiff_t(at.g) + 1, right->first[0]);
      m_groups.insert(m_groups.begin() + std::ptrdiff_t(at.g) + 1, std::move(right));
      if (at.b >= half) {
        ++at.g;
        at.b -= half;
        g = m_groups[at.g].get();
      }
    }
    const uint32_t b = at.b + 1;
    std::copy_backward(g->first + b, g->first + g->count, g->first + g->count + 1);
    std::copy_backward(g->blocks + b, g->blocks + g->count, g->blocks + g->count + 1);
    g->blocks[b] = block;
    g->first[b] = block->keys[0];
    ++g->count;
    return {at.g, b};
  }
  // Unlists and frees the block at; a group left empty goes, and one under
  // a quarter full joins a neighbour they fit in together.
  void EraseBlock(SAt at) {
    SGroup& g = *m_groups[at.g];
    delete g.blocks[at.b];
    std::copy(g.first + at.b + 1, g.first + g.count, g.first + at.b);
    std::copy(g.blocks + at.b + 1, g.blocks + g.count, g.blocks + at.b);
    --g.count;
    if (g.count == 0) {
      m_groupFirst.erase(m_groupFirst.begin() + std::ptrdiff_t(at.g));
      m_groups.erase(m_groups.begin() + std::ptrdiff_t(at.g));
      return;
    }
    m_groupFirst[at.g] = g.first[0];
    if (g.count < kGroupCap / 4) {
      if (at.g + 1 < m_groups.size() && g.count + m_groups[at.g + 1]->count <= kGroupCap) {
        MergeGroups(at.g);
      } else if (at.g > 0 && m_groups[at.g - 1]->count + g.count <= kGroupCap) {
        MergeGroups(at.g - 1);
      }
    }
  }
  // Moves group gi + 1's blocks onto the end of group gi and drops it.
  void MergeGroups(size_t gi) {
    SGroup& a = *m_groups[gi];
    SGroup& b = *m_groups[gi + 1];
    std::copy(b.first, b.first + b.count, a.first + a.count);
    std::copy(b.blocks, b.blocks + b.count, a.blocks + a.count);
    a.count += b.count;
    m_groupFirst.erase(m_groupFirst.begin() + std::ptrdiff_t(gi) + 1);
    m_groups.erase(m_groups.begin() + std::ptrdiff_t(gi) + 1);
  }

  // The block of key (BlockOf) and key's place in it (LowerIn). The last
  // answer is kept until the map changes: the room asks about one depth a
  // few times in a row (is there a layer of it, where does a new one go,
  // note it), and a repeated question costs a comparison.
  SAt Locate(const Key& key, uint32_t& lower) const {
    if (m_hint && !(key < m_hintKey) && !(m_hintKey < key)) {
      lower = m_hintLower;
      return m_hintAt;
    }
    const SAt at = BlockOf(key);
    lower = LowerIn(BlockAt(at), key);
    m_hint = true;
    m_hintKey = key;
    m_hintAt = at;
    m_hintLower = lower;
    return at;
  }
  // The group whose range holds key: the last whose first key is not above
  // it, or the first.
  size_t GroupOf(const Key& key) const {
    const size_t above = Partition(m_groupFirst.data(), m_groupFirst.size(), [&](const Key& k) { return !(key < k); });
    return above == 0 ? 0 : above - 1;
  }
  // The block whose range holds key, the same way within its group.
  SAt BlockOf(const Key& key) const {
    const size_t g = GroupOf(key);
    const SGroup& group = *m_groups[g];
    const size_t above = Partition(group.first, group.count, [&](const Key& k) { return !(key < k); });
    return {g, uint32_t(above == 0 ? 0 : above - 1)};
  }
  static uint32_t LowerIn(const SBlock& b, const Key& key) {
    // The halving reads a line of keys a step, each step waiting on the
    // last: every line of the block (a block of 32 is a few lines) is asked
    // for at once first, before its count is read, so that the count, the
    // keys and the value found are one wait, not one after another.
    const auto block = reinterpret_cast<uintptr_t>(&b);
    for (uintptr_t line = block & ~uintptr_t(63); line < block + sizeof(SBlock); line += 64)
      Cache_Prefetch(reinterpret_cast<const void*>(line));
    return uint32_t(Partition(b.keys, b.count, [&](const Key& k) { return k < key; }));
  }
  // The number of keys, from the first, that before holds for (the keys are
  // sorted, so before holds for a prefix of them). The halving takes the
  // same steps whatever the keys, and each step is a select, not a branch:
  // the depths a room asks about are spread, and a branch on each
  // comparison would miss about half the time.
  template <typename Before>
  static size_t Partition(const Key* keys, size_t n, Before before) {
    if (n == 0) return 0;
    const Key* base = keys;
    while (n > 1) {
      const size_t half = n / 2;
      base = before(base[half]) ? base + half : base;
      n -= half;
    }
    return size_t(base - keys) + (before(*base) ? 1 : 0);
  }
  // Moves block at's right neighbour next's entries onto the end of at's
  // and drops it.
  void Merge(SAt at, SAt next) {
    SBlock& a = BlockAt(at);
    SBlock& b = BlockAt(next);
    std::copy(b.keys, b.keys + b.count, a.keys + a.count);
    std::copy(b.values, b.values + b.count, a.values + a.count);
    a.count += b.count;
    b.count = 0;
    EraseBlock(next);
  }

  std::vector<Key> m_groupFirst;
  std::vector<std::unique_ptr<SGroup>> m_groups;
  size_t m_size = 0;
  // Locate's last answer, true while m_hint holds.
  mutable bool m_hint = false;
  mutable Key m_hintKey{};
  mutable SAt m_hintAt{};
  mutable uint32_t m_hintLower = 0;
};
