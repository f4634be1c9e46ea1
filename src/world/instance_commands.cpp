/*
 * Carries out the creating, changing, destroying and sprite commands on instances. Each create
 * command checks the object, has the room make the instance and then runs its creation events, so
 * the caller receives it already initialised. Destroying runs the events first and marks the
 * instance for removal last. The position commands walk the room's active list and hand each
 * instance under the point to the single-instance commands.
 */
#include "world/instance_commands.h"

#include <string>

#include "drawing/sprite.h"
#include "foundation/console.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_error.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

// A null from the room passes straight through without events. m_created is set only after both
// events, and the instance is returned whatever its events did to it.
CGameInstance* RunCreationEvents(CGameInstance* instance) {
  if (!instance) return nullptr;
  Instance_PerformEvent(instance, instance, EVENT_PRECREATE, 0);
  Instance_PerformEvent(instance, instance, EVENT_CREATE, 0);
  instance->m_created = 1;
  return instance;
}

void DestroyEvents(CGameInstance* instance) {
  Instance_PerformEvent(instance, instance, EVENT_DESTROY, 0);
  Instance_PerformEvent(instance, instance, EVENT_CLEANUP, 0);
}
}  // namespace

bool Command_CreatableObject(int32_t objectIndex) {
  if (Object_Exists(objectIndex)) return true;
  Error_ShowRuntime(("Creating instance for non-existing object: " + std::to_string(objectIndex)).c_str(), false);
  return false;
}

CGameInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
  if (!Command_CreatableObject(objectIndex)) return nullptr;
  return RunCreationEvents(Room_Running()->CreateInstance(objectIndex, x, y));
}

CGameInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, float x, float y) {
  if (!Command_CreatableObject(objectIndex)) return nullptr;
  return RunCreationEvents(Room_Running()->CreateInstanceDepth(depth, objectIndex, x, y));
}

CGameInstance* Command_InstanceCreateLayer(int32_t objectIndex, int32_t layerId, float x, float y) {
  if (!Command_CreatableObject(objectIndex)) return nullptr;
  CGameRoom* room = Room_Running();
  // The layer is looked up before anything is made, so a bad id leaves no instance behind and runs
  // no events.
  CRoomLayer* layer = room->FindLayer(layerId);
  if (!layer) {
    ErrorConsole->Output("Specified layer does not exist");
    return nullptr;
  }
  return RunCreationEvents(room->CreateInstanceLayer(layer, objectIndex, x, y));
}

CGameInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, const char* layerName, float x, float y) {
  if (!Command_CreatableObject(objectIndex)) return nullptr;
  CGameRoom* room = Room_Running();
  CRoomLayer* layer = room->FindLayerByName(layerName);
  if (!layer) {
    // The message prints name.length characters of the text followed by the marker, so the format
    // needs both parts.
    const SReportName name = Error_ReportName(layerName ? layerName : "", kMessageNameLimit);
    VM_Error("instance_create_layer :: specified layer \"%.*s%s\" does not exist", name.length, name.text,
             name.marker);
    return nullptr;
  }
  return RunCreationEvents(room->CreateInstanceLayer(layer, objectIndex, x, y));
}

void Command_InstanceDestroy(CGameInstance* instance) {
  if (!instance || instance->m_beingDestroyed) return;
  // Set before the events run, so a destroy event that destroys its own instance again returns at
  // once instead of recursing.
  instance->m_beingDestroyed = 1;
  DestroyEvents(instance);
  Instance_MarkRemoved(instance);
}

void Command_InstanceChange(CGameInstance* instance, int32_t objectIndex, bool performEvents) {
  if (!Object_Exists(objectIndex)) {
    Error_ShowRuntime(("Asking to change into non-existing object: " + std::to_string(objectIndex)).c_str(), false);
    return;
  }
  // Changing to the object it already has does nothing, not even events when performEvents is set.
  if (!instance || instance->m_objectIndex == objectIndex) return;
  if (!performEvents) {
    instance->ChangeObject(objectIndex);
    return;
  }
  // An instance already being destroyed has begun these events, so they are not run a second time;
  // the change and the creation events still follow.
  if (!instance->m_beingDestroyed) DestroyEvents(instance);
  instance->ChangeObject(objectIndex);
  Instance_PerformEvent(instance, instance, EVENT_PRECREATE, 0);
  Instance_PerformEvent(instance, instance, EVENT_CREATE, 0);
}

void Command_PositionDestroy(float x, float y) {
  if (!Run_Room) return;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i;) {
    // The successor is read first, because the events and the destruction of i may alter its
    // links.
    CGameInstance* next = i->m_pNext;
    if (!i->m_beingDestroyed && i->CollisionPoint(true, x, y)) Command_InstanceDestroy(i);
    i = next;
  }
}

void Command_PositionChange(int32_t objectIndex, bool performEvents, float x, float y) {
  if (!Object_Exists(objectIndex)) {
    Error_ShowRuntime(("Asking to change into non-existing object: " + std::to_string(objectIndex)).c_str(), false);
    return;
  }
  if (!Run_Room) return;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i;) {
    CGameInstance* next = i->m_pNext;
    // Unlike Command_PositionDestroy, this does not skip instances being destroyed; CollisionPoint
    // only refuses marked ones.
    if (i->CollisionPoint(true, x, y)) Command_InstanceChange(i, objectIndex, performEvents);
    i = next;
  }
}

void Command_InstanceSetSprite(CGameInstance* instance, int32_t spriteIndex) {
  // Checked before the instance, so a missing sprite is reported even when instance is null.
  if (!Sprite_Exists(spriteIndex)) {
    Error_ShowRuntime(("Setting instance to non-existing sprite: " + std::to_string(spriteIndex)).c_str(), false);
    return;
  }
  if (instance) instance->SetSpriteIndex(spriteIndex);
}
