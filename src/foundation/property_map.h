// Property maps (variable id -> value cell) and the slab their cells come from.
#pragma once

#include <cstdint>

#include "foundation/hash_map.h"
#include "foundation/memory.h"
#include "foundation/value.h"

// Entries own their cells; cells come from ValueSlab.
using CPropertyMap = CHashMap<SIntKeyTraits, SValue*>;

void PropertyMap_Insert(CPropertyMap* map, int32_t key, SValue* cell);
void PropertyMap_Grow(CPropertyMap* map);

// A pool of 16-byte value cells carved from 1 MiB chunks. Chunks stay until
// the slab itself goes; released cells are reused last in, first out, before
// the cells of the newest chunk never taken (highest first), which are
// written only when taken.
class CValueSlab : public CMemoryPool {
 public:
  static constexpr uint64_t kChunkBytes = 1048608;
  static constexpr uint64_t kFirstCell = 32;
  static constexpr uint64_t kCellsEnd = 1048592;  // one past the last cell
  static constexpr int32_t kCellsPerChunk = int32_t((kCellsEnd - kFirstCell) / sizeof(SValue));

  CValueSlab() = default;
  ~CValueSlab() override;
  CValueSlab(const CValueSlab&) = delete;
  CValueSlab& operator=(const CValueSlab&) = delete;

  uint64_t BlockSize() const override { return sizeof(SValue); }
  // Takes back a cell of one of this slab's chunks; any other pointer
  // answers false and is not taken.
  bool Release(void* cell) override;
  // Stops the program when a free cell lies in none of the slab's chunks.
  void CheckConsistency() override;

  // A cell off the free list (a new chunk when the list is empty); its
  // contents are whatever its last user left.
  SValue* Take();
  bool Owns(const void* cell) const;

  int32_t UsedCount() const { return m_UsedCount; }
  int32_t FreeCount() const { return m_FreeCount; }

 private:
  void AddChunk();

  SValue* m_pFresh = nullptr;     // the next never-taken cell, or null
  SValue* m_pFreshEnd = nullptr;  // the newest chunk's lowest cell
};

// The cells of every object's property map; it lives as long as the process.
extern CValueSlab& ValueSlab;
