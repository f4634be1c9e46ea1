#include "interpreter/vm_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/console.h"
#include "runner/run_globals.h"

bool VMIgnoreErrors = false;
bool VMErrorRaised = false;

void VM_Error(const char* format, ...) {
  if (VMIgnoreErrors) {
    VMErrorRaised = true;
    return;
  }
  char message[1024];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(message, sizeof(message), format ? format : "", args);
  va_end(args);
  if (written < 0) message[0] = '\0';

  Error_ShowRuntime(message, true);
  if (!Run_HasExitGame) std::exit(1);
  // With an exit game the fatal report has set the pending room code that
  // ends this game; the caller goes on until control returns to the frame loop.
}
