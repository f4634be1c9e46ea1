/*
 * Hands out the address of one static table of physics entry points and accessor arrays.
 */
#include "physics/physics_module.h"

#include "physics/physics_functions.h"
#include "physics/physics_hooks.h"
#include "physics/physics_variables.h"
#include "physics/physics_world.h"

extern "C" __attribute__((visibility("default"))) const SPhysicsModule* VantorPhysics_Module() {
  // Entries follow the field order of SPhysicsModule; the first three functions share one type, so
  // swapping them would still compile.
  static const SPhysicsModule kModule = {
      sizeof(SPhysicsModule),     Physics_RegisterHooks,     Physics_SetWorldHooks,
      InitPhysicsFunctions,       Physics_StepRoom,          Physics_FunctionHandlers(),
      Physics_VariableGetters(),  Physics_VariableSetters(),
  };
  return &kModule;
}
