#include "interpreter/vm_instances.h"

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

void VM_SetInstanceHooks(const SVMInstanceHooks& hooks) {
  VM_Instances.findLive = hooks.findLive ? hooks.findLive : kNoInstances.findLive;
  VM_Instances.appendOfObject = hooks.appendOfObject ? hooks.appendOfObject : kNoInstances.appendOfObject;
  VM_Instances.appendAll = hooks.appendAll ? hooks.appendAll : kNoInstances.appendAll;
  VM_Instances.id = hooks.id ? hooks.id : kNoInstances.id;
  VM_Instances.objectName = hooks.objectName ? hooks.objectName : kNoInstances.objectName;
  VM_Instances.retired = hooks.retired ? hooks.retired : kNoInstances.retired;
  VM_Instances.numberFieldsOffset = hooks.numberFieldsOffset;
}

void VM_SetPendingInstancesHook(TVMPendingInstancesHook hook) { VM_PendingInstances = hook ? hook : NoInstances; }
