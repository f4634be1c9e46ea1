#include "library/ds_map.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "library/ds_core.h"
#include "library/ds_mutex.h"

namespace {
bool SameKey(const SValue& a, const SValue& b) {
  uint32_t kind = SValue_Kind(a);
  if (kind != SValue_Kind(b)) return false;
  if (kind == VALUE_STRING) {
    const char* left = a.pRefString != nullptr && a.pRefString->m_pString != nullptr ? a.pRefString->m_pString : "";
    const char* right = b.pRefString != nullptr && b.pRefString->m_pString != nullptr ? b.pRefString->m_pString : "";
    return std::strcmp(left, right) == 0;
  }
  if (kind == VALUE_REAL) return a.val == b.val;
  return a.v64 == b.v64;
}
}  // namespace

CDsMap::~CDsMap() {
  for (auto& [key, value] : m_entries) {
    SValue_Free(key);
    SValue_Free(value);
  }
}

void CDsMap::Mark(uint32_t* bitmap, int32_t bitCount) {
  for (auto& [key, value] : m_entries) {
    GC_MarkValue(&key, bitmap, bitCount);
    GC_MarkValue(&value, bitmap, bitCount);
  }
}

int32_t CDsMap::Add(const SValue& key, const SValue& value) {
  if (Find(key) != nullptr) return 0;
  SValue storedKey{}, storedValue{};
  SValue_Copy(storedKey, key);
  SValue_Copy(storedValue, value);
  m_entries.emplace_back(storedKey, storedValue);
  return 1;
}

SValue* CDsMap::Find(const SValue& key) {
  for (auto& [stored, value] : m_entries)
    if (SameKey(stored, key)) return &value;
  return nullptr;
}

namespace {
void ReleaseMap(void* map) { delete static_cast<CDsMap*>(map); }
void MarkMap(void* map, uint32_t* bitmap, int32_t bitCount) { static_cast<CDsMap*>(map)->Mark(bitmap, bitCount); }
}  // namespace

int32_t DsMap_AllocateId() { return DsTable_Allocate(DS_MapTable()); }

void DsMap_Store(int32_t id, CDsMap* map) {
  DsTable_SetHandlers(DS_MapTable(), ReleaseMap, MarkMap);
  DsTable_Store(DS_MapTable(), id, map);
}

CDsMap* DsMap_Get(int32_t id) {
  DsMutexLock lock;
  return static_cast<CDsMap*>(DsTable_Get(DS_MapTable(), id));
}

void DsMap_DestroyById(int32_t id) { DsTable_Free(DS_MapTable(), id); }
