#include "world/world_hooks.h"

#include "interpreter/vm_error.h"
#include "interpreter/vm_gc.h"
#include "interpreter/vm_instances.h"
#include "world/game_control.h"
#include "world/interpreter_instances.h"
#include "world/object_types.h"

void World_RegisterHooks() {
  VM_SetInstanceHooks({Instance_FindLive, Instance_AppendLiveOfObject, Instance_AppendLiveInRoom, Instance_IdOf,
                       Object_GetName, Instance_IsRetired, Instance_NumberFieldsOffset()});
  VM_AddRootMarker(Room_MarkRunningInstances);
  VM_SetGameEndHook(Game_End);
}
