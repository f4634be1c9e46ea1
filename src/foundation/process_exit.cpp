#include "foundation/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_ASAN_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_ASAN_EXIT 1
#endif
#endif
#ifndef VANTOR_ASAN_EXIT
#define VANTOR_ASAN_EXIT 0
#endif
#if VANTOR_ASAN_EXIT
#include <sanitizer/common_interface_defs.h>
#endif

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

#if VANTOR_ASAN_EXIT
namespace {
// -1 until the process starts to end. The leak check's exit handler was
// registered when the sanitizer started, before this one: it runs after.
int g_statusAtExit = -1;

void KeepStatusAtExit(int status, void*) { g_statusAtExit = status; }

// Runs when a sanitizer ends the process; only write(2) from here.
void ShowStatusAtExit() {
  if (g_statusAtExit < 0) return;
  char line[96];
  const int n = std::snprintf(line, sizeof line, "exit status %d before the sanitizer ended the process\n",
                              g_statusAtExit);
  if (n > 0 && write(2, line, size_t(n)) < 0) return;
}
}  // namespace

void Process_ShowStatusWhenASanitizerEnds() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  on_exit(KeepStatusAtExit, nullptr);
  __sanitizer_set_death_callback(ShowStatusAtExit);
}
#else
void Process_ShowStatusWhenASanitizerEnds() {}
#endif

#undef VANTOR_ASAN_EXIT
