// Script exceptions: try records on the interpreter's call records, the
// unwinder and the throw helpers. Native code never unwinds the C stack: a
// throw records the exception in the interpreter's exception state and
// chooses the handler; callers return normally and the run loop of the
// handler's frame resumes there (JS_DeliverException).
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/object_serials.h"
#include "foundation/report_name.h"
#include "foundation/text.h"
#include "foundation/value_helpers.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_callstack.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_level_holds.h"
#include "interpreter/vm_stack_check.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// A level's try-record field: the chain's address and the level's marks
// (VM_TRY_MARKS).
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
  return reinterpret_cast<SVMTryRecord*>(TryBits(record) & ~VM_TRY_MARKS);
}

void SetTry(uint8_t* record, SVMTryRecord* t) {
  SetTryBits(record, reinterpret_cast<uintptr_t>(t) | (TryBits(record) & VM_TRY_MARKS));
}

// A handler offset the running code may jump to: an instruction start.
int32_t CheckedOffset(const SVMFrame* frame, int32_t offset) {
  if (offset < 0 || !frame->buffer || offset >= frame->buffer->size || !frame->buffer->IsInstructionStart(offset)) return -1;
  return offset;
}

// A value's text made without running game code: a primitive's own; an
// object's "name: message" from those of its own or its prototypes' that
// are texts, as the errors' toString joins them, else "[object CLASS]".
std::string PlainText(const SValue& value) {
  if (SValue_Kind(value) != VALUE_OBJECT || !value.pObj) {
    SValue text;
    JS_SetUnset(text);
    std::string plain = "[[unknown]]";
    if (JS_ToString(text, value) == 0 && SValue_Kind(text) == VALUE_STRING) plain = JS_TextOf(text);
    SValue_Clear(text);
    return plain;
  }
  SValue name, message;
  JS_GetOwnByPrototypeOps(value.pObj, &name, "name");
  JS_GetOwnByPrototypeOps(value.pObj, &message, "message");
  const std::string n = SValue_Kind(name) == VALUE_STRING ? JS_TextOf(name) : "";
  const std::string m = SValue_Kind(message) == VALUE_STRING ? JS_TextOf(message) : "";
  if (!n.empty() && !m.empty()) return n + ": " + m;
  if (!n.empty() || !m.empty()) return n.empty() ? m : n;
  return std::string("[object ") + (value.pObj->m_pClassName ? value.pObj->m_pClassName : "Object") + "]";
}

// What the report of an exception nothing catches says: the exception's
// text and the call stack it recorded when it was made.
struct SUnhandledReport {
  std::string text;
  std::string stack = "NO CALLSTACK";
};

std::string RecordedStack(const SValue& thrown) {
  if (!JS_IsObjectValue(thrown)) return "NO CALLSTACK";
  SValue callstack;
  JS_GetOwnByPrototypeOps(thrown.pObj, &callstack, "callstack");
  return SValue_Kind(callstack) == VALUE_STRING ? JS_TextOf(callstack) : "NO CALLSTACK";
}

// While a report makes its exception's text: the frame the exception was
// thrown in, where what the conversion throws and does not catch itself
// stops (JS_Unwind), and whether it threw.
struct SReportComposing {
  bool on = false;
  const SVMFrame* frame = nullptr;
  bool threw = false;
};
SReportComposing g_composing;

// The report made where the exception was thrown, before any level is
// given back: the exception's text by ToString, which may run game code
// (a toString, valueOf, or the name and message getters the errors'
// toString reads), with room of its own past the bounds the exception may
// have met. What that code throws and does not catch ends the conversion
// at the frame the exception was thrown in, is never unwound past it nor
// reported apart: the report says the text could not be made and why, and
// the exception is again the one reported.
SUnhandledReport ComposeReport() {
  SJSExceptionState& s = JS_ExceptionState;
  SValue first = SValue_MakeUndefined();
  SValue_Copy(first, s.thrown);
  SValue text;
  JS_SetUnset(text);
  g_composing = SReportComposing{true, VMCurrentFrame, false};
  int converted;
  {
    const CJSReportRoom room;
    converted = JS_ToString(text, first);
  }
  const bool threw = g_composing.threw;
  g_composing = SReportComposing{};
  SUnhandledReport report;
  report.text = converted == 0 && !threw && SValue_Kind(text) == VALUE_STRING ? JS_TextOf(text) : PlainText(first);
  SValue_Clear(text);
  if (threw) report.text += " (its text could not be made: " + PlainText(s.thrown) + ")";
  report.stack = RecordedStack(first);
  s.deliveryPending = false;
  s.targetFrame = nullptr;
  SValue_Clear(s.thrown);
  s.thrown = first;
  s.inFlight = true;
  return report;
}

// The report JS_Unwind made before it gave back any level, until it says
// it (kept out of JS_Unwind's own frame: a throw that a handler catches
// pays nothing for it).
std::optional<SUnhandledReport> g_reportAhead;

// The report made without running game code (a handler that was found
// ahead turned out not to run).
SUnhandledReport PlainReport() {
  const SValue& thrown = JS_ExceptionState.thrown;
  return SUnhandledReport{PlainText(thrown), RecordedStack(thrown)};
}

void ReportUnhandled(const SUnhandledReport& report) {
  VM_Error("Unable to find a handler for exception %s\n%s\n", report.text.c_str(), report.stack.c_str());
}

// The innermost of a frame's running levels that has a try record, else
// its base level's record; levels: how many lie inside it (JS_Unwind gives
// them back). Each script level's record holds the distance to its
// caller's, and the frame's depth counts them.
const uint8_t* TryLevel(const SVMFrame* frame, int32_t& levels) {
  const uint8_t* record = frame->base;
  int32_t depth = frame->depth;
  if (record) {
    for (; depth >= 1 && !(TryBits(record) & ~VM_TRY_MARKS); --depth) {
      int32_t baseDistance;
      std::memcpy(&baseDistance, record + offsetof(SVMCallRecord, baseDistance), sizeof baseDistance);
      record += baseDistance;
    }
  }
  levels = frame->depth - depth;
  return record;
}

// Whether a try record takes an exception: it has a catch or a finally block.
bool Catches(const SVMTryRecord* t) { return t && (t->catchOffset != -1 || t->finallyOffset != -1); }

// Whether JS_Unwind may find a handler in a frame from this one out (past
// ended ones, to a debugger evaluation's), by its walk without its effects.
bool HandlerAhead(const SVMFrame* from) {
  for (const SVMFrame* frame = from; frame; frame = frame->older) {
    int32_t levels;
    if (!VM_FrameEnded(frame) && Catches(TryOf(TryLevel(frame, levels)))) return true;
    if (frame == VMEvaluationFrame) break;
  }
  return false;
}

}  // namespace

void F_JS_TryHook(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SVMFrame* frame = VMCurrentFrame;
  uint8_t* argsEnd = VMBuiltinArgsEnd;
  if (!frame || !frame->base) return;
  auto* record = static_cast<SVMTryRecord*>(MemoryManager::Alloc(sizeof(SVMTryRecord), __FILE__, __LINE__, true));
  ++VMExceptionRecords;
  record->previous = TryOf(frame->base);
  record->catchOffset = argc > 0 ? CheckedOffset(frame, SValue_ToInt32(args[0])) : -1;
  record->finallyOffset = argc > 1 ? CheckedOffset(frame, SValue_ToInt32(args[1])) : -1;
  record->hookOffset = frame->instructionOffset;
  // The level's stack where the statement begins: above the hook's
  // arguments, when they lie on this level's stack.
  bool onStack = argsEnd && argsEnd >= frame->stack && argsEnd <= frame->base;
  record->height = onStack ? VM_LevelDistance(frame, argsEnd) : -1;
  record->digest = onStack ? VM_LevelItemsDigest(argsEnd, frame->base) : 0;
  record->self = frame->self;
  record->other = frame->other;
  record->objectsMade = ObjectTable_Made();
  record->objectCount = ObjectTable.count;
  SetTry(frame->base, record);
  if (record->finallyOffset != -1 && frame->buffer->IsPrepared())
    VM_NoteHookFinally(*frame->buffer, record->hookOffset, record->finallyOffset);
  // A try statement outside a finally block in progress in the level shows
  // that the block was left (by a break or a continue).
  if (TryBits(frame->base) & VM_TRY_FINALLY_MARK)
    JS_DropLeftFinallies(frame, VM_LevelDistance(frame, frame->base), record->hookOffset);
}

void F_JS_TryUnhook(SValue&, CGameInstance*, CGameInstance*, int, SValue*) {
  SVMFrame* frame = VMCurrentFrame;
  if (!frame || !frame->base) return;
  SVMTryRecord* record = TryOf(frame->base);
  if (!record) return;
  SetTry(frame->base, record->previous);
  MemoryManager::Free(record);
  --VMExceptionRecords;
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

// The running frame when the innermost JS_Unwind in progress began, set
// (CUnwindScope) where that unwind may meet an error or report: it gives
// back the levels of that frame and the frames it runs inside, and ends
// them, itself, so an error that ends the game's code meanwhile leaves them
// to it (JS_EndGameCode).
const SVMFrame* g_unwindFrom = nullptr;

class CUnwindScope {
 public:
  CUnwindScope() : m_older(g_unwindFrom) { g_unwindFrom = VMCurrentFrame; }
  CUnwindScope(const CUnwindScope&) = delete;
  CUnwindScope& operator=(const CUnwindScope&) = delete;
  ~CUnwindScope() { g_unwindFrom = m_older; }

 private:
  const SVMFrame* const m_older;
};

// Whether the code a handler offset leads to may run, on the stack its try
// statement began with (each handler's paths are checked as the unit's own
// were when it was prepared); reports bad code.
bool HandlerRuns(SVMFrame* frame, const SVMTryRecord* t, int32_t handler, int64_t height, int32_t end) {
  SStackCheckFault fault;
  int64_t levelBytes = height - VM_LevelDistance(frame, frame->base);
  bool known = t->height != -1;
  const uint8_t* at = frame->stack + frame->stackSize - height;
  if (levelBytes >= 0 && levelBytes < INT32_MAX && (!known || VM_LevelItemsDigest(at, frame->base) == t->digest) &&
      VM_CheckHandlerShapes(*frame->buffer, handler, known ? t->hookOffset : -1, known ? int32_t(levelBytes) : 0,
                            end, fault))
    return true;
  const CUnwindScope scope;  // the error may end the game's code
  if (levelBytes < 0) {
    fault.offset = t->hookOffset;
    std::snprintf(fault.detail, sizeof fault.detail, "a try statement's stack lies outside its level");
  }
  if (known && fault.detail[0] == 0) {
    fault.offset = t->hookOffset;
    std::snprintf(fault.detail, sizeof fault.detail, "the stack under a try statement changed while it ran");
  }
  const SReportName name =
      Error_ReportName(frame->buffer->name ? frame->buffer->name : "<unnamed>", kMessageNameLimit);
  VM_Error("Invalid code in %.*s%s at offset %d: %s\n", name.length, name.text, name.marker, fault.offset,
           fault.detail);
  return false;
}

// The frames an exception left end (innermost first), with their try
// records and the lists of the with-blocks open in them.
void EndFrames(const std::vector<SVMFrame*>& frames) {
  for (SVMFrame* frame : frames) {
    VM_EndFrame(frame);
    VM_EndFrameTries(frame);
    if (VMWithListsOpen) VM_WithEndFrame(frame);
  }
}


// Where the first frame an exception meets has no handler, before any
// level is given back: the report is made there (g_reportAhead) when no older
// frame has one either, nor do errors go unreported.
[[gnu::noinline, gnu::cold]] bool ComposedAhead(const SVMFrame* frame) {
  if (g_composing.on || VMIgnoreErrors || ErrorFatalShown ||
      HandlerAhead(frame == VMEvaluationFrame ? nullptr : frame->older))
    return false;
  const CUnwindScope scope;
  g_reportAhead = ComposeReport();
  return true;
}

}  // namespace

void JS_Unwind() {
  SJSExceptionState& s = JS_ExceptionState;
  // Each frame's levels are walked to the innermost try record without
  // their effects, then given back to it. An exception nothing will catch
  // has its report made first, where it was thrown (ComposeReport), so that
  // no game code the report runs meets a frame given back in part: that is
  // looked at where a frame without a handler is met before any level was
  // given back (a handler near the throw pays nothing for it). What a
  // report's own conversion throws stops at the frame the exception was
  // thrown in (neither it nor an older frame has a handler).
  // Whether a level was given back yet, or the report made before any was.
  enum : uint8_t { kNoneGivenBack, kGivenBack, kComposed } report = kNoneGivenBack;
  std::vector<SVMFrame*> passed;
  for (SVMFrame* frame = VMCurrentFrame; frame; frame = frame->older) {
    // Leaving a level releases the arguments VMArguments names, which are
    // the running level's only in the innermost frame: an older frame's
    // running level's are those the frame inside it started from.
    if (!passed.empty()) {
      VMArguments = passed.back()->olderArgs;
      VMArgumentCount = passed.back()->olderArgCount;
    }
    // A frame whose code has ended (an error, an exception that passed it
    // before while a built-in it called went on) gave back what it held:
    // the exception passes it as nothing.
    if (VM_FrameEnded(frame)) {
      if (frame == g_composing.frame) break;
      passed.push_back(frame);
      if (frame == VMEvaluationFrame) break;
      continue;
    }
    int32_t levels;
    SVMTryRecord* t = TryOf(TryLevel(frame, levels));
    int32_t handler = t ? (t->catchOffset != -1 ? t->catchOffset : t->finallyOffset) : -1;
    if (handler == -1) {
      if (frame == g_composing.frame) break;
      if (report == kNoneGivenBack && ComposedAhead(frame)) report = kComposed;
    }
    if (report == kNoneGivenBack) report = kGivenBack;
    // Each level is suspended in an instruction: the running level in the
    // frame's, a caller in the call its callee's record names. What lies
    // beneath that call's arguments goes with the level, or with the part
    // of its stack the handler cuts off, or with the frame.
    int32_t at = frame->instructionOffset;
    for (; levels > 0; --levels) {
      int32_t callerAt;
      std::memcpy(&callerAt, frame->base + offsetof(SVMCallRecord, instructionOffset), sizeof callerAt);
      VM_ReturnFromScript(frame, at);
      at = callerAt;
    }
    int64_t level = frame->base ? VM_LevelDistance(frame, frame->base) : 0;
    int64_t height = t && t->height != -1 ? t->height : level;
    s.deliveryPending = true;  // no script runs while the handler is checked
    const bool intoCatch = t && t->catchOffset != -1;
    const int32_t end =
        handler == -1 || intoCatch ? -1 : VM_FinallyBlockEnd(*frame->buffer, handler);
    if (handler != -1 && (VMRunGates.gameCodeEnded || !HandlerRuns(frame, t, handler, height, end))) handler = -1;
    if (handler != -1) {
      s.targetFrame = frame;
      s.handlerOffset = handler;
      s.intoCatch = intoCatch;
      s.targetHeight = height;
      s.targetSelf = t->self;
      s.targetOther = t->other;
      s.targetArgs = VMArguments;
      s.targetArgCount = VMArgumentCount;
      s.targetObjectsMade = t->objectsMade;
      s.targetObjectCount = t->objectCount;
      // Every frame inside this one ends; this one stops after the running
      // instruction and takes the exception (JS_DeliverException). The
      // with-blocks the handler leaves free their lists; the finally blocks
      // it leaves drop their completions.
      EndFrames(passed);
      VM_GiveBack(frame, at, height - level, handler);
      if (!s.intoCatch) {
        SVMFinallyCompletion c{frame, level, frame->buffer, handler, end, SValue_MakeUndefined()};
        SValue_Copy(c.thrown, s.thrown);
        s.finallies.push_back(c);
        ++VMExceptionRecords;
        SetTryBits(frame->base, TryBits(frame->base) | VM_TRY_FINALLY_MARK);
      }
      frame->pc = frame->buffer->size;
      return;
    }
    VM_GiveBack(frame, at, 0);
    passed.push_back(frame);
    // A debugger's evaluation is a frame of its own: what it throws stays in it.
    if (frame == VMEvaluationFrame) break;
  }
  // No handler runs: what follows may report, and so end the game's code
  // (a handler is reached without this, and pays nothing for it).
  const CUnwindScope scope;
  s.deliveryPending = false;
  s.targetFrame = nullptr;
  if (g_composing.on) {
    // Thrown by a report's conversion: the frames it passed end, and the
    // conversion stops as at a delivery (no further call starts; native
    // code returns) until the report takes the state back.
    g_composing.threw = true;
    EndFrames(passed);
    s.deliveryPending = true;
    return;
  }
  // The report made before any level was given back; made now when only
  // ended frames were passed; else (levels were given back to a handler
  // that turned out not to run) one that runs no game code.
  std::optional<SUnhandledReport> made;
  if (report == kComposed) made.swap(g_reportAhead);
  else if (report == kNoneGivenBack && !VMIgnoreErrors && !ErrorFatalShown) made = ComposeReport();
  ReportUnhandled(made ? *made : PlainReport());
  // The run goes on (errors are ignored, or the game another started
  // ended): the frames the exception left end.
  EndFrames(passed);
}

// A game that a fatal error ended (VMRunGates.gameCodeEnded): each running
// frame that is not ended yet gives back its levels, as one an exception
// nothing catches passes, and ends (but those an unwind in progress is
// leaving, which it ends itself; and not past a debugger's evaluation). Then
// the exception state stays as while a delivery is on its way to a handler
// in no frame: native code that called game code stops, no call starts,
// nothing is thrown, until the run ends (VM_Finalise).
void JS_EndGameCode() {
  std::vector<SVMFrame*> ended;
  for (SVMFrame* frame = VMCurrentFrame; frame && frame != g_unwindFrom; frame = frame->older) {
    if (!ended.empty()) {
      VMArguments = ended.back()->olderArgs;
      VMArgumentCount = ended.back()->olderArgCount;
    }
    if (!VM_FrameEnded(frame)) {
      int32_t at = frame->instructionOffset;
      while (frame->base && frame->depth >= 1) {
        int32_t callerAt;
        std::memcpy(&callerAt, frame->base + offsetof(SVMCallRecord, instructionOffset), sizeof callerAt);
        VM_ReturnFromScript(frame, at);
        at = callerAt;
      }
      VM_GiveBack(frame, at, 0);
    }
    ended.push_back(frame);
    if (frame == VMEvaluationFrame) break;
  }
  EndFrames(ended);
  SJSExceptionState& s = JS_ExceptionState;
  s.deliveryPending = true;
  s.targetFrame = nullptr;
}

// A catch block's end: what it caught is done with (the records hold
// nothing of it).
void F_JS_FinishCatch(SValue&, CGameInstance*, CGameInstance*, int, SValue*) {
  if (!JS_ExceptionState.deliveryPending) JS_ExceptionState.inFlight = false;
}

// The end of a finally block an exception entered sends that exception on;
// the end of any other (one that ran normally, in that level or in a
// function the block calls) is that statement's alone, and a finish outside
// the block shows the block was left, dropping its exception.
void F_JS_FinishFinally(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SJSExceptionState& s = JS_ExceptionState;
  SVMFrame* frame = VMCurrentFrame;
  if (!frame || !frame->base || !(TryBits(frame->base) & VM_TRY_FINALLY_MARK)) return;
  const int64_t level = VM_LevelDistance(frame, frame->base);
  const int32_t at = frame->instructionOffset;
  JS_DropLeftFinallies(frame, level, at);
  if (s.finallies.empty()) return;
  SVMFinallyCompletion& c = s.finallies.back();
  if (c.frame != frame || c.level != level || (c.end != at && c.end >= 0)) return;
  SValue thrown = c.thrown;
  s.finallies.pop_back();
  --VMExceptionRecords;
  SValue_Clear(result);
  SValue_Copy(result, thrown);
  JS_Throw(thrown);
  SValue_Clear(thrown);
}

// ---------------------------------------------------------------- error objects

void JS_ErrorConstructorCommon(int32_t type, SValue& result, int argc, SValue* args) {
  if (type < 0 || type > 6) type = 0;
  CObjectBase* prototype = JS_Runtime.errorPrototypes[type];
  CObjectBase* error = JS_NewPlainObject("Error", prototype);
  CGCOwnerHold hold(error);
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
