#include "library/ds_async.h"

#include <cstdarg>
#include <vector>

#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_map.h"
#include "library/library_services.h"

int32_t DsMap_CreateFromPairs(const SDsPair* pairs, int32_t count) {
  // Filled before it has an id, so no other thread sees it half-made.
  auto* map = new CDsMap(CDsMap::kDefaultBuckets);
  for (int32_t i = 0; i < count; ++i)
    if (pairs[i].key != nullptr) map->AddStringKey(pairs[i].key, pairs[i].text, pairs[i].real);
  DsMutexLock lock;
  int32_t id = DsMap_AllocateId();
  DsMap_Store(id, map);
  return id;
}

int32_t DsMap_CreateFromPairsV(int32_t count, ...) {
  std::vector<SDsPair> pairs;
  va_list list;
  va_start(list, count);
  for (int32_t i = 0; i < count; ++i) {
    SDsPair pair;
    pair.key = va_arg(list, const char*);
    pair.real = va_arg(list, double);
    pair.text = va_arg(list, const char*);
    pairs.push_back(pair);
  }
  va_end(list);
  return DsMap_CreateFromPairs(pairs.data(), count);
}

CDsMap* DsMap_GetById(int32_t id) {
  if (id < 0 || id >= DS_MapTable().capacity) return nullptr;
  return DsMap_Get(id);
}

int32_t DsMap_TryAddRealById(int32_t id, const char* key, double value) {
  if (key == nullptr || id < 0 || id >= DS_MapTable().capacity) return 0;
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (map == nullptr) return 0;
  map->AddStringKey(key, nullptr, value);
  return 1;
}

void DS_FreeAll() {
  DsMutexLock lock;
  // Maps and lists first (their nested containers go with them), then the other kinds.
  SDsIdTable* const tables[] = {&DS_MapTable(),   &DS_ListTable(),     &DS_StackTable(),
                                &DS_QueueTable(), &DS_PriorityTable(), &DS_GridTable()};
  for (SDsIdTable* table : tables) DsTable_FreeAll(*table);
  // The tables are as at start: the next container of each kind is 0 again,
  // and an id of one that was freed here is out of range.
  for (SDsIdTable* table : tables) DsTable_ReleaseArrays(*table);
}
