#include "world/world_hooks.h"

#include "world/world_variables.h"

void World_RegisterHooks() {
  InstanceVariables_Bind();
  RoomVariables_Bind();
  VariableTargets_Register();
}
