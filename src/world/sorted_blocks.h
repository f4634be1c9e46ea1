// TSortedBlocks: an ordered map of unique keys to values held in blocks of
// up to kCap sorted entries, with a flat directory of each block's first key.
// A search is a binary search over the directory (contiguous keys) and one
// inside a block; an insertion or erasure moves at most a block's entries
// and, when a block splits or empties, the directory's. With the room's
// depths (hundreds of thousands of keys) this touches a few cache lines
// where a balanced tree of nodes touches one per level.
//
// Keys compare with `<` only; the caller keeps keys that do not order
// (NaN) out of it. Main thread only, as the world is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "world/record_blocks.h"

template <typename Key, typename Value>
class TSortedBlocks {
 public:
  static constexpr uint32_t kCap = 128;

  TSortedBlocks() = default;
  TSortedBlocks(const TSortedBlocks&) = delete;
  TSortedBlocks& operator=(const TSortedBlocks&) = delete;

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  void clear() {
    m_first.clear();
    m_blocks.clear();
    m_size = 0;
    m_hint = false;
  }

  // The value of key, or null.
  const Value* Find(const Key& key) const {
    if (m_size == 0) return nullptr;
    uint32_t i;
    const SBlock& b = *m_blocks[Locate(key, i)];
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
    const size_t bi = Locate(key, i);
    const SBlock& b = *m_blocks[bi];
    if (i < b.count && !(key < b.keys[i])) {
      held = true;
      ++i;  // keys are unique
    }
    if (i < b.count) return &b.values[i];
    return bi + 1 < m_blocks.size() ? &m_blocks[bi + 1]->values[0] : nullptr;
  }
  // The value of the least key not less than key, or null.
  const Value* From(const Key& key) const {
    if (m_size == 0) return nullptr;
    uint32_t i;
    const size_t bi = Locate(key, i);
    const SBlock& b = *m_blocks[bi];
    if (i < b.count) return &b.values[i];
    return bi + 1 < m_blocks.size() ? &m_blocks[bi + 1]->values[0] : nullptr;
  }

  // Sets key's value, adding the key when it is new.
  void Set(const Key& key, const Value& value) {
    if (m_size == 0) {
      m_blocks.push_back(std::make_unique<SBlock>());
      m_first.push_back(key);
      m_hint = false;
    }
    uint32_t i;
    size_t bi = Locate(key, i);
    SBlock* b = m_blocks[bi].get();
    m_hint = false;
    if (i < b->count && !(key < b->keys[i])) {
      b->values[i] = value;
      return;
    }
    if (b->count == kCap) {
      // Split in halves; the new key goes into the half that holds its place.
      auto right = std::make_unique<SBlock>();
      const uint32_t half = kCap / 2;
      right->count = kCap - half;
      std::copy(b->keys + half, b->keys + kCap, right->keys);
      std::copy(b->values + half, b->values + kCap, right->values);
      b->count = half;
      m_first.insert(m_first.begin() + bi + 1, right->keys[0]);
      m_blocks.insert(m_blocks.begin() + bi + 1, std::move(right));
      if (i > half) {
        ++bi;
        i -= half;
        b = m_blocks[bi].get();
      }
    }
    std::copy_backward(b->keys + i, b->keys + b->count, b->keys + b->count + 1);
    std::copy_backward(b->values + i, b->values + b->count, b->values + b->count + 1);
    b->keys[i] = key;
    b->values[i] = value;
    ++b->count;
    m_first[bi] = b->keys[0];
    ++m_size;
  }

  // Adds a key greater than every key held (a build in order).
  void Append(const Key& key, const Value& value) {
    m_hint = false;
    if (m_blocks.empty() || m_blocks.back()->count == kCap) {
      m_blocks.push_back(std::make_unique<SBlock>());
      m_first.push_back(key);
    }
    SBlock& b = *m_blocks.back();
    b.keys[b.count] = key;
    b.values[b.count] = value;
    ++b.count;
    ++m_size;
  }

  // Removes key when held.
  void Erase(const Key& key) {
    if (m_size == 0) return;
    uint32_t i;
    size_t bi = Locate(key, i);
    SBlock* b = m_blocks[bi].get();
    if (i == b->count || key < b->keys[i]) return;
    m_hint = false;
    std::copy(b->keys + i + 1, b->keys + b->count, b->keys + i);
    std::copy(b->values + i + 1, b->values + b->count, b->values + i);
    --b->count;
    --m_size;
    if (b->count == 0) {
      m_first.erase(m_first.begin() + bi);
      m_blocks.erase(m_blocks.begin() + bi);
      return;
    }
    m_first[bi] = b->keys[0];
    // A block under a quarter full takes in its right neighbour, or goes into
    // its left one, when they fit in one block: the directory stays within
    // a few entries per kCap keys.
    if (b->count < kCap / 4) {
      if (bi + 1 < m_blocks.size() && b->count + m_blocks[bi + 1]->count <= kCap) {
        Merge(bi);
      } else if (bi > 0 && m_blocks[bi - 1]->count + b->count <= kCap) {
        Merge(bi - 1);
      }
    }
  }

 private:
  struct SBlock {
    uint32_t count = 0;
    Key keys[kCap];
    Value values[kCap];
    // From a pool of blocks (world/record_blocks.h), on huge pages as it grows.
    static void* operator new(size_t size) {
      static_assert(sizeof(SBlock) >= sizeof(void*));
      (void)size;
      return TRecordPool<sizeof(SBlock)>::Instance().Take();
    }
    static void operator delete(void* block) { TRecordPool<sizeof(SBlock)>::Instance().Give(block); }
  };

  // The block of key (BlockOf) and key's place in it (LowerIn). The last
  // answer is kept until the map changes: the room asks about one depth a
  // few times in a row (is there a layer of it, where does a new one go,
  // note it), and a repeated question costs a comparison.
  size_t Locate(const Key& key, uint32_t& lower) const {
    if (m_hint && !(key < m_hintKey) && !(m_hintKey < key)) {
      lower = m_hintLower;
      return m_hintBlock;
    }
    const size_t bi = BlockOf(key);
    lower = LowerIn(*m_blocks[bi], key);
    m_hint = true;
    m_hintKey = key;
    m_hintBlock = bi;
    m_hintLower = lower;
    return bi;
  }
  // The block whose range holds key: the last whose first key is not above
  // it, or the first.
  size_t BlockOf(const Key& key) const {
    const size_t above = Partition(m_first.data(), m_first.size(), [&](const Key& k) { return !(key < k); });
    return above == 0 ? 0 : above - 1;
  }
  static uint32_t LowerIn(const SBlock& b, const Key& key) {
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
  // Moves block bi + 1's entries onto the end of block bi and drops it.
  void Merge(size_t bi) {
    SBlock& a = *m_blocks[bi];
    SBlock& b = *m_blocks[bi + 1];
    std::copy(b.keys, b.keys + b.count, a.keys + a.count);
    std::copy(b.values, b.values + b.count, a.values + a.count);
    a.count += b.count;
    m_first.erase(m_first.begin() + bi + 1);
    m_blocks.erase(m_blocks.begin() + bi + 1);
  }

  std::vector<Key> m_first;
  std::vector<std::unique_ptr<SBlock>> m_blocks;
  size_t m_size = 0;
  // Locate's last answer, true while m_hint holds.
  mutable bool m_hint = false;
  mutable Key m_hintKey{};
  mutable size_t m_hintBlock = 0;
  mutable uint32_t m_hintLower = 0;
};
