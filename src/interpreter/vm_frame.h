// Interpreter frames, the pooled operand stack and the run loop.
//
// The operand stack is a byte stack growing downwards. Items take the stack
// width of their type (8 double/int64/string pointer, 4 float/int32/bool,
// 16 a variable value that owns its references); only the instruction's
// type fields tell which width the top item has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/gc_hooks.h"
#include "foundation/value.h"
#include "interpreter/code_unit.h"

class CObjectBase;
class IConsole;
struct SVMLevelHold;

// One per VM_ExecuteCode, on the native stack.
struct SVMFrame {
  SVMFrame* newer;
  SVMFrame* older;
  uint8_t* stack;          // operand stack memory; the top end is stack + stackSize
  int32_t localsShared;    // 1: locals belong to someone else; 0: this frame frees them
  CObjectBase* locals;
  CObjectBase* self;
  CObjectBase* other;
  SValue* args;
  int32_t argc;
  uint8_t* base;           // the running level's call record; its items lie below
  VMBuffer* buffer;        // the running unit's code: its bytes, size, handlers and index table
  CCodeUnit* unit;         // the running unit: its name, line table and source text
  int32_t stackSize;
  int32_t pc;
  int32_t handlerIndex;
  int32_t depth;           // script call records above the base record
  int32_t instructionOffset;
  uint8_t* reservation;    // a grown stack's reserved address range (its end is the top), else null
  // The native records its levels hold, newest first (vm_level_holds.h).
  SVMLevelHold* holds;
  // The older frame's running level's arguments (VMArguments and
  // VMArgumentCount) when this frame started: an exception unwinding past
  // this frame leaves the older frame's levels with them.
  SValue* olderArgs;
  int32_t olderArgCount;
};

// 64 bytes on the operand stack, under the arguments of a script call. The
// caller's code, name, line table and source text are its unit's.
struct SVMCallRecord {
  int32_t returnPc;
  int32_t savedArgCount;
  int32_t baseDistance;    // the caller's base less this record's address; -1 in a base record
  int32_t instructionOffset;  // the caller's instruction, for call-stack lines
  CObjectBase* self;
  CObjectBase* other;
  CCodeUnit* unit;         // null in a base record
  void* tryRecord;
  // The last 16 bytes, which a return value may overwrite once read.
  CObjectBase* locals;
  int32_t localsShared;
  // The caller's argument array less this record's address (-1 without
  // one): distances within the stack survive its growth.
  int32_t argsDistance;
};
static_assert(sizeof(SVMCallRecord) == 64, "call record is 64 bytes");

// The running unit's name, line table and source text (null without one).
inline const char* VM_FrameName(const SVMFrame* frame) { return frame->unit ? frame->unit->name : nullptr; }
inline VMBuffer* VM_FrameLineTable(const SVMFrame* frame) { return frame->unit ? frame->unit->lineTable : nullptr; }
inline const char* VM_FrameSourceText(const SVMFrame* frame) {
  return frame->unit ? frame->unit->sourceText : nullptr;
}

constexpr int32_t VM_STACK_SIZE = 16384;
constexpr int32_t VM_STACK_CHUNK = 32768;
// A run's operand stack doubles as it fills, in place inside an address
// range reserved at its first growth. A script call whose arguments
// and call record would reach more than VM_STACK_LIMIT bytes below the top
// fails with "stack overflow" (a one-argument script takes 80 bytes a
// level, so about three million levels fit). Growth stops doubling at
// VM_STACK_MAX_SIZE, which leaves room for the items of the last levels.
constexpr int32_t VM_STACK_LIMIT = 255 << 20;
constexpr int32_t VM_STACK_MAX_SIZE = 256 << 20;

extern SVMFrame* VMCurrentFrame;
// Set by the debugger before it runs an evaluation's code (a watch, a
// breakpoint's condition; always within an instruction bound, so in the
// debug loop): the frame that VM_ExecuteCode starts next is the
// evaluation's, VMEvaluationFrame while it runs. An exception its code does
// not catch stays in it. Other frames pay nothing for the mark.
extern bool VMStartsEvaluation;
extern const SVMFrame* VMEvaluationFrame;
extern SValue* VMArguments;
extern int32_t VMArgumentCount;

// The script levels an object-runtime game may nest: a script call adds one,
// a call made by native code (a callback, an accessor, a conversion) adds
// VM_NATIVE_LEVEL_COST, about what such a level costs beside a script call
// in the standard's engines (a recursion whose every level is a script
// function, a library method and one more script call goes about a third
// as deep as a plain one). What a native level takes of the native stack is
// measured apart and bounded by the object runtime (a level under the
// sanitizers takes several times what it takes in a release build). A call
// past either bound is a RangeError the script can catch.
constexpr int32_t VM_MAX_SCRIPT_LEVELS = 13600;
constexpr int32_t VM_NATIVE_LEVEL_COST = 2;
// The bound of this run: VM_MAX_SCRIPT_LEVELS, or less in a test run that
// sets it ("recursion", foundation/test_settings.h), read at start-up.
extern const int32_t VMMaxScriptLevels;
// The native stack of nested runs and calls from native code: a level that
// finds less than VM_FRESH_STACK_BELOW left goes on on a fresh stack (a
// level under the sanitizers takes a few hundred KiB); without one it goes
// on while VM_STACK_RESERVE_BYTES are left for the error report. Those
// levels take at most VM_MAX_NATIVE_STACK_BYTES in all, on the thread's
// stack and the fresh ones: far above what the bound of levels takes in a
// release build, it keeps endless recursion of any kind within memory.
constexpr size_t VM_FRESH_STACK_BELOW = size_t(1) << 20;
constexpr size_t VM_STACK_RESERVE_BYTES = size_t(256) << 10;
constexpr size_t VM_MAX_NATIVE_STACK_BYTES = size_t(320) << 20;
// The depth the running frame's script calls may reach: the bound less the
// levels of the frames it runs inside. Without the object runtime there is
// none (the operand stack's limit holds).
extern int32_t VMLevelLimit;

// Runs a code unit. result may be null; locals null makes the frame create
// its own; args holds argc values.
void VM_ExecuteCode(CCodeUnit* unit, CObjectBase* self, CObjectBase* other, SValue* result, CObjectBase* locals,
                    int32_t argc, SValue* args, int32_t ignored, CObjectBase* argumentsObject);
void VM_Run(SVMFrame* frame, SValue* result);
// The loop with the debugger's checks; frees the locals afterwards when asked
// and they were given to the frame (the debugger's expression evaluation).
void VM_RunDebug(SVMFrame* frame, SValue* result, bool freeLocals);
CObjectBase* VM_CreateLocals(int32_t count);
// Gives back a locals object a frame owned (kept for reuse where nothing
// else can still hold it).
void VM_FreeLocals(CObjectBase* locals);

// Points pc at a byte offset and resynchronises the handler index.
inline void VM_Jump(SVMFrame* frame, int32_t pc) {
  frame->pc = pc;
  frame->handlerIndex = frame->buffer->indexOf ? frame->buffer->indexOf[pc >> 2] : 0;
}
// Ends the frame's code at once (errors while errors are ignored, an
// exception passing through). A frame ended so leaves no result: its
// instruction offset moves past the code, where no run's result lies (the
// stack under an instruction that failed holds what that instruction left,
// not the item the end of its straight run would).
inline void VM_EndFrame(SVMFrame* frame) {
  frame->depth = 0;
  VM_Jump(frame, frame->buffer->size);
  frame->instructionOffset = frame->buffer->size;
}

class CScript;
// Switches the frame into a script: pushes a call record under the
// arguments and makes the callee's code the frame's code. Returns the new
// stack pointer (the record). A missing script is reported; a script
// without code yields the real 0 in place of its arguments.
uint8_t* VM_CallScript(CScript* script, int32_t argc, SValue* args, SVMFrame* frame, CObjectBase* locals,
                       CObjectBase* argumentsObject);

// What a script level holds is given back where the last place that holds
// it is given up, one rule for every way out and every kind of record: a
// stack cell where the stack is cut below it, a local where its level
// ends. Preparation notes the strings and values each place of the code
// holds (SLeftItems); native records (a for-in walk) note their place as
// they are made (vm_level_holds.h).
//
// VM_GiveBack is the one place that gives them back (vm_give_back.cpp).
// The running level of frame stands at the offset at of its code and has
// its stack cut back to kept bytes under its call record: the strings and
// values noted at at above that height go (but for the value at taken,
// which a run's result took), with the walks made there (kept 0: all the
// level's; else those no local of the level holds) and the lists of the
// with-blocks open above it. resumeAt -1: the level goes, with its try
// records and the completions of its finally blocks; else a handler goes
// on there, and the completions of the finally blocks it leaves go.
// Every way out calls it: a level leaving (VM_LeaveLevel: a return, an
// exit, running off the end, an exception passing it, a stack overflow's
// unwind), an exception's handler cutting its level back to its try
// statement, a frame's own code ending (VM_GiveBackRunEnd) and an exception
// passing a frame's base level. A level that holds nothing pays one test
// where it returns (VMBuffer::leavesItems, the walks, its record's try
// field: try records and the marks of VM_TRY_MARKS), the same where an
// exception passes it (its place's node, SLeftItems::NodeAt), and a frame's
// own code the same where it ends.
void VM_GiveBack(SVMFrame* frame, int32_t at, int64_t kept, int32_t resumeAt = -1, const uint8_t* taken = nullptr);
// The frame's own code ended (at depth 0) by the return or exit at its
// instruction offset, or ran off its end: what its stack still holds there
// goes, but for a value on top at sp that the run's result took
// (resultTaken).
void VM_GiveBackRunEnd(SVMFrame* frame, const uint8_t* sp, bool resultTaken);
// Whether the frame's code has ended (VM_EndFrame: an error, an exception
// that passed it): it gives back nothing more, and an exception passing it
// again passes it as nothing.
inline bool VM_FrameEnded(const SVMFrame* frame) { return frame->instructionOffset >= frame->buffer->size; }

// Switches the frame out of the running script level, which stands at the
// offset at of its code (see VM_LeaveLevel); returns the caller's stack
// pointer above the popped record and arguments.
uint8_t* VM_ReturnFromScript(SVMFrame* frame, int32_t at);
// The same where the running level ran off its code's end, a place where
// levels leave (VMBuffer::leavesItems says whether it holds items).
uint8_t* VM_RunOffScript(SVMFrame* frame);
// Pushes the real 0 a level that ran off its end yields; returns the new sp.
inline uint8_t* VM_PushRunOffResult(uint8_t* sp) {
  sp -= sizeof(SValue);
  SValue zero;
  zero.val = 0.0;
  zero.flags = 0;
  zero.kind = VALUE_REAL;
  std::memcpy(sp, &zero, sizeof zero);
  return sp;
}

// Grows the operand stack (doubling it, so deep recursion costs linear
// time) when sp is within 1024 bytes of its start; moves sp, base, the entry
// arguments and VMArguments along.
uint8_t* VM_GrowStack(SVMFrame* frame, uint8_t* sp);
inline bool VM_StackLow(const SVMFrame* frame, const uint8_t* sp) { return sp - frame->stack < 1024; }

// Source positions in a unit's debug line table (pairs of i32 code offset
// and i32 source position).
const int32_t* VM_FindLineEntry(const VMBuffer* lineTable, int32_t offset);
int32_t VM_GetSourceLine(const int32_t* entry, const char* sourceText, char** name);
const char* VM_GetSourceLineText(const int32_t* entry, const char* sourceText);

// Operand-stack pool state (for tests and the debugger).
struct SVMStackPoolStats {
  int32_t chunks;
  int32_t inUse;
  int32_t free;
};
SVMStackPoolStats VM_StackPoolStats();
