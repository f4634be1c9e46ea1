/*
 * Makes instances in the running room: both create calls check the object type first, let the room
 * build the instance, then share one helper that runs its opening events.
 */
#include "runner/commands.h"

#include <string>

#include "foundation/console.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

void Command_GameEnd() {}

namespace {
bool ObjectExists(int32_t objectIndex) {
  if (Object_Exists(objectIndex)) return true;
  Error_Show(("Creating instance for non-existing object: " + std::to_string(objectIndex)).c_str(), false);
  return false;
}

CGameInstance* RunCreationEvents(CGameInstance* instance) {
  Instance_PerformEvent(instance, instance, EVENT_PRECREATE, 0);
  Instance_PerformEvent(instance, instance, EVENT_CREATE, 0);
  // Set only after both events, so their code runs before this function marks the instance.
  instance->m_created = 1;
  return instance;
}
}  // namespace

CGameInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
  if (!ObjectExists(objectIndex)) return nullptr;
  return RunCreationEvents(Room_Running()->CreateInstance(objectIndex, x, y));
}

CGameInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, float x, float y) {
  if (!ObjectExists(objectIndex)) return nullptr;
  // The room takes the depth before the object index, the reverse of this function; both are
  // int32_t, so a swap would still compile.
  return RunCreationEvents(Room_Running()->CreateInstanceDepth(depth, objectIndex, x, y));
}
