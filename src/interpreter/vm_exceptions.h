// The script exception in flight: what was thrown, and the frame and handler
// that take it. A throw (by the object runtime) records the exception and
// chooses the handler; the run loop of the handler's frame delivers it.
#pragma once

#include <cstdint>

#include "foundation/value.h"

struct SVMFrame;
class VMBuffer;

// A try block's handlers (16 bytes, heap), chained from a script level's
// call record, innermost first. The record's field holds the chain's
// address, with bit 0 set while the level holds the finally block that the
// exception in flight entered (SJSExceptionState::finally).
struct SVMTryRecord {
  SVMTryRecord* previous;
  int32_t catchOffset;
  int32_t finallyOffset;
};
constexpr uintptr_t VM_TRY_FINALLY_MARK = 1;

// The finally block an exception entered, while its code runs: its frame,
// its level's call record (as its distance from the stack's top end, which
// the stack's growth keeps), its code and the block's offset; limit, the
// first offset after it that a handler around it starts at (the code's size
// without one); open, the try blocks with a finally begun in the level since,
// whose finish is their own.
struct SFinallyEntered {
  SVMFrame* frame = nullptr;  // null: no finally block holds the exception
  int64_t level = 0;
  const VMBuffer* code = nullptr;
  int32_t start = 0;
  int32_t limit = 0;
  int32_t open = 0;
};

struct SJSExceptionState {
  bool deliveryPending = false;  // a handler was chosen; frames stop until it is reached
  bool inFlight = false;         // thrown and not yet caught
  bool intoCatch = false;        // the chosen handler is a catch block
  SValue thrown{{0.0}, 0, VALUE_UNDEFINED};
  uint8_t* targetStack = nullptr;
  SVMFrame* targetFrame = nullptr;
  int32_t handlerOffset = -1;
  // The handler level's arguments, which the handler runs with.
  SValue* targetArgs = nullptr;
  int32_t targetArgCount = 0;
  SFinallyEntered finally;
};
extern SJSExceptionState JS_ExceptionState;

// Releases the thrown value and forgets the exception.
void JS_ResetExceptionState();
// Called by the run loops when their code has stopped with a delivery
// pending: the target frame takes the exception (its stack reset and the
// value pushed, true; the new stack pointer in sp); any other frame ends.
// A catch block that takes it has caught it: it is no longer in flight.
bool JS_DeliverException(SVMFrame* frame, uint8_t*& sp);

// The distance of a level's call record from its frame's stack top end.
int64_t VM_LevelDistance(const SVMFrame* frame, const uint8_t* record);
// Whether the frame's running level holds the finally block the exception
// in flight entered.
bool JS_InEnteredFinally(const SVMFrame* frame);
// The finally block the exception entered was left other than by its end
// (a return, a break or a continue): the exception is dropped.
void JS_DropFinallyException();
// A level's call record goes (record, with its try-record field value
// chain, non-zero): frees its try records; a level that held the finally
// block an exception entered drops that exception.
void VM_ReleaseTryRecords(const SVMFrame* frame, const uint8_t* record, void* chain);
// A frame's run ended: the try records of every level it still holds go
// (the level it stopped in and those under it), and an exception whose
// finally block was in the frame is dropped.
void VM_EndFrameTries(SVMFrame* frame);
