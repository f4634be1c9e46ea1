// Mark and sweep over the object table. The mark bitmap has one bit per
// table entry, sized by the table's capacity so that every index an object
// can hold has its bit; bits beyond the capacity are set before the sweep.
//
// Roots: the global object; what the higher folders' root markers reach
// (the running room's active and deactivated instances, the layer-script
// instance, every ds_map); the script exception in flight. What a mark
// reaches does not depend on the order of the roots after the global object.
//
// Instances belong to their rooms: the sweep and the shutdown free leave
// them to their owner, which deletes them.
#include "interpreter/vm_gc.h"

#include <vector>

#include "foundation/object.h"
#include "foundation/object_serials.h"
#include "foundation/run_globals.h"
#include "interpreter/object_ops.h"
#include "interpreter/vm_exceptions.h"
#include "foundation/ds_mutex.h"
#include "interpreter/vm_instances.h"

namespace {

// Constant-initialised, so registration at static start-up finds them ready.
constexpr int32_t kRootMarkerSlots = 8;
TVMRootMarker g_rootMarkers[kRootMarkerSlots] = {};
int32_t g_rootMarkerCount = 0;

void MarkRoots(uint32_t* bitmap, int32_t bitCount) {
  GC_MarkObject(GlobalObject, bitmap, bitCount);
  for (int32_t i = 0; i < g_rootMarkerCount; ++i) g_rootMarkers[i](bitmap, bitCount);
  // An exception on its way, and those the finally blocks in progress hold.
  GC_MarkValue(&JS_ExceptionState.thrown, bitmap, bitCount);
  for (SVMFinallyCompletion& c : JS_ExceptionState.finallies) GC_MarkValue(&c.thrown, bitmap, bitCount);
}

// Instances belong to their rooms until they are retired.
bool Owned(const CObjectBase* object) {
  return object->m_kind == OBJECT_KIND_INSTANCE && !VM_Instances.retired(object);
}

// An instance is deleted as what it is (the destructor is virtual).
void Release(CObjectBase* object) {
  if (object->m_kind == OBJECT_KIND_INSTANCE) delete object;
  else CObjectBase::Free(object);
}

}  // namespace

void VM_AddRootMarker(TVMRootMarker marker) {
  if (!marker) return;
  for (int32_t i = 0; i < g_rootMarkerCount; ++i)
    if (g_rootMarkers[i] == marker) return;
  if (g_rootMarkerCount < kRootMarkerSlots) g_rootMarkers[g_rootMarkerCount++] = marker;
}

int32_t VM_CollectGarbage(CObjectBase* query) {
  if (!Game_ObjectRuntime) return 0;
  ++GC_CollectionStamp;
  uint32_t n = ObjectTable.capacity;
  std::vector<uint32_t> bitmap((n + 31) / 32 + 1, 0);
  MarkRoots(bitmap.data(), static_cast<int32_t>(n));
  if (query) {
    int32_t index = query->m_tableIndex;
    if (index < 0 || uint32_t(index) >= n) return 1;
    return (bitmap[uint32_t(index) / 32] & (1u << (index & 31))) == 0 ? 1 : 0;
  }
  if (n % 32) bitmap[n / 32] |= ~0u << (n % 32);
  for (uint32_t i = 0; i < n && i < ObjectTable.capacity; ++i) {
    if (bitmap[i / 32] & (1u << (i & 31))) continue;
    CObjectBase* object = ObjectTable.entries[i];
    if (object && !Owned(object)) Release(object);
  }
  return 0;
}

void VM_CollectSince(uint64_t serial) {
  if (!Game_ObjectRuntime) return;
  ++GC_CollectionStamp;
  const uint32_t n = ObjectTable.capacity;
  const uint64_t newest = ObjectTable_Made();
  std::vector<uint32_t> bitmap((n + 31) / 32 + 1, 0);
  MarkRoots(bitmap.data(), static_cast<int32_t>(n));
  for (uint32_t i = 0; i < n; ++i) {
    CObjectBase* object = ObjectTable.entries[i];
    // (Instances, which stay, hold what they hold; retired ones too.)
    if (object && (ObjectTable_SerialAt(i) <= serial || object->m_kind == OBJECT_KIND_INSTANCE))
      GC_MarkObject(object, bitmap.data(), static_cast<int32_t>(n));
  }
  // (A freed object's "dispose" call may make objects: those are newer
  // than the walk and stay.)
  for (uint32_t i = 0; i < n && i < ObjectTable.capacity; ++i) {
    if (bitmap[i / 32] & (1u << (i & 31))) continue;
    CObjectBase* object = ObjectTable.entries[i];
    const uint64_t made = ObjectTable_SerialAt(i);
    if (object && made > serial && made <= newest && object->m_kind != OBJECT_KIND_INSTANCE) Release(object);
  }
}

void VM_FreeAllObjects() {
  if (!Game_ObjectRuntime) return;
  ObjectBase_DisposeCalls = false;
  bool freed = true;
  while (freed) {
    freed = false;
    for (uint32_t i = 0; i < ObjectTable.capacity; ++i) {
      CObjectBase* object = ObjectTable.entries[i];
      if (!object || Owned(object)) continue;
      Release(object);
      freed = true;
    }
  }
  GlobalObject = nullptr;
  JS_CurrentScope = nullptr;
  VM_ObjectOps.clearRuntime();
  JS_ResetExceptionState();
  ObjectBase_DisposeCalls = true;
}

void VM_ResetObjectPools() {
  if (!Game_ObjectRuntime) return;
  for (SIdMap& map : IdMaps) IdMap_Clear(map);
}
