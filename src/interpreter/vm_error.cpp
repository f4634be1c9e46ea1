// Runtime errors of the interpreter: reported as fatal through the runtime
// error report (with the script call stack), then the process ends, or,
// with an exit game, the game.
#include "interpreter/vm_error.h"

#include <cstdarg>
#include <cstdlib>

#include "foundation/console.h"
#include "foundation/process_exit.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"
#include "interpreter/object_ops.h"
#include "interpreter/vm_frame.h"

bool VMErrorRaised = false;
SVMRunGates VMRunGates;

namespace {
void NoGameEnd() {}
TVMGameEndHook g_gameEnd = NoGameEnd;

// A fatal runtime error ends the process with the status, or with an exit
// game only the game: its code stops here (VMRunGates.gameCodeEnded).
void ReportFatal(const char* format, va_list args, int status) {
  char message[kMessageBytes];
  Error_FormatMessage(message, format, args);
  Error_ShowRuntime(message, true);
  if (!Run_HasExitGame) Process_Exit(status);
  VMRunGates.gameCodeEnded = true;
  VM_ObjectOps.endGameCode();
  g_gameEnd();
}
}  // namespace

void VM_SetGameEndHook(TVMGameEndHook hook) { g_gameEnd = hook ? hook : NoGameEnd; }

void VM_ErrorInFrame(SVMFrame* frame, const char* format, ...) {
  VMErrorRaised = true;
  if (VMIgnoreErrors) {
    if (frame) VM_EndFrame(frame);
    return;
  }
  va_list args;
  va_start(args, format);
  ReportFatal(format, args, -1);
  va_end(args);
}

void VM_Error(const char* format, ...) {
  if (VMIgnoreErrors) {
    VMErrorRaised = true;
    return;
  }
  va_list args;
  va_start(args, format);
  ReportFatal(format, args, 1);
  va_end(args);
}

char* VM_IntToString(int32_t value, char* buffer, int32_t base) { return Support_IntToString(value, buffer, base); }
