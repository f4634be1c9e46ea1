// Entering and leaving a script level of a frame: the call record under
// the arguments and the switch of the frame's code. Shared by the script
// call and return handlers and the run loop's inline call and return.
#pragma once

#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_frame.h"

// Releases the values of argc stack arguments from args on.
inline void VM_ReleaseArgumentItems(void* args, int32_t argc) {
  auto* p = static_cast<uint8_t*>(args);
  for (int32_t i = 0; i < argc; ++i, p += 16) {
    // Numbers hold nothing to release: their slots are left as they are
    // (read by their kind alone: a whole load of a value just stored in
    // parts stalls).
    uint32_t kind;
    std::memcpy(&kind, p + 12, 4);
    kind &= KIND_MASK;
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) continue;
    SValue v;
    std::memcpy(&v, p, sizeof v);
    SValue_Clear(v);
    std::memcpy(p, &v, sizeof v);
  }
}

// Switches the frame into the prepared code of unit, whose argc arguments
// lie at sp (checked by the caller: the unit has code, its entry is an
// instruction start, and the stack holds the record). Returns the record.
[[gnu::always_inline]] inline uint8_t* VM_EnterScript(CCodeUnit* unit, int32_t argc, uint8_t* sp, SVMFrame* frame,
                                                     CObjectBase* locals, CObjectBase* argumentsObject) {
  VMBuffer* buffer = unit->code;
  auto* args = reinterpret_cast<SValue*>(sp);
  // The caller's arguments as a distance from the top end survive growth.
  int32_t callerArgsOffset =
      VMArguments ? static_cast<int32_t>(frame->stack + frame->stackSize - reinterpret_cast<uint8_t*>(VMArguments))
                  : -1;
  VMArguments = args;
  // Room for the record and a working stack below the arguments.
  while (sp - static_cast<int32_t>(sizeof(SVMCallRecord)) - frame->stack < 1024) sp = VM_GrowStack(frame, sp);
  args = reinterpret_cast<SValue*>(sp);
  VMArguments = args;
  uint8_t* top = frame->stack + frame->stackSize;

  // Records sit wherever the arguments end (any 4-byte alignment): written
  // and read field by field, so that a return soon after the call reads
  // each field in the width it was stored in.
  uint8_t* recordAt = sp - sizeof(SVMCallRecord);
  auto put = [recordAt](size_t offset, auto value) { std::memcpy(recordAt + offset, &value, sizeof value); };
  put(offsetof(SVMCallRecord, returnPc), frame->pc);
  put(offsetof(SVMCallRecord, savedArgCount), VMArgumentCount);
  put(offsetof(SVMCallRecord, baseOffset), frame->base ? static_cast<int32_t>(top - frame->base) : int32_t(-1));
  put(offsetof(SVMCallRecord, instructionOffset), frame->instructionOffset);
  put(offsetof(SVMCallRecord, self), frame->self);
  put(offsetof(SVMCallRecord, other), frame->other);
  put(offsetof(SVMCallRecord, unit), frame->unit);
  put(offsetof(SVMCallRecord, tryRecord), static_cast<void*>(nullptr));
  put(offsetof(SVMCallRecord, locals), frame->locals);
  put(offsetof(SVMCallRecord, localsShared), frame->localsShared);
  put(offsetof(SVMCallRecord, argsOffset), callerArgsOffset);

  frame->pc = unit->entryOffset;
  frame->buffer = buffer;
  frame->unit = unit;
  frame->code = buffer->code;
  frame->codeSize = buffer->size;
  frame->base = recordAt;
  frame->handlerTable = buffer->handlers;
  frame->indexOf = buffer->indexOf;
  frame->handlerIndex = buffer->indexOf[frame->pc >> 2];
  VMArgumentCount = argc;

  if (unit->callFlags & CODE_FLAG_NO_LOCALS) {
    frame->locals = nullptr;
    frame->localsShared = 1;
  } else if (locals) {
    frame->locals = locals;
    frame->localsShared = 1;
    if (Game_ObjectRuntime) {
      VM_PushGCOwner(locals);
      if (SValue* cell = locals->m_slots ? (locals->m_slotCount > 0 ? &locals->m_slots[0] : nullptr)
                                         : locals->GetOrAddMapValue(0)) {
        cell->pObj = argumentsObject;
        cell->flags = 5;
        cell->kind = VALUE_OBJECT;
      }
      VM_PopGCOwner();
    }
  } else if ((buffer->localsCount <= 0 || !buffer->reachesLocals) && !Game_ObjectRuntime) {
    // A locals object without slots, or one the code never reaches, holds
    // nothing a script could see.
    frame->locals = nullptr;
    frame->localsShared = 1;
  } else {
    // The prepared buffer's count: the entry's, or in old files the slots its code names.
    frame->locals = VM_CreateLocals(buffer->localsCount);
    frame->localsShared = 0;
  }
  ++frame->depth;
  if (Profiler_On) Profiler_Push(1, unit->index);
  return recordAt;
}

// Switches the frame out of the running script level; returns the caller's
// stack pointer above the popped record and arguments. to and toPc: the
// caller's code and where it goes on (to null for a base record), as the
// frame now holds them.
[[gnu::always_inline]] inline uint8_t* VM_LeaveScript(SVMFrame* frame, VMBuffer*& to, int32_t& toPc) {
  uint8_t* recordAt = frame->base;
  // Field by field, as written.
  auto get = [recordAt]<typename T>(size_t offset, T& out) { std::memcpy(&out, recordAt + offset, sizeof out); };
  if (Profiler_On) Profiler_Pop();
  --frame->depth;
  CCodeUnit* unit;
  get(offsetof(SVMCallRecord, unit), unit);
  if (!unit) {
    to = nullptr;
    return recordAt + sizeof(SVMCallRecord);
  }
  VMBuffer* buffer = unit->code;
  to = buffer;
  uint8_t* top = frame->stack + frame->stackSize;
  int32_t returnPc, baseOffset, localsShared, argsOffset, savedArgCount;
  CObjectBase* locals;
  void* tryRecord;
  get(offsetof(SVMCallRecord, self), frame->self);
  get(offsetof(SVMCallRecord, other), frame->other);
  get(offsetof(SVMCallRecord, returnPc), returnPc);
  get(offsetof(SVMCallRecord, baseOffset), baseOffset);
  get(offsetof(SVMCallRecord, localsShared), localsShared);
  get(offsetof(SVMCallRecord, locals), locals);
  get(offsetof(SVMCallRecord, tryRecord), tryRecord);
  get(offsetof(SVMCallRecord, argsOffset), argsOffset);
  get(offsetof(SVMCallRecord, savedArgCount), savedArgCount);
  frame->pc = returnPc;
  toPc = returnPc;
  frame->buffer = buffer;
  frame->unit = unit;
  frame->base = baseOffset == -1 ? nullptr : top - baseOffset;
  frame->code = buffer->code;
  frame->codeSize = buffer->size;
  if (frame->localsShared == 0 && frame->locals) VM_FreeLocals(frame->locals);
  frame->locals = locals;
  frame->localsShared = localsShared;
  frame->handlerTable = buffer->handlers;
  frame->indexOf = buffer->indexOf;
  frame->handlerIndex = frame->indexOf[frame->pc >> 2];
  if (tryRecord) MemoryManager::Free(tryRecord);
  int32_t argc = VMArgumentCount;
  VM_ReleaseArgumentItems(VMArguments, argc);
  VMArguments = argsOffset == -1 ? nullptr : reinterpret_cast<SValue*>(top - argsOffset);
  VMArgumentCount = savedArgCount;
  return recordAt + sizeof(SVMCallRecord) + 16 * argc;
}

[[gnu::always_inline]] inline uint8_t* VM_LeaveScript(SVMFrame* frame) {
  VMBuffer* to;
  int32_t toPc;
  return VM_LeaveScript(frame, to, toPc);
}
