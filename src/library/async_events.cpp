#include "library/async_events.h"

#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "foundation/memory.h"
#include "foundation/value.h"
#include "library/buffer_table.h"
#include "library/ds_map.h"

namespace {

struct SPostedEvent {
  int32_t dsMap;
  uint32_t mapSerial;  // the posted map, told apart from a later map that reuses its id
  int32_t subtype;
  int32_t bufferIndex;  // -1: none
  uint32_t bufferSerial;  // the posted buffer, told apart from a later one in its slot

  static void* operator new(size_t size) { return MemoryManager::Alloc(size, kLoadSaveTag, __LINE__, true); }
  static void operator delete(void* block) { MemoryManager::Free(block); }
};

HTTP_REQ_CONTEXT* PostAsync(int32_t dsMap, int32_t bufferIndex, int32_t subtype) {
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(dsMap);
  auto* context =
      new SPostedEvent{dsMap, map != nullptr ? map->Serial() : 0, subtype, bufferIndex, Buffer_Serial(bufferIndex)};
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Process, AsyncEvent_Cleanup, context, true);
  record->m_Status = HTTP_STATUS_DONE;
  return record;
}
}  // namespace

HTTP_REQ_CONTEXT* LoadSave_PostAsyncEvent(int32_t dsMap, int32_t subtype) { return PostAsync(dsMap, -1, subtype); }

HTTP_REQ_CONTEXT* LoadSave_PostAsyncEventWithBuffer(int32_t dsMap, int32_t bufferIndex, int32_t subtype) {
  return PostAsync(dsMap, bufferIndex, subtype);
}

int32_t AsyncEvent_Process(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex) {
  const auto* posted = static_cast<const SPostedEvent*>(context);
  if (mapIndex != nullptr) *mapIndex = posted->dsMap;
  return posted->subtype;
}

void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* record) {
  auto* posted = static_cast<SPostedEvent*>(record->m_pContext);
  if (posted == nullptr) return;
  // Only the map that was posted: a script may have destroyed it and a new
  // map taken its id since.
  DsMap_DestroyIfSerial(posted->dsMap, posted->mapSerial);
  // Likewise only the buffer that was posted, never one that took its slot.
  if (posted->bufferIndex >= 0 && Buffer_Resolve(SBufferRef{posted->bufferIndex, posted->bufferSerial}) != nullptr)
    Buffer_Delete(posted->bufferIndex);
  delete posted;
  record->m_pContext = nullptr;
}

int32_t HttpHeaders_NewMap() {
  DsMutexLock lock;
  int32_t id = DsMap_AllocateId();
  DsMap_Store(id, new CDsMap());
  return id;
}

void HttpHeaders_Add(int32_t map, const char* name, const char* value) {
  DsMutexLock lock;
  CDsMap* headers = DsMap_Get(map);
  if (headers == nullptr) return;
  SValue key{}, text{};
  SValue_InitString(key, name);
  SValue_InitString(text, value);
  headers->Add(key, text);
  SValue_Free(key);
  SValue_Free(text);
}
