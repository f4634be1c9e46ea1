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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/object.h"
#include "foundation/object_serials.h"
#include "foundation/run_globals.h"
#include "foundation/test_settings.h"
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

namespace {

// The stress setting (VANTOR_GC_STRESS set and not "0" at start-up).
const bool g_stress = TestSetting_On(ETestSetting::kCollectorStress);
// VANTOR_GC_REPORT set at start-up: each collection at a delivery says so
// on standard error (tests count them).
const bool g_reportDeliveries = TestSetting_Text(ETestSetting::kCollectorReport) != nullptr;
// The table's count and ObjectTable_Made after the last collection, and
// the collections made at deliveries.
uint32_t g_liveAfterCollection = 0;
uint64_t g_madeAtCollection = 0;
uint64_t g_collectionsAtDelivery = 0;

bool Marked(const std::vector<uint32_t>& bitmap, uint32_t index) {
  return (bitmap[index / 32] & (1u << (index & 31))) != 0;
}

void AfterCollection() {
  g_liveAfterCollection = ObjectTable.count;
  g_madeAtCollection = ObjectTable_Made();
}

// Under the stress setting every collection ends with the check that no
// object it kept because it is reachable holds one that is gone (freed,
// pooled): a reference the collector missed fails the run here, not later
// in a game. kept has the bit of each object to ask (n bits). Garbage that
// waits for the next collection is not asked: nothing reads it again.
void CheckKept(const std::vector<uint32_t>& kept, uint32_t n) {
  CObjectBase* freed = nullptr;
  if (CObjectBase* holder = GC_FindFreedReference(kept.data(), n, &freed)) {
    std::fprintf(stderr, "Collector check: object %p (%s) holds %p, which is not in the object table\n",
                 static_cast<void*>(holder), holder->m_pClassName ? holder->m_pClassName : "?",
                 static_cast<void*>(freed));
    std::abort();
  }
}

}  // namespace

uint64_t VM_CollectionsAtDelivery() { return g_collectionsAtDelivery; }

int32_t VM_CollectGarbage(CObjectBase* query) {
  if (!Game_ObjectRuntime) return 0;
  ++GC_CollectionStamp;
  uint32_t n = ObjectTable.capacity;
  std::vector<uint32_t> bitmap((n + 31) / 32 + 1, 0);
  MarkRoots(bitmap.data(), static_cast<int32_t>(n));
  if (query) {
    int32_t index = query->m_tableIndex;
    if (index < 0 || uint32_t(index) >= n) return 1;
    return Marked(bitmap, uint32_t(index)) ? 0 : 1;
  }
  const uint64_t newest = ObjectTable_Made();
  // The "dispose" methods of the objects that go run first, while every
  // object any of them reaches is still there. One may make an object
  // reachable again (store it in a global): the roots are marked again
  // then, and what they reach stays (a disposed object too, disposed again
  // when it goes later).
  bool disposed = false;
  for (uint32_t i = 0; i < n && i < ObjectTable.capacity; ++i) {
    CObjectBase* object = ObjectTable.entries[i];
    if (!object || Marked(bitmap, i) || ObjectTable_SerialAt(i) > newest || Owned(object)) continue;
    if (!ObjectBase_WillDispose(object)) continue;
    ObjectBase_RuntimeHooks().dispose(object);
    disposed = true;
  }
  if (disposed) {
    ++GC_CollectionStamp;
    std::fill(bitmap.begin(), bitmap.end(), 0u);
    MarkRoots(bitmap.data(), static_cast<int32_t>(n));
  }
  if (n % 32) bitmap[n / 32] |= ~0u << (n % 32);
  // (An object a "dispose" call made is newer than the mark and stays.)
  const bool disposeCalls = ObjectBase_DisposeCalls;
  ObjectBase_DisposeCalls = false;
  for (uint32_t i = 0; i < n && i < ObjectTable.capacity; ++i) {
    if (Marked(bitmap, i)) continue;
    CObjectBase* object = ObjectTable.entries[i];
    if (object && ObjectTable_SerialAt(i) <= newest && !Owned(object)) Release(object);
  }
  ObjectBase_DisposeCalls = disposeCalls;
  AfterCollection();
  // What the mark reached (the bits past n name no object).
  if (g_stress) CheckKept(bitmap, n);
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
  // No script may run while the exception is on its way: an object with a
  // "dispose" method stays, with what it reaches, for the step's
  // collection, which calls it.
  auto isNew = [&](uint32_t i) {
    const uint64_t made = ObjectTable_SerialAt(i);
    return made > serial && made <= newest;
  };
  for (uint32_t i = 0; i < n; ++i) {
    CObjectBase* object = ObjectTable.entries[i];
    if (object && !Marked(bitmap, i) && isNew(i) && ObjectBase_WillDispose(object))
      GC_MarkObject(object, bitmap.data(), static_cast<int32_t>(n));
  }
  for (uint32_t i = 0; i < n && i < ObjectTable.capacity; ++i) {
    if (Marked(bitmap, i)) continue;
    CObjectBase* object = ObjectTable.entries[i];
    if (object && isNew(i) && object->m_kind != OBJECT_KIND_INSTANCE) Release(object);
  }
  AfterCollection();
  if (!g_stress) return;
  // The older objects were all taken as reachable: what the roots reach is
  // asked, and what the collection kept of those made since serial.
  std::vector<uint32_t> kept((n + 31) / 32 + 1, 0);
  ++GC_CollectionStamp;
  MarkRoots(kept.data(), static_cast<int32_t>(n));
  for (uint32_t i = 0; i < n && i < ObjectTable.capacity; ++i)
    if (ObjectTable.entries[i] && isNew(i)) kept[i / 32] |= 1u << (i & 31);
  CheckKept(kept, n);
}

bool VM_CollectAtDelivery(uint64_t tryMade, uint32_t tryCount) {
  if (!Game_ObjectRuntime) return false;
  const uint32_t count = ObjectTable.count;
  const uint32_t live = g_liveAfterCollection;
  // Grown by VM_COLLECT_AT_DELIVERY since the try statement began and since
  // the last collection (so deliveries again and again to one handler do
  // not walk the table again), and by a quarter of what the last
  // collection left: the walk, which visits every live object, then costs
  // a bounded multiple of what was made since, however many objects live.
  // Short of that the step's collection takes what was made.
  const bool due = count >= tryCount + VM_COLLECT_AT_DELIVERY && count >= live + VM_COLLECT_AT_DELIVERY &&
                   count - live >= live / 4;
  // Under the stress setting: at every delivery after an object was made
  // since the last collection (one with nothing made since finds what that
  // one found, so a chain of finally blocks unwinding thousands of levels
  // collects once, not at each).
  if (!due && !(g_stress && ObjectTable_Made() != g_madeAtCollection)) return false;
  ++g_collectionsAtDelivery;
  if (g_reportDeliveries) std::fprintf(stderr, "Collector: collection at a delivery\n");
  VM_CollectSince(tryMade);
  return true;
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
  AfterCollection();
}

void VM_ResetObjectPools() {
  if (!Game_ObjectRuntime) return;
  for (SIdMap& map : IdMaps) IdMap_Clear(map);
}
