// Runtime errors of the interpreter.
#pragma once

// Set while the debugger evaluates an expression: errors are not reported.
extern bool VMIgnoreErrors;
// Set when an error was suppressed by VMIgnoreErrors.
extern bool VMErrorRaised;

// The frameless runtime error: formats the message and reports it as fatal.
// Ends the process (or, with an exit game, the game) unless errors are ignored.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
