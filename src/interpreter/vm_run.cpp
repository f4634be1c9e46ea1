// The plain run loop. pc, the handler index and sp live in registers; each
// instruction dispatches by computed goto on its inline form (VMBuffer::
// forms, made by preparation from the handler it chose). The hottest fast
// forms and the branches run right here as labels; when one meets anything
// but its common case, and for every other instruction, the loop hands the
// instruction to its handler as before: pc, the handler index and the
// instruction offset go to the frame, the handler runs, and the loop takes
// them back. A form here does exactly what its handler's common case does,
// so the handler stays the one place of every other case and every error.
//
// Each form writes its instruction's offset to the frame as it starts (a
// store nothing in the loop waits for), so errors, the debugger and the
// run's result see the offset the handler protocol gave them.
#include <cstring>

#include "interpreter/scripts.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_fast_forms.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_script_levels.h"
#include "foundation/run_globals.h"

using namespace vmfast;

namespace {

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
Const ConstKind(uint32_t w) {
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
  if (!cell || cell->kind != VALUE_REAL) return false;
  constexpr int32_t length = kConstLength<K>;
  double c = ConstantOf<K>(operand + 1);
  const uint32_t* arith = operand + 1 + length / 4;
  cell->val = Instr_Opcode(arith[0]) == OP_ADD ? cell->val + c : cell->val - c;
  if constexpr (S != Source::Global) cell->flags = 0;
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

// A counted loop's back edge, as preparation found it: pushX v; push c;
// add/sub.T.v; pop.v.v v; b L, where L starts pushX v; push k; cmp.T.v;
// bf/bt with the same read of v and a constant k of c's kind (Less: the
// comparison is lt; Sub: the update subtracts, as preparation found it).
// The update, the comparison and the branch at once;
// false (nothing done) when v holds no real. The run loop runs it with
// its own registers (see form_loop*): next takes where it goes on.
struct SLoopNext {
  int32_t pc;
  int32_t index;
};

template <Source S, Const K, bool Sub, bool Less>
VM_INLINE bool CountedLoopStep(SVMFrame* frame, const uint8_t* code, const int32_t* indexOf, int32_t pc,
                               SLoopNext& next) {
  const auto* word = reinterpret_cast<const uint32_t*>(code + pc);
  SValue* cell = SourceCell<S>(frame, word + 1);
  if (!cell || cell->kind != VALUE_REAL) return false;
  constexpr int32_t length = kConstLength<K>;
  double c = ConstantOf<K>(word + 2);
  const uint32_t* arith = word + 2 + length / 4;
  int32_t target = pc + 8 + length + 4 + 8 + 4 * Instr_BranchOffset(arith[3]);
  const auto* at = reinterpret_cast<const uint32_t*>(code + target);
  double against = ConstantOf<K>(at + 2);
  uint32_t compare = at[2 + length / 4], branch = at[3 + length / 4];
  double e = Math_Epsilon;
  double v = Sub ? cell->val - c : cell->val + c;
  cell->val = v;
  if constexpr (S != Source::Global) cell->flags = 0;
  ArrayRangeError.raised = 0;
  int32_t branchAt = target + 8 + length + 4;
  bool b = Less ? v - against < -e : Holds(compare, v - against);
  if (Instr_Opcode(branch) == OP_BT ? b : !b) {
    next.pc = branchAt + 4 * Instr_BranchOffset(branch);
    next.index = indexOf[next.pc >> 2];
  } else {
    next.pc = branchAt + 4;
    next.index = indexOf[target >> 2] + 4;
  }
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
template <Source W, Source V, Const K, Op O1, Op O2>
VM_TRY(TryReadReadArithStoreLocal) {
  const uint32_t* operand = OperandOf(code, r);
  const SValue* a = SourceCell<W>(frame, operand);
  const SValue* b = SourceCell<V>(frame, operand + 2);
  if (!a || a->kind != VALUE_REAL || !b || b->kind != VALUE_REAL) return false;
  constexpr int32_t length = kConstLength<K>;
  const uint32_t* arith = operand + 3 + length / 4;
  SValue* target = SlotCell(frame->locals, VarWord_Id(arith[3]));
  if (!PlainCell(target)) return false;
  double z = ArithOf<O2>(a->val, ArithOf<O1>(b->val, ConstantOf<K>(operand + 3)));
  ArrayRangeError.raised = 0;
  target->val = z;
  target->flags = 0;
  target->kind = VALUE_REAL;
  Skip(r, 16 + length + 8 + 8, 6);
  return true;
}

template <Source W, Source V>
VM_TRY(TryAccumulate) {
  const uint32_t* operand = OperandOf(code, r);
  SValue* cell = SourceCell<W>(frame, operand);
  const SValue* by = SourceCell<V>(frame, operand + 2);
  if (!cell || cell->kind != VALUE_REAL || !by || by->kind != VALUE_REAL) return false;
  cell->val = Arith(Instr_Opcode(operand[3]), cell->val, by->val);
  if constexpr (W != Source::Global) cell->flags = 0;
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
  if (!PlainCell(cell)) return false;
  ArrayRangeError.raised = 0;
  cell->val = ArithOf<op>(x, y);
  if constexpr (D != Source::Global) cell->flags = 0;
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
  if (!StorePlain<O == Owner::Global>(frame, r.sp, SlotCell(OwnerObject<O>(frame), VarWord_Id(*OperandOf(code, r)))))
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
  if (!PlainCell(cell)) return false;
  SValue v;
  if constexpr (T == TYPE_DOUBLE) v.val = VM_Read<double>(r.sp);
  else if constexpr (T == TYPE_INT32) v.val = VM_Read<int32_t>(r.sp);
  else v.val = VM_Read<int32_t>(r.sp) != 0 ? 1.0 : 0.0;
  v.kind = T == TYPE_BOOL ? VALUE_BOOL : VALUE_REAL;
  v.flags = O == Owner::Global ? cell->flags : 0;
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
  if (!element || !PlainNumber(element->kind) || !PlainNumber(v.kind) || !OwnsArray(cell)) return false;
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
    if (!PlainNumber(v.kind)) return false;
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
[[gnu::noinline]] bool FindCallee(const uint32_t* word, SCallSite* site) {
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

// ---- the table of inline forms: name, the form, and the handlers it stands
// for (their chained forms too: the instruction after a chain has its own
// entry). L, S, G, A: locals, self, global, argument.

// A two-source form for each second source.
// A form with a constant, for each kind of constant: D a double, E a
// 16-bit integer, W a 32-bit one. Form(...) names the form with its other
// template arguments and a trailing comma.
#define VM_CONSTS(X, name, ...)                          \
  X(name##D, (__VA_ARGS__ Const::Double>))               \
  X(name##E, (__VA_ARGS__ Const::Short>))                \
  X(name##W, (__VA_ARGS__ Const::Word>))

// ...for each source, then for each second source.
#define VM_CONST_SOURCES(X, name, Form, ...)                                   \
  VM_CONSTS(X, name##L, Form<Source::Local, __VA_ARGS__)                       \
  VM_CONSTS(X, name##S, Form<Source::Self, __VA_ARGS__)                        \
  VM_CONSTS(X, name##G, Form<Source::Global, __VA_ARGS__)                      \
  VM_CONSTS(X, name##A, Form<Source::Argument, __VA_ARGS__)
#define VM_CONST_TWO(X, name, W)                                               \
  VM_CONSTS(X, name##L, TryReadReadArith<W, Source::Local, )                   \
  VM_CONSTS(X, name##S, TryReadReadArith<W, Source::Self, )                    \
  VM_CONSTS(X, name##G, TryReadReadArith<W, Source::Global, )                  \
  VM_CONSTS(X, name##A, TryReadReadArith<W, Source::Argument, )

// A form for each pair of arithmetic ops (the first op major): Form(...)
// names the form with its other template arguments and a trailing comma.
#define VM_OP_PAIR(X, name, o1, O1, ...)                                                                  \
  X(name##o1##A, (__VA_ARGS__ O1, Op::Add>)) X(name##o1##S, (__VA_ARGS__ O1, Op::Sub>))                 \
  X(name##o1##M, (__VA_ARGS__ O1, Op::Mul>)) X(name##o1##D, (__VA_ARGS__ O1, Op::Div>))
#define VM_OP_PAIRS(X, name, ...)                                                                         \
  VM_OP_PAIR(X, name, A, Op::Add, __VA_ARGS__) VM_OP_PAIR(X, name, S, Op::Sub, __VA_ARGS__)             \
  VM_OP_PAIR(X, name, M, Op::Mul, __VA_ARGS__) VM_OP_PAIR(X, name, D, Op::Div, __VA_ARGS__)
// ...for a double and a 16-bit constant.
#define VM_OP_CONSTS(X, name, Form, ...)                                                                  \
  VM_OP_PAIRS(X, name##D, Form<__VA_ARGS__ Const::Double, )                                             \
  VM_OP_PAIRS(X, name##E, Form<__VA_ARGS__ Const::Short, )

// A two-source form for each second source.
#define VM_SOURCES4(X, name, Form, W)        \
  X(name##L, (Form<W, Source::Local>))       \
  X(name##S, (Form<W, Source::Self>))        \
  X(name##G, (Form<W, Source::Global>))      \
  X(name##A, (Form<W, Source::Argument>))

#define VM_INLINE_FORMS(X)                                                                                   \
  VM_CONST_SOURCES(X, Cmp, TryCompareBranch, )                                                             \
  VM_CONST_SOURCES(X, CmpLt, TryCompareLessBranch, )                                                         \
  VM_CONST_SOURCES(X, CmpLtT, TryCompareLessBranchIfTrue, )                                                  \
  VM_CONSTS(X, CmpA0, TryCompareBranch<Source::FirstArgument, )                                              \
  VM_CONSTS(X, CmpLtA0, TryCompareLessBranch<Source::FirstArgument, )                                        \
  VM_CONSTS(X, CmpLtTA0, TryCompareLessBranchIfTrue<Source::FirstArgument, )                                 \
  VM_CONSTS(X, RaA0, TryReadArith<Source::FirstArgument, Tail::None, )                                       \
  VM_CONSTS(X, UpdL, TryUpdate<Source::Local, Then::None, ) VM_CONSTS(X, UpdS, TryUpdate<Source::Self, Then::None, ) \
  VM_CONSTS(X, UpdG, TryUpdate<Source::Global, Then::None, )                                                 \
  VM_CONSTS(X, UpdBL, TryUpdate<Source::Local, Then::Branch, )                                               \
  VM_CONSTS(X, UpdBS, TryUpdate<Source::Self, Then::Branch, )                                                \
  VM_CONSTS(X, UpdBG, TryUpdate<Source::Global, Then::Branch, )                                              \
  VM_CONST_SOURCES(X, Ra, TryReadArith, Tail::None, ) VM_CONST_SOURCES(X, Rai, TryReadArith, Tail::Into, )    \
  VM_CONST_SOURCES(X, Ras, TryReadArith, Tail::IntoStore, )                                                  \
  X(RiL, (TryReadInto<Source::Local>)) X(RiS, (TryReadInto<Source::Self>))                                  \
  X(RiG, (TryReadInto<Source::Global>)) X(RiA, (TryReadInto<Source::Argument>))                             \
  VM_CONST_TWO(X, RrL, Source::Local) VM_CONST_TWO(X, RrS, Source::Self)                                    \
  VM_CONST_TWO(X, RrG, Source::Global) VM_CONST_TWO(X, RrA, Source::Argument)                               \
  VM_OP_CONSTS(X, RroLL, TryReadReadArith, Source::Local, Source::Local,)                                   \
  VM_OP_CONSTS(X, RasoL, TryReadArithStoreLocal, Source::Local,)                                            \
  VM_OP_CONSTS(X, RrsoLL, TryReadReadArithStoreLocal, Source::Local, Source::Local,)                       \
  VM_SOURCES4(X, AcL, TryAccumulate, Source::Local) VM_SOURCES4(X, AcS, TryAccumulate, Source::Self)        \
  VM_SOURCES4(X, AcG, TryAccumulate, Source::Global)                                                        \
  X(AsAddL, (TryArithStore<Op::Add, Source::Local>)) X(AsAddS, (TryArithStore<Op::Add, Source::Self>))      \
  X(AsAddG, (TryArithStore<Op::Add, Source::Global>)) X(AsSubL, (TryArithStore<Op::Sub, Source::Local>))    \
  X(AsSubS, (TryArithStore<Op::Sub, Source::Self>)) X(AsSubG, (TryArithStore<Op::Sub, Source::Global>))     \
  X(AsMulL, (TryArithStore<Op::Mul, Source::Local>)) X(AsMulS, (TryArithStore<Op::Mul, Source::Self>))      \
  X(AsMulG, (TryArithStore<Op::Mul, Source::Global>)) X(AsDivL, (TryArithStore<Op::Div, Source::Local>))    \
  X(AsDivS, (TryArithStore<Op::Div, Source::Self>)) X(AsDivG, (TryArithStore<Op::Div, Source::Global>))     \
  VM_BINARIES(X, Add) VM_BINARIES(X, Sub) VM_BINARIES(X, Mul) VM_BINARIES(X, Div) VM_BINARIES(X, Lt)         \
  VM_BINARIES(X, Le) VM_BINARIES(X, Eq) VM_BINARIES(X, Ne) VM_BINARIES(X, Ge) VM_BINARIES(X, Gt)             \
  X(PushL, (TryPush<Owner::Local>)) X(PushS, (TryPush<Owner::Self>)) X(PushG, (TryPush<Owner::Global>))     \
  X(PushA, (TryPushArgument)) X(PushC, (TryPushConstant)) X(PushI, (TryPushI))                            \
  X(PopL, (TryPop<Owner::Local>)) X(PopS, (TryPop<Owner::Self>)) X(PopG, (TryPop<Owner::Global>))           \
  VM_CONVERSIONS(X)                                                                                          \
  VM_CONSTS(X, ConstValue, TryConstValue<) X(ConstBool, (TryConstValue<Const::Word, VALUE_BOOL>))           \
  VM_TYPED_POPS(X, L, Owner::Local) VM_TYPED_POPS(X, S, Owner::Self) VM_TYPED_POPS(X, G, Owner::Global)      \
  X(Drop, (TryDropValue))                                                                                    \
  X(PushEL, (TryPushElement<Owner::Local>)) X(PushES, (TryPushElement<Owner::Self>))                        \
  X(PushEG, (TryPushElement<Owner::Global>)) X(PopEL, (TryPopElement<Owner::Local>))                        \
  X(PopES, (TryPopElement<Owner::Self>)) X(PopEG, (TryPopElement<Owner::Global>))                           \
  X(CeL, (TryConvElement<Owner::Local, false>)) X(CeS, (TryConvElement<Owner::Self, false>))                \
  X(CeG, (TryConvElement<Owner::Global, false>)) X(CesL, (TryConvElement<Owner::Local, true>))              \
  X(CesS, (TryConvElement<Owner::Self, true>)) X(CesG, (TryConvElement<Owner::Global, true>))               \
  VM_OWNERS(X, Es, StoreElementInPlace, 28, 4) VM_OWNERS(X, Ea, AccumulateElement, 40, 6)                \
  VM_OWNERS(X, Esl, StoreElementByLocals, 28, 4) VM_OWNERS(X, Eal, SumElementByLocals, 40, 6)               \
  VM_CONSTS(X, ConstArith, TryConstantArith<) VM_CONSTS(X, ConstBranch, TryConstantBranch<)                                      \
  X(B, (TryB)) X(Bt, (TryBranchIf<true>)) X(Bf, (TryBranchIf<false>))                                      \
  VM_CONSTS(X, Bcmp, TryBuiltinCompare<) X(BcmpB, (TryBuiltinCompareBuiltin))                                \
  X(BaccL, (TryBuiltinAccumulate<Source::Local>)) X(BaccS, (TryBuiltinAccumulate<Source::Self>))            \
  X(BaccG, (TryBuiltinAccumulate<Source::Global>))

// A whole form for each owner of the element.
#define VM_OWNERS(X, name, Run, bytes, count)                 \
  X(name##L, (TryWhole<Run<Owner::Local>, bytes, count>))     \
  X(name##S, (TryWhole<Run<Owner::Self>, bytes, count>))      \
  X(name##G, (TryWhole<Run<Owner::Global>, bytes, count>))

// Conversions of numbers: from a variable, to a variable, between types.
#define VM_CONVERSIONS(X)                                                                                    \
  X(CvVD, (TryConvert<TYPE_VARIABLE, TYPE_DOUBLE>)) X(CvVI, (TryConvert<TYPE_VARIABLE, TYPE_INT32>))         \
  X(CvVL, (TryConvert<TYPE_VARIABLE, TYPE_INT64>)) X(CvVB, (TryConvert<TYPE_VARIABLE, TYPE_BOOL>))           \
  X(CvDV, (TryConvert<TYPE_DOUBLE, TYPE_VARIABLE>)) X(CvIV, (TryConvert<TYPE_INT32, TYPE_VARIABLE>))         \
  X(CvLV, (TryConvert<TYPE_INT64, TYPE_VARIABLE>)) X(CvBV, (TryConvert<TYPE_BOOL, TYPE_VARIABLE>))           \
  X(CvDI, (TryConvert<TYPE_DOUBLE, TYPE_INT32>)) X(CvID, (TryConvert<TYPE_INT32, TYPE_DOUBLE>))              \
  X(CvDB, (TryConvert<TYPE_DOUBLE, TYPE_BOOL>)) X(CvIB, (TryConvert<TYPE_INT32, TYPE_BOOL>))                 \
  X(CvBD, (TryConvert<TYPE_BOOL, TYPE_DOUBLE>)) X(CvBI, (TryConvert<TYPE_BOOL, TYPE_INT32>))

// pop.v.T into a whole slot variable of an owner, for T double, int32, bool.
#define VM_TYPED_POPS(X, o, O)                                                                               \
  X(PopD##o, (TryPopTyped<O, TYPE_DOUBLE>)) X(PopI##o, (TryPopTyped<O, TYPE_INT32>))                         \
  X(PopB##o, (TryPopTyped<O, TYPE_BOOL>))

#define VM_BINARIES(X, O)                                                           \
  X(Bin##O##VV, (TryBinary<Op::O, TYPE_VARIABLE, TYPE_VARIABLE>))                   \
  X(Bin##O##IV, (TryBinary<Op::O, TYPE_INT32, TYPE_VARIABLE>))                      \
  X(Bin##O##DV, (TryBinary<Op::O, TYPE_DOUBLE, TYPE_VARIABLE>))                     \
  X(Bin##O##VI, (TryBinary<Op::O, TYPE_VARIABLE, TYPE_INT32>))                      \
  X(Bin##O##VD, (TryBinary<Op::O, TYPE_VARIABLE, TYPE_DOUBLE>))

// The counted loop forms: for each source, kind of constant, add or
// subtract, and lt or any comparison.
#define VM_LOOP_KINDS(X, name, S)                                                                     \
  X(name##D, S, Const::Double, false, false) X(name##DLt, S, Const::Double, false, true)              \
  X(name##Ds, S, Const::Double, true, false) X(name##DsLt, S, Const::Double, true, true)              \
  X(name##E, S, Const::Short, false, false) X(name##ELt, S, Const::Short, false, true)                \
  X(name##Es, S, Const::Short, true, false) X(name##EsLt, S, Const::Short, true, true)                \
  X(name##W, S, Const::Word, false, false) X(name##WLt, S, Const::Word, false, true)                  \
  X(name##Ws, S, Const::Word, true, false) X(name##WsLt, S, Const::Word, true, true)
#define VM_LOOP_FORMS(X)                                                                              \
  VM_LOOP_KINDS(X, LoopL, Source::Local) VM_LOOP_KINDS(X, LoopS, Source::Self)                        \
  VM_LOOP_KINDS(X, LoopG, Source::Global)

// add.T1.T2; ret.v: a sum returned, for the types TryBinary takes (in the
// order BinaryForm gives them).
#define VM_SUM_RETURNS(X)                                                            \
  X(SumRetVV, TYPE_VARIABLE, TYPE_VARIABLE) X(SumRetIV, TYPE_INT32, TYPE_VARIABLE)   \
  X(SumRetDV, TYPE_DOUBLE, TYPE_VARIABLE) X(SumRetVI, TYPE_VARIABLE, TYPE_INT32)     \
  X(SumRetVD, TYPE_VARIABLE, TYPE_DOUBLE)

enum InlineForm : VMForm {
  kCall,  // the handler
#define VM_NAME(name, form) k##name,
  VM_INLINE_FORMS(VM_NAME)
#undef VM_NAME
#define VM_NAME(name, S, K, Sub, Less) k##name,
  VM_LOOP_FORMS(VM_NAME)  // a counted loop's update and back edge
#undef VM_NAME
  kCallScript,  // call.i of a script
  kReturn,      // ret.v
  kReturnArgument,  // push.v of an argument; ret.v
  kReturnFirstArgument,  // the same of argument 0
#define VM_NAME(name, T1, T2) k##name,
  VM_SUM_RETURNS(VM_NAME)  // add.T1.T2; ret.v
#undef VM_NAME
  kEnd,         // the end of the code (after the last instruction)
  kFormCount
};
static_assert(kFormCount <= 0xFFFF, "forms fit a VMForm");

// Whether a form may leave the stack deeper than it found it (then the
// loop checks for room, as after a handler).
constexpr bool Grows(InlineForm f) {
  return (f >= kRaLD && f <= kRasAW) || (f >= kRaA0D && f <= kRaA0W) || (f >= kRrLLD && f <= kRroLLEDD) ||
         (f >= kPushL && f <= kPushI) ||
         (f >= kPushEL && f <= kPushEG) || (f >= kCvDV && f <= kCvBV) || f == kCvID || f == kCvBD ||
         (f >= kConstValueD && f <= kConstBool);
}

// ---- which handler each form stands for

template <VMHandler First>
bool Is(VMHandler h) {
  return h == First;
}

// A chain that starts with First and runs a script call or a return after it.
template <VMHandler First>
bool IsCallChain(VMHandler h) {
  return h == Chain<First, DoCallScript> || h == Chain<First, DoRet>;
}

// The same for a variable read that runs an element access after it.
template <VMHandler First>
bool IsRead(VMHandler h) {
  return h == First || h == Chain<First, FusedConvElement<Owner::Local, false>> ||
         h == Chain<First, FusedConvElement<Owner::Local, true>> ||
         h == Chain<First, FusedConvElement<Owner::Self, false>> ||
         h == Chain<First, FusedConvElement<Owner::Self, true>> ||
         h == Chain<First, FusedConvElement<Owner::Global, false>> ||
         h == Chain<First, FusedConvElement<Owner::Global, true>>;
}

template <Op op>
constexpr VMHandler General() {
  return op == Op::Add ? DoAdd : op == Op::Sub ? DoSub : op == Op::Mul ? DoMul : op == Op::Div ? DoDiv : DoCmp;
}

template <Op op>
VMForm BinaryForm(VMHandler h, VMForm first) {
  constexpr VMHandler g = General<op>();
  if (Is<FastBinary<op, TYPE_VARIABLE, TYPE_VARIABLE, g>>(h)) return first;
  if (Is<FastBinary<op, TYPE_INT32, TYPE_VARIABLE, g>>(h)) return first + 1;
  if (Is<FastBinary<op, TYPE_DOUBLE, TYPE_VARIABLE, g>>(h)) return first + 2;
  if (Is<FastBinary<op, TYPE_VARIABLE, TYPE_INT32, g>>(h)) return first + 3;
  if (Is<FastBinary<op, TYPE_VARIABLE, TYPE_DOUBLE, g>>(h)) return first + 4;
  return kCall;
}

// k: the kind of the form's constant (0 a double, 1 a 16-bit, 2 a 32-bit
// integer); forms with a constant come in threes.
template <Source W>
VMForm TwoSourceForm(VMHandler h, VMForm readRead, VMForm accumulate, int k) {
  if (Is<FusedReadReadArith<W, Source::Local>>(h)) return readRead + k;
  if (Is<FusedReadReadArith<W, Source::Self>>(h)) return readRead + 3 + k;
  if (Is<FusedReadReadArith<W, Source::Global>>(h)) return readRead + 6 + k;
  if (Is<FusedReadReadArith<W, Source::Argument>>(h)) return readRead + 9 + k;
  if constexpr (W != Source::Argument) {
    if (Is<FusedAccumulate<W, Source::Local>>(h)) return accumulate;
    if (Is<FusedAccumulate<W, Source::Self>>(h)) return accumulate + 1;
    if (Is<FusedAccumulate<W, Source::Global>>(h)) return accumulate + 2;
    if (Is<FusedAccumulate<W, Source::Argument>>(h)) return accumulate + 3;
  }
  return kCall;
}

// less: the read's comparison is lt; ifTrue: its branch is bt.
template <Source S>
VMForm SourceForm(VMHandler h, VMForm offset, int k, bool less, bool ifTrue) {
  if (Is<FusedCompareBranch<S>>(h)) return (less ? ifTrue ? kCmpLtTLD : kCmpLtLD : kCmpLD) + 3 * offset + k;
  if (Is<FusedReadArith<S, Tail::None>>(h)) return kRaLD + 3 * offset + k;
  if (Is<FusedReadArith<S, Tail::Into>>(h)) return kRaiLD + 3 * offset + k;
  if (Is<FusedReadArith<S, Tail::IntoStore>>(h)) return kRasLD + 3 * offset + k;
  if (Is<FusedReadInto<S>>(h)) return kRiL + offset;
  if constexpr (S != Source::Argument) {
    if (Is<FusedUpdate<S, Then::None>>(h)) return kUpdLD + 3 * offset + k;
    if (Is<FusedUpdate<S, Then::Branch>>(h) || Is<FusedUpdate<S, Then::Loop>>(h)) return kUpdBLD + 3 * offset + k;
    if (Is<FusedArithStore<Op::Add, S>>(h)) return kAsAddL + offset;
    if (Is<FusedArithStore<Op::Sub, S>>(h)) return kAsSubL + offset;
    if (Is<FusedArithStore<Op::Mul, S>>(h)) return kAsMulL + offset;
    if (Is<FusedArithStore<Op::Div, S>>(h)) return kAsDivL + offset;
  }
  return kCall;
}

// The form of argument 0 for an argument form that has one.
VMForm FirstArgumentForm(VMForm f) {
  if (f >= kCmpAD && f <= kCmpAW) return kCmpA0D + (f - kCmpAD);
  if (f >= kCmpLtAD && f <= kCmpLtAW) return kCmpLtA0D + (f - kCmpLtAD);
  if (f >= kCmpLtTAD && f <= kCmpLtTAW) return kCmpLtTA0D + (f - kCmpLtTAD);
  if (f >= kRaAD && f <= kRaAW) return kRaA0D + (f - kRaAD);
  return f;
}

// The counted loop form of an update whose branch goes back to a comparison
// of the same source (FusedUpdate's Then::Loop), when the comparison reads
// the same variable in the same words and its constant is of the update's
// kind k; else 0 (the update and the comparison each run their own form).
VMForm LoopForm(VMHandler h, const uint8_t* code, int32_t offset, int32_t size, int k) {
  int source = Is<FusedUpdate<Source::Local, Then::Loop>>(h)    ? 0
               : Is<FusedUpdate<Source::Self, Then::Loop>>(h)   ? 1
               : Is<FusedUpdate<Source::Global, Then::Loop>>(h) ? 2
                                                                 : -1;
  if (source < 0) return kCall;
  auto wordAt = [&](int64_t at) {
    uint32_t w = 0;
    if (at >= 0 && at + 4 <= size) std::memcpy(&w, code + at, 4);
    return w;
  };
  int32_t length = k == 0 ? 12 : k == 1 ? 4 : 8;
  int64_t branchAt = int64_t(offset) + 8 + length + 4 + 8;
  int64_t target = branchAt + 4 * int64_t(Instr_BranchOffset(wordAt(branchAt)));
  if (target < 0 || target + 8 + length + 8 > size) return kCall;
  if (wordAt(target) != wordAt(offset) || wordAt(target + 4) != wordAt(offset + 4) ||
      static_cast<int>(ConstKind(wordAt(target + 8))) != k)
    return kCall;
  bool less = Instr_SubOp(wordAt(target + 8 + length)) == 1;
  bool sub = Instr_Opcode(wordAt(offset + 8 + length)) == OP_SUB;
  return kLoopLD + VMForm(source * 12 + k * 4 + (sub ? 2 : 0) + (less ? 1 : 0));
}

// The place of an arithmetic op among add, sub, mul and div.
VMForm OpIndex(uint32_t word) {
  switch (Instr_Opcode(word)) {
    case OP_ADD: return 0;
    case OP_SUB: return 1;
    case OP_MUL: return 2;
    default: return 3;
  }
}

// pop.v.v local.d of a whole slot variable.
bool StoreOfLocal(uint32_t store, uint32_t target) {
  return Instr_Opcode(store) == OP_POP && Instr_HasOperand(store) && Instr_Type1(store) == TYPE_VARIABLE &&
         Instr_Type2(store) == TYPE_VARIABLE && Instr_Imm16(store) == SEL_LOCAL && PlainSlotAccess(target);
}

// The forms with both arithmetic ops known (kOne, kTwo: the kinds of the
// constant after one read and after two): a read of two locals with a
// double or 16-bit constant, and a local's read with such a constant whose
// result goes into the item below and then into a local; else kCall.
VMForm OpForm(VMHandler h, const uint8_t* code, int32_t offset, int32_t size, int kOne, int kTwo) {
  auto wordAt = [&](int32_t at) {
    uint32_t w = 0;
    if (at + 4 <= size) std::memcpy(&w, code + at, 4);
    return w;
  };
  if (Is<FusedReadReadArith<Source::Local, Source::Local>>(h) && kTwo < 2) {
    int32_t at = offset + 16 + (kTwo == 0 ? 12 : 4);
    VMForm ops = 4 * OpIndex(wordAt(at)) + OpIndex(wordAt(at + 4));
    if (StoreOfLocal(wordAt(at + 8), wordAt(at + 12)) && at + 16 <= size) return kRrsoLLDAA + VMForm(16 * kTwo) + ops;
    return kRroLLDAA + VMForm(16 * kTwo) + ops;
  }
  if (Is<FusedReadArith<Source::Local, Tail::IntoStore>>(h) && kOne < 2) {
    int32_t at = offset + 8 + (kOne == 0 ? 12 : 4);
    if (Instr_Imm16(wordAt(at + 8)) == SEL_LOCAL)
      return kRasoLDAA + VMForm(16 * kOne) + 4 * OpIndex(wordAt(at)) + OpIndex(wordAt(at + 4));
  }
  return kCall;
}

// Whether a read an element form took reads a local (as AnyReadCell
// decodes it).
bool LocalRead(uint32_t word, uint32_t varWord) {
  (void)varWord;
  uint32_t op = Instr_Opcode(word);
  if (op == OP_PUSHLOCAL) return true;
  return op != OP_PUSHGLOBAL && op != OP_PUSHBUILTIN && Instr_Imm16(word) == SEL_LOCAL;
}

// conv.T1.T2 of numbers without object-runtime modes.
VMForm ConversionForm(uint32_t word) {
  if (Instr_SubOp(word) != 0) return kCall;
  switch (Instr_TypeByte(word)) {
    case TYPE_DOUBLE << 4 | TYPE_VARIABLE: return kCvVD;
    case TYPE_INT32 << 4 | TYPE_VARIABLE: return kCvVI;
    case TYPE_INT64 << 4 | TYPE_VARIABLE: return kCvVL;
    case TYPE_BOOL << 4 | TYPE_VARIABLE: return kCvVB;
    case TYPE_VARIABLE << 4 | TYPE_DOUBLE: return kCvDV;
    case TYPE_VARIABLE << 4 | TYPE_INT32: return kCvIV;
    case TYPE_VARIABLE << 4 | TYPE_INT64: return kCvLV;
    case TYPE_VARIABLE << 4 | TYPE_BOOL: return kCvBV;
    case TYPE_INT32 << 4 | TYPE_DOUBLE: return kCvDI;
    case TYPE_DOUBLE << 4 | TYPE_INT32: return kCvID;
    case TYPE_BOOL << 4 | TYPE_DOUBLE: return kCvDB;
    case TYPE_BOOL << 4 | TYPE_INT32: return kCvIB;
    case TYPE_DOUBLE << 4 | TYPE_BOOL: return kCvBD;
    case TYPE_INT32 << 4 | TYPE_BOOL: return kCvBI;
    default: return kCall;
  }
}

// pop.v.d, pop.v.i or pop.v.b of a whole local, self or global slot variable.
VMForm TypedPopForm(uint32_t word, uint32_t varWord) {
  if (Instr_Opcode(word) != OP_POP || !Instr_HasOperand(word) || Instr_Type1(word) != TYPE_VARIABLE ||
      !PlainSlotAccess(varWord))
    return kCall;
  uint32_t t = Instr_Type2(word);
  int k = t == TYPE_DOUBLE ? 0 : t == TYPE_INT32 ? 1 : t == TYPE_BOOL ? 2 : -1;
  if (k < 0) return kCall;
  switch (Instr_Imm16(word)) {
    case SEL_LOCAL: return kPopDL + k;
    case SEL_SELF: return kPopDS + k;
    case SEL_GLOBAL: return kPopDG + k;
    default: return kCall;
  }
}

// A numeric constant push whose next instruction turns it into a value
// (conv.d.v after push.d, conv.i.v after push.i, pushi or push.e, conv.b.v
// after push.b): both at once.
VMForm ConstantValueForm(uint32_t push, uint32_t next) {
  if (Instr_Opcode(next) != OP_CONV || Instr_IsBreak(next) || Instr_SubOp(next) != 0 ||
      Instr_Type2(next) != TYPE_VARIABLE)
    return kCall;
  uint32_t t = Instr_Opcode(push) == OP_PUSHI ? TYPE_INT16 : Instr_Type1(push);
  uint32_t from = Instr_Type1(next);
  if (t == TYPE_BOOL) return from == TYPE_BOOL ? kConstBool : kCall;
  bool fits = t == TYPE_DOUBLE ? from == TYPE_DOUBLE
                               : (t == TYPE_INT32 || t == TYPE_INT16) && (from == TYPE_INT32 || from == TYPE_INT16);
  if (!fits || (t != TYPE_INT16 && !Instr_HasOperand(push))) return kCall;
  return kConstValueD + static_cast<VMForm>(ConstKind(push));
}

VMForm FormOf(VMHandler h, const uint8_t* code, int32_t offset, int32_t size) {
  if (!h) return kEnd;
  auto wordAt = [&](int32_t at) {
    uint32_t w = 0;
    if (at + 4 <= size) std::memcpy(&w, code + at, 4);
    return w;
  };
  uint32_t word = wordAt(offset);
  // Where the form's constant is: after one read, after two, or the
  // instruction itself.
  int kOne = static_cast<int>(ConstKind(wordAt(offset + 8)));
  int kTwo = static_cast<int>(ConstKind(wordAt(offset + 16)));
  int kSelf = static_cast<int>(ConstKind(word));
  // The forms of argument 0 need no decoding of the read's index.
  bool first = ArgumentIndex(word, wordAt(offset + 4)) == 0;
  if (IsCallChain<FusedReadArith<Source::Argument, Tail::None>>(h)) return (first ? kRaA0D : kRaAD) + kOne;
  // A sum followed by ret.v returns it at once.
  uint32_t afterOne = wordAt(offset + 4);
  bool returns = Instr_Opcode(afterOne) == OP_RET && Instr_TypeByte(afterOne) == TYPE_VARIABLE &&
                 !Instr_IsBreak(afterOne);
  if (IsCallChain<FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd>>(h)) return returns ? kSumRetVV : kBinAddVV;
  if (IsCallChain<FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>>(h)) return kBinSubVV;
  if (h == Chain<FastPushArgument, DoRet>) {
    uint32_t ret = wordAt(offset + 8);
    if (Instr_Opcode(ret) == OP_RET && Instr_TypeByte(ret) == TYPE_VARIABLE && !Instr_IsBreak(ret))
      return first ? kReturnFirstArgument : kReturnArgument;
  }
  if (IsCallChain<FastPushArgument>(h)) return kPushA;
  int32_t oneLength = kOne == 0 ? 12 : kOne == 1 ? 4 : 8;
  bool less = Instr_SubOp(wordAt(offset + 8 + oneLength)) == 1;
  bool ifTrue = Instr_Opcode(wordAt(offset + 8 + oneLength + 4)) == OP_BT;
  if (VMForm f = LoopForm(h, code, offset, size, kOne)) return f;
  if (VMForm f = OpForm(h, code, offset, size, kOne, kTwo)) return f;
  if (VMForm f = SourceForm<Source::Local>(h, 0, kOne, less, ifTrue)) return f;
  if (VMForm f = SourceForm<Source::Self>(h, 1, kOne, less, ifTrue)) return f;
  if (VMForm f = SourceForm<Source::Global>(h, 2, kOne, less, ifTrue)) return f;
  if (VMForm f = SourceForm<Source::Argument>(h, 3, kOne, less, ifTrue)) return first ? FirstArgumentForm(f) : f;
  if (VMForm f = TwoSourceForm<Source::Local>(h, kRrLLD, kAcLL, kTwo)) return f;
  if (VMForm f = TwoSourceForm<Source::Self>(h, kRrSLD, kAcSL, kTwo)) return f;
  if (VMForm f = TwoSourceForm<Source::Global>(h, kRrGLD, kAcGL, kTwo)) return f;
  if (VMForm f = TwoSourceForm<Source::Argument>(h, kRrALD, 0, kTwo)) return f;
  if (VMForm f = BinaryForm<Op::Add>(h, kBinAddVV)) return returns ? kSumRetVV + (f - kBinAddVV) : f;
  if (VMForm f = BinaryForm<Op::Sub>(h, kBinSubVV)) return f;
  if (VMForm f = BinaryForm<Op::Mul>(h, kBinMulVV)) return f;
  if (VMForm f = BinaryForm<Op::Div>(h, kBinDivVV)) return f;
  if (VMForm f = BinaryForm<Op::Lt>(h, kBinLtVV)) return f;
  if (VMForm f = BinaryForm<Op::Le>(h, kBinLeVV)) return f;
  if (VMForm f = BinaryForm<Op::Eq>(h, kBinEqVV)) return f;
  if (VMForm f = BinaryForm<Op::Ne>(h, kBinNeVV)) return f;
  if (VMForm f = BinaryForm<Op::Ge>(h, kBinGeVV)) return f;
  if (VMForm f = BinaryForm<Op::Gt>(h, kBinGtVV)) return f;
  if (IsRead<FastPushLocal<DoPushLocal>>(h) || IsRead<FastPushLocal<Push>>(h)) return kPushL;
  if (IsRead<FastPushSelf<Push>>(h)) return kPushS;
  if (IsRead<FastPushGlobal<DoPushGlobal>>(h) || IsRead<FastPushGlobal<Push>>(h)) return kPushG;
  if (h == FastPushArgument) return kPushA;
  if (h == FastPopLocal) return kPopL;
  if (h == FastPopSelf) return kPopS;
  if (h == FastPopGlobal) return kPopG;
  if (h == FastConvRealToInt || h == DoConv || h == DoConvIntToVar) return ConversionForm(word);
  if (h == Pop) return TypedPopForm(word, wordAt(offset + 4));
  if ((h == DoPopNull) && !Instr_IsBreak(word) && Instr_Type1(word) == TYPE_VARIABLE) return kDrop;
  if (h == FastPushElement<Owner::Local>) return kPushEL;
  if (h == FastPushElement<Owner::Self>) return kPushES;
  if (h == FastPushElement<Owner::Global>) return kPushEG;
  if (h == FastPopElement<Owner::Local>) return kPopEL;
  if (h == FastPopElement<Owner::Self>) return kPopES;
  if (h == FastPopElement<Owner::Global>) return kPopEG;
  if (h == FusedConvElement<Owner::Local, false>) return kCeL;
  if (h == FusedConvElement<Owner::Self, false>) return kCeS;
  if (h == FusedConvElement<Owner::Global, false>) return kCeG;
  if (h == FusedConvElement<Owner::Local, true>) return kCesL;
  if (h == FusedConvElement<Owner::Self, true>) return kCesS;
  if (h == FusedConvElement<Owner::Global, true>) return kCesG;
  // Element forms whose reads are both of locals (and for a sum, a sum
  // into a local) need not decode them.
  bool locals = LocalRead(word, wordAt(offset + 4)) && LocalRead(wordAt(offset + 8), wordAt(offset + 12));
  bool sum = locals && Instr_Opcode(wordAt(offset + 28)) == OP_ADD && Instr_Imm16(wordAt(offset + 32)) == SEL_LOCAL;
  if (h == FusedElementStore<Owner::Local>) return locals ? kEslL : kEsL;
  if (h == FusedElementStore<Owner::Self>) return locals ? kEslS : kEsS;
  if (h == FusedElementStore<Owner::Global>) return locals ? kEslG : kEsG;
  if (h == FusedElementAccumulate<Owner::Local>) return sum ? kEalL : kEaL;
  if (h == FusedElementAccumulate<Owner::Self>) return sum ? kEalS : kEaS;
  if (h == FusedElementAccumulate<Owner::Global>) return sum ? kEalG : kEaG;
  if (h == FusedConstantArith<DoPushI> || h == FusedConstantArith<Push>) return kConstArithD + kSelf;
  if (h == FusedConstantBranch<DoPushI> || h == FusedConstantBranch<Push>) return kConstBranchD + kSelf;
  if (h == DoPushI || h == Push) {
    if (VMForm f = ConstantValueForm(word, wordAt(offset + Instr_Length(word)))) return f;
  }
  if (h == DoPushI) return kPushI;
  if (h == Push) {
    uint32_t t = Instr_Type1(word);
    bool number = t == TYPE_DOUBLE || t == TYPE_INT64 || t == TYPE_INT32 || t == TYPE_BOOL || t == TYPE_FLOAT ||
                  t == TYPE_INT16;
    return number ? kPushC : kCall;
  }
  if (h == FusedBuiltinCompare<false>) return kBcmpD + kOne;
  if (h == FusedBuiltinCompare<true>) return kBcmpB;
  if (h == FusedBuiltinAccumulate<Source::Local>) return kBaccL;
  if (h == FusedBuiltinAccumulate<Source::Self>) return kBaccS;
  if (h == FusedBuiltinAccumulate<Source::Global>) return kBaccG;
  if (h == DoCallScript) return kCallScript;
  if (h == DoRet && Instr_TypeByte(word) == TYPE_VARIABLE) return kReturn;
  if (h == DoB && !Instr_IsBreak(word)) return kB;
  if (h == DoBT && !Instr_IsBreak(word)) return kBt;
  if (h == DoBF && !Instr_IsBreak(word)) return kBf;
  return kCall;
}

}  // namespace

VMForm VM_InlineFormOf(VMHandler handler, const uint8_t* code, int32_t offset, int32_t size) {
  return FormOf(handler, code, offset, size);
}

// The loop. Registers: the running level's code, handler table, forms and
// ends (reloaded when a handler switches levels), and pc, the handler
// index, the instruction offset and sp.
[[gnu::optimize("no-tree-slp-vectorize")]] void VM_RunPlain(SVMFrame* frame, SValue* result) {
  static const void* const kLabels[kFormCount] = {
      &&form_call,
#define VM_LABEL(name, form) &&form_##name,
      VM_INLINE_FORMS(VM_LABEL)
#undef VM_LABEL
#define VM_LABEL(name, S, K, Sub, Less) &&form_##name,
      VM_LOOP_FORMS(VM_LABEL)
#undef VM_LABEL
      &&form_callScript,
      &&form_return,
      &&form_returnArgument,
      &&form_returnFirstArgument,
#define VM_LABEL(name, T1, T2) &&form_##name,
      VM_SUM_RETURNS(VM_LABEL)
#undef VM_LABEL
      &&ended,
  };
  uint8_t* sp = frame->base;
  int32_t pc, index;
  int32_t savedArgCount = VMArgumentCount;
  VMCurrentFrame = frame;
  // Only what the forms use stays in registers: the rest (the running
  // level's buffer too) is read from the frame where needed, which leaves
  // a callee-saved register for sp.
  const uint8_t* code;
  const VMForm* forms;

#define VM_LOAD_LEVEL()           \
  do {                            \
    code = frame->buffer->code;   \
    forms = frame->buffer->forms; \
  } while (0)
  // The end of the code has its own form (the index after the last
  // instruction); each form notes its instruction's offset in the frame
  // first (a store nothing waits for).
#define VM_DISPATCH() goto* kLabels[forms[index]]

  for (;;) {
    VM_LOAD_LEVEL();
    pc = frame->pc;
    if (pc >= frame->buffer->size) {
      index = frame->handlerIndex;
      goto ended;
    }
    index = frame->buffer->indexOf[pc >> 2];
    VM_DISPATCH();

  form_call:
    frame->instructionOffset = pc;
  form_call_noted : {
    const auto* word = reinterpret_cast<const uint32_t*>(code + pc);
    frame->pc = frame->buffer->endOf[index];  // prepared: no decoding of the length here
    frame->handlerIndex = index + 1;
    sp = frame->buffer->handlers[index](*word, sp, word + 1, frame);
    if (__builtin_expect(VM_StackLow(frame, sp) || sp > frame->base, 0)) sp = VM_CheckStack(frame, sp);
    pc = Take(frame->pc);
    index = Take(frame->handlerIndex);
    // Each buffer has forms of its own: other forms, another level's code.
    if (__builtin_expect(frame->buffer->forms != forms, 0)) VM_LOAD_LEVEL();
    if (__builtin_expect(pc >= frame->buffer->size, 0)) goto ended;
    VM_DISPATCH();
  }

  checked:
    if (__builtin_expect(VM_StackLow(frame, sp), 0)) {
      frame->pc = pc;
      frame->handlerIndex = index;
      sp = VM_CheckStack(frame, sp);
      pc = Take(frame->pc);
      index = Take(frame->handlerIndex);
    }
    VM_DISPATCH();

  // A script call whose script has prepared code entered at its start,
  // without tracing or profiling, with room on the stack: the record and
  // the switch of levels here; anything else through the handler.
  form_callScript : {
    frame->instructionOffset = pc;
    const auto* word = reinterpret_cast<const uint32_t*>(code + pc);
    int32_t argc = static_cast<int32_t>(Instr_Low16(*word));
    if (frame->base - sp < 16 * int64_t(argc) || Run_TraceScripts) goto form_call_noted;
    // The callee as this call found it before, while nothing it depends on
    // changed; else looked up and noted.
    const VMBuffer* buffer = frame->buffer;
    SCallSite* site = buffer->callSites + (index - buffer->firstCallSite);
    if (__builtin_expect(site->generation != Code_Generation, 0) && !FindCallee(word, site))
      goto form_call_noted;
    // Room for the record and a working stack below the arguments, and a
    // depth the limit cannot reach (the stack holds at most its size);
    // else the handler grows the stack or reports the overflow.
    if (sp - frame->stack < 1024 + int64_t(sizeof(SVMCallRecord)) ||
        frame->stackSize > VM_STACK_LIMIT - int64_t(sizeof(SVMCallRecord)))
      goto form_call_noted;
    // The callee's code as noted, not back from the frame just written
    // (each load would wait for its store); its first instruction, at 0,
    // has the index 0.
    const VMForm* calleeForms = site->forms;
    const uint8_t* calleeCode = site->code;
    sp = VM_EnterScript<true>(site->unit, argc, sp, frame, nullptr, nullptr, buffer->endOf[index], pc, site->buffer,
                              site->withoutLocals);
    code = calleeCode;
    forms = calleeForms;
    pc = 0;
    index = 0;
    VM_DISPATCH();
  }

  // A counted loop's update and back edge (CountedLoopStep), with the
  // loop's registers given and taken by value.
#define VM_LOOP_BODY(name, S, K, Sub, Less)                                                    \
  form_##name : {                                                                           \
    frame->instructionOffset = pc;                                                        \
    SLoopNext next;                                                                         \
    if (!CountedLoopStep<S, K, Sub, Less>(frame, code, frame->buffer->indexOf, pc, next)) goto form_call_noted; \
    pc = next.pc;                                                                           \
    index = next.index;                                                                     \
    VM_DISPATCH();                                                                          \
  }
  VM_LOOP_FORMS(VM_LOOP_BODY)
#undef VM_LOOP_BODY

  // ret.v of a script level holding its value.
  form_return : {
    frame->instructionOffset = pc;
    if (frame->depth <= 0 || frame->base - sp < 16) goto form_call_noted;
    // In two halves: the value was often just stored as its number and
    // its kind apart, and one 16-byte load would wait for both stores.
    uint64_t low, high;
    std::memcpy(&low, sp, 8);
    std::memcpy(&high, sp + 8, 8);
    asm("" : "+r"(low), "+r"(high));
    goto leave_level;

  // push.v of an argument of the running level holding a number (as
  // FastPushArgument reads it), then ret.v: the argument's value returned
  // without the stack between (the push's handler when it holds anything
  // else, or at the base level).
  form_returnArgument:
    frame->instructionOffset = pc;
    {
      const auto* word = reinterpret_cast<const uint32_t*>(code + pc);
      int32_t at = ArgumentIndex(word[0], word[1]);
      if (frame->depth <= 0 || static_cast<uint32_t>(at) >= static_cast<uint32_t>(VMArgumentCount))
        goto form_call_noted;
      const auto* argument = reinterpret_cast<const uint8_t*>(VMArguments) + 16 * at;
      std::memcpy(&low, argument, 8);
      std::memcpy(&high, argument + 8, 8);
      if (!PlainNumber(static_cast<uint32_t>(high >> 32))) goto form_call_noted;
    }
    goto leave_level;

  // The same of argument 0.
  form_returnFirstArgument:
    frame->instructionOffset = pc;
    if (frame->depth <= 0 || VMArgumentCount <= 0) goto form_call_noted;
    std::memcpy(&low, VMArguments, 8);
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(VMArguments) + 8, 8);
    if (!PlainNumber(static_cast<uint32_t>(high >> 32))) goto form_call_noted;
    goto leave_level;

  // add.T1.T2 of two numbers, then ret.v of a script level: the sum
  // returned without the stack between (else the add's handler, and the
  // return's own form after it).
#define VM_SUM_RETURN(name, T1, T2)                                      \
  form_##name:                                                           \
    frame->instructionOffset = pc;                                       \
    if (frame->depth <= 0 || !SumOnTop<T1, T2>(frame, sp, low)) goto form_call_noted; \
    high = uint64_t(VALUE_REAL) << 32;                                   \
    goto leave_level;
    VM_SUM_RETURNS(VM_SUM_RETURN)
#undef VM_SUM_RETURN

  leave_level:
    VMBuffer* to;
    int32_t toPc;
    sp = VM_LeaveScriptWithValue(frame, to, toPc, low, high);
    // The caller's code as the record gave it (not back from the frame; a
    // level the loop leaves always has a caller's code).
    code = to->code;
    forms = to->forms;
    pc = toPc;
    index = to->indexOf[toPc >> 2];
    if (__builtin_expect(VM_StackLow(frame, sp) || sp > frame->base, 0)) {
      frame->pc = pc;
      frame->handlerIndex = index;
      sp = VM_CheckStack(frame, sp);
      pc = Take(frame->pc);
      index = Take(frame->handlerIndex);
    }
    VM_DISPATCH();
  }

#define VM_BODY(name, form)                                 \
  form_##name:                                              \
    frame->instructionOffset = pc;                        \
    if (!form(frame, code, frame->buffer->indexOf, SRun{sp, pc, index})) goto form_call_noted; \
    if constexpr (Grows(k##name)) goto checked;             \
    VM_DISPATCH();
    VM_INLINE_FORMS(VM_BODY)
#undef VM_BODY

  ended:
    frame->pc = pc;
    frame->handlerIndex = index;
    // A script exception stops the code of every frame it passes: the frame
    // that holds the handler goes on there, the others end.
    // (Through a copy: sp itself must never have its address taken, or it
    // would live in memory for the whole loop.)
    if (__builtin_expect(JS_ExceptionState.deliveryPending, 0)) {
      uint8_t* delivered = sp;
      bool goesOn = JS_DeliverException(frame, delivered);
      sp = delivered;
      if (goesOn) continue;
      break;
    }
    if (frame->depth <= 0) break;
    sp = VM_FallOffLevel(frame);
  }
#undef VM_DISPATCH
#undef VM_LOAD_LEVEL
  VMArgumentCount = savedArgCount;
  if (result && sp < frame->base) VM_CopyResult(frame, sp, result);
}
