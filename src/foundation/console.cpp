#include "foundation/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Constant-initialised, so what is registered during static start-up stays.
constinit SConsoleOutput g_output = {};
constinit TConsoleMirrorHook g_mirror = nullptr;

void ErrorLine(const char* line) {
  if (g_output.error) g_output.error(line);
  else std::fprintf(stderr, "%s\n", line ? line : "");
}

constinit CNullConsole g_releaseConsole;
constinit CDebugConsole g_debugConsole(Console_Log);
constinit CDebugConsole g_errorConsole(ErrorLine);
}  // namespace

constinit IConsole* ReleaseConsole = &g_releaseConsole;
constinit IConsole* DebugConsole = &g_debugConsole;
constinit IConsole* ErrorConsole = &g_errorConsole;

CErrorForm* ErrorForm = nullptr;

void CNullConsole::Output(const char* format, ...) {}

void CDebugConsole::Output(const char* format, ...) {
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  int written = format ? std::vsnprintf(line, sizeof(line), format, args) : 0;
  if (!format) line[0] = '\0';
  va_end(args);
  if (written < 0) line[0] = '\0';

  if (g_mirror) g_mirror(line);

  size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  if (m_sink) m_sink(line);
}

void Console_SetOutput(const SConsoleOutput& output) { g_output = output; }

void Console_SetMirrorHook(TConsoleMirrorHook hook) { g_mirror = hook; }

void Console_Log(const char* line) {
  if (g_output.log) g_output.log(line);
  else std::fprintf(stdout, "%s\n", line ? line : "");
}

void Trace_ShowMessage(const char* text) {
  const char* shown = text ? text : "";
  DebugConsole->Output("Vantor: %s\n", shown);
  if (g_output.message) g_output.message(shown);
  else std::fprintf(stderr, "%s\n", shown);
}

void Trace_Shutdown() {}

int32_t CErrorForm::Show() {
  if (g_output.errorBox) g_output.errorBox(text ? text : "");
  return 1;
}
