#include "runner/physics_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/process_exit.h"
#include "physics/physics_module.h"
#include "world/physics_links.h"
#include "world/room.h"

namespace {

// The physics folder's entry (VantorPhysics_Module), null unless that folder
// is linked into the program: a weak reference of this file's own, which
// leaves the entry's declaration as the header has it for every other file.
static const SPhysicsModule* LinkedEntry() __attribute__((weakref("VantorPhysics_Module")));

constexpr const char* kModuleFile = "vantor_physics.so";

const SPhysicsModule* g_module = nullptr;

const SPhysicsModule* Linked() { return LinkedEntry ? LinkedEntry() : nullptr; }

// The module beside the program, else wherever the dynamic loader finds it.
// A game that uses physics cannot run without it: the run ends with status 1.
const SPhysicsModule* OpenModule() {
  std::string path = Platform_GetExecutablePath();
  const size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kModuleFile;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) handle = dlopen(kModuleFile, RTLD_NOW | RTLD_LOCAL);
  using TEntry = const SPhysicsModule* (*)();
  auto entry = handle ? reinterpret_cast<TEntry>(dlsym(handle, VANTOR_PHYSICS_MODULE_ENTRY)) : nullptr;
  const SPhysicsModule* module = entry ? entry() : nullptr;
  if (!module || module->size != sizeof(SPhysicsModule)) {
    const char* reason = handle ? (module ? "it was built for another program" : dlerror()) : dlerror();
    ErrorConsole->Output("The physics module %s cannot be opened: %s\n", path.c_str(), reason ? reason : "");
    std::fflush(nullptr);
    Process_Exit(1);
  }
  return module;
}

// The module, opened on first use; its world hooks replace the one set below.
const SPhysicsModule& Module() {
  if (!g_module) {
    g_module = OpenModule();
    g_module->setWorldHooks();
  }
  return *g_module;
}

template <size_t I>
VANTOR_BUILTIN(ForwardFunction) {
  Module().handlers[I](result, self, other, argc, args);
}

template <size_t I>
bool ForwardGet(CGameInstance* instance, int32_t index, SValue* result) {
  return Module().getters[I](instance, index, result);
}

template <size_t I>
bool ForwardSet(CGameInstance* instance, int32_t index, const SValue* value) {
  return Module().setters[I](instance, index, value);
}

struct SVariableName {
  const char* name;
  bool settable;
};
constexpr SVariableName kForwarded[] = {
#define VANTOR_PHYSICS_VARIABLE(name, getter, setter) {#name, true},
#define VANTOR_PHYSICS_READ_ONLY(name, getter) {#name, false},
#include "physics/physics_variable_list.h"
#undef VANTOR_PHYSICS_VARIABLE
#undef VANTOR_PHYSICS_READ_ONLY
};

template <size_t... I>
void BindForwarders(std::index_sequence<I...>) {
  ((Variable_BuiltIn_Bind(kForwarded[I].name, ForwardGet<I>, kForwarded[I].settable ? ForwardSet<I> : nullptr)),
   ...);
}

struct SFunctionRow {
  const char* name;
  int32_t count;
  uint8_t flag;
};
constexpr SFunctionRow kFunctions[] = {
#define VANTOR_PHYSICS_FUNCTION(name, handler, count, flag) {name, count, flag},
#include "physics/physics_function_list.h"
#undef VANTOR_PHYSICS_FUNCTION
};

template <size_t... I>
void RegisterForwarders(std::index_sequence<I...>) {
  static const SBuiltinRow kRows[] = {
      SBuiltinRow(kFunctions[I].name, ForwardFunction<I>, kFunctions[I].count, kFunctions[I].flag)...};
  Code_Function_RegisterRows(kRows);
}

// Without the module no body or world exists, so the world's other hooks
// would do nothing: only a room whose settings ask for a world opens it.
void RoomStarted(CGameRoom* room) {
  if (!room->m_physicsWorld || room->m_pPhysics) return;
  Module();
  World_PhysicsHooks.roomStarted(room);
}

}  // namespace

void PhysicsModule_RegisterHooks() {
  if (const SPhysicsModule* linked = Linked()) {
    g_module = linked;
    linked->registerHooks();
    return;
  }
  if (g_module) {
    g_module->setWorldHooks();
  } else {
    SWorldPhysicsHooks hooks;
    hooks.roomStarted = RoomStarted;
    World_SetPhysicsHooks(hooks);
  }
  BindForwarders(std::make_index_sequence<std::size(kForwarded)>());
}

void PhysicsModule_RegisterFunctions() {
  if (const SPhysicsModule* linked = Linked()) {
    linked->registerFunctions();
    return;
  }
  RegisterForwarders(std::make_index_sequence<std::size(kFunctions)>());
}

bool PhysicsModule_StepRoom(bool pathsActive) { return g_module && g_module->stepRoom(pathsActive); }

bool PhysicsModule_Loaded() { return g_module != nullptr; }
