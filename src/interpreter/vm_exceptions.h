// Script exceptions as the interpreter holds them: the try records of each
// script level, the finally blocks in progress with the completion each one
// holds, and the exception on its way to its handler. A throw (by the object
// runtime) records the exception and chooses the handler; the run loop of
// the handler's frame delivers it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/value.h"

class CObjectBase;
struct SVMFrame;
class VMBuffer;

// A try statement's record (heap), chained from its script level's call
// record, innermost first: its handlers and what its level had when the
// statement began: the operand stack's height (as its distance from the
// stack's top end, which the stack's growth keeps; -1 when unknown, the
// level's base then) with the with-blocks, switch values and repeat counts
// open there, and self and other. The record's field holds the chain's
// address, with bit 0 set while the level holds a finally block in progress
// (SVMFinallyCompletion).
struct SVMTryRecord {
  SVMTryRecord* previous;
  int32_t catchOffset;
  int32_t finallyOffset;
  int32_t hookOffset;  // the hook call's instruction
  int64_t height;
  // A digest of the level's items under the height: code that took them
  // while the statement ran (a record its code never unhooked) finds them
  // changed, and its handler is bad code rather than run on other items.
  uint64_t digest;
  CObjectBase* self;
  CObjectBase* other;
  // The object table when the statement began: its serials handed out and
  // its count (see JS_DeliverException).
  uint64_t objectsMade;
  uint32_t objectCount;
};
// A level's try-record field holds its chain's address and two marks: a
// finally block in progress in the level, and a with-block list the level
// opened (VM_WithUnwind), which sends the level's end to VM_GiveBack.
constexpr uintptr_t VM_TRY_FINALLY_MARK = 1;
constexpr uintptr_t VM_TRY_WITH_MARK = 2;
constexpr uintptr_t VM_TRY_MARKS = VM_TRY_FINALLY_MARK | VM_TRY_WITH_MARK;

// A finally block that an exception entered, while its code runs: its
// frame, level (its call record's distance from the stack's top end), code,
// the block's offset and the offset of its own finish call, and the
// exception that entered it, which its end sends on. Blocks in progress
// nest, innermost last.
struct SVMFinallyCompletion {
  SVMFrame* frame;
  int64_t level;
  const VMBuffer* code;
  int32_t start;
  int32_t end;
  SValue thrown;
};

struct SJSExceptionState {
  bool deliveryPending = false;  // a handler was chosen; frames stop until it is reached
  bool intoCatch = false;        // the chosen handler is a catch block
  // Thrown and not yet taken by a handler (what native callers look at to
  // see that their call threw; the model itself goes by the records).
  bool inFlight = false;
  SValue thrown{{0.0}, 0, VALUE_UNDEFINED};
  SVMFrame* targetFrame = nullptr;
  int32_t handlerOffset = -1;
  int64_t targetHeight = 0;  // the handler level's stack height (distance from the top end)
  CObjectBase* targetSelf = nullptr;
  CObjectBase* targetOther = nullptr;
  // The handler level's arguments, which the handler runs with.
  SValue* targetArgs = nullptr;
  int32_t targetArgCount = 0;
  // The handler's try statement's objectsMade and objectCount.
  uint64_t targetObjectsMade = 0;
  uint32_t targetObjectCount = 0;
  std::vector<SVMFinallyCompletion> finallies;
};
extern SJSExceptionState JS_ExceptionState;

// Where the arguments of the running built-in call end on the operand stack
// (the stack's height before the call's arguments were pushed).
extern uint8_t* VMBuiltinArgsEnd;

// Releases the thrown value and every completion, and forgets the exception.
void JS_ResetExceptionState();
// Called by the run loops when their code has stopped with a delivery
// pending: the target frame takes the exception (its level's stack cut back
// to the try statement's height, self and other as they were there, the
// value pushed: true; the new stack pointer in sp); any other frame ends.
// What the levels the exception left made and nothing holds any more (a
// recursion without end leaves thousands of objects) is given back there
// when the object table grew by VM_COLLECT_AT_DELIVERY objects or more
// since the try statement began and since the last collection (and by
// enough for the walk to pay: VM_CollectAtDelivery): nothing but the roots
// and older objects can hold them then (VM_CollectSince).
constexpr uint32_t VM_COLLECT_AT_DELIVERY = 2048;
bool JS_DeliverException(SVMFrame* frame, uint8_t*& sp);

// The distance of a level's call record from its frame's stack top end.
int64_t VM_LevelDistance(const SVMFrame* frame, const uint8_t* record);
// Drops the innermost completions of the frame's level whose block does not
// hold offset (a return, a break or a continue left them).
void JS_DropLeftFinallies(const SVMFrame* frame, int64_t level, int32_t offset);
// A level's call record goes (record, with its try-record field value
// chain, non-zero): frees its try records; the finally blocks in progress
// in it drop their completions.
void VM_ReleaseTryRecords(const SVMFrame* frame, const uint8_t* record, void* chain);
// A frame's run ended: the try records of every level it still holds go
// (the level it stopped in and those under it), with the completions of
// the frame's finally blocks in progress.
void VM_EndFrameTries(SVMFrame* frame);
// The digest of a level's items from the stack position at to its base.
uint64_t VM_LevelItemsDigest(const uint8_t* at, const uint8_t* base);
// The try records that exist in every frame (made by the try hook, freed by
// its unhook or when their level goes) and the finally blocks in progress
// (JS_ExceptionState.finallies). While there are none, no frame holds any,
// and a frame's end looks at nothing more (VM_FrameEndsWithRecords): code
// without a try statement pays for none.
extern size_t VMExceptionRecords;

// The instance lists of the with-blocks (of three or more instances) that
// are open, innermost last (a frame's above those of the frames it runs
// inside). A frame that ends, also one an exception passes, frees those
// it left open (VM_WithEndFrame); the handler's own frame then frees
// those deeper than the handler level's height (VM_WithUnwind), and
// leaves the lists of the frames it runs inside alone.
void VM_WithUnwind(const SVMFrame* frame, int64_t height);
void VM_WithEndFrame(const SVMFrame* frame);
extern size_t VMWithListsOpen;

// Whether a frame that ends may hold try records, finally blocks in
// progress or with-block lists (VM_EndFrameRecords then frees what it
// holds): one test for a frame's end in a game with none of them open.
inline bool VM_FrameEndsWithRecords() {
  return __builtin_expect((VMExceptionRecords | VMWithListsOpen) != 0, 0);
}
void VM_EndFrameRecords(SVMFrame* frame);
