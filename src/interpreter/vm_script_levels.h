// Entering and leaving a script level of a frame: the call record under
// the arguments and the switch of the frame's code. Shared by the script
// call and return handlers and the run loop's inline call and return.
#pragma once

#include <cstddef>
#include <cstring>

#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_level_holds.h"
#include "interpreter/vm_stack_check.h"

// Releases the values of argc stack arguments from args on.
inline void VM_ReleaseArgumentItems(void* args, int32_t argc) {
  auto* p = static_cast<uint8_t*>(args);
  for (auto* end = p + 16 * static_cast<ptrdiff_t>(argc); p < end; p += 16) {
    // Numbers' slots are left as they are (read by their kind alone: a
    // whole load of a value just stored in parts stalls).
    uint32_t kind;
    std::memcpy(&kind, p + 12, 4);
    if (kind == VALUE_REAL) continue;  // the common case in one test
    kind &= KIND_MASK;
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) continue;
    SValue v;
    std::memcpy(&v, p, sizeof v);
    SValue_Clear(v);
    std::memcpy(p, &v, sizeof v);
  }
}

// Whether a level of unit goes without a locals object when none is given
// it: 2 always (its code asks for none), 1 unless the object runtime runs
// (its code never reaches its locals, or it has none), 0 never.
inline int32_t VM_LevelWithoutLocals(const CCodeUnit* unit) {
  if (unit->callFlags & CODE_FLAG_NO_LOCALS) return 2;
  return unit->code->localsCount <= 0 || !unit->code->reachesLocals ? 1 : 0;
}

// Switches the frame into the prepared code of unit, whose argc arguments
// lie at sp (checked by the caller: the unit has code, its entry is an
// instruction start, and the stack holds the record). Returns the record.
// InLoop: called by the run loop, which keeps pc and the handler index in
// registers and sets the frame's before any handler runs: it gives the
// return pc and the call's offset, and the frame's pc and index are left;
// also the unit's code and VM_LevelWithoutLocals of it, as its call site
// noted them (it gives no locals).
template <bool InLoop = false>
[[gnu::always_inline]] inline uint8_t* VM_EnterScript(CCodeUnit* unit, int32_t argc, uint8_t* sp, SVMFrame* frame,
                                                     CObjectBase* locals, CObjectBase* argumentsObject,
                                                     int32_t returnPc = 0, int32_t callOffset = 0,
                                                     VMBuffer* calleeBuffer = nullptr, int32_t withoutLocals = 0) {
  VMBuffer* buffer = InLoop ? calleeBuffer : unit->code;
  if constexpr (!InLoop) {
    // Room for the record and a working stack below the arguments (the
    // loop checked it).
    while (sp - static_cast<int32_t>(sizeof(SVMCallRecord)) - frame->stack < 1024) sp = VM_GrowStack(frame, sp);
    returnPc = frame->pc;
    callOffset = frame->instructionOffset;
  }
  // Records sit wherever the arguments end (any 4-byte alignment): written
  // and read field by field, so that a return soon after the call reads
  // each field in the width it was stored in. The caller's base and
  // arguments are kept as distances from the record, which survive the
  // stack moving.
  uint8_t* recordAt = sp - sizeof(SVMCallRecord);
  // (A running loop's frame always has its base record.)
  int32_t baseDistance = InLoop || frame->base ? static_cast<int32_t>(frame->base - recordAt) : int32_t(-1);
  // In a running frame every level's arguments lie right above its record
  // (the entry arguments above the base record): the loop's caller's lie
  // above the caller's base.
  int32_t callerArgs = InLoop ? baseDistance + static_cast<int32_t>(sizeof(SVMCallRecord))
                       : VMArguments ? static_cast<int32_t>(reinterpret_cast<uint8_t*>(VMArguments) - recordAt)
                                     : -1;
  VMArguments = reinterpret_cast<SValue*>(sp);
  auto put = [recordAt](size_t offset, auto value) { std::memcpy(recordAt + offset, &value, sizeof value); };
  put(offsetof(SVMCallRecord, returnPc), returnPc);
  put(offsetof(SVMCallRecord, savedArgCount), VMArgumentCount);
  put(offsetof(SVMCallRecord, baseDistance), baseDistance);
  put(offsetof(SVMCallRecord, instructionOffset), callOffset);
  put(offsetof(SVMCallRecord, self), frame->self);
  put(offsetof(SVMCallRecord, other), frame->other);
  put(offsetof(SVMCallRecord, unit), frame->unit);
  put(offsetof(SVMCallRecord, tryRecord), static_cast<void*>(nullptr));
  put(offsetof(SVMCallRecord, locals), frame->locals);
  put(offsetof(SVMCallRecord, localsShared), frame->localsShared);
  put(offsetof(SVMCallRecord, argsDistance), callerArgs);

  frame->buffer = buffer;
  frame->unit = unit;
  frame->base = recordAt;
  if constexpr (!InLoop) {
    frame->pc = unit->entryOffset;
    frame->handlerIndex = buffer->indexOf[frame->pc >> 2];
  }
  VMArgumentCount = argc;

  // (withoutLocals above the object runtime's flag: 2 always, 1 without it.)
  if (InLoop ? withoutLocals > int32_t(Game_ObjectRuntime) : (unit->callFlags & CODE_FLAG_NO_LOCALS) != 0) {
    frame->locals = nullptr;
    frame->localsShared = 1;
  } else if (!InLoop && locals) {
    frame->locals = locals;
    frame->localsShared = 1;
    if (Game_ObjectRuntime) {
      CGCOwnerHold hold(locals);
      if (SValue* cell = locals->m_slots ? (locals->m_slotCount > 0 ? &locals->m_slots[0] : nullptr)
                                         : locals->GetOrAddMapValue(0)) {
        cell->pObj = argumentsObject;
        cell->flags = 5;
        cell->kind = VALUE_OBJECT;
      }
    }
  } else if (!InLoop && (buffer->localsCount <= 0 || !buffer->reachesLocals) && !Game_ObjectRuntime) {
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

// Whether a level leaving from the offset at may hold anything VM_GiveBack
// gives back (one test where it holds nothing): items noted at a place
// where levels leave (AtLeaving: at is a return, an exit or the code's end)
// or at at itself (an exception passing the level there), walks, and its
// record's try field (try records, a finally block's mark, the mark of a
// with-block list it opened). HoldsNoItems: the caller knows the place
// holds none (the end of code whose leaving places hold none).
template <bool AtLeaving, bool HoldsNoItems = false>
[[gnu::always_inline]] inline bool VM_LevelMayHold(const SVMFrame* frame, int32_t at, const void* tryRecord) {
  bool items;
  if constexpr (HoldsNoItems) {
    items = false;
  } else if constexpr (AtLeaving) {
    items = frame->buffer->leavesItems;
  } else {
    const SLeftItems* left = frame->buffer->leftItems;
    items = left && left->NodeAt(at) != 0;
  }
  return __builtin_expect(items | (frame->holds != nullptr) | (tryRecord != nullptr), 0);
}

// Switches the frame out of the running script level, which stands at the
// offset at of its code (its return or exit, the code's size where it ran
// off its end, the instruction an exception passes it in); returns the
// caller's stack pointer above the popped record and arguments. to and
// toPc: the caller's code and where it goes on (to null for a base record),
// as the frame now holds them. What the level holds goes first, in one
// place (VM_GiveBack); then its locals and arguments.
//
// WithValue: the run loop's return, which puts the returned value (low and
// high, its two halves) into the deepest argument's slot and returns that
// slot. A running loop's frame always has its base record, so a level the
// loop leaves has a caller's base and code; the loop takes pc and the
// handler index from to and toPc (the frame's are left). The arguments are
// released and the value stored first, while few other values are live;
// the record's last 16 bytes, which the value overwrites when there are no
// arguments, are read before.
template <bool WithValue = false, bool AtLeaving = false, bool HoldsNoItems = false>
[[gnu::always_inline]] inline uint8_t* VM_LeaveLevel(SVMFrame* frame, int32_t at, VMBuffer*& to, int32_t& toPc,
                                                     uint64_t low = 0, uint64_t high = 0) {
  uint8_t* recordAt = frame->base;
  // Field by field, as written.
  auto get = [recordAt]<typename T>(size_t offset, T& out) { std::memcpy(&out, recordAt + offset, sizeof out); };
  CCodeUnit* unit;
  get(offsetof(SVMCallRecord, unit), unit);
  if constexpr (!WithValue) {
    if (!unit) {
      if (Profiler_On) Profiler_Pop();
      --frame->depth;
      to = nullptr;
      return recordAt + sizeof(SVMCallRecord);
    }
  }
  void* tryRecord;
  get(offsetof(SVMCallRecord, tryRecord), tryRecord);
  if (VM_LevelMayHold<AtLeaving, HoldsNoItems>(frame, at, tryRecord)) VM_GiveBack(frame, at, 0);
  CObjectBase* locals;
  int32_t localsShared;
  get(offsetof(SVMCallRecord, locals), locals);
  get(offsetof(SVMCallRecord, localsShared), localsShared);
  // The level's arguments lie right above its record.
  uint8_t* args = recordAt + sizeof(SVMCallRecord);
  int32_t argc = VMArgumentCount;
  uint8_t* slot = args + 16 * static_cast<ptrdiff_t>(argc) - 16;
  int32_t argsDistance = 0;
  if constexpr (WithValue) {
    VM_ReleaseArgumentItems(args, argc);
    std::memcpy(slot, &low, 8);
    std::memcpy(slot + 8, &high, 8);
  } else {
    get(offsetof(SVMCallRecord, argsDistance), argsDistance);
  }
  if (Profiler_On) Profiler_Pop();
  --frame->depth;
  VMBuffer* buffer = unit->code;
  to = buffer;
  int32_t returnPc, baseDistance, savedArgCount;
  get(offsetof(SVMCallRecord, self), frame->self);
  get(offsetof(SVMCallRecord, other), frame->other);
  get(offsetof(SVMCallRecord, returnPc), returnPc);
  get(offsetof(SVMCallRecord, baseDistance), baseDistance);
  get(offsetof(SVMCallRecord, savedArgCount), savedArgCount);
  toPc = returnPc;
  frame->buffer = buffer;
  frame->unit = unit;
  uint8_t* callerBase = WithValue || baseDistance != -1 ? recordAt + baseDistance : nullptr;
  frame->base = callerBase;
  if (frame->localsShared == 0 && frame->locals) VM_FreeLocals(frame->locals);
  frame->locals = locals;
  frame->localsShared = localsShared;
  if constexpr (WithValue) {
    // The caller's arguments lie right above the caller's record (see
    // VM_EnterScript).
    VMArguments = reinterpret_cast<SValue*>(callerBase + sizeof(SVMCallRecord));
    VMArgumentCount = savedArgCount;
    return slot;
  } else {
    frame->pc = returnPc;
    frame->handlerIndex = buffer->indexOf[returnPc >> 2];
    VM_ReleaseArgumentItems(VMArguments, argc);
    VMArguments = argsDistance == -1 ? nullptr : reinterpret_cast<SValue*>(recordAt + argsDistance);
    VMArgumentCount = savedArgCount;
    return slot + 16;
  }
}

[[gnu::always_inline]] inline uint8_t* VM_LeaveScript(SVMFrame* frame, int32_t at) {
  VMBuffer* to;
  int32_t toPc;
  return VM_LeaveLevel(frame, at, to, toPc);
}
