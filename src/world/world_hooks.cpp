#include "world/world_hooks.h"

void World_RegisterHooks() {}
