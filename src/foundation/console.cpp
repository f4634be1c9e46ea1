#include "foundation/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/text.h"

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
  // Three bytes past the line, so that a cut knows whether it splits a character.
  char line[kLineSize + 3];
  char* text = line;
  std::unique_ptr<char, decltype(&std::free)> whole(nullptr, &std::free);
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int written = format ? std::vsnprintf(line, sizeof(line), format, args) : 0;
  va_end(args);
  if (!format || written < 0) line[0] = '\0';
  size_t length = std::strlen(line);
  if (written >= int(sizeof(line))) {
    // Past the buffer: the text whole in memory of its own size; refused
    // that, the line without a character the cut would split.
    whole.reset(static_cast<char*>(std::malloc(size_t(written) + 1)));
    if (whole && std::vsnprintf(whole.get(), size_t(written) + 1, format, again) == written) {
      text = whole.get();
      length = size_t(written);
    } else {
      length = UTF8_BoundaryBefore(line, length, kLineSize - 1);
      line[length] = '\0';
    }
  }
  va_end(again);

  if (g_mirror) g_mirror(text);

  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  if (m_sink) m_sink(text);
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
