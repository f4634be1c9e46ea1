// The debugger's hooks in the interpreter: the breakpoint table with its
// code patches, the step state that the debug run loop checks before each
// instruction, and the IDE debugger as the interpreter reaches it.
#pragma once

#include <cstdint>

// The break word the debugger patches over a breakpoint's instruction.
constexpr uint32_t VM_BREAKPOINT_PATCH = 0xFFFF0000u;
constexpr int32_t VM_BREAKPOINT_SLOTS = 256;  // setting and removing use the first 255

struct SVMBreakpoint {
  uint32_t savedWord;
  uint32_t* address;       // null: a free entry
  uint32_t conditionLength;
  uint8_t* condition;      // owned; null for an unconditional breakpoint
};
extern SVMBreakpoint VM_Breakpoints[VM_BREAKPOINT_SLOTS];

void VM_ResetBreakpoints();
void VM_ClearBreakpoints();
// Stores a breakpoint (with a copy of its condition code) in the first free
// entry, unless the address already has one or all 255 are used.
void VM_SetBreakpoint(uint32_t* address, uint32_t conditionLength, const uint8_t* condition);
void VM_RemoveBreakpoint(uint32_t* address);
void VM_ApplyBreakpointPatches();
void VM_RemoveBreakpointPatches();

// Step modes.
enum VMStepMode : int32_t { STEP_OFF = -1, STEP_INTO = 0, STEP_OVER = 1, STEP_OUT = 2 };

// Written by the debugger's step command; the mode returns to STEP_OFF
// once the step (or a break request) has been served.
struct SVMStepState {
  int32_t mode = STEP_OFF;
  const char* sourceText = nullptr;  // where the step started
  int32_t line = -1;
  int32_t depth = 0;                 // total call depth at the start
  bool breakRequested = false;       // stop at the next instruction
};
extern SVMStepState VMStep;

// A bound on what one debugger evaluation (a watch, a breakpoint's condition)
// may run: while it is on (VMRunGates.budgetOn, vm_error.h), every run goes
// through the debug loop, which counts each instruction of every frame;
// once the count is spent each frame ends at its next instruction with a
// runtime error, so the evaluation returns (and answers "Unable to
// evaluate") whatever its code does. A bound is on while its object lives,
// and the outer one comes back after it, so evaluations nest.
class CVMInstructionBudget {
 public:
  explicit CVMInstructionBudget(int64_t instructions);
  ~CVMInstructionBudget();
  CVMInstructionBudget(const CVMInstructionBudget&) = delete;
  CVMInstructionBudget& operator=(const CVMInstructionBudget&) = delete;

 private:
  const bool m_outerOn;
  const int64_t m_outerLeft;
};
// What the bound that is on has left.
extern int64_t VMBudgetLeft;

struct SVMFrame;
// Starts a step of a mode from the current instruction of the frame.
void VM_BeginStep(SVMFrame* frame, int32_t mode);
// The sum over all running frames of their call depth + 1.
int32_t VM_TotalCallDepth();

// The IDE debugger as the interpreter reaches it; the network folder registers
// it. Unset (or a null entry): no debugger is connected, pausing returns at
// once, a breakpoint's condition holds, nothing is awaited before the game
// starts, and watch strings are absent.
struct SVMDebuggerHooks {
  bool (*isConnected)();                                     // whether a debugger is attached
  bool (*pauseLoop)();                                       // serves it while the game is paused (true for a step)
  double (*evaluateCondition)(const uint8_t* code, uint32_t length);  // a breakpoint condition's value
  bool (*waitingForStart)();                                 // whether the game waits for the debugger's start
  bool (*breakpointsReceived)();                             // whether its breakpoints have arrived
  void (*tick)();                                            // services it while the game waits
  const char* (*watchString)(int32_t index);                 // entry of its watch string table, or null
};
void VM_SetDebuggerHooks(const SVMDebuggerHooks& hooks);
// The registered debugger (never a null entry), read by the run loops.
extern SVMDebuggerHooks VM_Debugger;
