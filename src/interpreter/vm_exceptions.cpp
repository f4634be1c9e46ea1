// The script exception state and its delivery to the handler's frame.
#include "interpreter/vm_exceptions.h"

#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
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
  if (s.intoCatch) s.inFlight = false;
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

int64_t VM_LevelDistance(const SVMFrame* frame, const uint8_t* record) {
  return (frame->stack + frame->stackSize) - record;
}

bool JS_InEnteredFinally(const SVMFrame* frame) {
  const SFinallyEntered& f = JS_ExceptionState.finally;
  return f.frame && frame == f.frame && frame->base && frame->buffer == f.code &&
         VM_LevelDistance(frame, frame->base) == f.level;
}

void JS_DropFinallyException() {
  SJSExceptionState& s = JS_ExceptionState;
  s.finally = SFinallyEntered{};
  if (s.deliveryPending) return;  // a newer exception is on its way
  s.inFlight = false;
  s.targetFrame = nullptr;
  SValue_Clear(s.thrown);
  s.thrown = SValue_MakeUndefined();
}

void VM_ReleaseTryRecords(const SVMFrame* frame, const uint8_t* record, void* chain) {
  auto bits = reinterpret_cast<uintptr_t>(chain);
  for (auto* t = reinterpret_cast<SVMTryRecord*>(bits & ~VM_TRY_FINALLY_MARK); t;) {
    SVMTryRecord* previous = t->previous;
    MemoryManager::Free(t);
    t = previous;
  }
  const SFinallyEntered& f = JS_ExceptionState.finally;
  if ((bits & VM_TRY_FINALLY_MARK) && f.frame == frame && VM_LevelDistance(frame, record) == f.level)
    JS_DropFinallyException();
}

void VM_EndFrameTries(SVMFrame* frame) {
  // Every level the frame still holds (more than the base level when an
  // error or an exception ended it inside script calls), down to its base
  // record, whose base distance is -1.
  for (uint8_t* record = frame->base; record;) {
    void* chain;
    std::memcpy(&chain, record + offsetof(SVMCallRecord, tryRecord), sizeof chain);
    std::memset(record + offsetof(SVMCallRecord, tryRecord), 0, sizeof chain);
    if (chain) VM_ReleaseTryRecords(frame, record, chain);
    int32_t baseDistance;
    std::memcpy(&baseDistance, record + offsetof(SVMCallRecord, baseDistance), sizeof baseDistance);
    record = baseDistance == -1 ? nullptr : record + baseDistance;
  }
  if (JS_ExceptionState.finally.frame == frame) JS_DropFinallyException();
}
