// The instruction handlers and the opcode table that preparation resolves.
#pragma once

#include "interpreter/code_unit.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instruction.h"

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame)

// Variable access (vm_variables.cpp).
VM_HANDLER(Push);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoPushI);
VM_HANDLER(Pop);
VM_HANDLER(DoPopToLocal);
VM_HANDLER(DoPopNull);
VM_HANDLER(DoPushSelfBuiltin);
VM_HANDLER(DoPopSelfBuiltin);
// The parts of the two for fused forms: the getter's read (ok or not), the
// push of what it read with the generic push's error when it failed, and a
// store with the generic store's error.
bool VM_ReadSelfBuiltin(SVMFrame* frame, uint32_t varWord, SValue& value);
uint8_t* VM_PushSelfBuiltinValue(SVMFrame* frame, uint8_t* sp, uint32_t varWord, const SValue& value, bool ok);
bool VM_StoreSelfBuiltin(SVMFrame* frame, uint32_t varWord, const SValue& value);
VM_HANDLER(DoDup);

// Arithmetic, bitwise, comparison and conversion (vm_arith.cpp,
// vm_compare.cpp, vm_convert.cpp).
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoCmp);
VM_HANDLER(DoConv);
VM_HANDLER(DoConvIntToVar);

// Control flow (vm_calls.cpp).
VM_HANDLER(DoB);
VM_HANDLER(DoBT);
VM_HANDLER(DoBF);
VM_HANDLER(DoCall);
VM_HANDLER(DoCallBuiltin);
VM_HANDLER(DoCallScript);
VM_HANDLER(DoRet);
// Runs extension function id (a call index from 500000 up, less 500000) on the
// arguments into result; the extensions register it, unset the result stays 0.
using TVMExtensionCallHook = void (*)(int32_t id, int32_t argc, SValue* args, SValue* result);
void VM_SetExtensionCallHook(TVMExtensionCallHook hook);
// Calls of function values (vm_callv.cpp), reached through DoCall.
uint8_t* VM_CallFunctionValue(uint32_t word, uint8_t* sp, SVMFrame* frame);
// With-blocks (vm_with.cpp).
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
// The iteration state at sp of a with-block that runs many instances: the
// ones still to run are entries[position - 1] down to entries[1] (a null
// entry ends them too), and the block goes on as DoPopEnv finds position.
// Null for any other state.
CObjectBase** VM_WithMany(const uint8_t* sp, const SVMFrame* frame, int64_t& position);
void VM_WithSetPosition(uint8_t* sp, int64_t position);
VM_HANDLER(DoExit);

// Breakpoints: reached through DoPopNull for break words.
VM_HANDLER(DoBreak);
// The debugger's step and break checks before each instruction of the debug
// loop; may pause, or end the frame.
void VM_DebugBeforeInstruction(SVMFrame* frame);

// Whether the running level holds at least `bytes` bytes of items above
// sp; otherwise reports "<who> :: Execution Error - stack underflow", ends
// the frame and answers false. Keeps code that pops more than it pushed
// from reading its call record or its caller's items.
bool VM_ReportStackUnderflow(SVMFrame* frame, const char* who);
inline bool VM_StackHolds(SVMFrame* frame, const uint8_t* sp, int64_t bytes, const char* who) {
  return frame->base - sp >= bytes || VM_ReportStackUnderflow(frame, who);
}

// Opcode -> handler. A null entry is an instruction this build cannot run;
// preparation refuses code that uses it.
extern VMHandler VM_OpcodeTable[OP_COUNT];
// The fast form that preparation installs for an instruction word (with
// its operand word), or null (vm_fast.cpp).
VMHandler VM_ChooseFastForm(uint32_t word, uint32_t operand);
// The same for the instruction at a byte offset of a unit's code, where a
// fused form may take the instructions after it too.
VMHandler VM_ChooseFastFormAt(const uint8_t* code, int32_t offset, int32_t size);
// The form the plain run loop runs the instruction at offset in, for the
// handler preparation chose (0: the handler; vm_run.cpp). A null handler
// gives the form of the code's end.
VMForm VM_InlineFormOf(VMHandler handler, const uint8_t* code, int32_t offset, int32_t size);
// The form of the code's end: its own one in code whose leaving gives back
// items, so that other code's frames end with no test for them.
VMForm VM_EndForm(bool leavesItems);
// Whether a form is one of the counted loop forms; if so, step takes what
// the form needs of the loop at offset (indexOf: the prepared map of word
// offsets to instruction indices, the end's included).
bool VM_LoopStepOf(VMForm form, const uint8_t* code, int32_t offset, int32_t size, const int32_t* indexOf,
                   SLoopStep& step);
// The plain run loop (vm_run.cpp) and the parts of a run it shares with the
// debug loop (vm_frame.cpp): the stack check after an instruction (growth,
// and the error of code that took more than its level pushed), a level that
// ran off its end, and the run's result.
void VM_RunPlain(SVMFrame* frame, SValue* result);
uint8_t* VM_CheckStack(SVMFrame* frame, uint8_t* sp);
uint8_t* VM_FallOffLevel(SVMFrame* frame);
void VM_CopyResult(const SVMFrame* frame, const uint8_t* sp, SValue* result);
// Whether preparation installs fast forms (true); tests prepare code
// without them to compare the general forms with them.
extern bool VM_UseFastForms;
// Fast forms chosen by preparation (null until available).
extern VMHandler VM_FastPopToLocal;
extern VMHandler VM_FastConvIntToVar;
