/*
 * Supplies the two sets of answers that lower layers ask of the world. World_InstanceOps hands out
 * a table of functions that find, walk and change instances and perform their events.
 * World_WindowRoom copies the size and view slots of Run_Room for the window mapping.
 */
#include "world/lower_hooks.h"

#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

bool IsGameInstance(const CGameInstance* instance) { return instance && instance->m_kind == OBJECT_KIND_INSTANCE; }

// Visits the live instances a target names: -1 self, -2 other, -3 the room's active list, 0 to
// 99999 an object type with its descendants, 100000 and up one instance id. Other negatives visit
// nothing. A visit returning false ends a walk.
void ForTarget(int32_t target, CGameInstance* self, CGameInstance* other,
               const std::function<bool(CGameInstance*)>& visit) {
  if (target == -1 || target == -2) {
    CGameInstance* instance = target == -1 ? self : other;
    if (IsGameInstance(instance) && Instance_Live(instance)) visit(instance);
  } else if (target == -3) {
    if (!Run_Room) return;
    for (CGameInstance* i = Run_Room->m_pFirstActive; i;) {
      CGameInstance* next = i->m_pNext;
      if (Instance_Live(i) && !visit(i)) return;
      i = next;
    }
  } else if (target >= 0 && target < 100000) {
    CGameObject* object = Object_Get(target);
    if (!object) return;
    for (auto* n = object->m_InstancesRecursive.head; n;) {
      // Read before the visit: a node removed meanwhile goes to the pool, where its next links
      // free nodes.
      auto* next = n->next;
      if (Instance_Live(n->item) && !visit(n->item)) return;
      n = next;
    }
  } else if (target >= 100000) {
    if (Instance_IdLive(target)) visit(Instance_Find(target));
  }
}

int32_t GetAlarm(CGameInstance* instance, int32_t index) { return instance->GetAlarm(index); }
void SetAlarm(CGameInstance* instance, int32_t index, int32_t value) { instance->SetAlarm(index, value); }
int32_t ObjectIndex(CGameInstance* instance) { return instance->m_objectIndex; }

void PerformUser(CGameInstance* self, CGameInstance* other, int32_t n) {
  PerformEvent(self, other, self->m_objectIndex, EVENT_OTHER, n + 10);
}

// The lookup goes on up from the parent; a timeline moment and the code a
// room places have no owning object type.
void PerformInherited(CGameInstance* self, CGameInstance* other) {
  if (!Event_IsObjectEvent(Current_Event_Type)) return;
  // Climbs from the type of the running event, not from self's own type, which would give the same
  // parent at every level.
  const CGameObject* owner = Object_Get(Current_Event_Object);
  if (!owner || !Object_Get(owner->m_parentIndex)) return;
  PerformEvent(self, other, owner->m_parentIndex, Current_Event_Type, Current_Event_Number);
}

}  // namespace

SInstanceOps World_InstanceOps() {
  // Positional: the order must match the members of SInstanceOps.
  return {Instance_Find, ForTarget, GetAlarm, SetAlarm, ObjectIndex, PerformEvent, PerformUser, PerformInherited};
}

static_assert(WINDOW_VIEW_COUNT == ROOM_SLOT_COUNT, "the window mapping reads every view slot of a room");

bool World_WindowRoom(SWindowRoom& room) {
  if (!Run_Room) return false;
  room.width = Run_Room->m_width;
  room.height = Run_Room->m_height;
  for (int32_t slot = 0; slot < WINDOW_VIEW_COUNT; ++slot) {
    const RoomView& v = Run_Room->m_views[slot];
    room.mapped[slot] = Run_Room->m_viewsEnabled && v.visible && v.surfaceId == -1;
  }
  return true;
}
