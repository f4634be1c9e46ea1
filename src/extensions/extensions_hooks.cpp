#include "extensions/extensions_hooks.h"

#include "extensions/extension_services.h"
#include "foundation/builtins.h"
#include "interpreter/vm_handlers.h"
#include "library/debug_output.h"

void Extensions_RegisterHooks() {
  Code_Function_SetExtensionFinder(Extension_FindFunction);
  ExternalBuiltins_SetHooks({External_LoadFunction, External_Call, External_Free});
  VM_SetExtensionCallHook(Extension_Call);
}
