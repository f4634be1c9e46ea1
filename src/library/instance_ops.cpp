/*
 * Keeps the one table of operations through which the library acts on instances. It starts out
 * with functions that do nothing or return null or -1, and a registration replaces it member by
 * member, so a caller can call any member without testing it.
 */
#include "library/instance_ops.h"

#include "foundation/object.h"

namespace {

CGameInstance* FindNoInstance(int32_t) { return nullptr; }
void VisitNoTargets(int32_t, CGameInstance*, CGameInstance*, const std::function<bool(CGameInstance*)>&) {}
int32_t NoAlarm(CGameInstance*, int32_t) { return -1; }
void IgnoreAlarm(CGameInstance*, int32_t, int32_t) {}
int32_t NoObject(CGameInstance*) { return -1; }
void RunNoEvent(CGameInstance*, CGameInstance*, int32_t, int32_t, int32_t) {}
void RunNoUser(CGameInstance*, CGameInstance*, int32_t) {}
void RunNoInherited(CGameInstance*, CGameInstance*) {}

constexpr SInstanceOps kUnset = {FindNoInstance, VisitNoTargets, NoAlarm, IgnoreAlarm, NoObject, RunNoEvent, RunNoUser,
                                  RunNoInherited};
// Initialised from a constant, so it is complete before any dynamic initialiser runs.
SInstanceOps Ops = kUnset;

template <typename T>
void TakeOrUnset(T& member, T given, T unset) {
  member = given ? given : unset;
}

}  // namespace

bool Library_IsInstance(const CGameInstance* self) {
  return self && Instance_AsObject(self)->m_kind == OBJECT_KIND_INSTANCE;
}

// Each call sets the whole table: a member left null goes back to its unset function even if an
// earlier call had set it.
void Library_SetInstanceOps(const SInstanceOps& ops) {
  TakeOrUnset(Ops.find, ops.find, kUnset.find);
  TakeOrUnset(Ops.forTarget, ops.forTarget, kUnset.forTarget);
  TakeOrUnset(Ops.getAlarm, ops.getAlarm, kUnset.getAlarm);
  TakeOrUnset(Ops.setAlarm, ops.setAlarm, kUnset.setAlarm);
  TakeOrUnset(Ops.objectIndex, ops.objectIndex, kUnset.objectIndex);
  TakeOrUnset(Ops.performEvent, ops.performEvent, kUnset.performEvent);
  TakeOrUnset(Ops.performUser, ops.performUser, kUnset.performUser);
  TakeOrUnset(Ops.performInherited, ops.performInherited, kUnset.performInherited);
}

const SInstanceOps& Library_InstanceOps() { return Ops; }
