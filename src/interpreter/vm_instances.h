// The game's instances as the interpreter reaches them. The interpreter
// knows an instance only as the object base it derives from (m_kind
// OBJECT_KIND_INSTANCE, the base at the instance's start); what it needs
// to know beyond that the world and the runner answer through these hooks.
#pragma once

#include <cstdint>
#include <vector>

class CObjectBase;

// What the world answers about its instances and object types; the world
// registers it. Unset (or a null entry): there are no instances, an object
// type's name is "<undefined>", and every instance stays its room's.
struct SVMInstanceHooks {
  // The live instance (neither destroyed nor deactivated) of an id, or null.
  CObjectBase* (*findLive)(int32_t id);
  // Appends the live instances of an object type and its descendants, in the type's order.
  void (*appendOfObject)(int32_t objectIndex, std::vector<CObjectBase*>& list);
  // Appends the live instances of the running room, in its active order.
  void (*appendAll)(std::vector<CObjectBase*>& list);
  // An instance's id.
  int32_t (*id)(const CObjectBase* instance);
  // An object type's name.
  const char* (*objectName)(int32_t objectIndex);
  // Whether an instance's room has given it up, so the collector frees it.
  bool (*retired)(const CObjectBase* instance);
  // Byte offset in an instance of the fields the built-ins' number forms read
  // (fetched ahead while a with-block runs many instances).
  int32_t numberFieldsOffset;
};
void VM_SetInstanceHooks(const SVMInstanceHooks& hooks);
// The registered hooks (never a null entry).
extern SVMInstanceHooks VM_Instances;

// Appends the live instances of exactly an object index that wait on the
// pending lists (object changes, then activations); the runner registers
// it, unset there are none.
using TVMPendingInstancesHook = void (*)(int32_t objectIndex, std::vector<CObjectBase*>& list);
void VM_SetPendingInstancesHook(TVMPendingInstancesHook hook);
extern TVMPendingInstancesHook VM_PendingInstances;
