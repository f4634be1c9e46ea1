// ds_map: the script-visible map of values and the global table of maps.
// This body serves the asynchronous request records: create, add, find,
// destroy. The data-structure library replaces it with the full container.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/value.h"

class CDsMap {
 public:
  CDsMap() = default;
  ~CDsMap();
  CDsMap(const CDsMap&) = delete;
  CDsMap& operator=(const CDsMap&) = delete;

  // Inserts copies of key -> value when the key is absent (1); a present key is left unchanged (0).
  int32_t Add(const SValue& key, const SValue& value);
  // The value stored under a key equal to the given one, or null.
  SValue* Find(const SValue& key);
  // Marks every object value held (keys and values) for the collector.
  void Mark(uint32_t* bitmap, int32_t bitCount);

 private:
  std::vector<std::pair<SValue, SValue>> m_entries;
};

// The maps live in the map table of library/ds_core.h, guarded by "DsMutex".
// Under "DsMutex": the first empty slot (the table grows by 16 slots when
// full); the caller stores its new map there with DsMap_Store.
int32_t DsMap_AllocateId();
// Stores a new map in an allocated id.
void DsMap_Store(int32_t id, CDsMap* map);
// The map in that slot, or null.
CDsMap* DsMap_Get(int32_t id);
// Destroys the map in that slot and empties it; nothing for an empty or unknown slot.
void DsMap_DestroyById(int32_t id);
