/*
 * Ties physics to the life of rooms and instances. A room flagged for physics gets its world and
 * gravity at start, and freed rooms and instances give up their world or body. All of it runs
 * through hooks, so Physics_SetWorldHooks must come before the first room starts.
 */
#include "physics/physics_hooks.h"

#include "physics/physics_variables.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/physics_links.h"
#include "world/room.h"

namespace {

void RoomStarted(CGameRoom* room) {
  if (!room->m_physicsWorld || room->m_pPhysics) return;
  Physics_CreateWorld(room, room->m_pixelsToMetres);
  Physics_WorldOf(room)->SetGravity(float(room->m_gravityX), float(room->m_gravityY));
}

void RoomFreed(CGameRoom* room) {
  delete Physics_WorldOf(room);
  // RoomStarted makes a world only while this is null.
  room->m_pPhysics = nullptr;
}

void InstanceFreed(CGameInstance* instance) {
  if (CPhysicsObject* object = Physics_ObjectOf(instance)) object->m_pWorld->DestroyObject(instance);
}

// The old body goes with its fixtures (and their waiting contacts); the new
// object's settings make a new one.
void ObjectChanged(CGameInstance* instance) {
  InstanceFreed(instance);
  if (Run_Room) Physics_CreateObjectBody(instance, Run_Room);
}

}  // namespace

void Physics_SetWorldHooks() {
  SWorldPhysicsHooks hooks;
  hooks.roomStarted = RoomStarted;
  hooks.roomFreed = RoomFreed;
  hooks.instanceCreated = Physics_CreateObjectBody;
  hooks.objectChanged = ObjectChanged;
  hooks.instanceFreed = InstanceFreed;
  World_SetPhysicsHooks(hooks);
}

void Physics_RegisterHooks() {
  Physics_SetWorldHooks();
  Physics_BindVariables();
}
