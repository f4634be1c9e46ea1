#include "platform/platform_hooks.h"

#include "platform/input_variables.h"
#include "platform/os_variables.h"

void Platform_RegisterHooks() {
  InputVariables_Bind();
  InitOSVariables();
}
