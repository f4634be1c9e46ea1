// The physics folder seen from outside as one table. The vantor program does
// not link the folder (nor Box2D, nor the C++ runtime library Box2D needs):
// it opens the folder's shared module when a game first uses physics and
// finds this table in it. Programs that link the folder (the tests, the
// benchmarks) reach the same table directly.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"
#include "interpreter/builtin_variables.h"

struct SPhysicsModule {
  uint32_t size;  // sizeof(SPhysicsModule) where the module was built
  void (*registerHooks)();      // the world's hooks and the variables' accessors
  void (*setWorldHooks)();      // the world's hooks alone
  void (*registerFunctions)();  // the built-ins with their handlers
  bool (*stepRoom)(bool pathsActive);
  const TBuiltinHandler* handlers;  // in the order of physics_function_list.h
  const TBuiltinGetter* getters;    // in the order of physics_variable_list.h
  const TBuiltinSetter* setters;
};

// The name the module's table is found by.
#define VANTOR_PHYSICS_MODULE_ENTRY "VantorPhysics_Module"
extern "C" const SPhysicsModule* VantorPhysics_Module();
