// Console channels and the error reporter.
#pragma once

#include <cstdint>

struct SRefString;

class IConsole {
 public:
  virtual ~IConsole() = default;
  virtual bool IsReady() { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Start-up progress lines: printed nowhere.
extern IConsole* ReleaseConsole;
// Trace and warnings of every subsystem: standard output, one message a line.
extern IConsole* DebugConsole;
// Error lines: standard error, one message a line.
extern IConsole* ErrorConsole;

extern bool ErrorOccurred;
extern SRefString* ErrorLast;
extern bool ErrorFatalShown;

void Error_Show(const char* text, bool fatal);
void Error_ShowRuntime(const char* message, bool fatal);
