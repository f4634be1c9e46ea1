// The error reporter: message box layout, Error_Show and the runtime report.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "foundation/console.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"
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

// Room for a header without its message: its fixed words, the prefix, the
// numbers and two names as Error_ReportName shows them.
constexpr size_t kHeaderRoom = 256 + 2 * (kReportNameLimit + sizeof(SReportName::marker));
const std::string kRule(43, '_');
constexpr std::string_view kHashLine =
    "############################################################################################\n";
static_assert(kHashLine.size() == 92 + 1);

// The text the error form points at; it must outlive the call that set it.
std::string g_formText;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// "\r\n", the rule and "\r\n", then the text with each line end (a pair of
// line-end characters counting as one) written "\r\n" and each tab as seven
// spaces. Never cut: the box and the debugger show the report whole, however
// many tabs its names and source lines hold (at most 7 bytes a byte of text).
std::string LayOutMessage(const char* text) {
  size_t length = std::strlen(text);
  std::string out = "\r\n" + kRule + "\r\n";
  out.reserve(out.size() + length + length / 8);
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

// The header into out (at most size - 1 bytes): its length. Each name is
// shown as Error_ReportName shows it and the message whole, so the header's
// length is bounded by the message's and a few thousand bytes.
size_t FormatHeader(char* out, size_t size, const char* prefix, int32_t actionNumber, const SErrorEvent& event,
                    const char* message) {
  const SReportName owner = Error_ReportName(event.ownerName);
  int written;
  if (event.placedCode == EPlacedCode::kRoomCreation) {
    written = std::snprintf(out, size, "%sERROR in\nroom creation code\nfor room %.*s%s:\n\n\n%s", prefix,
                            owner.length, owner.text, owner.marker, message);
  } else if (event.placedCode != EPlacedCode::kNone) {
    written = std::snprintf(out, size, "%sERROR in\n%s of instance %d\nfor object %.*s%s:\n\n\n%s", prefix,
                            event.placedCode == EPlacedCode::kInstanceCreation ? "creation code" : "pre-create code",
                            event.number, owner.length, owner.text, owner.marker, message);
  } else if (event.timelineMoment) {
    written = std::snprintf(out, size, "%sERROR in\naction number %d\nat time step%d\nof time line %.*s%s:\n\n\n%s",
                            prefix, actionNumber, event.number, owner.length, owner.text, owner.marker, message);
  } else {
    const SReportName what = Error_ReportName(event.eventName);
    written = std::snprintf(out, size, "%sERROR in\naction number %d\nof %.*s%s\nfor object %.*s%s:\n\n\n%s", prefix,
                            actionNumber, what.length, what.text, what.marker, owner.length, owner.text, owner.marker,
                            message);
  }
  return written < 0 || size == 0 ? 0 : std::min(static_cast<size_t>(written), size - 1);
}

std::string FormatHeader(const char* prefix, int32_t actionNumber, const SErrorEvent& event, const char* message) {
  std::string header(kHeaderRoom + std::strlen(message) + 1, '\0');
  header.resize(FormatHeader(header.data(), header.size(), prefix, actionNumber, event, message));
  return header;
}

// A report whose own memory was refused: the header and a note in place of
// the call stack, and the error's state as Error_Show leaves it; error_last
// is then empty, no box is shown. What is not the message is composed in
// memory set aside at start-up, and each line of it handed to the error
// console on its own, which holds every such line in its line buffer (names
// are shown within kReportNameLimit bytes), so only a message longer than
// the buffer asks for memory; should the console throw, standard error
// takes the whole. Standard error shows what Error_Show would print.
constexpr std::string_view kNoCallStack = "(memory was refused while this report was made: no call stack)\n";
char g_headWithoutMemory[kHashLine.size() + kHeaderRoom];
char g_tailWithoutMemory[kHashLine.size() + kNoCallStack.size() + 2];

// Hands the text to the error console a line at a time, the first line after lead.
void OutputByLines(const char* lead, const char* text) {
  while (*text) {
    const char* end = std::strchr(text, '\n');
    const int length = static_cast<int>(end ? end - text + 1 : std::strlen(text));
    ErrorConsole->Output("%s%.*s", lead, length, text);
    text += length;
    lead = "";
  }
}

void ShowWithoutMemory(const char* prefix, int32_t actionNumber, const SErrorEvent& event, const char* message,
                       bool fatal) {
  if (!VMIgnoreErrors) {
    char* head = g_headWithoutMemory;
    size_t used = kHashLine.copy(head, kHashLine.size());
    used += FormatHeader(head + used, sizeof g_headWithoutMemory - used, prefix, actionNumber, event, "");
    head[used] = '\0';
    char* tail = g_tailWithoutMemory;
    used = kHashLine.copy(tail, kHashLine.size());
    used += kNoCallStack.copy(tail + used, kNoCallStack.size());
    tail[used++] = '\n';
    tail[used] = '\0';
    try {
      OutputByLines("ERROR!!! :: ", head);
      ErrorConsole->Output("%s\n", message);
      OutputByLines("", tail);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "ERROR!!! :: %s%s\n%s", head, message, tail);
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

SReportName Error_ReportName(const char* name, size_t limit) {
  SReportName shown{0, name ? name : "", ""};
  const size_t length = std::strlen(shown.text);
  const size_t kept = UTF8_BoundaryBefore(shown.text, length, limit);
  shown.length = static_cast<int>(kept);
  if (kept < length) std::snprintf(shown.marker, sizeof shown.marker, "...(cut from %zu bytes)", length);
  return shown;
}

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

void Error_FormatMessage(char (&out)[kMessageBytes], const char* format, va_list args) {
  // Three bytes past the message, so that a cut knows whether it splits a character.
  char whole[kMessageBytes + 3];
  const int written = format ? std::vsnprintf(whole, sizeof whole, format, args) : 0;
  if (!format || written < 0) whole[0] = '\0';
  const size_t length = UTF8_BoundaryBefore(whole, std::strlen(whole), kMessageBytes - 1);
  std::memcpy(out, whole, length);
  out[length] = '\0';
}

void Error_Raise(const char* format, ...) {
  char message[kMessageBytes];
  va_list args;
  va_start(args, format);
  Error_FormatMessage(message, format, args);
  va_end(args);
  if (g_scriptErrorHook) g_scriptErrorHook(message);
  else Error_ShowRuntime(message, true);
}
