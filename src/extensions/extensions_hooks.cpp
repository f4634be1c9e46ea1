#include "extensions/extensions_hooks.h"

#include "extensions/extension_services.h"
#include "interpreter/vm_handlers.h"

void Extensions_RegisterHooks() {
  VM_SetExtensionCallHook(Extension_Call);
}
