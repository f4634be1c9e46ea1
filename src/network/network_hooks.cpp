/*
 * Installs the debugger's callbacks into the console, the error path, the debug output and the
 * interpreter, so those parts reach it through hooks rather than by direct calls.
 */
#include "network/network_hooks.h"

#include "foundation/console.h"
#include "interpreter/vm_break.h"
#include "library/debug_output.h"
#include "network/debug_interface.h"
#include "network/debug_watch.h"
#include "network/network_services.h"

void Network_RegisterHooks() {
  Console_SetMirrorHook([](const char* line) {
    if (Debug_MirrorConsole) Debug_AppendOutput(line);
  });
  Error_SetDebuggerHook([](const std::string& laidOut) {
    if (!Debug_IsConnected()) return false;
    // The laid-out error is set before the pause loop and cleared after it.
    Debug_PendingError = laidOut;
    Debug_PauseLoop();
    Debug_PendingError.clear();
    return true;
  });
  DebugOutput_SetDebuggerHook(Debug_PostEvent);
  VM_SetDebuggerHooks({Debug_IsConnected, Debug_PauseLoop, Debug_EvaluateCondition, Debug_WaitingForStart,
                       Debug_BreakpointsReceived, Debug_Tick, Debug_WatchString});
}
