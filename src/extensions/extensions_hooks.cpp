/*
 * Installs the extension calls into the function-name finder, the external builtins and the
 * interpreter, then registers the game's own host classes.
 */
#include "extensions/extensions_hooks.h"

#include "extensions/extension_services.h"
#include "extensions/game_classes.h"
#include "foundation/builtins.h"
#include "interpreter/vm_handlers.h"
#include "library/debug_output.h"

namespace {

void CallFromInterpreter(int32_t id, int32_t argc, SValue* args, SValue* result) {
  // The found-or-not answer is dropped, so the caller learns of an unknown id only through the
  // untouched result.
  Extension_Call(id, argc, args, result);
}

}  // namespace

void Extensions_RegisterHooks() {
  Code_Function_SetExtensionFinder(Extension_FindFunction);
  ExternalBuiltins_SetHooks({External_LoadFunction, External_Call, External_Free});
  VM_SetExtensionCallHook(CallFromInterpreter);
  GameClasses_Register();
}
