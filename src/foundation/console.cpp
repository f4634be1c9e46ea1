#include "foundation/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "network/debug_interface.h"
#include "platform/ios_services.h"

namespace {
constinit CNullConsole g_releaseConsole;
constinit CDebugConsole g_debugConsole(IOS_ConsoleOutput);
constinit CDebugConsole g_errorConsole(IOS_ErrorOutput);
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
  int written = std::vsnprintf(line, sizeof(line), format ? format : "", args);
  va_end(args);
  if (written < 0) line[0] = '\0';

  if (Debug_MirrorConsole) Debug_AppendOutput(line);

  size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  if (m_sink) m_sink(line);
}

void Trace_ShowMessage(const char* text) {
  const char* shown = text ? text : "";
  DebugConsole->Output("Vantor: %s\n", shown);
  IOS_ShowMessage(shown);
}

void Trace_Shutdown() {}

int32_t CErrorForm::Show() {
  Trace_ShowMessage(text);
  return 1;
}
