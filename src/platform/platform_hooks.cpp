#include "platform/platform_hooks.h"

void Platform_RegisterHooks() {}
