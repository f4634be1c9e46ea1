// What the world asks of the physics world of a room: bodies made for the
// instances of object types that use physics, and bodies and worlds freed
// with their instances and rooms. The physics folder registers these; unset,
// nothing happens and no instance ever has a body.
#pragma once

#include <cstdint>

class CGameInstance;
class CGameRoom;

struct SWorldPhysicsHooks {
  // A running room was made from its template (its instances not created yet).
  void (*roomStarted)(CGameRoom* room) = nullptr;
  // A running room is being freed (it is Run_Room while this runs).
  void (*roomFreed)(CGameRoom* room) = nullptr;
  // An instance was created in a running room: a body when its object uses physics.
  void (*instanceCreated)(CGameInstance* instance, CGameRoom* room) = nullptr;
  // An instance's object changed: its old body goes, a new one comes when the new object uses physics.
  void (*objectChanged)(CGameInstance* instance) = nullptr;
  // An instance with a body is being freed.
  void (*instanceFreed)(CGameInstance* instance) = nullptr;
};

extern SWorldPhysicsHooks World_PhysicsHooks;
void World_SetPhysicsHooks(const SWorldPhysicsHooks& hooks);
