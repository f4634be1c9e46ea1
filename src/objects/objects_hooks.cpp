#include "objects/objects_hooks.h"

void ObjectRuntime_RegisterHooks() {}
