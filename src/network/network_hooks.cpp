#include "network/network_hooks.h"

#include "interpreter/vm_break.h"
#include "network/debug_interface.h"
#include "network/debug_watch.h"

void Network_RegisterHooks() {
  VM_SetDebuggerHooks({Debug_IsConnected, Debug_PauseLoop, Debug_EvaluateCondition, Debug_WaitingForStart,
                       Debug_BreakpointsReceived, Debug_Tick, Debug_WatchString});
}
