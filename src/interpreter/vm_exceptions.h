// The script exception in flight: what was thrown, and the frame and handler
// that take it. A throw (by the object runtime) records the exception and
// chooses the handler; the run loop of the handler's frame delivers it.
#pragma once

#include <cstdint>

#include "foundation/value.h"

struct SVMFrame;

struct SJSExceptionState {
  bool deliveryPending = false;  // a handler was chosen; frames stop until it is reached
  bool inFlight = false;         // thrown and not yet caught
  SValue thrown{{0.0}, 0, VALUE_UNDEFINED};
  uint8_t* targetStack = nullptr;
  SVMFrame* targetFrame = nullptr;
  int32_t handlerOffset = -1;
  // The handler level's arguments, which the handler runs with.
  SValue* targetArgs = nullptr;
  int32_t targetArgCount = 0;
};
extern SJSExceptionState JS_ExceptionState;

// Releases the thrown value and forgets the exception.
void JS_ResetExceptionState();
// Called by the run loops when their code has stopped with a delivery
// pending: the target frame takes the exception (its stack reset and the
// value pushed, true; the new stack pointer in sp); any other frame ends.
bool JS_DeliverException(SVMFrame* frame, uint8_t*& sp);
