// Control flow: branches, calls of built-ins, scripts and extension
// functions, the switch of the running frame into and out of a script,
// returns and exits.
//
// Arguments lie on the stack as 16-byte values, argument 0 on top. After any
// call they are gone and one result value takes the deepest argument's slot
// (a new slot on top when there were none).
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/args.h"
#include "foundation/builtin_call.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "interpreter/object_ops.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_operands.h"
#include "interpreter/vm_script_levels.h"
#include "interpreter/vm_stack_check.h"

namespace {

// Stack items are packed by width: a 16-byte value may sit on any 4-byte
// boundary, so values are copied in and out of the stack.
SValue Load(const uint8_t* p) {
  SValue v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void ReleaseArguments(void* args, int32_t argc) { VM_ReleaseArgumentItems(args, argc); }

// Native callees get their arguments as an array of values: in place when
// the stack position is aligned for them, else through an aligned copy that
// is written back afterwards.
template <typename F>
void WithArgumentArray(uint8_t* sp, int32_t argc, F&& call) {
  if ((reinterpret_cast<uintptr_t>(sp) & (alignof(SValue) - 1)) == 0 || argc <= 0) {
    call(reinterpret_cast<SValue*>(sp));
    return;
  }
  std::vector<SValue> copy(static_cast<size_t>(argc));
  std::memcpy(copy.data(), sp, 16 * static_cast<size_t>(argc));
  call(copy.data());
  std::memcpy(sp, copy.data(), 16 * static_cast<size_t>(argc));
}

// Releases the arguments and puts the result in the deepest argument's slot.
uint8_t* PlaceResult(uint8_t* sp, int32_t argc, const SValue& result) {
  ReleaseArguments(sp, argc);
  uint8_t* slot = argc > 0 ? sp + (argc - 1) * 16 : sp - 16;
  std::memcpy(slot, &result, sizeof result);
  return slot;
}

// A built-in's run: the built-in being called, an owner-less entry on the
// collector's owner stack and the profiler's entry, all given back however
// the built-in is left (a refused request leaves it as an exception, which
// the frame's level reports; with an exit game the run goes on).
class CBuiltinRun {
 public:
  CBuiltinRun(const SBuiltinEntry* entry, int32_t index)
      : m_olderBuiltin(VMCurrentBuiltin), m_profiling(Profiler_On != 0) {
    if (m_profiling) Profiler_Push(0, index);
    VMCurrentBuiltin = entry;
  }
  ~CBuiltinRun() {
    VMCurrentBuiltin = m_olderBuiltin;
    if (m_profiling) Profiler_Pop();
  }
  CBuiltinRun(const CBuiltinRun&) = delete;
  CBuiltinRun& operator=(const CBuiltinRun&) = delete;

 private:
  const SBuiltinEntry* m_olderBuiltin;
  bool m_profiling;
};

uint8_t* CallBuiltin(SVMFrame* frame, uint8_t* sp, int32_t index, int32_t argc) {
  const SBuiltinEntry* entry = Code_Function_Table[index];
  SValue result = SValue_MakeReal(0.0);
  {
    CBuiltinRun run(entry, index);
    VMBuiltinArgsEnd = sp + 16 * static_cast<ptrdiff_t>(argc);
    CGCOwnerHold owner(nullptr);
    WithArgumentArray(sp, argc, [&](SValue* args) {
      auto* self = reinterpret_cast<CGameInstance*>(frame->self);
      auto* other = reinterpret_cast<CGameInstance*>(frame->other);
      if (argc >= entry->argumentCount)
        entry->handler(result, self, other, argc, args);
      else
        Code_Function_CallPadded(entry->handler, entry->argumentCount, result, self, other, argc, args);
    });
  }
  VMCurrentFrame = frame;
  Arg_ReleaseScratch();
  return PlaceResult(sp, argc, result);
}

void NoExtensionCall(int32_t, int32_t, SValue*, SValue*) {}
TVMExtensionCallHook g_extensionCall = NoExtensionCall;

uint8_t* CallExtension(SVMFrame* frame, uint8_t* sp, int32_t id, int32_t argc) {
  SValue result = SValue_MakeReal(0.0);
  WithArgumentArray(sp, argc, [&](SValue* args) { g_extensionCall(id, argc, args, &result); });
  VMCurrentFrame = frame;
  return PlaceResult(sp, argc, result);
}

// Bytes of the operand stack in use from sp to the top end.
int64_t StackDepthBytes(const SVMFrame* frame, const uint8_t* sp) { return frame->stack + frame->stackSize - sp; }

// Runaway recursion: a runtime error naming the script. When the run goes on
// after it (an exit game, or errors ignored), every script level is left,
// releasing its arguments and locals, and the frame's code ends: the
// recursion must not go on calling.
[[gnu::noinline]] uint8_t* StackOverflow(SVMFrame* frame, CScript* script, uint8_t* sp, int32_t argc) {
  int32_t levels = frame->depth;
  const SReportName name = Error_ReportName(script->name ? script->name : "<undefined>", kMessageNameLimit);
  VM_ErrorInFrame(frame,
                  "Execution Error - stack overflow calling script %.*s%s: %d script levels deep, the operand "
                  "stack would pass its limit of %d MB",
                  name.length, name.text, name.marker, levels, VM_STACK_LIMIT >> 20);
  ReleaseArguments(sp, argc);
  sp += 16 * argc;
  frame->depth = levels;
  // Each level stands in a call: the running one in this one, a caller in
  // the call its callee's record names.
  int32_t at = frame->instructionOffset;
  while (frame->depth > 0) {
    int32_t callerAt;
    std::memcpy(&callerAt, frame->base + offsetof(SVMCallRecord, instructionOffset), sizeof callerAt);
    sp = VM_ReturnFromScript(frame, at);
    at = callerAt;
  }
  VM_EndFrame(frame);  // the run leaves no result
  return sp;
}

uint8_t* CallScriptIndex(SVMFrame* frame, uint8_t* sp, int32_t scriptIndex, int32_t argc) {
  return VM_CallScript(Script_Data(scriptIndex), argc, reinterpret_cast<SValue*>(sp), frame, nullptr, nullptr);
}

}  // namespace

void VM_SetExtensionCallHook(TVMExtensionCallHook hook) { g_extensionCall = hook ? hook : NoExtensionCall; }

VM_HANDLER(DoB) {
  VM_Jump(frame, frame->instructionOffset + 4 * Instr_BranchOffset(word));
  return sp;
}

VM_HANDLER(DoBT) {
  if (!VM_StackHolds(frame, sp, 4, "DoBT")) return sp;
  int32_t condition;
  std::memcpy(&condition, sp, 4);
  if (condition != 0) VM_Jump(frame, frame->instructionOffset + 4 * Instr_BranchOffset(word));
  return sp + 4;
}

VM_HANDLER(DoBF) {
  if (!VM_StackHolds(frame, sp, 4, "DoBF")) return sp;
  int32_t condition;
  std::memcpy(&condition, sp, 4);
  if (condition == 0) VM_Jump(frame, frame->instructionOffset + 4 * Instr_BranchOffset(word));
  return sp + 4;
}

VM_HANDLER(DoCallBuiltin) {
  if (!VM_StackHolds(frame, sp, 16 * int64_t(Instr_Low16(word)), "DoCall")) return sp;
  return CallBuiltin(frame, sp, static_cast<int32_t>(*operand), static_cast<int32_t>(Instr_Low16(word)));
}

VM_HANDLER(DoCallScript) {
  if (!VM_StackHolds(frame, sp, 16 * int64_t(Instr_Low16(word)), "DoCall")) return sp;
  return CallScriptIndex(frame, sp, static_cast<int32_t>(*operand) - FUNCTION_SCRIPT_BASE,
                         static_cast<int32_t>(Instr_Low16(word)));
}

VM_HANDLER(DoCall) {
  int32_t argc = static_cast<int32_t>(Instr_Low16(word));
  if (!VM_StackHolds(frame, sp, 16 * int64_t(argc), "DoCall")) return sp;
  if (Instr_Type1(word) == TYPE_VARIABLE) return VM_CallFunctionValue(word, sp, frame);
  if (Instr_Type1(word) != TYPE_INT32) {
    VM_ErrorInFrame(frame, "DoCall :: Execution Engine type error");
    return sp;
  }
  int32_t m = static_cast<int32_t>(*operand);
  // 500000 and above are extension functions (500000 + id), never scripts.
  if (m >= FUNCTION_SCRIPT_BASE && m < FUNCTION_EXTENSION_BASE) {
    if (m != FUNCTION_SCRIPT_EXECUTE) return CallScriptIndex(frame, sp, m - FUNCTION_SCRIPT_BASE, argc);
    if (argc < 1) {
      VM_ErrorInFrame(frame, "call to non-existent script\n");
      return PlaceResult(sp, 0, SValue_MakeReal(0.0));
    }
    // script_execute: argument 0 names the script; its slot joins the call record.
    SValue first = Load(sp);
    // A function value (an object-runtime game's method or script reference)
    // is called as the built-in calls it, with the rest of the arguments.
    if (Game_ObjectRuntime && VM_ObjectOps.isCallable(first)) {
      int32_t entry = Code_Function_FindEntry("script_execute");
      if (entry >= 0) return CallBuiltin(frame, sp, entry, argc);
    }
    int32_t scriptIndex = Arg_GetInt32(&first, 0);
    ReleaseArguments(sp, 1);
    return CallScriptIndex(frame, sp + 16, scriptIndex, argc - 1);
  }
  if (m >= FUNCTION_EXTENSION_BASE) return CallExtension(frame, sp, m - FUNCTION_EXTENSION_BASE, argc);
  if (m < 0 || m >= Code_Function_Count) {
    VM_ErrorInFrame(frame, "DoCall :: Execution Engine type error");
    return sp;
  }
  return CallBuiltin(frame, sp, m, argc);
}

uint8_t* VM_CallScript(CScript* script, int32_t argc, SValue* args, SVMFrame* frame, CObjectBase* locals,
                       CObjectBase* argumentsObject) {
  auto* sp = reinterpret_cast<uint8_t*>(args);
  CCodeUnit* unit = script ? script->codeUnit : nullptr;
  if (!script) {
    VM_ErrorInFrame(frame, "call to non-existent script\n");
    return PlaceResult(sp, argc, SValue_MakeReal(0.0));
  }
  if (!unit || !unit->code || unit->code->size <= 0) {
    return PlaceResult(sp, argc, SValue_MakeReal(0.0));
  }
  VMBuffer* buffer = unit->code;
  if (!buffer->IsPrepared() && !buffer->Prepare()) {
    VM_ErrorInFrame(frame, "%s", buffer->PrepareError().c_str());
    return PlaceResult(sp, argc, SValue_MakeReal(0.0));
  }
  if (unit->entryOffset != 0 && !buffer->IsInstructionStart(unit->entryOffset)) {
    const SReportName name = Error_ReportName(unit->name ? unit->name : "<unnamed>", kMessageNameLimit);
    VM_ErrorInFrame(frame, "Invalid code in %.*s%s: entry offset %d is not an instruction start", name.length,
                    name.text, name.marker, unit->entryOffset);
    return PlaceResult(sp, argc, SValue_MakeReal(0.0));
  }
  if (frame->depth >= VMLevelLimit) {
    VM_ObjectOps.throwRangeError("Maximum call stack size exceeded");
    return PlaceResult(sp, argc, SValue_MakeReal(0.0));
  }
  if (StackDepthBytes(frame, sp) + int64_t(sizeof(SVMCallRecord)) > VM_STACK_LIMIT)
    return StackOverflow(frame, script, sp, argc);
  if (Run_TraceScripts) DebugConsole->Output("script call = %s\n", script->name);

  return VM_EnterScript(unit, argc, sp, frame, locals, argumentsObject);
}

uint8_t* VM_ReturnFromScript(SVMFrame* frame, int32_t at) { return VM_LeaveScript(frame, at); }

uint8_t* VM_RunOffScript(SVMFrame* frame) {
  VMBuffer* to;
  int32_t toPc;
  return VM_LeaveLevel<false, true>(frame, frame->buffer->size, to, toPc);
}

VM_HANDLER(DoRet) {
  uint32_t type = Instr_TypeByte(word);
  int32_t width = 0;
  switch (type) {
    case TYPE_DOUBLE: case TYPE_INT64: case TYPE_STRING: width = 8; break;
    case TYPE_FLOAT: case TYPE_INT32: case TYPE_BOOL: width = 4; break;
    case TYPE_VARIABLE: width = 16; break;
    case TYPE_INT16: {
      sp -= 16;
      SValue undefined;
      undefined.v64 = 0;
      undefined.flags = 0;
      undefined.kind = VALUE_UNDEFINED;
      VM_StoreValue(sp, undefined);
      width = 16;
      break;
    }
    default: width = 0; break;
  }
  if (frame->depth <= 0) {
    // The frame's own code returns: its value stays on top for the run's
    // result, what lies beneath goes at the run's end (VM_GiveBackRunEnd).
    VM_Jump(frame, frame->buffer->size);
    return sp;
  }
  if (!VM_StackHolds(frame, sp, width, "DoRet")) return sp;
  uint8_t value[16] = {};
  std::memcpy(value, sp, static_cast<size_t>(width));
  VMBuffer* to;
  int32_t toPc;
  uint8_t* above = VM_LeaveLevel<false, true>(frame, frame->instructionOffset, to, toPc);
  uint8_t* slot = above - 16;
  std::memcpy(slot, value, sizeof value);  // a typed item comes back zero-filled to a whole slot
  return slot;
}

VM_HANDLER(DoExit) {
  if (frame->depth <= 0) {
    VM_Jump(frame, frame->buffer->size);
    return sp;
  }
  VMBuffer* to;
  int32_t toPc;
  sp = VM_LeaveLevel<false, true>(frame, frame->instructionOffset, to, toPc) - 16;
  VM_StoreValue(sp, SValue_MakeReal(0.0));
  return sp;
}
