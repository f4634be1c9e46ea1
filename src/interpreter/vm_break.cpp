// Break words: the compiler's array index check (immediate 0xFFFF), a
// breakpoint (immediate 0) and the debugger's patches; the breakpoint
// table and the step checks of the debug run loop.
#include "interpreter/vm_break.h"

#include <cstring>

#include "foundation/hook.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"

SVMBreakpoint VM_Breakpoints[VM_BREAKPOINT_SLOTS];
SVMStepState VMStep;
int64_t VMBudgetLeft = 0;

CVMInstructionBudget::CVMInstructionBudget(int64_t instructions)
    : m_outerOn(VMRunGates.budgetOn), m_outerLeft(VMBudgetLeft) {
  VMRunGates.budgetOn = true;
  VMBudgetLeft = instructions;
}

CVMInstructionBudget::~CVMInstructionBudget() {
  VMRunGates.budgetOn = m_outerOn;
  VMBudgetLeft = m_outerLeft;
}

namespace {

bool NotConnected() { return false; }
bool NoPause() { return false; }
double ConditionHolds(const uint8_t*, uint32_t) { return 1.0; }
bool NotWaiting() { return false; }
bool Received() { return true; }
void NoTick() {}
const char* NoWatchString(int32_t) { return nullptr; }

constexpr SVMDebuggerHooks kNoDebugger = {NotConnected, NoPause, ConditionHolds, NotWaiting,
                                          Received,     NoTick,  NoWatchString};

}  // namespace

// Constant-initialised, so registration at static start-up finds it ready.
SVMDebuggerHooks VM_Debugger = kNoDebugger;

void VM_SetDebuggerHooks(const SVMDebuggerHooks& hooks) {
  VM_Debugger.isConnected = Hook_Or(hooks.isConnected, kNoDebugger.isConnected);
  VM_Debugger.pauseLoop = Hook_Or(hooks.pauseLoop, kNoDebugger.pauseLoop);
  VM_Debugger.evaluateCondition = Hook_Or(hooks.evaluateCondition, kNoDebugger.evaluateCondition);
  VM_Debugger.waitingForStart = Hook_Or(hooks.waitingForStart, kNoDebugger.waitingForStart);
  VM_Debugger.breakpointsReceived = Hook_Or(hooks.breakpointsReceived, kNoDebugger.breakpointsReceived);
  VM_Debugger.tick = Hook_Or(hooks.tick, kNoDebugger.tick);
  VM_Debugger.watchString = Hook_Or(hooks.watchString, kNoDebugger.watchString);
}

namespace {

constexpr int32_t kUsable = VM_BREAKPOINT_SLOTS - 1;

// Set while a step has paused before an instruction that carries a
// breakpoint patch: that break word runs its instruction without pausing again.
const uint32_t* g_pausedAt = nullptr;

void FreeEntry(SVMBreakpoint& entry) {
  MemoryManager::Free(entry.condition);
  entry = SVMBreakpoint{};
}

SVMBreakpoint* FindBreakpoint(const uint32_t* address) {
  for (int32_t i = 0; i < kUsable; ++i)
    if (VM_Breakpoints[i].address == address) return &VM_Breakpoints[i];
  return nullptr;
}

// Whether a break at the code word pauses: an entry's condition must hold
// (a condition whose evaluation fails pauses too).
bool ShouldPause(const uint32_t* address) {
  if (!Run_Version2) return true;
  SVMBreakpoint* entry = address ? FindBreakpoint(address) : nullptr;
  if (!entry || !entry->condition) return true;
  double value = VM_Debugger.evaluateCondition(entry->condition, entry->conditionLength);
  if (VMErrorRaised) {
    VMErrorRaised = false;
    return true;
  }
  return value > 0.5;
}

void Pause() {
  Profiler_SetSuspended(true);
  if (VM_Debugger.isConnected()) VM_Debugger.pauseLoop();
  Profiler_SetSuspended(false);
}

uint32_t FrameWordAt(const SVMFrame* frame, int32_t pc) {
  uint32_t w;
  std::memcpy(&w, frame->buffer->code + pc, 4);
  return w;
}

}  // namespace

void VM_ResetBreakpoints() {
  // A free entry is clear already: leaving it unwritten spares the table's
  // pages at start, when every entry is free.
  for (SVMBreakpoint& entry : VM_Breakpoints)
    if (entry.address || entry.condition) FreeEntry(entry);
}

void VM_ClearBreakpoints() { VM_ResetBreakpoints(); }

void VM_SetBreakpoint(uint32_t* address, uint32_t conditionLength, const uint8_t* condition) {
  if (!address || FindBreakpoint(address)) return;
  for (int32_t i = 0; i < kUsable; ++i) {
    SVMBreakpoint& entry = VM_Breakpoints[i];
    if (entry.address) continue;
    entry.address = address;
    entry.savedWord = *address;
    entry.conditionLength = condition ? conditionLength : 0;
    entry.condition = nullptr;
    if (condition && conditionLength > 0) {
      entry.condition = static_cast<uint8_t*>(MemoryManager::Alloc(conditionLength, __FILE__, __LINE__, false));
      std::memcpy(entry.condition, condition, conditionLength);
    }
    return;
  }
}

void VM_RemoveBreakpoint(uint32_t* address) {
  if (SVMBreakpoint* entry = address ? FindBreakpoint(address) : nullptr) FreeEntry(*entry);
}

void VM_ApplyBreakpointPatches() {
  for (SVMBreakpoint& entry : VM_Breakpoints)
    if (entry.address) *entry.address = VM_BREAKPOINT_PATCH;
}

void VM_RemoveBreakpointPatches() {
  for (int32_t i = VM_BREAKPOINT_SLOTS - 1; i >= 0; --i)
    if (VM_Breakpoints[i].address) *VM_Breakpoints[i].address = VM_Breakpoints[i].savedWord;
}

int32_t VM_TotalCallDepth() {
  int32_t total = 0;
  for (SVMFrame* f = VMCurrentFrame; f; f = f->older) total += f->depth + 1;
  return total;
}

void VM_BeginStep(SVMFrame* frame, int32_t mode) {
  VMStep.mode = mode;
  VMStep.sourceText = frame ? VM_FrameSourceText(frame) : nullptr;
  VMStep.line = frame ? VM_GetSourceLine(VM_FindLineEntry(VM_FrameLineTable(frame), frame->instructionOffset),
                                         VM_FrameSourceText(frame), nullptr)
                      : -1;
  VMStep.depth = VM_TotalCallDepth();
}

// Reached through DoPopNull with pc past the break word.
VM_HANDLER(DoBreak) {
  uint32_t immediate = Instr_Low16(word);
  if (immediate == 0xFFFF) {
    if (!VM_StackHolds(frame, sp, 4, "DoBreak")) return sp;
    int32_t index;
    std::memcpy(&index, sp, 4);
    if (index < 0) VM_ErrorInFrame(frame, "Array index must be positive");
    else if (index >= ARRAY_INDEX_STRIDE) VM_ErrorInFrame(frame, "Array index must be < %d", ARRAY_INDEX_STRIDE);
    return sp;
  }
  if (immediate != 0) return sp;

  // Back up to the break word (its length follows its type bits, as
  // preparation measured it); run the instruction it covers.
  frame->pc = frame->instructionOffset;
  const auto* address = reinterpret_cast<const uint32_t*>(frame->buffer->code + frame->pc);
  bool pause = address != g_pausedAt && ShouldPause(address);
  g_pausedAt = nullptr;
  VM_RemoveBreakpointPatches();
  if (pause) Pause();
  uint32_t original = FrameWordAt(frame, frame->pc);
  if (Instr_IsBreak(original)) {
    // A break word of the code itself: nothing lies under it.
    frame->pc += Instr_Length(original);
  } else {
    frame->pc += Instr_Length(original);
    VMCurrentFrame = frame;
    sp = VM_OpcodeTable[Instr_Opcode(original)](original, sp, address + 1, frame);
  }
  VMCurrentFrame = frame;
  VM_ApplyBreakpointPatches();
  return sp;
}

// The step and break checks before each instruction of the debug loop: a
// step that has arrived, or a break request, pauses before the instruction.
void VM_DebugBeforeInstruction(SVMFrame* frame) {
  if (__builtin_expect(VMRunGates.budgetOn, 0)) {
    if (VMBudgetLeft <= 0) {
      VM_ErrorInFrame(frame, "Execution Error - the evaluation ran past its limit of instructions");
      // Errors are ignored during an evaluation, so the frame has ended;
      // should they not be, it ends here all the same.
      VM_EndFrame(frame);
      return;
    }
    --VMBudgetLeft;
  }
  if (!VM_Debugger.isConnected()) return;
  bool arrived = false;
  if (VMStep.mode >= 0 && VM_FrameSourceText(frame)) {
    int32_t line = VM_GetSourceLine(VM_FindLineEntry(VM_FrameLineTable(frame), frame->pc), VM_FrameSourceText(frame), nullptr);
    int32_t depth = VM_TotalCallDepth();
    bool sameLine = VM_FrameSourceText(frame) == VMStep.sourceText && line == VMStep.line;
    bool keep = sameLine;
    if (VMStep.mode == STEP_OVER && depth > VMStep.depth) keep = true;
    if (VMStep.mode == STEP_OUT && (VM_FrameSourceText(frame) == VMStep.sourceText || depth > VMStep.depth)) keep = true;
    arrived = !keep;
  }
  if (!arrived && VMStep.breakRequested) {
    VMStep.breakRequested = false;
    arrived = true;
  }
  if (!arrived) return;
  VMStep.mode = STEP_OFF;
  const auto* address = reinterpret_cast<const uint32_t*>(frame->buffer->code + frame->pc);
  if (!ShouldPause(address)) return;
  VM_RemoveBreakpointPatches();
  Pause();
  VM_ApplyBreakpointPatches();
  VMCurrentFrame = frame;
  if (*address == VM_BREAKPOINT_PATCH) g_pausedAt = address;
}
