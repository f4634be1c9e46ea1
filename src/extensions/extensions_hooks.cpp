#include "extensions/extensions_hooks.h"

#include "extensions/extension_services.h"
#include "foundation/builtins.h"

void Extensions_RegisterHooks() {
  Code_Function_SetExtensionFinder(Extension_FindFunction);
}
