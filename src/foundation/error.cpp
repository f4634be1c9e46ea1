// The error reporter: message box layout, Error_Show and the runtime report.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"

bool ErrorOccurred = false;
SRefString* ErrorLast = nullptr;
bool ErrorFatalShown = false;
bool VMIgnoreErrors = false;

namespace {
// Constant-initialised, so hooks registered during static start-up stay.
constinit TErrorEventHook g_eventHook = nullptr;
constinit TErrorCallStackHook g_callStackHook = nullptr;
constinit TErrorStepHook g_displayHook = nullptr;
constinit TErrorStepHook g_inputHook = nullptr;
constinit TErrorDebuggerHook g_debuggerHook = nullptr;
constinit TScriptErrorHook g_scriptErrorHook = nullptr;

void PrepareDisplay() {
  if (g_displayHook) g_displayHook();
}

constexpr size_t kHeaderLimit = 32767;
const std::string kRule(43, '_');
constexpr std::string_view kHashLine =
    "############################################################################################\n";
static_assert(kHashLine.size() == 92 + 1);

// The text the error form points at; it must outlive the call that set it.
std::string g_formText;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// "\r\n", the rule and "\r\n", then the text with each line end (a pair of
// line-end characters counting as one) written "\r\n" and each tab as seven
// spaces; cut to the work buffer of 2 x length + 256 bytes.
std::string LayOutMessage(const char* text) {
  size_t length = std::strlen(text);
  size_t bufferSize = 2 * length + 256;
  std::string out = "\r\n" + kRule + "\r\n";
  std::string line;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (IsLineEnd(c)) {
      out += line;
      out += "\r\n";
      line.clear();
      if (i + 1 < length && IsLineEnd(text[i + 1])) ++i;
    } else if (c == '\t') {
      line.append(7, ' ');
    } else {
      line += c;
    }
  }
  out += line;
  if (out.size() > bufferSize - 1) out.resize(bufferSize - 1);
  return out;
}

// The new text is made before the old one goes: a refused request leaves
// the old one in place.
void ReplaceErrorLast(const char* text) {
  SValue record{};
  SValue_InitString(record, text);
  if (ErrorLast) SRefString::Release(ErrorLast);
  ErrorLast = record.pRefString;
}

// The header into out (at most kHeaderLimit characters): its length.
size_t FormatHeader(char* out, size_t size, const char* prefix, int32_t actionNumber, const SErrorEvent& event,
                    const char* message) {
  int written;
  if (event.placedCode == EPlacedCode::kRoomCreation) {
    written = std::snprintf(out, size, "%sERROR in\nroom creation code\nfor room %s:\n\n\n%s", prefix,
                            event.ownerName, message);
  } else if (event.placedCode != EPlacedCode::kNone) {
    written = std::snprintf(out, size, "%sERROR in\n%s of instance %d\nfor object %s:\n\n\n%s", prefix,
                            event.placedCode == EPlacedCode::kInstanceCreation ? "creation code" : "pre-create code",
                            event.number, event.ownerName, message);
  } else if (event.timelineMoment) {
    written = std::snprintf(out, size, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                            prefix, actionNumber, event.number, event.ownerName, message);
  } else {
    written = std::snprintf(out, size, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                            actionNumber, event.eventName, event.ownerName, message);
  }
  return written < 0 ? 0 : std::min({static_cast<size_t>(written), kHeaderLimit, size - 1});
}

std::string FormatHeader(const char* prefix, int32_t actionNumber, const SErrorEvent& event, const char* message) {
  std::string header(kHeaderLimit + 1, '\0');
  header.resize(FormatHeader(header.data(), header.size(), prefix, actionNumber, event, message));
  return header;
}

// A report whose own memory was refused: the header alone, composed in
// memory set aside at start-up and printed on the error channel (standard
// error when even that asks for memory), and the error's state as
// Error_Show leaves it; error_last is then empty, no box is shown.
char g_reportWithoutMemory[4096];
constexpr const char kNoCallStack[] = "(memory was refused while this report was made: no call stack)\n";

void ShowWithoutMemory(const char* prefix, int32_t actionNumber, const SErrorEvent& event, const char* message,
                       bool fatal) {
  char* out = g_reportWithoutMemory;
  // The header is cut to leave room for the rules and the note.
  const size_t room = sizeof g_reportWithoutMemory - 2 * kHashLine.size() - sizeof kNoCallStack - 1;
  size_t used = kHashLine.copy(out, kHashLine.size());
  used += FormatHeader(out + used, room, prefix, actionNumber, event, message);
  out[used++] = '\n';
  used += kHashLine.copy(out + used, kHashLine.size());
  std::memcpy(out + used, kNoCallStack, sizeof kNoCallStack);
  if (!VMIgnoreErrors) {
    try {
      ErrorConsole->Output("ERROR!!! :: %s\n", out);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "ERROR!!! :: %s", out);
    }
  }
  if (ErrorLast) SRefString::Release(ErrorLast);
  ErrorLast = nullptr;
  ErrorOccurred = true;
  if (fatal || Game_Options.everyErrorFatal) {
    ErrorFatalShown = true;
    Run_PendingRoom = -400;
    Platform_OnFatalError(0);
  }
}
}  // namespace

bool Error_ShowMessageBox(const char* text, bool continueFlag) {
  PrepareDisplay();
  std::string laidOut = LayOutMessage(text ? text : "");

  if (!ErrorForm) ErrorForm = new CErrorForm{};
  g_formText = laidOut;
  ErrorForm->text = g_formText.c_str();
  ErrorForm->continueFlag = continueFlag ? 1 : 0;

  if (g_debuggerHook && g_debuggerHook(laidOut)) return false;
  return ErrorForm->Show() == 1;
}

void Error_Show(const char* text, bool fatal) {
  if (ErrorFatalShown) return;
  const char* shown = text ? text : "";
  bool isFatal = fatal || Game_Options.everyErrorFatal;

  if (!Run_CommandLineFlags.headless) {
    PrepareDisplay();
    if (Run_CommandLineFlags.displayErrors) {
      if (isFatal) {
        Error_ShowMessageBox(shown, false);
      } else {
        isFatal = Error_ShowMessageBox(shown, true);
      }
    }
  }

  if (g_inputHook) g_inputHook();
  ReplaceErrorLast(text);
  if (!VMIgnoreErrors) ErrorConsole->Output("ERROR!!! :: %s\n", shown);
  ErrorOccurred = true;

  if (isFatal) {
    ErrorFatalShown = true;
    Run_PendingRoom = -400;
    Platform_OnFatalError(0);
  }
}

// A report that cannot get its memory (refused while the call stack, the
// header or the report is made, or while Error_Show keeps or shows it) is
// made without it (ShowWithoutMemory): the error is still said, once, and
// nothing is thrown to the caller, which may be a level that memory was
// refused to already.
void Error_ShowRuntime(const char* message, bool fatal) {
  SErrorEvent event{0, false, 0, "", ""};
  const char* prefix = fatal ? "FATAL " : "";
  int32_t actionNumber = 1;
  try {
    if (g_eventHook) event = g_eventHook();
    actionNumber = event.action + 1;
    std::string callStack;
    std::string location;
    if (g_callStackHook) g_callStackHook(callStack, actionNumber, location);

    std::string header = FormatHeader(prefix, actionNumber, event, message ? message : "");

    std::string report;
    report.reserve(2 * kHashLine.size() + header.size() + location.size() + callStack.size() + 1);
    report += kHashLine;
    report += header;
    report += "\n";
    report += location;
    report += kHashLine;
    report += callStack;

    if (!ErrorFatalShown) Error_Show(report.c_str(), fatal);
  } catch (const std::bad_alloc&) {
    if (!ErrorFatalShown) ShowWithoutMemory(prefix, actionNumber, event, message ? message : "", fatal);
  }
}

void Error_ResetState() {
  if (ErrorLast) SRefString::Release(ErrorLast);
  ErrorLast = nullptr;
  ErrorOccurred = false;
  ErrorFatalShown = false;
}

void Error_SetEventHook(TErrorEventHook hook) { g_eventHook = hook; }
void Error_SetCallStackHook(TErrorCallStackHook hook) { g_callStackHook = hook; }
void Error_SetDisplayHook(TErrorStepHook hook) { g_displayHook = hook; }
void Error_SetInputHook(TErrorStepHook hook) { g_inputHook = hook; }
void Error_SetDebuggerHook(TErrorDebuggerHook hook) { g_debuggerHook = hook; }
void Error_SetScriptErrorHook(TScriptErrorHook hook) { g_scriptErrorHook = hook; }

void Error_Raise(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  int written = format ? std::vsnprintf(message, sizeof message, format, args) : 0;
  if (!format) message[0] = '\0';
  va_end(args);
  if (written < 0) message[0] = '\0';
  if (g_scriptErrorHook) g_scriptErrorHook(message);
  else Error_ShowRuntime(message, true);
}
