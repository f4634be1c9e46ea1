// The fast forms that preparation installs (chosen in vm_fast.cpp) and the
// helpers they share with the run loop (vm_run.cpp).
#pragma once

#include <cstring>
#include <type_traits>
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/prefetch.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/math_epsilon.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_instances.h"
#include "interpreter/vm_operands.h"
#include "interpreter/vm_self_builtins.h"

namespace vmfast {


// Any: an arithmetic op read from its instruction when the form runs.
enum class Op { Add, Sub, Mul, Div, Lt, Le, Eq, Ne, Ge, Gt, Any };

constexpr int32_t Width(uint32_t type) { return type == TYPE_VARIABLE ? 16 : type == TYPE_INT32 ? 4 : 8; }

// A number kind whose value copies bitwise (no references).
[[gnu::always_inline]] inline bool PlainNumber(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT64; }

template <uint32_t T>
[[gnu::always_inline]] inline bool ReadReal(const uint8_t* p, double& out) {
  if constexpr (T == TYPE_VARIABLE) {
    uint32_t kind;
    std::memcpy(&kind, p + 12, 4);
    if (kind != VALUE_REAL) return false;
    std::memcpy(&out, p, 8);
    return true;
  } else if constexpr (T == TYPE_DOUBLE) {
    std::memcpy(&out, p, 8);
    return true;
  } else {
    int32_t i;
    std::memcpy(&i, p, 4);
    out = i;
    return true;
  }
}

// x op y of an arithmetic opcode (add, sub, mul; any other divides).
[[gnu::always_inline]] inline double Arith(uint32_t opcode, double x, double y) {
  switch (opcode) {
    case OP_ADD: return x + y;
    case OP_SUB: return x - y;
    case OP_MUL: return x * y;
    default: return x / y;
  }
}

// x op y of an arithmetic op.
template <Op op>
[[gnu::always_inline]] inline double ArithOf(double x, double y) {
  return op == Op::Add ? x + y : op == Op::Sub ? x - y : op == Op::Mul ? x * y : x / y;
}

// x op y of an arithmetic op known when the form was chosen, or (Any) of
// the instruction word's opcode.
template <Op op>
[[gnu::always_inline]] inline double ArithBy(uint32_t word, double x, double y) {
  if constexpr (op == Op::Any) return Arith(Instr_Opcode(word), x, y);
  else return ArithOf<op>(x, y);
}

// The op of an arithmetic opcode (Any for others).
constexpr Op ArithOp(uint32_t opcode) {
  return opcode == OP_ADD ? Op::Add : opcode == OP_SUB ? Op::Sub : opcode == OP_MUL ? Op::Mul
         : opcode == OP_DIV ? Op::Div : Op::Any;
}

// Whether x op y holds for a comparison op (within the epsilon).
template <Op op>
[[gnu::always_inline]] inline int32_t CompareOf(double x, double y) {
  double d = x - y, e = Math_Epsilon;
  return op == Op::Lt   ? d < -e
         : op == Op::Le ? d <= e
         : op == Op::Eq ? (d >= -e && d <= e)
         : op == Op::Ne ? (d > e || d < -e)
         : op == Op::Ge ? d >= -e
                        : d > e;
}

template <Op op, uint32_t T1, uint32_t T2, VMHandler General>
uint8_t* FastBinary(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  constexpr int32_t consumed = Width(T1) + Width(T2);
  double x, y;
  if (frame->base - sp >= consumed && ReadReal<T1>(sp, y) && ReadReal<T2>(sp + Width(T1), x)) {
    if constexpr (op <= Op::Div) {
      double z = ArithOf<op>(x, y);
      uint8_t* p = sp + consumed - 16;
      SValue v;
      v.val = z;
      v.flags = 0;
      v.kind = VALUE_REAL;
      std::memcpy(p, &v, 16);
      return p;
    } else {
      uint8_t* p = sp + consumed - 4;
      int32_t r = CompareOf<op>(x, y);
      std::memcpy(p, &r, 4);
      return p;
    }
  }
  return General(word, sp, operand, frame);
}

// A variable word of a whole slot variable with its selector in the word.
inline bool PlainSlotAccess(uint32_t varWord) {
  return !VarWord_HasIndex(varWord) && VarWord_SelectorImmediate(varWord) && !VarWord_SelectorIsId(varWord) &&
         !(varWord & VARWORD_CLEAR_CONFIGURABLE) && VarWord_Id(varWord) >= VARIABLE_SLOT_BASE;
}

// The slot cell of an object for a slot variable id, or null. The capacity
// alone tells: it is 0 without a slot array, and an object that holds
// variables has a capacity only while it has a slot in use.
[[gnu::always_inline]] inline SValue* SlotCell(CObjectBase* object, int32_t id) {
  uint32_t slot = static_cast<uint32_t>(id - VARIABLE_SLOT_BASE);
  if (!object || slot >= object->m_slotCapacity) return nullptr;
  SValue* cell = &object->m_slots[slot];
  // A capacity is never above 0 without a slot array: told, so that the
  // callers' tests of the cell against null fold away.
  if (!cell) __builtin_unreachable();
  return cell;
}

[[gnu::always_inline]] inline uint8_t* PushPlain(uint8_t* sp, const SValue* cell) {
  sp -= 16;
  std::memcpy(sp, cell, 16);
  return sp;
}

[[gnu::always_inline]] inline bool PlainCell(const SValue* cell) { return cell && PlainNumber(cell->kind); }

// The object whose slot arrays an access reads and writes: the locals,
// self or the global object.
enum class Owner { Local, Self, Global };

// Whether a fast form may write into an owner's cell that holds a number:
// a property of self that is not writable goes the general way, which
// refuses it as a store by name does (the cells of locals and of the
// global object take every store).
template <Owner O>
[[gnu::always_inline]] inline bool OwnerWrites(const SValue* cell) {
  constexpr uint32_t kWritable = 4;
  return O != Owner::Self || (cell->flags & kWritable) != 0;
}

template <VMHandler General>
uint8_t* FastPushSelf(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* cell = SlotCell(frame->self, VarWord_Id(*operand));
  if (PlainCell(cell)) return PushPlain(sp, cell);
  return General(word, sp, operand, frame);
}

template <VMHandler General>
uint8_t* FastPushLocal(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* cell = SlotCell(frame->locals, VarWord_Id(*operand));
  if (PlainCell(cell)) return PushPlain(sp, cell);
  return General(word, sp, operand, frame);
}

template <VMHandler General>
uint8_t* FastPushGlobal(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* cell = SlotCell(GlobalObject, VarWord_Id(*operand));
  if (PlainCell(cell)) return PushPlain(sp, cell);
  return General(word, sp, operand, frame);
}

// A whole-value store of a number over a number: the cell takes the value
// (with its flags for a local; a property of self or of the global object
// keeps the cell's attribute flags).
template <Owner O>
[[gnu::always_inline]] inline bool StorePlain(SVMFrame* frame, uint8_t* sp, SValue* cell) {
  if (frame->base - sp < 16 || !PlainCell(cell) || !OwnerWrites<O>(cell)) return false;
  SValue v;
  std::memcpy(&v, sp, 16);
  if (!PlainNumber(v.kind)) return false;
  ArrayRangeError.raised = 0;
  if constexpr (O != Owner::Local) v.flags = cell->flags;
  *cell = v;
  return true;
}

inline uint8_t* FastPopSelf(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (StorePlain<Owner::Self>(frame, sp, SlotCell(frame->self, VarWord_Id(*operand)))) return sp + 16;
  return Pop(word, sp, operand, frame);
}

inline uint8_t* FastPopLocal(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (StorePlain<Owner::Local>(frame, sp, SlotCell(frame->locals, VarWord_Id(*operand)))) return sp + 16;
  return DoPopToLocal(word, sp, operand, frame);
}

inline uint8_t* FastPopGlobal(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (StorePlain<Owner::Global>(frame, sp, SlotCell(GlobalObject, VarWord_Id(*operand)))) return sp + 16;
  return Pop(word, sp, operand, frame);
}

// The id of the built-in variable argument0 (argument1..argument15 follow
// it), noted when preparation picks a fast form for one of them.
inline int32_t g_argument0 = -1;

// The argument index a read of the running level's arguments names: the
// argument selector carries it in the id's low byte; the built-ins
// argument0..argument15 (through self or the built-in push) by their ids.
[[gnu::always_inline]] inline int32_t ArgumentIndex(uint32_t word, uint32_t varWord) {
  // The opcode and the selector in one test (the type byte between them
  // left out).
  constexpr uint32_t kOpcodeAndSelector = 0x1F00FFFFu;
  constexpr uint32_t kArgumentPush = (uint32_t(OP_PUSH) << 24) | (uint32_t(SEL_ARGUMENT) & 0xFFFFu);
  if ((word & kOpcodeAndSelector) == kArgumentPush) return VarWord_Id(varWord) & 0xFF;
  return VarWord_Id(varWord) - g_argument0;
}

// push.v argument.$N of the running level (scope depth 0, whole value), or
// the same argument read as argumentN through self or the built-in push.
inline uint8_t* FastPushArgument(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  int32_t index = ArgumentIndex(word, *operand);
  if (index < VMArgumentCount && VMArguments) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(VMArguments) + 16 * index;
    uint32_t kind;
    std::memcpy(&kind, at + 12, 4);
    if (PlainNumber(kind)) {
      sp -= 16;
      std::memcpy(sp, at, 16);
      return sp;
    }
  }
  if (Instr_Opcode(word) == OP_PUSHBUILTIN) return DoPushBuiltin(word, sp, operand, frame);
  return Push(word, sp, operand, frame);
}

// The row and column of a packed index (not negative): a 1-D index below
// the stride needs no division.
[[gnu::always_inline]] inline void SplitIndex(int32_t index, int32_t& row, int32_t& column) {
  if (__builtin_expect(index < ARRAY_INDEX_STRIDE, 1)) {
    row = 0;
    column = index;
  } else {
    row = ArrayIndex_Row(index);
    column = index - row * ARRAY_INDEX_STRIDE;
  }
}

// The element of an array cell at a packed index, or null when the cell
// holds no array or the element lies outside it.
[[gnu::always_inline]] inline SValue* Element(SValue* cell, int32_t index) {
  if (!cell || cell->kind != VALUE_ARRAY || !cell->pRefArray || index < 0) return nullptr;
  SRefArray* array = cell->pRefArray;
  int32_t row, column;
  SplitIndex(index, row, column);
  if (row >= array->rowCount || column >= array->rows[row].length) return nullptr;
  return &array->rows[row].items[column];
}

template <Owner O>
[[gnu::always_inline]] inline CObjectBase* OwnerObject(SVMFrame* frame) {
  return O == Owner::Local ? frame->locals : O == Owner::Self ? frame->self : GlobalObject;
}

// push.v local/self/global.a[] with the index on top (a packed index: the
// row and column of a 2-D array too).
template <Owner O>
uint8_t* FastPushElement(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (frame->base - sp >= 4) {
    int32_t index;
    std::memcpy(&index, sp, 4);
    const SValue* element = Element(SlotCell(OwnerObject<O>(frame), VarWord_Id(*operand)), index);
    if (element && PlainNumber(element->kind)) {
      sp = sp + 4 - 16;
      std::memcpy(sp, element, 16);
      return sp;
    }
  }
  return Push(word, sp, operand, frame);
}

// pop.v.v local/self/global.a[]: a number over a number element of an
// array the variable owns (or alone holds) is written in place.
template <Owner O>
uint8_t* FastPopElement(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (frame->base - sp >= 20) {
    int32_t index;
    std::memcpy(&index, sp, 4);
    SValue* cell = SlotCell(OwnerObject<O>(frame), VarWord_Id(*operand));
    SValue* element = Element(cell, index);
    SValue v;
    std::memcpy(&v, sp + 4, 16);
    if (element && PlainNumber(element->kind) && PlainNumber(v.kind) && OwnerWrites<O>(cell) &&
        (cell->pRefArray->owner == cell || cell->pRefArray->refcount == 1)) {
      ArrayRangeError.raised = 0;
      *element = v;
      return sp + 20;
    }
  }
  if constexpr (O == Owner::Local) return DoPopToLocal(word, sp, operand, frame);
  else return Pop(word, sp, operand, frame);
}

// conv.v.i of a real.
inline uint8_t* FastConvRealToInt(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (frame->base - sp >= 16) {
    SValue v;
    std::memcpy(&v, sp, 16);
    if (v.kind == VALUE_REAL) {
      int32_t i = VM_TruncInt32(v.val);
      std::memcpy(sp + 12, &i, 4);
      return sp + 12;
    }
  }
  return DoConv(word, sp, operand, frame);
}

// ---- fused sequences: a variable read, a constant, and a comparison with
// its branch, or an add or subtract stored back into the same variable.

// Argument: an argument of the running level, read only. FirstArgument:
// argument 0 of the running level, however the read names it (the run
// loop's forms, chosen by preparation where the read's index is 0: the
// index needs no decoding).
enum class Source { Local, Self, Global, Argument, FirstArgument };

// OwnerWrites of a source's cell (arguments are only read).
template <Source S>
[[gnu::always_inline]] inline bool SourceWrites(const SValue* cell) {
  return OwnerWrites<S == Source::Self ? Owner::Self : Owner::Local>(cell);
}

[[gnu::always_inline]] inline bool ArgumentsAligned() {
  return (reinterpret_cast<uintptr_t>(VMArguments) & (alignof(SValue) - 1)) == 0;
}

template <Source S>
[[gnu::always_inline]] inline SValue* SourceCell(SVMFrame* frame, const uint32_t* operand) {
  if constexpr (S == Source::Argument) {
    // While code runs, a level with arguments always has its array (the
    // run and each script level set both together). Arguments pushed above
    // items of four bytes lie off a value's alignment: those go the general
    // way, which copies them.
    int32_t index = ArgumentIndex(operand[-1], *operand);
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(VMArgumentCount) && ArgumentsAligned()
               ? &VMArguments[index]
               : nullptr;
  } else if constexpr (S == Source::FirstArgument) {
    (void)frame;
    (void)operand;
    return VMArgumentCount > 0 && ArgumentsAligned() ? VMArguments : nullptr;
  } else {
    CObjectBase* object = S == Source::Local ? frame->locals : S == Source::Self ? frame->self : GlobalObject;
    return SlotCell(object, VarWord_Id(*operand));
  }
}

template <Source S>
inline uint8_t* SourceGeneral(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  // The general form of the encoding the read was written in: the direct
  // pushes and the generic push with a selector report apart.
  if constexpr (S == Source::Local) {
    if (Instr_Opcode(word) == OP_PUSHLOCAL) return FastPushLocal<DoPushLocal>(word, sp, operand, frame);
    return FastPushLocal<Push>(word, sp, operand, frame);
  } else if constexpr (S == Source::Self) {
    return FastPushSelf<Push>(word, sp, operand, frame);
  } else if constexpr (S == Source::Global) {
    if (Instr_Opcode(word) == OP_PUSHGLOBAL) return FastPushGlobal<DoPushGlobal>(word, sp, operand, frame);
    return FastPushGlobal<Push>(word, sp, operand, frame);
  } else {
    return FastPushArgument(word, sp, operand, frame);
  }
}

// The constant push that follows the variable read: its value and length.
[[gnu::always_inline]] inline double ConstantAt(const uint32_t* p, int32_t& length) {
  uint32_t w = p[0];
  if (Instr_Opcode(w) == OP_PUSHI || Instr_Type1(w) == TYPE_INT16) {
    length = 4;
    return Instr_Imm16(w);
  }
  if (Instr_Type1(w) == TYPE_INT32) {
    length = 8;
    return static_cast<int32_t>(p[1]);
  }
  length = 12;
  double d;
  std::memcpy(&d, p + 1, 8);
  return d;
}

// cmp[0] compares a real difference d with the epsilon; cmp[1], the bf/bt
// at branchAt, then jumps or falls through.
inline void CompareAndBranch(SVMFrame* frame, const uint32_t* cmp, double d, int32_t branchAt) {
  double e = Math_Epsilon;
  bool b;
  switch (Instr_SubOp(cmp[0])) {
    case 1: b = d < -e; break;
    case 2: b = d <= e; break;
    case 3: b = d >= -e && d <= e; break;
    case 4: b = d > e || d < -e; break;
    case 5: b = d >= -e; break;
    default: b = d > e; break;
  }
  uint32_t branch = cmp[1];
  bool taken = Instr_Opcode(branch) == OP_BT ? b : !b;
  VM_Jump(frame, taken ? branchAt + 4 * Instr_BranchOffset(branch) : branchAt + 4);
}

// pushX v; push c; cmp.T.v k; bf/bt L
template <Source S>
uint8_t* FusedCompareBranch(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL) return SourceGeneral<S>(word, sp, operand, frame);
  int32_t constantLength;
  double c = ConstantAt(operand + 1, constantLength);
  const uint32_t* cmp = operand + 1 + constantLength / 4;
  CompareAndBranch(frame, cmp, cell->val - c, frame->instructionOffset + 8 + constantLength + 4);
  return sp;
}

// push c; add/sub/mul/div.T.v over a real variable on top of the stack.
template <VMHandler PushGeneral>
uint8_t* FusedConstantArith(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  SValue v;
  if (frame->base - sp >= 16) {
    std::memcpy(&v, sp, 16);
    if (v.kind == VALUE_REAL) {
      int32_t length;
      double c = ConstantAt(operand - 1, length);
      uint32_t arith = operand[length / 4 - 1];
      v.val = Arith(Instr_Opcode(arith), v.val, c);
      v.flags = 0;
      std::memcpy(sp, &v, 16);
      VM_Jump(frame, frame->instructionOffset + length + 4);
      return sp;
    }
  }
  return PushGeneral(word, sp, operand, frame);
}

// push c; cmp.T.v k; bf/bt L over a real variable on top of the stack.
template <VMHandler PushGeneral>
uint8_t* FusedConstantBranch(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  SValue v;
  if (frame->base - sp >= 16) {
    std::memcpy(&v, sp, 16);
    if (v.kind == VALUE_REAL) {
      int32_t length;
      double c = ConstantAt(operand - 1, length);
      const uint32_t* cmp = operand + length / 4 - 1;
      CompareAndBranch(frame, cmp, v.val - c, frame->instructionOffset + length + 4);
      return sp + 16;
    }
  }
  return PushGeneral(word, sp, operand, frame);
}

// Skips the rest of a fused sequence: pc past its `bytes`, and the
// handler index past its `count` instructions (the first one's included).
inline void SkipFused(SVMFrame* frame, int32_t bytes, int32_t count) {
  frame->pc = frame->instructionOffset + bytes;
  frame->handlerIndex += count - 1;
}


[[gnu::always_inline]] inline void PutReal(uint8_t* p, double d) {
  SValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  std::memcpy(p, &v, 16);
}

[[gnu::always_inline]] inline bool RealAt(const uint8_t* p, double& out) {
  uint32_t kind;
  std::memcpy(&kind, p + 12, 4);
  if (kind != VALUE_REAL) return false;
  std::memcpy(&out, p, 8);
  return true;
}

// pushX v; push c; arith.T.v            -> pushes v op c
// pushX v; push c; arith.T.v; arith.v.v -> the item below takes (v op c)
// When the item below is no real, the first three run and the last
// instruction runs on its own.
// The cell a whole-variable store (pop.v.v local/self/global) writes when
// it holds a number, or null; keepFlags tells the store to keep the cell's
// attribute flags (a property of self or of the global object keeps them; a
// local takes the flags of the number stored, 0).
[[gnu::always_inline]] inline SValue* StoreCell(SVMFrame* frame, uint32_t store, uint32_t target, bool& keepFlags) {
  CObjectBase* object = Instr_Imm16(store) == SEL_LOCAL ? frame->locals
                        : Instr_Imm16(store) == SEL_SELF ? frame->self
                                                         : GlobalObject;
  keepFlags = Instr_Imm16(store) != SEL_LOCAL;
  SValue* cell = SlotCell(object, VarWord_Id(target));
  if (!PlainCell(cell) || (Instr_Imm16(store) == SEL_SELF && !OwnerWrites<Owner::Self>(cell))) return nullptr;
  return cell;
}

// How much of a read with constant arithmetic is fused.
enum class Tail { None, Into, IntoStore };

// The rest of a read with constant arithmetic, z = v op c, arith its
// arith.T.v: with a real below, the item below takes (below op z) (and
// with IntoStore the store after goes on when its cell holds a number);
// else z is pushed. Moves sp; returns how many instructions ran (5, 4, 3).
template <Tail T>
[[gnu::always_inline]] inline int32_t ReadArithTail(SVMFrame* frame, const uint32_t* arith, double z, uint8_t*& sp) {
  if constexpr (T != Tail::None) {
    double below;
    if (frame->base - sp >= 16 && RealAt(sp, below)) {
      double r = Arith(Instr_Opcode(arith[1]), below, z);
      if constexpr (T == Tail::IntoStore) {
        bool keepFlags;
        if (SValue* target = StoreCell(frame, arith[2], arith[3], keepFlags)) {
          ArrayRangeError.raised = 0;
          target->val = r;
          if (!keepFlags) target->flags = 0;
          target->kind = VALUE_REAL;
          sp += 16;
          return 5;
        }
      }
      PutReal(sp, r);
      return 4;
    }
  }
  sp -= 16;
  PutReal(sp, z);
  return 3;
}

// The bytes the tail's instructions take after the read, push and arith.
constexpr int32_t ReadArithTailBytes(int32_t count) { return count == 5 ? 12 : count == 4 ? 4 : 0; }

template <Source S, Tail T>
uint8_t* FusedReadArith(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL) return SourceGeneral<S>(word, sp, operand, frame);
  int32_t constantLength;
  double c = ConstantAt(operand + 1, constantLength);
  const uint32_t* arith = operand + 1 + constantLength / 4;
  double z = Arith(Instr_Opcode(arith[0]), cell->val, c);
  int32_t count = ReadArithTail<T>(frame, arith, z, sp);
  SkipFused(frame, 8 + constantLength + 4 + ReadArithTailBytes(count), count);
  return sp;
}

// pushX v; arith.v.v: the item below takes (item op v).
template <Source S>
uint8_t* FusedReadInto(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* cell = SourceCell<S>(frame, operand);
  double below;
  if (cell && cell->kind == VALUE_REAL && frame->base - sp >= 16 && RealAt(sp, below)) {
    PutReal(sp, Arith(Instr_Opcode(operand[1]), below, cell->val));
    SkipFused(frame, 12, 2);
    return sp;
  }
  return SourceGeneral<S>(word, sp, operand, frame);
}

// arith.v.v; pop.v.v v (a whole slot variable holding a number): the result
// of two reals is stored at once.
template <Op op, Source D>
uint8_t* FusedArithStore(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  double x, y;
  if (frame->base - sp >= 32 && RealAt(sp, y) && RealAt(sp + 16, x)) {
    SValue* cell = SourceCell<D>(frame, operand + 1);
    if (PlainCell(cell) && SourceWrites<D>(cell)) {
      double z = ArithOf<op>(x, y);
      ArrayRangeError.raised = 0;
      cell->val = z;
      if constexpr (D == Source::Local) cell->flags = 0;
      cell->kind = VALUE_REAL;
      SkipFused(frame, 12, 2);
      return sp + 32;
    }
  }
  return FastBinary<op, TYPE_VARIABLE, TYPE_VARIABLE,
                    op == Op::Add ? DoAdd : op == Op::Sub ? DoSub : op == Op::Mul ? DoMul : DoDiv>(word, sp, operand,
                                                                                                   frame);
}

// conv.v.i; push.v local.a[] / pop.v.v local.a[]: a real index into an
// element holding a number. Otherwise the conversion runs alone.
template <Owner O, bool Store>
uint8_t* FusedConvElement(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  double d;
  if (frame->base - sp >= (Store ? 32 : 16) && RealAt(sp, d)) {
    int32_t index = VM_TruncInt32(d);
    SValue* cell = SlotCell(OwnerObject<O>(frame), VarWord_Id(operand[1]));
    SValue* element = Element(cell, index);
    if (element && PlainNumber(element->kind)) {
      if constexpr (Store) {
        SValue v;
        std::memcpy(&v, sp + 16, 16);
        if (PlainNumber(v.kind) && OwnerWrites<O>(cell) &&
            (cell->pRefArray->owner == cell || cell->pRefArray->refcount == 1)) {
          ArrayRangeError.raised = 0;
          *element = v;
          SkipFused(frame, 12, 2);
          return sp + 32;
        }
      } else {
        std::memcpy(sp, element, 16);
        SkipFused(frame, 12, 2);
        return sp;
      }
    }
    if constexpr (Store) {
      // One past a row's end with room left in its block (an array filled
      // in order): the row takes the element, as growing it by one would.
      if (!element && cell && cell->kind == VALUE_ARRAY && cell->pRefArray && index >= 0) {
        SRefArray* array = cell->pRefArray;
        int32_t row, column;
        SplitIndex(index, row, column);
        SValue v;
        std::memcpy(&v, sp + 16, 16);
        if (row < array->rowCount && column == array->rows[row].length && column < array->rows[row].capacity &&
            PlainNumber(v.kind) && OwnerWrites<O>(cell) && (array->owner == cell || array->refcount == 1)) {
          ArrayRangeError.raised = 0;
          array->rows[row].items[column] = v;
          array->rows[row].length = column + 1;
          SkipFused(frame, 12, 2);
          return sp + 32;
        }
      }
    }
    if constexpr (Store && O == Owner::Local) {
      // Outside the array (it grows) or over a value that is no number:
      // the store the general form makes.
      SValue v;
      std::memcpy(&v, sp + 16, 16);
      if (cell && PlainNumber(v.kind)) {
        {
          CGCOwnerHold hold(frame->locals);
          SValue_Assign(*cell, v, index);
        }
        SkipFused(frame, 12, 2);
        return sp + 32;
      }
    }
  }
  return FastConvRealToInt(word, sp, operand, frame);
}

// What follows a fused update: nothing, a branch it takes, a branch back to
// a fused comparison and branch of the same source (a counted loop's
// back edge: both run at once), or the end of a with-block body (run at
// once).
enum class Then { None, Branch, Loop, PopEnv };

// A with-block whose whole body is one fused form (from start, index
// startIndex, to its popenv at after, words popenv): runs the popenv; true
// when it sends the next instance back to the form, the frame then standing
// at the form's start as the form's handler sees it.
[[gnu::always_inline]] inline bool NextWithInstance(SVMFrame* frame, uint8_t*& sp, const uint32_t* popenv,
                                                    int32_t start, int32_t startIndex, int32_t after) {
  frame->instructionOffset = after;
  frame->pc = after + 4;
  frame->handlerIndex = startIndex + 5;
  sp = DoPopEnv(popenv[0], sp, popenv + 1, frame);
  if (frame->pc != start || frame->handlerIndex != startIndex || VM_StackLow(frame, sp) || sp > frame->base)
    return false;
  frame->instructionOffset = start;
  frame->pc = start + 8;
  frame->handlerIndex = startIndex + 1;
  return true;
}

// pushX v; push c; add/sub.T.v; pop.v.v v [; b L | popenv L]
template <Source S, Then Next>
uint8_t* FusedUpdate(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL || !SourceWrites<S>(cell)) return SourceGeneral<S>(word, sp, operand, frame);
  int32_t constantLength;
  double c = ConstantAt(operand + 1, constantLength);
  const uint32_t* arith = operand + 1 + constantLength / 4;
  cell->val = Instr_Opcode(arith[0]) == OP_ADD ? cell->val + c : cell->val - c;
  if constexpr (S == Source::Local) cell->flags = 0;
  ArrayRangeError.raised = 0;
  int32_t after = frame->instructionOffset + 8 + constantLength + 4 + 8;
  if constexpr (Next == Then::Branch) {
    VM_Jump(frame, after + 4 * Instr_BranchOffset(arith[3]));
  } else if constexpr (Next == Then::Loop) {
    int32_t target = after + 4 * Instr_BranchOffset(arith[3]);
    const auto* at = reinterpret_cast<const uint32_t*>(frame->buffer->code + target);
    frame->instructionOffset = target;
    frame->pc = target + 8;
    frame->handlerIndex = frame->buffer->indexOf[target >> 2] + 1;
    return FusedCompareBranch<S>(at[0], sp, at + 1, frame);
  } else if constexpr (Next == Then::PopEnv) {
    // A body of this update alone runs for each further instance here,
    // while the block's end sends it back to this update.
    int32_t start = frame->instructionOffset;
    int32_t startIndex = frame->buffer->indexOf[start >> 2];
    for (;;) {
      if (!NextWithInstance(frame, sp, arith + 3, start, startIndex, after)) return sp;
      cell = SourceCell<S>(frame, operand);
      if (!cell || cell->kind != VALUE_REAL || !SourceWrites<S>(cell)) return SourceGeneral<S>(word, sp, operand, frame);
      cell->val = Instr_Opcode(arith[0]) == OP_ADD ? cell->val + c : cell->val - c;
      if constexpr (S == Source::Local) cell->flags = 0;
      ArrayRangeError.raised = 0;
    }
  } else {
    SkipFused(frame, after - frame->instructionOffset, 4);
  }
  return sp;
}

// Reads self's built-in B as VM_ReadSelfBuiltin does, through its number
// form when it has one.
inline bool ReadSelfBuiltin(SVMFrame* frame, uint32_t varWord, SValue& value) {
  return VM_ReadSelfBuiltinNumber(frame, varWord, value) || VM_ReadSelfBuiltin(frame, varWord, value);
}

// Stores a real into self's built-in B as VM_StoreSelfBuiltin does, through
// its setter's number form when it has one.
inline bool StoreSelfBuiltinReal(SVMFrame* frame, uint32_t varWord, const SValue& value) {
  if (!VM_StoreSelfBuiltinNumber(frame, varWord, value.val)) return VM_StoreSelfBuiltin(frame, varWord, value);
  ArrayRangeError.raised = 0;
  return true;
}

// The rest of a with-block of many instances whose whole body adds c to (or
// takes it from) self's built-in B of number forms: each instance in turn as
// DoPopEnv would make it self, up to the first that is no instance (left to
// the general way). The block's state then says where it stands.
inline void RunWithNumbers(SVMFrame* frame, uint8_t* sp, uint32_t varWord, uint32_t arith, double c, uint32_t popenv,
                           int32_t start, int32_t after) {
  const SBuiltinVariable& b = Variable_BuiltIn_Table[VarWord_Id(varWord)];
  int64_t position;
  CObjectBase** entries;
  if (!b.number || !b.setNumber || after + 4 * Instr_BranchOffset(popenv) != start ||
      !(entries = VM_WithMany(sp, frame, position)))
    return;
  if (Instr_Opcode(arith) == OP_SUB) c = -c;
  const int32_t fields = VM_Instances.numberFieldsOffset;
  int64_t p = position - 1;
  for (; p > 0 && entries[p] && entries[p]->m_kind == OBJECT_KIND_INSTANCE; --p) {
    if (p > 2) {
      Cache_Prefetch(entries[p - 2]);
      Cache_Prefetch(reinterpret_cast<const uint8_t*>(entries[p - 2]) + fields);
    }
    frame->self = entries[p];
    auto* self = reinterpret_cast<CGameInstance*>(entries[p]);
    Variable_TargetMissing = false;
    ArrayRangeError.raised = 0;
    b.setNumber(self, b.number(self) + c);
  }
  VM_WithSetPosition(sp, p + 1);
}

// push.v self.B; push c; add/sub.T.v; pop.v.v self.B [; popenv L] for an
// instance built-in B holding a real: its getter, the arithmetic and its
// setter (with whatever the setter does besides) at once; as a with-block's
// whole body, for every instance of the block here.
template <bool WithEnd>
uint8_t* FusedBuiltinUpdate(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  int32_t constantLength;
  double c = ConstantAt(operand + 1, constantLength);
  const uint32_t* arith = operand + 1 + constantLength / 4;
  int32_t start = frame->instructionOffset;
  int32_t after = start + 8 + constantLength + 4 + 8;
  int32_t startIndex = frame->buffer->indexOf[start >> 2];
  for (;;) {
    SValue v;
    bool ok = ReadSelfBuiltin(frame, *operand, v);
    if (!ok || SValue_Kind(v) != VALUE_REAL) return VM_PushSelfBuiltinValue(frame, sp, *operand, v, ok);
    v.val = Instr_Opcode(arith[0]) == OP_ADD ? v.val + c : v.val - c;
    v.flags = 0;
    int32_t pcBefore = frame->pc;
    if (!StoreSelfBuiltinReal(frame, arith[2], v)) {
      if (frame->pc == pcBefore) SkipFused(frame, after - start, 4);
      return sp;
    }
    if constexpr (!WithEnd) {
      SkipFused(frame, after - start, 4);
      return sp;
    } else {
      RunWithNumbers(frame, sp, *operand, arith[0], c, arith[3], start, after);
      if (!NextWithInstance(frame, sp, arith + 3, start, startIndex, after)) return sp;
    }
  }
}

// push.v self.B; pushX v; add/sub/mul/div.v.v; pop.v.v self.B (x += hspeed-
// style code): the getter, the arithmetic and the setter (with whatever the
// setter does besides) at once. Until the getter runs nothing is done, so
// any other case goes to the general forms from the start; after it, as the
// built-in push would have left things.
template <Source V>
uint8_t* FusedBuiltinAccumulate(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* by = SourceCell<V>(frame, operand + 2);
  if (!by || by->kind != VALUE_REAL) return DoPushSelfBuiltin(word, sp, operand, frame);
  double y = by->val;
  SValue v;
  bool ok = ReadSelfBuiltin(frame, *operand, v);
  if (!ok || SValue_Kind(v) != VALUE_REAL) return VM_PushSelfBuiltinValue(frame, sp, *operand, v, ok);
  v.val = Arith(Instr_Opcode(operand[3]), v.val, y);
  v.flags = 0;
  ArrayRangeError.raised = 0;
  // The store runs as the pop (an error names its line).
  int32_t start = frame->instructionOffset, pcBefore = frame->pc;
  frame->instructionOffset = start + 20;
  bool stored = StoreSelfBuiltinReal(frame, operand[5], v);
  if (stored || frame->pc == pcBefore) {
    frame->pc = start + 28;
    frame->handlerIndex += 3;
  }
  return sp;
}

// push.v self.B; push c | push.v self.G; cmp.T.v k; bf/bt L (a built-in
// against a constant or another built-in read through self): the getters,
// the comparison and the branch at once. A getter that fails or gives no
// real leaves what the general pushes would have left, and the run goes on
// after that push.
template <bool Against>
uint8_t* FusedBuiltinCompare(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  SValue v;
  bool ok = ReadSelfBuiltin(frame, *operand, v);
  if (!ok || SValue_Kind(v) != VALUE_REAL) return VM_PushSelfBuiltinValue(frame, sp, *operand, v, ok);
  int32_t start = frame->instructionOffset;
  if constexpr (Against) {
    SValue g;
    bool okG = ReadSelfBuiltin(frame, operand[2], g);
    if (!okG || SValue_Kind(g) != VALUE_REAL) {
      sp = VM_PushSelfBuiltinValue(frame, sp, *operand, v, true);
      SkipFused(frame, 16, 2);
      frame->instructionOffset = start + 8;
      return VM_PushSelfBuiltinValue(frame, sp, operand[2], g, okG);
    }
    CompareAndBranch(frame, operand + 3, v.val - g.val, start + 16 + 4);
  } else {
    int32_t constantLength;
    double c = ConstantAt(operand + 1, constantLength);
    CompareAndBranch(frame, operand + 1 + constantLength / 4, v.val - c, start + 8 + constantLength + 4);
  }
  return sp;
}

// pushX w; pushY v; push c; arith.T.v; arith.v.v -> pushes w op (v op c).
template <Source W, Source V>
uint8_t* FusedReadReadArith(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* a = SourceCell<W>(frame, operand);
  const SValue* b = SourceCell<V>(frame, operand + 2);
  if (a && a->kind == VALUE_REAL && b && b->kind == VALUE_REAL) {
    int32_t constantLength;
    double c = ConstantAt(operand + 3, constantLength);
    const uint32_t* arith = operand + 3 + constantLength / 4;
    double r = Arith(Instr_Opcode(arith[1]), a->val, Arith(Instr_Opcode(arith[0]), b->val, c));
    sp -= 16;
    PutReal(sp, r);
    SkipFused(frame, 16 + constantLength + 8, 5);
    return sp;
  }
  return SourceGeneral<W>(word, sp, operand, frame);
}

// pushX w; pushY v; arith.v.v; pop.v.v w: w takes (w op v).
template <Source W, Source V>
uint8_t* FusedAccumulate(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  SValue* cell = SourceCell<W>(frame, operand);
  const SValue* by = SourceCell<V>(frame, operand + 2);
  if (cell && cell->kind == VALUE_REAL && SourceWrites<W>(cell) && by && by->kind == VALUE_REAL) {
    cell->val = Arith(Instr_Opcode(operand[3]), cell->val, by->val);
    if constexpr (W == Source::Local) cell->flags = 0;
    ArrayRangeError.raised = 0;
    SkipFused(frame, 28, 4);
    return sp;
  }
  return SourceGeneral<W>(word, sp, operand, frame);
}
// ---- element forms with their reads: pushX v; pushY w; conv.v.i; pop.v.v
// O.a[] (a[w] = v), and pushX s; pushY w; conv.v.i; push.v O.a[];
// arith.v.v; pop.v.v d (d = s op a[w]), where X and Y are any variable
// reads the fused forms take (decoded from the words, as preparation
// checked them).

// The cell such a read reads, or null.
[[gnu::always_inline]] inline SValue* AnyReadCell(SVMFrame* frame, const uint32_t* at) {
  switch (Instr_Opcode(at[0])) {
    case OP_PUSHLOCAL: return SourceCell<Source::Local>(frame, at + 1);
    case OP_PUSHGLOBAL: return SourceCell<Source::Global>(frame, at + 1);
    case OP_PUSHBUILTIN: return SourceCell<Source::Argument>(frame, at + 1);
    default:
      switch (Instr_Imm16(at[0])) {
        case SEL_LOCAL: return SourceCell<Source::Local>(frame, at + 1);
        case SEL_GLOBAL: return SourceCell<Source::Global>(frame, at + 1);
        case SEL_SELF:
          if (VarWord_Id(at[1]) >= VARIABLE_SLOT_BASE) return SourceCell<Source::Self>(frame, at + 1);
          return SourceCell<Source::Argument>(frame, at + 1);
        default: return SourceCell<Source::Argument>(frame, at + 1);
      }
  }
}

// The read's own form, as it runs unfused.
inline uint8_t* AnyReadGeneral(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  switch (Instr_Opcode(word)) {
    case OP_PUSHLOCAL: return SourceGeneral<Source::Local>(word, sp, operand, frame);
    case OP_PUSHGLOBAL: return SourceGeneral<Source::Global>(word, sp, operand, frame);
    case OP_PUSHBUILTIN: return SourceGeneral<Source::Argument>(word, sp, operand, frame);
    default:
      switch (Instr_Imm16(word)) {
        case SEL_LOCAL: return SourceGeneral<Source::Local>(word, sp, operand, frame);
        case SEL_GLOBAL: return SourceGeneral<Source::Global>(word, sp, operand, frame);
        case SEL_SELF:
          if (VarWord_Id(*operand) >= VARIABLE_SLOT_BASE) return SourceGeneral<Source::Self>(word, sp, operand, frame);
          return SourceGeneral<Source::Argument>(word, sp, operand, frame);
        default: return SourceGeneral<Source::Argument>(word, sp, operand, frame);
      }
  }
}

// Whether an element store into the cell's array may write in place.
[[gnu::always_inline]] inline bool OwnsArray(const SValue* cell) {
  return cell->pRefArray->owner == cell || cell->pRefArray->refcount == 1;
}

// a[w] = v in place: v a number, w a real, the element a number inside
// the array or one past its row's end with room in the row's block.
// at: the first read's words; value and by: the reads' cells.
template <Owner O>
[[gnu::always_inline]] inline bool StoreElementInPlaceOf(SVMFrame* frame, const uint32_t* at, const SValue* value,
                                                         const SValue* by) {
  if (!value || !PlainNumber(value->kind) || !by || by->kind != VALUE_REAL) return false;
  int32_t index = VM_TruncInt32(by->val);
  SValue* cell = SlotCell(OwnerObject<O>(frame), VarWord_Id(at[6]));
  if (!cell || cell->kind != VALUE_ARRAY || !cell->pRefArray || index < 0 || !OwnsArray(cell) || !OwnerWrites<O>(cell))
    return false;
  SRefArray* array = cell->pRefArray;
  int32_t row, column;
  SplitIndex(index, row, column);
  if (row >= array->rowCount) return false;
  SRefArrayRow& r = array->rows[row];
  if (column < r.length) {
    if (!PlainNumber(r.items[column].kind)) return false;
  } else if (column != r.length || column >= r.capacity) {
    return false;
  } else {
    r.length = column + 1;
  }
  ArrayRangeError.raised = 0;
  r.items[column] = *value;
  return true;
}

template <Owner O>
[[gnu::always_inline]] inline bool StoreElementInPlace(SVMFrame* frame, const uint32_t* at) {
  return StoreElementInPlaceOf<O>(frame, at, AnyReadCell(frame, at), AnyReadCell(frame, at + 2));
}

// A whole element form from its first read's words: Run checks and runs
// it, Bytes and Count its length; else the first read runs on its own.
template <bool (*Run)(SVMFrame*, const uint32_t*), int32_t Bytes, int32_t Count>
uint8_t* FusedWhole(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (Run(frame, operand - 1)) {
    SkipFused(frame, Bytes, Count);
    return sp;
  }
  return AnyReadGeneral(word, sp, operand, frame);
}

template <Owner O>
inline constexpr VMHandler FusedElementStore = FusedWhole<StoreElementInPlace<O>, 28, 4>;

// d = s op a[w]: s and the element reals, w a real, d a slot variable
// holding a number. at: the first read's words; s and by: the reads' cells.
// Known: d a local and op an add (as preparation found them), else decoded.
template <Owner O, bool Known>
[[gnu::always_inline]] inline bool AccumulateElementOf(SVMFrame* frame, const uint32_t* at, const SValue* s,
                                                       const SValue* by) {
  if (!s || s->kind != VALUE_REAL || !by || by->kind != VALUE_REAL) return false;
  const SValue* element = Element(SlotCell(OwnerObject<O>(frame), VarWord_Id(at[6])), VM_TruncInt32(by->val));
  if (!element || element->kind != VALUE_REAL) return false;
  bool keepFlags = false;
  SValue* target;
  if constexpr (Known) {
    target = SlotCell(frame->locals, VarWord_Id(at[9]));
    if (!PlainCell(target)) return false;
  } else {
    target = StoreCell(frame, at[8], at[9], keepFlags);
  }
  if (!target) return false;
  double z = Known ? s->val + element->val : Arith(Instr_Opcode(at[7]), s->val, element->val);
  ArrayRangeError.raised = 0;
  target->val = z;
  if (!keepFlags) target->flags = 0;
  target->kind = VALUE_REAL;
  return true;
}

template <Owner O>
[[gnu::always_inline]] inline bool AccumulateElement(SVMFrame* frame, const uint32_t* at) {
  return AccumulateElementOf<O, false>(frame, at, AnyReadCell(frame, at), AnyReadCell(frame, at + 2));
}

template <Owner O>
inline constexpr VMHandler FusedElementAccumulate = FusedWhole<AccumulateElement<O>, 40, 6>;

// ---- chains: a fast form whose next instruction is a script call or a
// return runs that instruction itself, as the run loop would, when the
// handler table holds it next (so not after a jump elsewhere). The run
// loop's stack check between the two, and the end of the code, are left to
// the loop.
template <VMHandler First, VMHandler Second>
uint8_t* Chain(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  sp = First(word, sp, operand, frame);
  int32_t pc = frame->pc;
  if (VM_StackLow(frame, sp) || sp > frame->base || pc >= frame->buffer->size) return sp;
  int32_t index = frame->handlerIndex;
  if (frame->buffer->handlers[index] != Second) return sp;
  const auto* next = reinterpret_cast<const uint32_t*>(frame->buffer->code + pc);
  frame->instructionOffset = pc;
  frame->pc = pc + Instr_Length(*next);
  frame->handlerIndex = index + 1;
  return Second(*next, sp, next + 1, frame);
}

}  // namespace vmfast
