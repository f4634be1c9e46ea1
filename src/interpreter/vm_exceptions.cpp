// The script exception state and its delivery to the handler's frame.
#include "interpreter/vm_exceptions.h"

#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_gc.h"

SJSExceptionState JS_ExceptionState;
uint8_t* VMBuiltinArgsEnd = nullptr;
size_t VMExceptionRecords = 0;

void JS_ResetExceptionState() {
  SJSExceptionState& s = JS_ExceptionState;
  SValue_Clear(s.thrown);
  for (SVMFinallyCompletion& c : s.finallies) SValue_Clear(c.thrown);
  VMExceptionRecords -= s.finallies.size();
  s.finallies.clear();
  s.deliveryPending = false;
  s.intoCatch = false;
  s.inFlight = false;
  s.thrown = SValue_MakeUndefined();
  s.targetFrame = nullptr;
  s.handlerOffset = -1;
}

bool JS_DeliverException(SVMFrame* frame, uint8_t*& sp) {
  SJSExceptionState& s = JS_ExceptionState;
  if (frame != s.targetFrame) {
    sp = frame->base;
    return false;
  }
  // (Still pending while the collection runs: no script runs there.)
  VM_CollectAtDelivery(s.targetObjectsMade, s.targetObjectCount);
  s.deliveryPending = false;
  s.inFlight = false;
  s.targetFrame = nullptr;
  sp = frame->stack + frame->stackSize - s.targetHeight - sizeof(SValue);
  // The value moves to the handler's stack.
  std::memcpy(sp, &s.thrown, sizeof s.thrown);
  s.thrown = SValue_MakeUndefined();
  VM_Jump(frame, s.handlerOffset);
  frame->self = s.targetSelf;
  frame->other = s.targetOther;
  // The frames the exception passed restored the arguments of the levels
  // they were called from, which may have been left since.
  VMArguments = s.targetArgs;
  VMArgumentCount = s.targetArgCount;
  return true;
}

int64_t VM_LevelDistance(const SVMFrame* frame, const uint8_t* record) {
  return (frame->stack + frame->stackSize) - record;
}

void JS_DropLeftFinallies(const SVMFrame* frame, int64_t level, int32_t offset) {
  std::vector<SVMFinallyCompletion>& f = JS_ExceptionState.finallies;
  while (!f.empty() && f.back().frame == frame && f.back().level == level) {
    const SVMFinallyCompletion& c = f.back();
    if (c.code == frame->buffer && offset > c.start && (c.end < 0 || offset <= c.end)) return;
    SValue_Clear(f.back().thrown);
    f.pop_back();
    --VMExceptionRecords;
  }
}

namespace {

// Drops the completions of a level that goes (or of every level of a frame
// that ends, level -1).
void DropLevelFinallies(const SVMFrame* frame, int64_t level) {
  std::vector<SVMFinallyCompletion>& f = JS_ExceptionState.finallies;
  for (size_t k = f.size(); k-- > 0;) {
    if (f[k].frame != frame || (level != -1 && f[k].level != level)) continue;
    SValue_Clear(f[k].thrown);
    f.erase(f.begin() + static_cast<std::ptrdiff_t>(k));
    --VMExceptionRecords;
  }
}

}  // namespace

void VM_ReleaseTryRecords(const SVMFrame* frame, const uint8_t* record, void* chain) {
  auto bits = reinterpret_cast<uintptr_t>(chain);
  for (auto* t = reinterpret_cast<SVMTryRecord*>(bits & ~VM_TRY_MARKS); t;) {
    SVMTryRecord* previous = t->previous;
    MemoryManager::Free(t);
    --VMExceptionRecords;
    t = previous;
  }
  if (bits & VM_TRY_FINALLY_MARK) DropLevelFinallies(frame, VM_LevelDistance(frame, record));
}

uint64_t VM_LevelItemsDigest(const uint8_t* at, const uint8_t* base) {
  uint64_t h = 14695981039346656037ull;
  for (; at < base; ++at) h = (h ^ *at) * 1099511628211ull;
  return h;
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
  DropLevelFinallies(frame, -1);
}

void VM_EndFrameRecords(SVMFrame* frame) {
  // Any frame's end while records exist walks its levels (one record a
  // level): a frame an error ended inside script calls holds some under
  // the level it stopped in.
  if (VMExceptionRecords) VM_EndFrameTries(frame);
  if (VMWithListsOpen) VM_WithEndFrame(frame);
}
