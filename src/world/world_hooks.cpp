/*
 * Connects the game world to the layers below it: binds the built-in variables, registers the name
 * lookups of objects, paths, rooms and timelines, and installs the callbacks through which errors,
 * drawing, the window and the virtual machine reach instances and rooms. The lambdas capture
 * nothing and read the current event, path or instance when they run, not when they are
 * registered.
 */
#include "world/world_hooks.h"

#include "drawing/graphic_functions.h"
#include "foundation/console.h"
#include "foundation/resource_names.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_gc.h"
#include "interpreter/vm_instances.h"
#include "world/events.h"
#include "world/game_control.h"
#include "world/instance.h"
#include "world/instance_self.h"
#include "world/instance_skeleton.h"
#include "world/interpreter_instances.h"
#include "world/lower_hooks.h"
#include "world/object_types.h"
#include "world/path.h"
#include "world/path_table.h"
#include "world/particle_room_hooks.h"
#include "world/pending_lists.h"
#include "world/room_draw.h"
#include "world/room_table.h"
#include "world/room_tile_hooks.h"
#include "world/timelines.h"
#include "world/virtual_key_hooks.h"
#include "world/world_variables.h"

namespace {
// The code a room places that raised the error, or kNone in an event.
EPlacedCode PlacedCode() {
  // The error hook uses the answer to decide whether Current_Event_Object is a room index or an
  // object index.
  switch (Current_Event_Type) {
    case EVENT_ROOM_CREATION_CODE: return EPlacedCode::kRoomCreation;
    case EVENT_INSTANCE_CREATION_CODE: return EPlacedCode::kInstanceCreation;
    case EVENT_INSTANCE_PRECREATE_CODE: return EPlacedCode::kInstancePreCreate;
    default: return EPlacedCode::kNone;
  }
}
}  // namespace

void World_RegisterHooks() {
  InstanceVariables_Bind();
  RoomVariables_Bind();
  VariableTargets_Register();
  // Each row gives find, count and name in that order. Object_Count is a variable, so a lambda
  // reads its current value at each call.
  Resource_Register(RESOURCE_OBJECT, {Object_Find, [] { return Object_Count; }, Object_GetName});
  Resource_Register(RESOURCE_PATH, {Path_Find, Path_Count, Path_GetName});
  Resource_Register(RESOURCE_ROOM, {Room_Find, Room_Count, Room_GetName});
  Resource_Register(RESOURCE_TIMELINE, {TimeLine_Find, TimeLine_Count, TimeLine_GetName});
  Error_SetEventHook([] {
    const EPlacedCode placed = PlacedCode();
    // In room creation code Current_Event_Object holds a room index, so the name must come from
    // the room table; the event number is given as 0.
    if (placed == EPlacedCode::kRoomCreation)
      return SErrorEvent{Current_Event_Action, false, 0, "", Room_GetName(Current_Event_Object), placed};
    // Instance code keeps its number and object name but has no event text, as placed already
    // tells which code ran.
    if (placed != EPlacedCode::kNone)
      return SErrorEvent{Current_Event_Action, false, Current_Event_Number, "", Object_GetName(Current_Event_Object),
                         placed};
    // In a timeline moment Current_Event_Object is a timeline index, so the name comes from the
    // timeline table and the event text stays empty.
    const bool moment = Current_Event_Type == EVENT_TIMELINE_MOMENT;
    return SErrorEvent{Current_Event_Action, moment, Current_Event_Number,
                       moment ? "" : EventToString(Current_Event_Type, Current_Event_Number),
                       moment ? TimeLine_GetName(Current_Event_Object) : Object_GetName(Current_Event_Object)};
  });
  Library_SetInstanceOps(World_InstanceOps());
  Window_SetRoomHook(World_WindowRoom);
  RoomDraw_RegisterHooks();
  RoomTiles_RegisterHooks();
  ParticleRoom_RegisterHooks();
  VirtualKeys_RegisterHooks();
  InstanceSkeleton_RegisterHooks();
  // Instance_NumberFieldsOffset is called here and its result handed over; the other entries are
  // functions called later.
  VM_SetInstanceHooks({Instance_FindLive, Instance_AppendLiveOfObject, Instance_AppendLiveInRoom, Instance_IdOf,
                       Object_GetName, Instance_IsRetired, Instance_NumberFieldsOffset()});
  VM_AddRootMarker(Room_MarkRunningInstances);
  VM_AddRootMarker(Layer_MarkScriptInstance);
  VM_SetGameEndHook(Game_End);
  VM_SetPendingInstancesHook(Pending_AppendLiveOfObject);
  // False means that the path does not exist. An existing slot with a null path draws nothing and
  // still answers true.
  Drawing_SetPathDrawer([](int32_t index, bool absolute, float x, float y) {
    if (!Path_Exists(index)) return false;
    if (const CPath* path = Path_Get(index)) path->Draw(absolute, x, y);
    return true;
  });
  // The pointer is checked before any field is read, and v stays untouched when it is not an
  // instance.
  Drawing_SetInstanceDrawValues([](const CGameInstance* i, SInstanceDrawValues& v) {
    if (!Instance_Is(i)) return false;
    // The values are matched by position, so their order must follow the fields of
    // SInstanceDrawValues.
    v = SInstanceDrawValues{i->m_spriteIndex, i->m_imageIndex, i->m_imageBlend,  i->m_x,         i->m_y,
                            i->m_imageXScale, i->m_imageYScale, i->m_imageAngle, i->m_imageAlpha};
    return true;
  });
}
