#include "library/ds_map.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "library/ds_mutex.h"

CDsMap** DS_MapTable = nullptr;
int32_t DS_MapTableCount = 0;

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

int32_t DsMap_AllocateId() {
  DsMutexLock lock;
  for (int32_t id = 0; id < DS_MapTableCount; ++id)
    if (DS_MapTable[id] == nullptr) return id;
  int32_t id = DS_MapTableCount;
  DS_MapTableCount += 16;
  DS_MapTable = static_cast<CDsMap**>(MemoryManager::ReAlloc(
      DS_MapTable, uint64_t(DS_MapTableCount) * sizeof(CDsMap*), "Files/Support/Support_Data_Structures", __LINE__));
  for (int32_t slot = id; slot < DS_MapTableCount; ++slot) DS_MapTable[slot] = nullptr;
  return id;
}

CDsMap* DsMap_Get(int32_t id) {
  DsMutexLock lock;
  return id >= 0 && id < DS_MapTableCount ? DS_MapTable[id] : nullptr;
}

void DsMap_DestroyById(int32_t id) {
  DsMutexLock lock;
  if (id < 0 || id >= DS_MapTableCount || DS_MapTable[id] == nullptr) return;
  delete DS_MapTable[id];
  DS_MapTable[id] = nullptr;
}
