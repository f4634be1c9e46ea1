// Runtime errors of the interpreter.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/console.h"  // VMIgnoreErrors
// Set when an error was suppressed by VMIgnoreErrors.
extern bool VMErrorRaised;

// The frameless runtime error: formats the message and reports it as fatal.
// Ends the process (or, with an exit game, the game) unless errors are ignored.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct SVMFrame;

// A runtime error found by an instruction handler of a running frame. Ends
// the process with status -1 (or the game, with an exit game); while errors
// are ignored it only ends the frame's code.
void VM_ErrorInFrame(SVMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Set by debug_event "VMBadRefsIgnore" / "VMBadRefsCrash": reads of object
// members of undefined or unset values yield undefined instead of an error.
extern bool VMBadRefsIgnore;

// What keeps a new run of game code off the plain run loop besides a
// connected debugger, two bytes side by side that the run's way in tests as
// one word (vm_frame.cpp, RunFrame): where neither is set, they cost a run
// nothing beyond the test the debugger's bound always had.
// - budgetOn: a debugger evaluation's bound of instructions is on
//   (CVMInstructionBudget, vm_break.h): the run goes through the debug loop.
// - gameCodeEnded: a fatal runtime error ended a game that another started
//   (there is an exit game to go back to): as the process would end without
//   one, none of that game's code runs again in this run. The running frames
//   end where they stand, no run starts (nor is traced; what its way in
//   would report is dropped, as every report after the fatal one is), and
//   native code that called game code (a built-in's callbacks, a
//   conversion) stops as for an exception on its way to a handler,
//   answering its default. Cleared when the run ends (VM_Finalise).
struct SVMRunGates {
  bool budgetOn = false;
  bool gameCodeEnded = false;
  // Whether either is set, read as one word.
  bool Any() const {
    uint16_t both;
    std::memcpy(&both, this, sizeof both);
    return both != 0;
  }
};
static_assert(sizeof(SVMRunGates) == sizeof(uint16_t), "the gates are tested as one word");
extern SVMRunGates VMRunGates;

// Ends the game after a fatal runtime error when there is an exit game to go
// back to; the world registers it, unset nothing happens.
using TVMGameEndHook = void (*)();
void VM_SetGameEndHook(TVMGameEndHook hook);

// The decimal (or other base) text of an integer, into buffer.
char* VM_IntToString(int32_t value, char* buffer, int32_t base);
