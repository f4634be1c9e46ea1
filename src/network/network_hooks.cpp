#include "network/network_hooks.h"

#include "library/debug_output.h"
#include "network/network_services.h"

void Network_RegisterHooks() {
  DebugOutput_SetDebuggerHook(Debug_PostEvent);
}
