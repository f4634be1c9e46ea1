// The forms the plain run loop (vm_run.cpp) runs inline: the common case of
// an instruction, or of a fused sequence of vm_fast_forms.h, with the loop's
// registers (SRun). Each answers false, having done nothing, when what it
// meets is not its common case; the loop then hands the instruction to its
// handler.
#pragma once

#include <cstring>

#include "interpreter/scripts.h"
#include "interpreter/vm_fast_forms.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_script_levels.h"
#include "foundation/run_globals.h"

namespace vmrun {

using namespace vmfast;

// The loop's registers as the forms see them (the loop's own variables:
// each stays a register).
struct SRun {
  uint8_t*& sp;
  int32_t& pc;
  int32_t& index;
};

#define VM_INLINE [[gnu::always_inline]] inline

// A field a handler stored, read on its own: the compiler must not pair it
// with its neighbour in one load (that load would wait for both stores to
// retire).
VM_INLINE int32_t Take(const int32_t& field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }

VM_INLINE const uint32_t* OperandOf(const uint8_t* code, SRun r) {
  return reinterpret_cast<const uint32_t*>(code + r.pc) + 1;
}

VM_INLINE void JumpTo(SRun r, const int32_t* indexOf, int32_t pc) {
  r.pc = pc;
  r.index = indexOf[pc >> 2];
}

VM_INLINE void Skip(SRun r, int32_t bytes, int32_t count) {
  r.pc += bytes;
  r.index += count;
}

// Whether cmp.T.v k holds for the real difference d.
VM_INLINE bool Holds(uint32_t cmp, double d) {
  double e = Math_Epsilon;
  switch (Instr_SubOp(cmp)) {
    case 1: return d < -e;
    case 2: return d <= e;
    case 3: return d >= -e && d <= e;
    case 4: return d > e || d < -e;
    case 5: return d >= -e;
    default: return d > e;
  }
}

// cmp (cmp[0]) and its bf/bt (cmp[1], at branchAt): jumps or falls through
// to the instruction after the branch, `count` instructions on.
VM_INLINE void Branch(SRun r, const int32_t* indexOf, const uint32_t* cmp, double d, int32_t branchAt,
                      int32_t count) {
  bool b = Holds(cmp[0], d);
  bool taken = Instr_Opcode(cmp[1]) == OP_BT ? b : !b;
  if (taken) JumpTo(r, indexOf, branchAt + 4 * Instr_BranchOffset(cmp[1]));
  else Skip(r, branchAt + 4 - r.pc, count);
}

// The constant a fused form reads: its kind is known when the form is
// chosen (a double, a 16-bit integer in the word, a 32-bit one after it),
// so its length and place need no decoding.
enum class Const { Double, Short, Word };

template <Const K>
constexpr int32_t kConstLength = K == Const::Double ? 12 : K == Const::Short ? 4 : 8;

template <Const K>
VM_INLINE double ConstantOf(const uint32_t* p) {
  if constexpr (K == Const::Short) {
    return Instr_Imm16(p[0]);
  } else if constexpr (K == Const::Word) {
    return static_cast<int32_t>(p[1]);
  } else {
    double d;
    std::memcpy(&d, p + 1, 8);
    return d;
  }
}

// As ConstantAt reads it.
inline Const ConstKind(uint32_t w) {
  if (Instr_Opcode(w) == OP_PUSHI || Instr_Type1(w) == TYPE_INT16) return Const::Short;
  return Instr_Type1(w) == TYPE_INT32 ? Const::Word : Const::Double;
}

// ---- the forms (the common cases of vm_fast_forms.h's handlers)

#define VM_TRY(name) VM_INLINE bool name(SVMFrame* frame, const uint8_t* code, const int32_t* indexOf, SRun r)

// How a comparison form decides its branch: Any decodes the comparison
// and the branch; LessBf and LessBt: the comparison is lt and the branch
// bf or bt (as preparation found them).
enum class Sense { Any, LessBf, LessBt };

template <Source S, Const K, Sense N = Sense::Any>
VM_TRY(TryCompareBranch) {
  const uint32_t* operand = OperandOf(code, r);
  const SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL) return false;
  constexpr int32_t length = kConstLength<K>;
  double c = ConstantOf<K>(operand + 1);
  const uint32_t* cmp = operand + 1 + length / 4;
  double d = cell->val - c;
  int32_t branchAt = r.pc + 8 + length + 4;
  if constexpr (N != Sense::Any) {
    bool less = d < -Math_Epsilon;
    if (N == Sense::LessBt ? less : !less) JumpTo(r, indexOf, branchAt + 4 * Instr_BranchOffset(cmp[1]));
    else Skip(r, branchAt + 4 - r.pc, 4);
  } else {
    Branch(r, indexOf, cmp, d, branchAt, 4);
  }
  return true;
}

template <Source S, Const K>
VM_TRY(TryCompareLessBranch) {
  return TryCompareBranch<S, K, Sense::LessBf>(frame, code, indexOf, r);
}

template <Source S, Const K>
VM_TRY(TryCompareLessBranchIfTrue) {
  return TryCompareBranch<S, K, Sense::LessBt>(frame, code, indexOf, r);
}

template <Source S, Then Next, Const K>
VM_TRY(TryUpdate) {
  const uint32_t* operand = OperandOf(code, r);
  SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL || !SourceWrites<S>(cell)) return false;
  constexpr int32_t length = kConstLength<K>;
  double c = ConstantOf<K>(operand + 1);
  const uint32_t* arith = operand + 1 + length / 4;
  cell->val = Instr_Opcode(arith[0]) == OP_ADD ? cell->val + c : cell->val - c;
  if constexpr (S == Source::Local) cell->flags = 0;
  ArrayRangeError.raised = 0;
  int32_t after = r.pc + 8 + length + 4 + 8;
  if constexpr (Next == Then::None) {
    Skip(r, after - r.pc, 4);
  } else {
    // A loop's back edge lands on its comparison, which dispatches next.
    JumpTo(r, indexOf, after + 4 * Instr_BranchOffset(arith[3]));
  }
  return true;
}

// CompareOf<C>(v, bound), lt and ge by the difference the other way
// round, which is the same difference negated (exactly), against the
// epsilon itself.
template <Op C>
VM_INLINE bool LoopHolds(double v, double bound) {
  if constexpr (C == Op::Lt) return bound - v > Math_Epsilon;
  else if constexpr (C == Op::Ge) return bound - v <= Math_Epsilon;
  else return CompareOf<C>(v, bound);
}

// A counted loop's turn (its back edge, as preparation decoded it in
// step): v takes its step, holds whether the comparison holds after it.
// False (nothing done) when v holds no real.
template <Owner O, Op C>
VM_INLINE bool LoopTurn(SVMFrame* frame, const SLoopStep& step, bool& holds) {
  SValue* cell = SlotCell(OwnerObject<O>(frame), step.id);
  if (!cell || cell->kind != VALUE_REAL || !OwnerWrites<O>(cell)) return false;
  double v = cell->val + step.step;
  cell->val = v;
  if constexpr (O == Owner::Local) cell->flags = 0;
  ArrayRangeError.raised = 0;
  holds = LoopHolds<C>(v, step.bound);
  return true;
}

template <Source S, Tail T, Const K>
VM_TRY(TryReadArith) {
  const uint32_t* operand = OperandOf(code, r);
  const SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL) return false;
  constexpr int32_t constantLength = kConstLength<K>;
  double c = ConstantOf<K>(operand + 1);
  const uint32_t* arith = operand + 1 + constantLength / 4;
  double z = Arith(Instr_Opcode(arith[0]), cell->val, c);
  int32_t count = ReadArithTail<T>(frame, arith, z, r.sp);
  Skip(r, 8 + constantLength + 4 + ReadArithTailBytes(count), count);
  return true;
}

// pushX v; push c; op1.T.v; op2.v.v; pop.v.v local.d: the item below takes
// (below op2 (v op1 c)) into the local d, with both ops and the store's
// target found by preparation (a read of any source).
template <Source S, Const K, Op O1, Op O2>
VM_TRY(TryReadArithStoreLocal) {
  const uint32_t* operand = OperandOf(code, r);
  const SValue* cell = SourceCell<S>(frame, operand);
  double below;
  if (!cell || cell->kind != VALUE_REAL || frame->base - r.sp < 16 || !RealAt(r.sp, below)) return false;
  // The item below straight into a floating-point register: the item was
  // just stored, and a round through a general register lengthens a loop's
  // chain of sums by the move's latency.
  asm("" : "+x"(below));
  constexpr int32_t length = kConstLength<K>;
  const uint32_t* arith = operand + 1 + length / 4;
  SValue* target = SlotCell(frame->locals, VarWord_Id(arith[3]));
  if (!PlainCell(target)) return false;
  double z = ArithOf<O2>(below, ArithOf<O1>(cell->val, ConstantOf<K>(operand + 1)));
  ArrayRangeError.raised = 0;
  target->val = z;
  target->flags = 0;
  target->kind = VALUE_REAL;
  r.sp += 16;
  Skip(r, 8 + length + 4 + 12, 5);
  return true;
}

template <Source S>
VM_TRY(TryReadInto) {
  const uint32_t* operand = OperandOf(code, r);
  const SValue* cell = SourceCell<S>(frame, operand);
  double below;
  if (!cell || cell->kind != VALUE_REAL || frame->base - r.sp < 16 || !RealAt(r.sp, below)) return false;
  PutReal(r.sp, Arith(Instr_Opcode(operand[1]), below, cell->val));
  Skip(r, 12, 2);
  return true;
}

// O1, O2: the ops of arith.T.v and arith.v.v when preparation chose them.
template <Source W, Source V, Const K, Op O1 = Op::Any, Op O2 = Op::Any>
VM_TRY(TryReadReadArith) {
  const uint32_t* operand = OperandOf(code, r);
  const SValue* a = SourceCell<W>(frame, operand);
  const SValue* b = SourceCell<V>(frame, operand + 2);
  if (!a || a->kind != VALUE_REAL || !b || b->kind != VALUE_REAL) return false;
  constexpr int32_t constantLength = kConstLength<K>;
  double c = ConstantOf<K>(operand + 3);
  const uint32_t* arith = operand + 3 + constantLength / 4;
  double x = ArithBy<O2>(arith[1], a->val, ArithBy<O1>(arith[0], b->val, c));
  r.sp -= 16;
  PutReal(r.sp, x);
  Skip(r, 16 + constantLength + 8, 5);
  return true;
}

// pushX w; pushY v; push c; op1.T.v; op2.v.v; pop.v.v local.d: the local d
// takes (w op2 (v op1 c)) at once, with both ops and the store's target
// found by preparation (s = s + i * 0.5 and the like). The sum goes from a
// register into the cell: no round through the stack, whose store and load
// lengthen a loop's chain of sums.
// IntoW: d is w itself, a local (s = s + i * 0.5 and the like, as
// preparation found it): w's cell, a real, is the one stored.
template <Source W, Source V, Const K, Op O1, Op O2, bool IntoW = false>
VM_TRY(TryReadReadArithStoreLocal) {
  const uint32_t* operand = OperandOf(code, r);
  SValue* a = SourceCell<W>(frame, operand);
  const SValue* b = SourceCell<V>(frame, operand + 2);
  if (!a || a->kind != VALUE_REAL || !b || b->kind != VALUE_REAL) return false;
  constexpr int32_t length = kConstLength<K>;
  const uint32_t* arith = operand + 3 + length / 4;
  SValue* target = a;
  if constexpr (!IntoW) {
    target = SlotCell(frame->locals, VarWord_Id(arith[3]));
    if (!PlainCell(target)) return false;
  }
  double z = ArithOf<O2>(a->val, ArithOf<O1>(b->val, ConstantOf<K>(operand + 3)));
  ArrayRangeError.raised = 0;
  target->val = z;
  target->flags = 0;
  if constexpr (!IntoW) target->kind = VALUE_REAL;
  Skip(r, 16 + length + 8 + 8, 6);
  return true;
}

template <Source W, Source V, Const K, Op O1, Op O2>
VM_TRY(TryReadReadArithStoreFirst) {
  return TryReadReadArithStoreLocal<W, V, K, O1, O2, true>(frame, code, indexOf, r);
}

template <Source W, Source V>
VM_TRY(TryAccumulate) {
  const uint32_t* operand = OperandOf(code, r);
  SValue* cell = SourceCell<W>(frame, operand);
  const SValue* by = SourceCell<V>(frame, operand + 2);
  if (!cell || cell->kind != VALUE_REAL || !SourceWrites<W>(cell) || !by || by->kind != VALUE_REAL) return false;
  cell->val = Arith(Instr_Opcode(operand[3]), cell->val, by->val);
  if constexpr (W == Source::Local) cell->flags = 0;
  ArrayRangeError.raised = 0;
  Skip(r, 28, 4);
  return true;
}

template <Op op, Source D>
VM_TRY(TryArithStore) {
  double x, y;
  uint8_t* sp = r.sp;
  if (frame->base - sp < 32 || !RealAt(sp, y) || !RealAt(sp + 16, x)) return false;
  SValue* cell = SourceCell<D>(frame, OperandOf(code, r) + 1);
  if (!PlainCell(cell) || !SourceWrites<D>(cell)) return false;
  ArrayRangeError.raised = 0;
  cell->val = ArithOf<op>(x, y);
  if constexpr (D == Source::Local) cell->flags = 0;
  cell->kind = VALUE_REAL;
  r.sp = sp + 32;
  Skip(r, 12, 2);
  return true;
}

template <Op op, uint32_t T1, uint32_t T2>
VM_TRY(TryBinary) {
  constexpr int32_t consumed = Width(T1) + Width(T2);
  double x, y;
  uint8_t* sp = r.sp;
  if (frame->base - sp < consumed || !ReadReal<T1>(sp, y) || !ReadReal<T2>(sp + Width(T1), x)) return false;
  if constexpr (op <= Op::Div) {
    r.sp = sp + consumed - 16;
    PutReal(r.sp, ArithOf<op>(x, y));
  } else {
    int32_t b = CompareOf<op>(x, y);
    r.sp = sp + consumed - 4;
    std::memcpy(r.sp, &b, 4);
  }
  Skip(r, 4, 1);
  return true;
}

// add.T1.T2 of two numbers as TryBinary takes them, its real sum's bits in
// low; false (nothing done) otherwise.
template <uint32_t T1, uint32_t T2>
VM_INLINE bool SumOnTop(SVMFrame* frame, const uint8_t* sp, uint64_t& low) {
  constexpr int32_t consumed = Width(T1) + Width(T2);
  double x, y;
  if (frame->base - sp < consumed || !ReadReal<T1>(sp, y) || !ReadReal<T2>(sp + Width(T1), x)) return false;
  double z = ArithOf<Op::Add>(x, y);
  std::memcpy(&low, &z, 8);
  return true;
}

template <Owner O>
VM_TRY(TryPush) {
  const SValue* cell = SlotCell(OwnerObject<O>(frame), VarWord_Id(*OperandOf(code, r)));
  if (!PlainCell(cell)) return false;
  r.sp = PushPlain(r.sp, cell);
  Skip(r, 8, 1);
  return true;
}

VM_TRY(TryPushArgument) {
  const uint32_t* operand = OperandOf(code, r);
  int32_t index = ArgumentIndex(operand[-1], *operand);
  if (index >= VMArgumentCount || !VMArguments) return false;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(VMArguments) + 16 * index;
  uint32_t kind;
  std::memcpy(&kind, at + 12, 4);
  if (!PlainNumber(kind)) return false;
  r.sp -= 16;
  std::memcpy(r.sp, at, 16);
  Skip(r, 8, 1);
  return true;
}

template <Owner O>
VM_TRY(TryPop) {
  if (!StorePlain<O>(frame, r.sp, SlotCell(OwnerObject<O>(frame), VarWord_Id(*OperandOf(code, r)))))
    return false;
  r.sp += 16;
  Skip(r, 8, 1);
  return true;
}

// push c (numbers only: the generic push of a constant, or pushi).
VM_TRY(TryPushConstant) {
  const auto* word = reinterpret_cast<const uint32_t*>(code + r.pc);
  switch (Instr_Type1(*word)) {
    case TYPE_DOUBLE: case TYPE_INT64:
      r.sp -= 8;
      std::memcpy(r.sp, word + 1, 8);
      break;
    case TYPE_INT32: case TYPE_BOOL: case TYPE_FLOAT:
      r.sp -= 4;
      std::memcpy(r.sp, word + 1, 4);
      break;
    default: {
      int32_t i = Instr_Imm16(*word);
      r.sp -= 4;
      std::memcpy(r.sp, &i, 4);
      break;
    }
  }
  Skip(r, Instr_Length(*word), 1);
  return true;
}

VM_TRY(TryPushI) {
  (void)frame;
  (void)indexOf;
  int32_t i = Instr_Imm16(*reinterpret_cast<const uint32_t*>(code + r.pc));
  r.sp -= 4;
  std::memcpy(r.sp, &i, 4);
  Skip(r, 4, 1);
  return true;
}

// ---- conversions of numbers, typed stores and drops

constexpr int32_t ItemWidth(uint32_t type) {
  return type == TYPE_VARIABLE ? 16 : type == TYPE_DOUBLE || type == TYPE_INT64 ? 8 : 4;
}

// A number as DoConv reads it: reals and bools of variables as doubles; an
// int32, an int64, or a typed bool (l holds the integers, a bool as 0 or 1).
struct SNumber {
  enum class Cls : uint8_t { Double, Int32, Int64, Bool } cls;
  double d;
  int64_t l;
};

// The number at p of type T; false for a variable holding anything else.
template <uint32_t T>
VM_INLINE bool ReadNumber(const uint8_t* p, SNumber& n) {
  if constexpr (T == TYPE_VARIABLE) {
    SValue v;
    std::memcpy(&v, p, 16);
    switch (v.kind) {
      case VALUE_REAL: case VALUE_BOOL: n.cls = SNumber::Cls::Double; n.d = v.val; return true;
      case VALUE_INT32: n.cls = SNumber::Cls::Int32; n.l = v.v32; return true;
      case VALUE_INT64: n.cls = SNumber::Cls::Int64; n.l = v.v64; return true;
      default: return false;
    }
  } else if constexpr (T == TYPE_DOUBLE) {
    n.cls = SNumber::Cls::Double;
    n.d = VM_Read<double>(p);
  } else if constexpr (T == TYPE_INT32) {
    n.cls = SNumber::Cls::Int32;
    n.l = VM_Read<int32_t>(p);
  } else if constexpr (T == TYPE_INT64) {
    n.cls = SNumber::Cls::Int64;
    n.l = VM_Read<int64_t>(p);
  } else {
    n.cls = SNumber::Cls::Bool;
    n.l = VM_Read<int32_t>(p) != 0;
  }
  return true;
}

// Writes the number converted to type T as DoConv's table gives it.
template <uint32_t T>
VM_INLINE void WriteNumber(uint8_t* p, const SNumber& n) {
  using C = SNumber::Cls;
  if constexpr (T == TYPE_VARIABLE) {
    SValue v;
    v.flags = 0;
    switch (n.cls) {
      case C::Double: v.val = n.d; v.kind = VALUE_REAL; break;
      case C::Int32: v.val = double(n.l); v.kind = VALUE_REAL; break;
      case C::Int64: v.v64 = n.l; v.kind = VALUE_INT64; break;
      case C::Bool: v.val = n.l ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
    }
    std::memcpy(p, &v, 16);
  } else if constexpr (T == TYPE_DOUBLE) {
    VM_Write(p, n.cls == C::Double ? n.d : double(n.l));
  } else if constexpr (T == TYPE_INT32) {
    VM_Write(p, n.cls == C::Double ? VM_TruncInt32(n.d) : static_cast<int32_t>(static_cast<uint32_t>(n.l)));
  } else if constexpr (T == TYPE_INT64) {
    VM_Write(p, n.cls == C::Double ? VM_TruncInt64(n.d) : n.l);
  } else {
    VM_Write(p, int32_t(n.cls == C::Double ? n.d > 0.5 : n.l > 0));
  }
}

// conv.T1.T2 of a number in place.
template <uint32_t T1, uint32_t T2>
VM_TRY(TryConvert) {
  (void)code;
  (void)indexOf;
  constexpr int32_t from = ItemWidth(T1), to = ItemWidth(T2);
  SNumber n;
  if (frame->base - r.sp < from || !ReadNumber<T1>(r.sp, n)) return false;
  r.sp = r.sp + from - to;
  WriteNumber<T2>(r.sp, n);
  Skip(r, 4, 1);
  return true;
}

// push c; conv.T.v: the constant as a value, a real (a bool for push.b).
template <Const K, uint32_t Kind = VALUE_REAL>
VM_TRY(TryConstValue) {
  (void)frame;
  (void)indexOf;
  const auto* word = reinterpret_cast<const uint32_t*>(code + r.pc);
  constexpr int32_t length = kConstLength<K>;
  SValue v;
  v.val = ConstantOf<K>(word);
  if constexpr (Kind == VALUE_BOOL) v.val = v.val != 0 ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = Kind;
  r.sp -= 16;
  std::memcpy(r.sp, &v, 16);
  Skip(r, length + 4, 2);
  return true;
}

// pop.v.T of a typed number (double, int32, bool) into a whole local, self
// or global slot variable holding a number: the value Pop takes from it.
template <Owner O, uint32_t T>
VM_TRY(TryPopTyped) {
  (void)indexOf;
  constexpr int32_t width = ItemWidth(T);
  if (frame->base - r.sp < width) return false;
  SValue* cell = SlotCell(OwnerObject<O>(frame), VarWord_Id(*OperandOf(code, r)));
  if (!PlainCell(cell) || !OwnerWrites<O>(cell)) return false;
  SValue v;
  if constexpr (T == TYPE_DOUBLE) v.val = VM_Read<double>(r.sp);
  else if constexpr (T == TYPE_INT32) v.val = VM_Read<int32_t>(r.sp);
  else v.val = VM_Read<int32_t>(r.sp) != 0 ? 1.0 : 0.0;
  v.kind = T == TYPE_BOOL ? VALUE_BOOL : VALUE_REAL;
  v.flags = O == Owner::Local ? 0 : cell->flags;
  ArrayRangeError.raised = 0;
  *cell = v;
  r.sp += width;
  Skip(r, 8, 1);
  return true;
}

// popz.v of a value that holds nothing to release.
VM_TRY(TryDropValue) {
  (void)code;
  (void)indexOf;
  if (frame->base - r.sp < 16) return false;
  uint32_t kind;
  std::memcpy(&kind, r.sp + 12, 4);
  if (!PlainNumber(kind) && kind != VALUE_INT32 && kind != VALUE_UNDEFINED) return false;
  r.sp += 16;
  Skip(r, 4, 1);
  return true;
}

template <Owner O>
VM_TRY(TryPushElement) {
  if (frame->base - r.sp < 4) return false;
  int32_t index;
  std::memcpy(&index, r.sp, 4);
  const SValue* element = Element(SlotCell(OwnerObject<O>(frame), VarWord_Id(*OperandOf(code, r))), index);
  if (!element || !PlainNumber(element->kind)) return false;
  r.sp = r.sp + 4 - 16;
  std::memcpy(r.sp, element, 16);
  Skip(r, 8, 1);
  return true;
}

template <Owner O>
VM_TRY(TryPopElement) {
  if (frame->base - r.sp < 20) return false;
  int32_t index;
  std::memcpy(&index, r.sp, 4);
  SValue* cell = SlotCell(OwnerObject<O>(frame), VarWord_Id(*OperandOf(code, r)));
  SValue* element = Element(cell, index);
  SValue v;
  std::memcpy(&v, r.sp + 4, 16);
  if (!element || !PlainNumber(element->kind) || !PlainNumber(v.kind) || !OwnsArray(cell) || !OwnerWrites<O>(cell))
    return false;
  ArrayRangeError.raised = 0;
  *element = v;
  r.sp += 20;
  Skip(r, 8, 1);
  return true;
}

// conv.v.i; push.v / pop.v.v X.a[]: an element by a real index, read or
// stored in place, or a store one past a row's end with room in its block.
template <Owner O, bool Store>
VM_TRY(TryConvElement) {
  double d;
  uint8_t* sp = r.sp;
  if (frame->base - sp < (Store ? 32 : 16) || !RealAt(sp, d)) return false;
  int32_t index = VM_TruncInt32(d);
  SValue* cell = SlotCell(OwnerObject<O>(frame), VarWord_Id(OperandOf(code, r)[1]));
  SValue* element = Element(cell, index);
  if constexpr (Store) {
    SValue v;
    std::memcpy(&v, sp + 16, 16);
    if (!PlainNumber(v.kind) || (cell && !OwnerWrites<O>(cell))) return false;
    if (element) {
      if (!PlainNumber(element->kind) || !OwnsArray(cell)) return false;
      ArrayRangeError.raised = 0;
      *element = v;
    } else {
      if (!cell || cell->kind != VALUE_ARRAY || !cell->pRefArray || index < 0) return false;
      SRefArray* array = cell->pRefArray;
      int32_t row, column;
      SplitIndex(index, row, column);
      if (row >= array->rowCount || column != array->rows[row].length || column >= array->rows[row].capacity ||
          !OwnsArray(cell))
        return false;
      ArrayRangeError.raised = 0;
      array->rows[row].items[column] = v;
      array->rows[row].length = column + 1;
    }
    r.sp = sp + 32;
  } else {
    if (!element || !PlainNumber(element->kind)) return false;
    std::memcpy(sp, element, 16);
  }
  Skip(r, 12, 2);
  return true;
}

// A whole fused form of vm_fast_forms.h run from its first word: Run
// checks and runs it, Bytes and Count are its length. The element forms:
// pushX v; pushY w; conv.v.i; pop.v.v O.a[] (StoreElementInPlace), and
// pushX s; pushY w; conv.v.i; push.v O.a[]; arith.v.v; pop.v.v d
// (AccumulateElement).
template <bool (*Run)(SVMFrame*, const uint32_t*), int32_t Bytes, int32_t Count>
VM_TRY(TryWhole) {
  (void)indexOf;
  if (!Run(frame, reinterpret_cast<const uint32_t*>(code + r.pc))) return false;
  Skip(r, Bytes, Count);
  return true;
}

// The same with both reads of locals, and for the accumulation a sum into
// a local (as preparation found them): nothing to decode.
template <Owner O>
VM_INLINE bool StoreElementByLocals(SVMFrame* frame, const uint32_t* at) {
  return StoreElementInPlaceOf<O>(frame, at, SourceCell<Source::Local>(frame, at + 1),
                                  SourceCell<Source::Local>(frame, at + 3));
}

template <Owner O>
VM_INLINE bool SumElementByLocals(SVMFrame* frame, const uint32_t* at) {
  return AccumulateElementOf<O, true>(frame, at, SourceCell<Source::Local>(frame, at + 1),
                                      SourceCell<Source::Local>(frame, at + 3));
}

// push c; add/sub/mul/div.T.v over a real on top.
template <Const K>
VM_TRY(TryConstantArith) {
  SValue v;
  if (frame->base - r.sp < 16) return false;
  std::memcpy(&v, r.sp, 16);
  if (v.kind != VALUE_REAL) return false;
  constexpr int32_t length = kConstLength<K>;
  const uint32_t* word = reinterpret_cast<const uint32_t*>(code + r.pc);
  double c = ConstantOf<K>(word);
  uint32_t arith = word[length / 4];
  v.val = Arith(Instr_Opcode(arith), v.val, c);
  v.flags = 0;
  std::memcpy(r.sp, &v, 16);
  Skip(r, length + 4, 2);
  return true;
}

// push c; cmp.T.v k; bf/bt L over a real on top.
template <Const K>
VM_TRY(TryConstantBranch) {
  double v;
  if (frame->base - r.sp < 16 || !RealAt(r.sp, v)) return false;
  constexpr int32_t length = kConstLength<K>;
  const uint32_t* word = reinterpret_cast<const uint32_t*>(code + r.pc);
  double c = ConstantOf<K>(word);
  r.sp += 16;
  Branch(r, indexOf, word + length / 4, v - c, r.pc + length + 4, 3);
  return true;
}

// Self's built-ins with number forms (x, y, room_width...): read, compared
// and written straight, the rest through the handlers.

// push.v self.B; push c; cmp.T.v k; bf/bt L
template <Const K>
VM_TRY(TryBuiltinCompare) {
  const uint32_t* operand = OperandOf(code, r);
  TBuiltinNumber number = Variable_BuiltIn_Table[VarWord_Id(*operand)].number;
  CGameInstance* self = VM_SelfInstance(frame);
  if (!number || !self) return false;
  Variable_TargetMissing = false;
  constexpr int32_t length = kConstLength<K>;
  double d = number(self) - ConstantOf<K>(operand + 1);
  Branch(r, indexOf, operand + 1 + length / 4, d, r.pc + 8 + length + 4, 4);
  return true;
}

// push.v self.B; push.v self.G; cmp.v.v k; bf/bt L
VM_TRY(TryBuiltinCompareBuiltin) {
  const uint32_t* operand = OperandOf(code, r);
  TBuiltinNumber number = Variable_BuiltIn_Table[VarWord_Id(operand[0])].number;
  TBuiltinNumber against = Variable_BuiltIn_Table[VarWord_Id(operand[2])].number;
  CGameInstance* self = VM_SelfInstance(frame);
  if (!number || !against || !self) return false;
  Variable_TargetMissing = false;
  double d = number(self) - against(self);
  Branch(r, indexOf, operand + 3, d, r.pc + 20, 4);
  return true;
}

// push.v self.B; pushX v; add/sub/mul/div.v.v; pop.v.v self.B
template <Source V>
VM_TRY(TryBuiltinAccumulate) {
  const uint32_t* operand = OperandOf(code, r);
  const SValue* by = SourceCell<V>(frame, operand + 2);
  const SBuiltinVariable& b = Variable_BuiltIn_Table[VarWord_Id(*operand)];
  CGameInstance* self = VM_SelfInstance(frame);
  if (!by || by->kind != VALUE_REAL || !b.number || !b.setNumber || !self) return false;
  Variable_TargetMissing = false;
  double v = Arith(Instr_Opcode(operand[3]), b.number(self), by->val);
  ArrayRangeError.raised = 0;
  b.setNumber(self, v);
  Skip(r, 28, 4);
  return true;
}

VM_TRY(TryB) {
  (void)frame;
  JumpTo(r, indexOf, r.pc + 4 * Instr_BranchOffset(*reinterpret_cast<const uint32_t*>(code + r.pc)));
  return true;
}

template <bool When>
VM_TRY(TryBranchIf) {
  if (frame->base - r.sp < 4) return false;
  int32_t condition;
  std::memcpy(&condition, r.sp, 4);
  r.sp += 4;
  if ((condition != 0) == When)
    JumpTo(r, indexOf, r.pc + 4 * Instr_BranchOffset(*reinterpret_cast<const uint32_t*>(code + r.pc)));
  else Skip(r, 4, 1);
  return true;
}

// The script a call.i of a script calls (word: its words), noted in site
// when the loop may enter it itself: it has prepared code entered at its
// start. False (nothing noted) otherwise.
[[gnu::noinline]] inline bool FindCallee(const uint32_t* word, SCallSite* site) {
  int32_t scriptIndex = static_cast<int32_t>(word[1]) - FUNCTION_SCRIPT_BASE;  // as Script_Data
  CScript* script =
      scriptIndex >= 0 && scriptIndex < Script_Count && Script_Items ? Script_Items[scriptIndex] : nullptr;
  CCodeUnit* unit = script ? script->codeUnit : nullptr;
  if (!unit || !unit->code || !unit->code->IsPrepared() || unit->code->size <= 0 || unit->entryOffset != 0)
    return false;
  site->unit = unit;
  site->buffer = unit->code;
  site->forms = unit->code->forms;
  site->code = unit->code->code;
  site->generation = Code_Generation;
  site->withoutLocals = VM_LevelWithoutLocals(unit);
  return true;
}

}  // namespace vmrun
