// Script exceptions: try records on the interpreter's call records, the
// unwinder and the throw helpers. Native code never unwinds the C stack: a
// throw records the exception in the interpreter's exception state and
// chooses the handler; callers return normally and the run loop of the
// handler's frame resumes there (JS_DeliverException).
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/text.h"
#include "foundation/value_helpers.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_callstack.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_stack_check.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// A level's try-record field: the chain's address, bit 0 the mark of the
// finally block an exception entered.
uintptr_t TryBits(const uint8_t* record) {
  void* t;
  std::memcpy(&t, record + offsetof(SVMCallRecord, tryRecord), sizeof t);
  return reinterpret_cast<uintptr_t>(t);
}

void SetTryBits(uint8_t* record, uintptr_t bits) {
  void* p = reinterpret_cast<void*>(bits);
  std::memcpy(record + offsetof(SVMCallRecord, tryRecord), &p, sizeof p);
}

SVMTryRecord* TryOf(const uint8_t* record) {
  if (!record) return nullptr;
  return reinterpret_cast<SVMTryRecord*>(TryBits(record) & ~VM_TRY_FINALLY_MARK);
}

void SetTry(uint8_t* record, SVMTryRecord* t) {
  SetTryBits(record, reinterpret_cast<uintptr_t>(t) | (TryBits(record) & VM_TRY_FINALLY_MARK));
}

// A handler offset the running code may jump to: an instruction start.
int32_t CheckedOffset(const SVMFrame* frame, int32_t offset) {
  if (offset < 0 || !frame->buffer || offset >= frame->buffer->size || !frame->buffer->IsInstructionStart(offset)) return -1;
  return offset;
}

void ReportUnhandled() {
  const SValue& thrown = JS_ExceptionState.thrown;
  SValue text;
  JS_SetUnset(text);
  bool haveText = JS_ToString(text, thrown) == 0 && SValue_Kind(text) == VALUE_STRING;
  std::string message = haveText ? JS_TextOf(text) : "[object]";
  if (haveText) SValue_Free(text);
  if (!haveText && JS_IsObjectValue(thrown)) {
    // An error object without a text form: its name and message.
    SValue name, text2;
    JS_GetOwnByPrototypeOps(thrown.pObj, &name, "name");
    JS_GetOwnByPrototypeOps(thrown.pObj, &text2, "message");
    if (SValue_Kind(name) == VALUE_STRING) {
      message = JS_TextOf(name);
      if (SValue_Kind(text2) == VALUE_STRING) message += std::string(": ") + JS_TextOf(text2);
    }
  }
  std::string stack = "NO CALLSTACK";
  if (JS_IsObjectValue(thrown)) {
    SValue callstack;
    JS_GetOwnByPrototypeOps(thrown.pObj, &callstack, "callstack");
    if (SValue_Kind(callstack) == VALUE_STRING) stack = JS_TextOf(callstack);
  }
  VM_Error("Unable to find a handler for exception %s\n%s\n", message.c_str(), stack.c_str());
}

}  // namespace

void F_JS_TryHook(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SVMFrame* frame = VMCurrentFrame;
  if (!frame || !frame->base) return;
  auto* record = static_cast<SVMTryRecord*>(MemoryManager::Alloc(sizeof(SVMTryRecord), __FILE__, __LINE__, true));
  record->previous = TryOf(frame->base);
  record->catchOffset = argc > 0 ? CheckedOffset(frame, SValue_ToInt32(args[0])) : -1;
  record->finallyOffset = argc > 1 ? CheckedOffset(frame, SValue_ToInt32(args[1])) : -1;
  SetTry(frame->base, record);
  // A try statement in the level of the finally block an exception entered:
  // one outside the block shows the block was left (by a break or a
  // continue); the finish of one inside is its own.
  if (JS_InEnteredFinally(frame)) {
    SFinallyEntered& f = JS_ExceptionState.finally;
    int32_t at = frame->instructionOffset;
    if (at <= f.start || at >= f.limit) JS_DropFinallyException();
    else if (record->finallyOffset != -1) ++f.open;
  }
}

void F_JS_TryUnhook(SValue&, CGameInstance*, CGameInstance*, int, SValue*) {
  SVMFrame* frame = VMCurrentFrame;
  if (!frame || !frame->base) return;
  SVMTryRecord* record = TryOf(frame->base);
  if (!record) return;
  SetTry(frame->base, record->previous);
  MemoryManager::Free(record);
}

// While a delivery is pending, the exception on its way to its handler is
// the one the script sees: native code that goes on after it (a conversion
// that failed because of it, a second callback) throws nothing over it.
void JS_Throw(const SValue& value) {
  if (JS_ExceptionState.deliveryPending) return;
  SValue copy;
  JS_SetUndefined(copy);
  SValue_Copy(copy, value);  // before the old value goes: it may be the same
  SValue_Clear(JS_ExceptionState.thrown);
  JS_ExceptionState.thrown = copy;
  JS_ExceptionState.inFlight = true;
  JS_Unwind();
}

void F_JS_Throw(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue undefined;
  JS_SetUndefined(undefined);
  JS_Throw(argc > 0 ? args[0] : undefined);
}

namespace {

// Whether the code a handler offset leads to may run (each handler's paths
// are checked as the unit's own were when it was prepared); reports bad code.
bool HandlerRuns(SVMFrame* frame, int32_t handler) {
  SStackCheckFault fault;
  if (VM_CheckHandlerShapes(*frame->buffer, handler, fault)) return true;
  VM_Error("Invalid code in %s at offset %d: %s\n", frame->buffer->name ? frame->buffer->name : "<unnamed>",
           fault.offset, fault.detail);
  return false;
}

// The exception enters the finally block at start, handler of the level's
// innermost try record t.
void EnterFinally(SVMFrame* frame, const SVMTryRecord* t, int32_t start) {
  SFinallyEntered& f = JS_ExceptionState.finally;
  f.frame = frame;
  f.level = VM_LevelDistance(frame, frame->base);
  f.code = frame->buffer;
  f.start = start;
  f.limit = frame->buffer->size;
  f.open = 0;
  for (const SVMTryRecord* outer = t->previous; outer; outer = outer->previous)
    for (int32_t h : {outer->catchOffset, outer->finallyOffset})
      if (h > start && h < f.limit) f.limit = h;
  SetTryBits(frame->base, TryBits(frame->base) | VM_TRY_FINALLY_MARK);
}

}  // namespace

void JS_Unwind() {
  SJSExceptionState& s = JS_ExceptionState;
  s.finally = SFinallyEntered{};
  std::vector<SVMFrame*> passed;
  for (SVMFrame* frame = VMCurrentFrame; frame; frame = frame->older) {
    // Leaving a level releases the arguments VMArguments names, which are
    // the running level's only in the innermost frame: an older frame's
    // running level's are those the frame inside it started from.
    if (!passed.empty()) {
      VMArguments = passed.back()->olderArgs;
      VMArgumentCount = passed.back()->olderArgCount;
    }
    uint8_t* target = frame->base;
    while (frame->base && frame->depth >= 1 && !TryOf(frame->base)) target = VM_ReturnFromScript(frame);
    s.targetStack = target;
    s.deliveryPending = true;
    SVMTryRecord* t = TryOf(frame->base);
    int32_t handler = t ? (t->catchOffset != -1 ? t->catchOffset : t->finallyOffset) : -1;
    if (handler != -1 && !HandlerRuns(frame, handler)) handler = -1;
    if (handler != -1) {
      s.targetFrame = frame;
      s.handlerOffset = handler;
      s.intoCatch = t->catchOffset != -1;
      if (!s.intoCatch) EnterFinally(frame, t, handler);
      s.targetArgs = VMArguments;
      s.targetArgCount = VMArgumentCount;
      // Every frame inside this one ends; this one stops after the running
      // instruction and takes the exception (JS_DeliverException).
      for (SVMFrame* inner : passed) VM_EndFrame(inner);
      frame->pc = frame->buffer->size;
      return;
    }
    passed.push_back(frame);
  }
  s.deliveryPending = false;
  s.targetFrame = nullptr;
  ReportUnhandled();
}

void F_JS_FinishCatch(SValue&, CGameInstance*, CGameInstance*, int, SValue*) {
  JS_ExceptionState.inFlight = false;
  JS_ExceptionState.targetFrame = nullptr;
  JS_ExceptionState.finally = SFinallyEntered{};
}

// Only the end of the finally block the exception entered sends it on to
// the next handler: the end of another try statement's finally block (in
// that level, or in a function the block calls) ends that statement alone,
// and one past the block shows the block was left, dropping the exception.
void F_JS_FinishFinally(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SJSExceptionState& s = JS_ExceptionState;
  SVMFrame* frame = VMCurrentFrame;
  if (!s.inFlight || !frame || !JS_InEnteredFinally(frame)) return;
  SFinallyEntered& f = s.finally;
  int32_t at = frame->instructionOffset;
  if (at <= f.start || at >= f.limit) {
    JS_DropFinallyException();
    return;
  }
  if (f.open > 0) {
    --f.open;
    return;
  }
  SValue_Clear(result);
  SValue_Copy(result, s.thrown);
  JS_Unwind();
}

// ---------------------------------------------------------------- error objects

void JS_ErrorConstructorCommon(int32_t type, SValue& result, int argc, SValue* args) {
  if (type < 0 || type > 6) type = 0;
  CObjectBase* prototype = JS_Runtime.errorPrototypes[type];
  CObjectBase* error = JS_NewPlainObject("Error", prototype);
  VM_PushGCOwner(error);
  // Own "message", "name" and "callstack" (flags 0); a text message as it
  // is, any other value by its ToString text.
  SValue text;
  JS_SetUnset(text);
  if (argc > 0 && SValue_Kind(args[0]) != VALUE_UNDEFINED && SValue_Kind(args[0]) != VALUE_UNSET &&
      JS_ToString(text, args[0]) == 0) {
    JS_StoreByName(error, "message", text, 0);
    SValue_Clear(text);
  } else {
    JS_AddStringProperty(error, "message", "", 0);
  }
  JS_AddStringProperty(error, "name", JS_ErrorTypeNames[type], 0);
  char* stack = VM_GetCallStackText();
  JS_AddStringProperty(error, "callstack", stack ? stack : "", 0);
  VM_Free(stack);
  // Id 0: a holder whose "constructor" is the error itself.
  CObjectBase* holder = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddObjectProperty(holder, "constructor", error, 6);
  SValue h;
  JS_SetObject(h, holder);
  JS_StoreById(error, 0, h, 6);
  VM_PopGCOwner();
  JS_SetObject(result, error);
}

namespace {

void ThrowError(int32_t type, const char* text) {
  if (JS_ExceptionState.deliveryPending) return;  // see JS_Throw
  SValue message, error;
  SValue_InitString(message, text ? text : "");
  JS_SetUndefined(error);
  JS_ErrorConstructorCommon(type, error, 1, &message);
  SValue_Free(message);
  JS_Throw(error);
}

}  // namespace

void JS_ThrowTypeError(const char* text) { ThrowError(JS_TYPE_ERROR, text); }
void JS_ThrowReferenceError(const char* text) { ThrowError(JS_REFERENCE_ERROR, text); }
void JS_ThrowSyntaxError(const char* text) { ThrowError(JS_SYNTAX_ERROR, text); }
void JS_ThrowRangeError(const char* text) { ThrowError(JS_RANGE_ERROR, text); }

bool JS_TextLengthAllowed(size_t bytes) {
  if (bytes <= size_t(TEXT_MAX_BYTES)) return true;
  JS_ThrowRangeError("Invalid string length");
  return false;
}
