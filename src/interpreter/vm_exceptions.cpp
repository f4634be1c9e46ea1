// The script exception state and its delivery to the handler's frame.
#include "interpreter/vm_exceptions.h"

#include <cstring>

#include "interpreter/vm_frame.h"

SJSExceptionState JS_ExceptionState;

void JS_ResetExceptionState() {
  SValue_Clear(JS_ExceptionState.thrown);
  JS_ExceptionState = SJSExceptionState{};
}

bool JS_DeliverException(SVMFrame* frame, uint8_t*& sp) {
  SJSExceptionState& s = JS_ExceptionState;
  if (frame != s.targetFrame) {
    sp = frame->base;
    return false;
  }
  s.deliveryPending = false;
  sp = s.targetStack - sizeof(SValue);
  SValue copy = SValue_MakeUndefined();
  SValue_Copy(copy, s.thrown);
  std::memcpy(sp, &copy, sizeof copy);
  VM_Jump(frame, s.handlerOffset);
  // The frames the exception passed restored the arguments of the levels
  // they were called from, which may have been left since.
  VMArguments = s.targetArgs;
  VMArgumentCount = s.targetArgCount;
  return true;
}
