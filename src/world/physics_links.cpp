/*
 * Stores the physics hooks; World_SetPhysicsHooks replaces the whole set.
 */
#include "world/physics_links.h"

SWorldPhysicsHooks World_PhysicsHooks;

void World_SetPhysicsHooks(const SWorldPhysicsHooks& hooks) { World_PhysicsHooks = hooks; }
