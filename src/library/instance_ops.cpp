#include "library/instance_ops.h"

namespace {

CGameInstance* FindNone(int32_t) { return nullptr; }
void VisitNone(int32_t, CGameInstance*, CGameInstance*, const std::function<bool(CGameInstance*)>&) {}
int32_t NoAlarm(CGameInstance*, int32_t) { return -1; }
void IgnoreAlarm(CGameInstance*, int32_t, int32_t) {}
int32_t NoObject(CGameInstance*) { return -1; }
void RunNoEvent(CGameInstance*, CGameInstance*, int32_t, int32_t, int32_t) {}
void RunNoUser(CGameInstance*, CGameInstance*, int32_t) {}
void RunNoInherited(CGameInstance*, CGameInstance*) {}

constexpr SInstanceOps kUnset = {FindNone, VisitNone, NoAlarm, IgnoreAlarm, NoObject, RunNoEvent, RunNoUser,
                                  RunNoInherited};
SInstanceOps Ops = kUnset;

template <typename T>
void Take(T& member, T given, T unset) {
  member = given ? given : unset;
}

}  // namespace

void Library_SetInstanceOps(const SInstanceOps& ops) {
  Take(Ops.find, ops.find, kUnset.find);
  Take(Ops.forTarget, ops.forTarget, kUnset.forTarget);
  Take(Ops.getAlarm, ops.getAlarm, kUnset.getAlarm);
  Take(Ops.setAlarm, ops.setAlarm, kUnset.setAlarm);
  Take(Ops.objectIndex, ops.objectIndex, kUnset.objectIndex);
  Take(Ops.performEvent, ops.performEvent, kUnset.performEvent);
  Take(Ops.performUser, ops.performUser, kUnset.performUser);
  Take(Ops.performInherited, ops.performInherited, kUnset.performInherited);
}

const SInstanceOps& Library_InstanceOps() { return Ops; }
