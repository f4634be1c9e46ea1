// TIdTable: a flat table from int32 ids to pointers, for the room's lookups of
// layer elements by element id and by instance id. Open addressing with
// linear probing, at most half full, doubling; removal moves back the entries
// after the freed slot, so no tombstones build up. Nothing is allocated until
// the first entry; Clear gives the storage back. Tables of 2 MiB and more lie
// on huge pages (a room of 100,000 instances: a thousand page faults fewer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/memory.h"
#include "foundation/prefetch.h"
#include "world/record_blocks.h"

// The home slot of an id in a table of 2^(32 - shift) slots (at least 4):
// four ids in a row (the same id / 4) get four slots side by side, one cache
// line of 16-byte entries, each such run of ids a run of slots picked by a
// multiplicative hash of id / 4. (Longer runs make longer clusters, which a
// removal walks to their end.)
inline size_t IdTable_Home(int32_t id, uint32_t shift) {
  const uint32_t u = static_cast<uint32_t>(id);
  return ((size_t((u >> 2) * 0x9E3779B9u) >> shift) & ~size_t(3)) | (u & 3);
}

template <typename T>
class TIdTable {
 public:
  TIdTable() = default;
  ~TIdTable() { Release(m_slots, m_size); }
  TIdTable(const TIdTable&) = delete;
  TIdTable& operator=(const TIdTable&) = delete;

  // The pointer stored for id, or null.
  T* Find(int32_t id) const {
    if (!m_count) return nullptr;
    for (size_t i = Home(id); m_slots[i].value; i = Next(i))
      if (m_slots[i].key == id) return m_slots[i].value;
    return nullptr;
  }
  // Stores value (not null) for id, replacing what id had.
  void Set(int32_t id, T* value) {
    if (m_count) {
      for (size_t i = Home(id); m_slots[i].value; i = Next(i))
        if (m_slots[i].key == id) {
          m_slots[i].value = value;
          return;
        }
    }
    if (2 * (m_count + 1) > m_size) Resize(m_size ? m_size * 2 : 16);
    Place(id, value);
    ++m_count;
  }
  // Takes id out; false when it was not there.
  bool Erase(int32_t id) {
    if (!m_count) return false;
    size_t i = Home(id);
    for (; m_slots[i].value; i = Next(i))
      if (m_slots[i].key == id) break;
    if (!m_slots[i].value) return false;
    for (size_t j = Next(i);; j = Next(j)) {
      if (!m_slots[j].value) break;
      const size_t home = Home(m_slots[j].key);
      // j's entry may move to i when i lies on its probe from home to j.
      const bool reachable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (!reachable) continue;
      m_slots[i] = m_slots[j];
      i = j;
    }
    m_slots[i].value = nullptr;
    --m_count;
    return true;
  }
  void Clear() {
    Release(m_slots, m_size);
    m_slots = nullptr;
    m_size = m_count = 0;
    m_shift = 32;
  }
  size_t Count() const { return m_count; }
  // Asks the cache for id's home slot (where a Find starts) and the line
  // after it: a table near half full has runs of entries past a home, and a
  // Set or an Erase walks to a run's end.
  void Prefetch(int32_t id) const {
    if (!m_count) return;
    const size_t home = Home(id);
    Cache_Prefetch(&m_slots[home]);
    Cache_Prefetch(&m_slots[(home + 4) & (m_size - 1)]);
  }

 private:
  struct SSlot {
    int32_t key;
    T* value;  // null: free
  };
  // Four ids in a row share a home run of four slots (a cache line), in
  // their order; the runs are spread by a multiplicative hash. Ids are given
  // out one after another, so the entries of records made together lie
  // together, where a hash of each id would make every entry another line.
  size_t Home(int32_t id) const { return IdTable_Home(id, m_shift); }
  size_t Next(size_t i) const { return (i + 1) & (m_size - 1); }
  void Place(int32_t id, T* value) {
    size_t i = Home(id);
    while (m_slots[i].value) i = Next(i);
    m_slots[i] = SSlot{id, value};
  }
  void Resize(size_t size) {
    SSlot* old = m_slots;
    const size_t oldSize = m_size;
    m_slots = Allocate(size);
    m_size = size;
    m_shift = 32;
    for (size_t n = size; n > 1; n >>= 1) --m_shift;
    for (size_t k = 0; k < oldSize; ++k)
      if (old[k].value) Place(old[k].key, old[k].value);
    Release(old, oldSize);
  }

  // From 2 MiB on a table is a block of its own on huge pages, made present
  // at once: a table at most half full of ids in runs of four has entries
  // in every 2 MiB of it.
  static constexpr size_t kHuge = size_t(2) << 20;
  static SSlot* Allocate(size_t size) {
    const size_t bytes = size * sizeof(SSlot);
    if (bytes >= kHuge) return static_cast<SSlot*>(Memory_MapHuge(bytes, true));  // zero already
    // A new table is written all over at once: its pages are made present
    // together, not one fault each.
    if (bytes < kRecordBlockPrefault) {
      void* block = std::calloc(size, sizeof(SSlot));
      if (!block) throw std::bad_alloc();
      return static_cast<SSlot*>(block);
    }
    void* block = std::malloc(bytes);
    if (!block) throw std::bad_alloc();
    Memory_Prefault(block, bytes);
    std::memset(block, 0, bytes);
    return static_cast<SSlot*>(block);
  }
  static void Release(SSlot* slots, size_t size) {
    if (size * sizeof(SSlot) >= kHuge) Memory_UnmapHuge(slots, size * sizeof(SSlot));
    else std::free(slots);
  }

  SSlot* m_slots = nullptr;
  size_t m_size = 0, m_count = 0;
  uint32_t m_shift = 32;
};
