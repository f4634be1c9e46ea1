#include "foundation/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace {
int KeepStatus(int status) { return status; }
TProcessExitHook g_exitHook = KeepStatus;
}  // namespace

void Process_SetExitHook(TProcessExitHook hook) { g_exitHook = hook ? hook : KeepStatus; }

void Process_Exit(int status) {
  // The hook runs once: an exit from inside it ends with the status given.
  const TProcessExitHook hook = g_exitHook;
  g_exitHook = KeepStatus;
  status = hook(status);
  std::fflush(stdout);
  std::exit(status);
}
