// The GC owner stack: the objects whose slots the running code writes, so
// that the write barrier knows the owner of a stored object reference. Used
// only in the object runtime.
#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"

namespace {
CObjectBase** g_owners = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;
}  // namespace

void VM_PushGCOwner(CObjectBase* object) {
  if (!Game_ObjectRuntime) return;
  if (g_count == g_capacity) {
    g_capacity = g_capacity == 0 ? 1 : g_capacity * 2;
    g_owners = static_cast<CObjectBase**>(
        MemoryManager::ReAlloc(g_owners, uint64_t(g_capacity) * sizeof(CObjectBase*), __FILE__, __LINE__));
  }
  g_owners[g_count++] = object;
}

void VM_PopGCOwner() {
  if (!Game_ObjectRuntime || g_count == 0) return;
  --g_count;
}

CObjectBase* VM_GCOwnerTop() { return g_count > 0 ? g_owners[g_count - 1] : nullptr; }
