// What the library's built-ins do to instances (variables by name, alarms,
// events): the world owns instances and registers these operations. Unset, no
// instance is found or visited, alarms read -1 and ignore sets, and no event runs.
#pragma once

#include <cstdint>
#include <functional>

class CGameInstance;
class CObjectBase;

// An instance as the object it is: instances derive from CObjectBase alone,
// so both share one address.
inline CObjectBase* Instance_AsObject(CGameInstance* instance) { return reinterpret_cast<CObjectBase*>(instance); }
inline const CObjectBase* Instance_AsObject(const CGameInstance* instance) {
  return reinterpret_cast<const CObjectBase*>(instance);
}
// Whether a self is an instance: code run with another self (the global
// object of global code, or none) has no alarms and runs no events of its own.
bool Library_IsInstance(const CGameInstance* self);

struct SInstanceOps {
  // The instance an instance id names; null when none.
  CGameInstance* (*find)(int32_t id);
  // Visits the live instances a target names: -1 self, -2 other, -3 every
  // active instance of the running room, an object index below 100000 with its
  // descendants, else one instance id. The visitor returns false to stop.
  void (*forTarget)(int32_t target, CGameInstance* self, CGameInstance* other,
                    const std::function<bool(CGameInstance*)>& visit);
  // Alarm i of an instance (-1 outside the alarms); a set outside them is ignored.
  int32_t (*getAlarm)(CGameInstance* instance, int32_t index);
  void (*setAlarm)(CGameInstance* instance, int32_t index, int32_t value);
  // The object type of an instance.
  int32_t (*objectIndex)(CGameInstance* instance);
  // Runs event (type, number) of an object type with self and other.
  void (*performEvent)(CGameInstance* self, CGameInstance* other, int32_t object, int32_t type, int32_t number);
  // Runs user event n of self's object type with self and other.
  void (*performUser)(CGameInstance* self, CGameInstance* other, int32_t n);
  // Runs the running event as the parent of its owning object type defines it.
  void (*performInherited)(CGameInstance* self, CGameInstance* other);
};

// Members left null keep their unset behaviour.
void Library_SetInstanceOps(const SInstanceOps& ops);
// The operations, every member set.
const SInstanceOps& Library_InstanceOps();
