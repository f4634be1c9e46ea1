// Console channels and the error reporter.
#pragma once

#include <cstdint>
#include <string>

struct SRefString;

class IConsole {
 public:
  constexpr IConsole() = default;
  virtual ~IConsole() = default;
  virtual bool IsReady() { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Prints nothing.
class CNullConsole : public IConsole {
 public:
  constexpr CNullConsole() = default;
  ~CNullConsole() override = default;
  __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;
};

// Formats the text whole (in kLineSize bytes, else in memory of its own size; refused that, cut
// short of a character the cut would split), hands it unchanged to the console mirror (the debugger's
// output buffer), drops one trailing newline and hands it to its log sink, which ends the line itself.
class CDebugConsole : public IConsole {
 public:
  using Sink = void (*)(const char* line);
  static constexpr int kLineSize = 1024;

  constexpr explicit CDebugConsole(Sink sink) : m_sink(sink) {}
  ~CDebugConsole() override = default;
  __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;

 private:
  Sink m_sink;
};

// Where console lines and message boxes go (the platform's log and dialogs).
// An unset member writes the text and a line end to standard output (log) or
// standard error (error, message). errorBox shows an error report in the
// message box where one can show it and writes it nowhere else (the error
// console's line says it); unset, it does nothing.
struct SConsoleOutput {
  void (*log)(const char* line);
  void (*error)(const char* line);
  void (*message)(const char* text);
  void (*errorBox)(const char* text);
};
void Console_SetOutput(const SConsoleOutput& output);
// Sees every DebugConsole and ErrorConsole line as formatted (the debugger mirrors them); unset: nothing.
using TConsoleMirrorHook = void (*)(const char* line);
void Console_SetMirrorHook(TConsoleMirrorHook hook);
// Writes the line to the log output, which ends the line itself.
void Console_Log(const char* line);

// Start-up progress lines: printed nowhere.
extern IConsole* ReleaseConsole;
// Trace and warnings of every subsystem: standard output, one message a line.
extern IConsole* DebugConsole;
// Error lines: standard error, one message a line.
extern IConsole* ErrorConsole;

// Prints "Vantor: <text>" on DebugConsole, then shows the text in the
// platform's blocking message box; returns once the box is dismissed.
void Trace_ShowMessage(const char* text);
// Shutdown hook of the trace output.
void Trace_Shutdown();

// The error box record: the text to show (not owned) and whether the game
// may go on after it.
struct CErrorForm {
  const char* text;
  uint8_t continueFlag;

  // Shows the text in the message box (the output's errorBox) without
  // printing it: the error console prints the report once; answers 1.
  int32_t Show();
};
// Created by the runner at start-up; made on first use when an error comes earlier.
extern CErrorForm* ErrorForm;

extern bool ErrorOccurred;
extern SRefString* ErrorLast;
extern bool ErrorFatalShown;

// Lays the text out for a box without its own line wrapping and shows it
// (or, with a debugger connected, pauses in the debugger). True means the
// error is to be treated as fatal.
bool Error_ShowMessageBox(const char* text, bool continueFlag);
// The reporter: every error of the engine comes through here.
void Error_Show(const char* text, bool fatal);
// Composes the runtime error report (event, object, script call stack) and
// passes it to Error_Show.
void Error_ShowRuntime(const char* message, bool fatal);

// Set while the debugger evaluates an expression: errors are not reported.
extern bool VMIgnoreErrors;

// Code a room places, run outside any event: the report names it in place of the event lines.
enum class EPlacedCode : uint8_t { kNone, kRoomCreation, kInstanceCreation, kInstancePreCreate };

// The running event as the runtime error report names it. The report
// composes its lines from these parts where it is written, so a report
// refused memory names them as well, each as Error_ReportName shows it.
struct SErrorEvent {
  int32_t action;         // index of the running action
  bool timelineMoment;    // a time line moment: number is its time step, owner the time line
  int32_t number;         // the event number, the moment's time step, or the instance's id for its placed code
  const char* eventName;  // the event's name (not read for moments or placed code)
  const char* ownerName;  // the object's or the time line's name; the room's for its creation code
  EPlacedCode placedCode = EPlacedCode::kNone;
};
// Describes the running event for the runtime report; unset: action 0, no names.
using TErrorEventHook = SErrorEvent (*)();
void Error_SetEventHook(TErrorEventHook hook);
// Appends the script call stack and the error's location, and may renumber the action; unset: nothing.
using TErrorCallStackHook = void (*)(std::string& callStack, int32_t& actionNumber, std::string& location);
void Error_SetCallStackHook(TErrorCallStackHook hook);
// A step of the error path owned above: readying the display for a message box, clearing the input.
using TErrorStepHook = void (*)();
// Readies the display before an error box (rendering); unset: nothing.
void Error_SetDisplayHook(TErrorStepHook hook);
// Drops the input state once an error is shown (platform); unset: nothing.
void Error_SetInputHook(TErrorStepHook hook);
// Hands the laid-out error to a connected debugger, returning after its pause loop; unset or none connected: false.
using TErrorDebuggerHook = bool (*)(const std::string& laidOut);
void Error_SetDebuggerHook(TErrorDebuggerHook hook);
// Raises a runtime error of the running code (the interpreter's ends the run); unset: Error_ShowRuntime, fatal.
using TScriptErrorHook = void (*)(const char* message);
void Error_SetScriptErrorHook(TScriptErrorHook hook);
// Formats the message (at most 1023 bytes, cut short of a split character) and raises it as a runtime error.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Returns the error state to its start: no last error, nothing occurred, no
// fatal error shown. For tests and for a restart of the runner in-process.
void Error_ResetState();
