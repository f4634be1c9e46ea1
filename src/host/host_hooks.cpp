#include "host/host_hooks.h"

void Host_RegisterHooks() {}
