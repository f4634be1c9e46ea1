#include "extensions/extensions_hooks.h"

#include "extensions/extension_services.h"
#include "library/debug_output.h"

void Extensions_RegisterHooks() {
  ExternalBuiltins_SetHooks({External_LoadFunction, External_Call, External_Free});
}
