// The physics folder reached through its module table (physics/physics_module.h):
// linked into the program, or opened from the shared module beside the
// program when a game first uses physics. Until then the built-ins and the
// phy_ variables are registered with handlers that open it and forward, and
// the only world hook set is the start of a room that has a physics world.
#pragma once

// In Engine_RegisterHooks, where the physics folder registers its hooks.
void PhysicsModule_RegisterHooks();
// In the built-in areas' order, where the physics area registers its names.
void PhysicsModule_RegisterFunctions();
// The step's motion phase: true when the running room's physics world stepped.
bool PhysicsModule_StepRoom(bool pathsActive);
// Whether the physics folder is in use (linked or opened).
bool PhysicsModule_Loaded();
