// Console channels and the error reporter.
#pragma once

#include <cstdint>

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

// Formats one line (at most 1023 characters), copies it unchanged to the
// debugger's output buffer while mirroring is on, drops one trailing newline
// and hands the line to its platform log sink, which ends the line itself.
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

  // Shows the text; answers 1.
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

// Returns the error state to its start: no last error, nothing occurred, no
// fatal error shown. For tests and for a restart of the runner in-process.
void Error_ResetState();
