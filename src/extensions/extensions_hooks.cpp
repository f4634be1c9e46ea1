#include "extensions/extensions_hooks.h"

void Extensions_RegisterHooks() {}
