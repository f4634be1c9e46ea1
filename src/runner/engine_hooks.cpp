/*
 * Calls each layer's own registration function in a fixed sequence, from host to runner, keeping
 * no state here; a new layer's call belongs after those of the layers whose hooks it may replace.
 */
#include "runner/engine_hooks.h"

#include "audio/audio_hooks.h"
#include "drawing/drawing_hooks.h"
#include "extensions/extensions_hooks.h"
#include "host/host_hooks.h"
#include "interpreter/interpreter_hooks.h"
#include "library/library_hooks.h"
#include "network/network_hooks.h"
#include "objects/objects_hooks.h"
#include "runner/physics_loader.h"
#include "platform/platform_hooks.h"
#include "rendering/rendering_hooks.h"
#include "runner/runner_hooks.h"
#include "world/world_hooks.h"

// Bottom up, so that a higher folder may replace what a lower one registered.
void Engine_RegisterHooks() {
  Host_RegisterHooks();
  Interpreter_RegisterHooks();
  Library_RegisterHooks();
  ObjectRuntime_RegisterHooks();
  Extensions_RegisterHooks();
  Rendering_RegisterHooks();
  Audio_RegisterHooks();
  Network_RegisterHooks();
  Platform_RegisterHooks();
  Drawing_RegisterHooks();
  World_RegisterHooks();
  PhysicsModule_RegisterHooks();
  // Last, so that what the runner registers can stand over any earlier layer's hook.
  Runner_RegisterHooks();
}
