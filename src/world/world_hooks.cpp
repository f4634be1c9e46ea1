#include "world/world_hooks.h"

#include "world/lower_hooks.h"

void World_RegisterHooks() {
  Library_SetInstanceOps(World_InstanceOps());
  Window_SetRoomHook(World_WindowRoom);
}
