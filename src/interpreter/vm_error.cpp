// Runtime errors of the interpreter: reported as fatal through the runtime
// error report (with the script call stack), then the process ends, or,
// with an exit game, the game.
#include "interpreter/vm_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/console.h"
#include "foundation/process_exit.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"
#include "interpreter/vm_frame.h"

bool VMErrorRaised = false;

namespace {
void NoGameEnd() {}
TVMGameEndHook g_gameEnd = NoGameEnd;

// The message, cut to the buffer less the bytes of a character the cut
// would split (formatted with three bytes more to tell).
void FormatCutMessage(char (&message)[kMessageBytes], const char* format, va_list args) {
  char whole[sizeof message + 3];
  int written = std::vsnprintf(whole, sizeof whole, format ? format : "", args);
  if (written < 0) whole[0] = '\0';
  const size_t length = UTF8_BoundaryBefore(whole, std::strlen(whole), sizeof message - 1);
  std::memcpy(message, whole, length);
  message[length] = '\0';
}

// A fatal runtime error ends the process with the status, or with an exit
// game only the game.
void ReportFatal(const char* format, va_list args, int status) {
  char message[kMessageBytes];
  FormatCutMessage(message, format, args);
  Error_ShowRuntime(message, true);
  if (!Run_HasExitGame) Process_Exit(status);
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
