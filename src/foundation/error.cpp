// The error reporter: message box layout, Error_Show and the runtime report.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "interpreter/vm_callstack.h"
#include "interpreter/vm_error.h"
#include "network/debug_interface.h"
#include "platform/io_input.h"
#include "rendering/gr_d3d.h"
#include "world/events.h"
#include "world/object_types.h"
#include "world/timelines.h"

bool ErrorOccurred = false;
SRefString* ErrorLast = nullptr;
bool ErrorFatalShown = false;

namespace {
constexpr size_t kHeaderLimit = 32767;
const std::string kRule(43, '_');
const std::string kHashLine = std::string(92, '#') + "\n";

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

void ReplaceErrorLast(const char* text) {
  if (ErrorLast) SRefString::Release(ErrorLast);
  SValue record{};
  SValue_InitString(record, text);
  ErrorLast = record.pRefString;
}

std::string FormatHeader(const char* prefix, int32_t actionNumber, const char* message) {
  std::string header(kHeaderLimit + 1, '\0');
  int written;
  if (Current_Event_Type == EVENT_TIMELINE_MOMENT) {
    written = std::snprintf(header.data(), header.size(),
                            "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                            actionNumber, Current_Event_Number, TimeLine_GetName(Current_Event_Object), message);
  } else {
    written = std::snprintf(header.data(), header.size(), "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s",
                            prefix, actionNumber, EventToString(Current_Event_Type, Current_Event_Number),
                            Object_GetName(Current_Event_Object), message);
  }
  header.resize(written < 0 ? 0 : std::min(static_cast<size_t>(written), kHeaderLimit));
  return header;
}
}  // namespace

bool Error_ShowMessageBox(const char* text, bool continueFlag) {
  GR_D3D_PrepareForMessage(0);
  std::string laidOut = LayOutMessage(text ? text : "");

  if (!ErrorForm) ErrorForm = new CErrorForm{};
  g_formText = laidOut;
  ErrorForm->text = g_formText.c_str();
  ErrorForm->continueFlag = continueFlag ? 1 : 0;

  if (Debug_IsConnected()) {
    Debug_PendingError = laidOut;
    Debug_PauseLoop();
    Debug_PendingError.clear();
    return false;
  }
  return ErrorForm->Show() == 1;
}

void Error_Show(const char* text, bool fatal) {
  if (ErrorFatalShown) return;
  const char* shown = text ? text : "";
  bool isFatal = fatal || Game_Options.everyErrorFatal;

  if (!Run_CommandLineFlags.headless) {
    GR_D3D_PrepareForMessage(0);
    if (Run_CommandLineFlags.displayErrors) {
      if (isFatal) {
        Error_ShowMessageBox(shown, false);
      } else {
        isFatal = Error_ShowMessageBox(shown, true);
      }
    }
  }

  IO_Clear();
  ReplaceErrorLast(text);
  if (!VMIgnoreErrors) ErrorConsole->Output("ERROR!!! :: %s\n", shown);
  ErrorOccurred = true;

  if (isFatal) {
    ErrorFatalShown = true;
    Run_PendingRoom = -400;
    Platform_OnFatalError(0);
  }
}

void Error_ShowRuntime(const char* message, bool fatal) {
  int32_t actionNumber = Current_Event_Action + 1;
  std::string callStack;
  std::string location;
  VM_AppendCallStackReport(callStack, actionNumber, location);

  std::string header = FormatHeader(fatal ? "FATAL " : "", actionNumber, message ? message : "");

  std::string report;
  report.reserve(2 * kHashLine.size() + header.size() + location.size() + callStack.size() + 1);
  report += kHashLine;
  report += header;
  report += "\n";
  report += location;
  report += kHashLine;
  report += callStack;

  if (!ErrorFatalShown) Error_Show(report.c_str(), fatal);
}

void Error_ResetState() {
  if (ErrorLast) SRefString::Release(ErrorLast);
  ErrorLast = nullptr;
  ErrorOccurred = false;
  ErrorFatalShown = false;
}
