/*
 * Hands the interpreter and the collector instances as CObjectBase pointers; the two functions
 * that take such a pointer cast it straight down to CGameInstance, so it must really point to one
 * and not be null.
 */
#include "world/interpreter_instances.h"

#include <cstddef>

#include "foundation/object.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_types.h"
#include "world/room.h"
#include "world/room_draw.h"

CObjectBase* Instance_FindLive(int32_t id) { return Instance_IdLive(id) ? Instance_Find(id) : nullptr; }

void Instance_AppendLiveOfObject(int32_t objectIndex, std::vector<CObjectBase*>& list) {
  // An index without an object appends nothing.
  if (CGameObject* object = Object_Get(objectIndex)) {
    for (auto* n = object->m_InstancesRecursive.head; n; n = n->next)
      if (Instance_Live(n->item)) list.push_back(n->item);
  }
}

void Instance_AppendLiveInRoom(std::vector<CObjectBase*>& list) {
  if (!Run_Room) return;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext)
    if (Instance_Live(i)) list.push_back(i);
}

int32_t Instance_IdOf(const CObjectBase* instance) { return static_cast<const CGameInstance*>(instance)->m_id; }

bool Instance_IsRetired(const CObjectBase* instance) {
  return static_cast<const CGameInstance*>(instance)->m_retired != 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
int32_t Instance_NumberFieldsOffset() { return int32_t(offsetof(CGameInstance, m_x)); }
#pragma GCC diagnostic pop

void Room_MarkRunningInstances(uint32_t* bitmap, int32_t bitCount) {
  if (!Run_Room) return;
  // Deactivated instances have to be marked as well: the room still lists them, and the collector
  // could otherwise free them.
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) GC_MarkObject(i, bitmap, bitCount);
  for (CGameInstance* i = Run_Room->m_pFirstDeactivated; i; i = i->m_pNext) GC_MarkObject(i, bitmap, bitCount);
}

void Layer_MarkScriptInstance(uint32_t* bitmap, int32_t bitCount) {
  if (CGameInstance* instance = Layer_ScriptInstance()) GC_MarkObject(instance, bitmap, bitCount);
  if (CGameInstance* instance = Camera_ScriptInstance()) GC_MarkObject(instance, bitmap, bitCount);
}
