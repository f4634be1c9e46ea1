/*
 * Keeps the table through which the interpreter asks about instances, and puts a default that
 * answers as an empty world wherever a registered hook is null, so callers can call through it
 * without a null test.
 */
#include "interpreter/vm_instances.h"

#include "foundation/hook.h"

namespace {

CObjectBase* NoInstance(int32_t) { return nullptr; }
void NoInstances(int32_t, std::vector<CObjectBase*>&) {}
void NoRoomInstances(std::vector<CObjectBase*>&) {}
int32_t NoId(const CObjectBase*) { return -1; }
const char* NoObjectName(int32_t) { return "<undefined>"; }
bool NotRetired(const CObjectBase*) { return false; }

constexpr SVMInstanceHooks kNoInstances = {NoInstance, NoInstances, NoRoomInstances, NoId, NoObjectName, NotRetired, 0};

}  // namespace

// Constant-initialised, so registration at static start-up finds them ready.
SVMInstanceHooks VM_Instances = kNoInstances;
TVMPendingInstancesHook VM_PendingInstances = NoInstances;

// Replaces the whole table: a hook left null goes back to its default, not to the one registered
// before.
void VM_SetInstanceHooks(const SVMInstanceHooks& hooks) {
  VM_Instances.findLive = Hook_Or(hooks.findLive, kNoInstances.findLive);
  VM_Instances.appendOfObject = Hook_Or(hooks.appendOfObject, kNoInstances.appendOfObject);
  VM_Instances.appendAll = Hook_Or(hooks.appendAll, kNoInstances.appendAll);
  VM_Instances.id = Hook_Or(hooks.id, kNoInstances.id);
  VM_Instances.objectName = Hook_Or(hooks.objectName, kNoInstances.objectName);
  VM_Instances.retired = Hook_Or(hooks.retired, kNoInstances.retired);
  // Copied as given, since 0 is also the default offset.
  VM_Instances.numberFieldsOffset = hooks.numberFieldsOffset;
}

void VM_SetPendingInstancesHook(TVMPendingInstancesHook hook) { VM_PendingInstances = hook ? hook : NoInstances; }
