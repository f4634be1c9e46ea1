// Fast forms that preparation installs for the commonest instruction
// shapes: arithmetic and comparisons of reals beside variables, and whole-
// value reads and writes of self, local and global slot variables holding
// numbers. Each does the common case inline and hands every other case,
// unchanged, to the general handler.
#include <cstring>
#include <type_traits>

#include "foundation/object.h"
#include "foundation/value.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_operands.h"
#include "library/math_epsilon.h"
#include "runner/game_globals.h"

namespace {

enum class Op { Add, Sub, Mul, Div, Lt, Le, Eq, Ne, Ge, Gt };

constexpr int32_t Width(uint32_t type) { return type == TYPE_VARIABLE ? 16 : type == TYPE_INT32 ? 4 : 8; }

// A number kind whose value copies bitwise (no references).
inline bool PlainNumber(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT64; }

template <uint32_t T>
inline bool ReadReal(const uint8_t* p, double& out) {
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

template <Op op, uint32_t T1, uint32_t T2, VMHandler General>
uint8_t* FastBinary(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  constexpr int32_t consumed = Width(T1) + Width(T2);
  double x, y;
  if (frame->base - sp >= consumed && ReadReal<T1>(sp, y) && ReadReal<T2>(sp + Width(T1), x)) {
    if constexpr (op <= Op::Div) {
      double z = op == Op::Add ? x + y : op == Op::Sub ? x - y : op == Op::Mul ? x * y : x / y;
      uint8_t* p = sp + consumed - 16;
      SValue v;
      v.val = z;
      v.flags = 0;
      v.kind = VALUE_REAL;
      std::memcpy(p, &v, 16);
      return p;
    } else {
      double d = x - y, e = Math_Epsilon;
      bool b = op == Op::Lt   ? d < -e
               : op == Op::Le ? d <= e
               : op == Op::Eq ? (d >= -e && d <= e)
               : op == Op::Ne ? (d > e || d < -e)
               : op == Op::Ge ? d >= -e
                              : d > e;
      uint8_t* p = sp + consumed - 4;
      int32_t r = b;
      std::memcpy(p, &r, 4);
      return p;
    }
  }
  return General(word, sp, operand, frame);
}

// The slot cell of an object for a slot variable id, or null.
inline SValue* SlotCell(CObjectBase* object, int32_t id) {
  uint32_t slot = static_cast<uint32_t>(id - VARIABLE_SLOT_BASE);
  if (!object || !object->m_slots || object->m_slotCount == 0 || slot >= object->m_slotCapacity) return nullptr;
  return &object->m_slots[slot];
}

inline uint8_t* PushPlain(uint8_t* sp, const SValue* cell) {
  sp -= 16;
  std::memcpy(sp, cell, 16);
  return sp;
}

inline bool PlainCell(const SValue* cell) { return cell && PlainNumber(cell->kind); }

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
// (with its flags, or for globals keeping the cell's flags).
template <bool KeepFlags>
inline bool StorePlain(SVMFrame* frame, uint8_t* sp, SValue* cell) {
  if (frame->base - sp < 16 || !PlainCell(cell)) return false;
  SValue v;
  std::memcpy(&v, sp, 16);
  if (!PlainNumber(v.kind)) return false;
  ArrayRangeError.raised = 0;
  if constexpr (KeepFlags) v.flags = cell->flags;
  *cell = v;
  return true;
}

uint8_t* FastPopSelf(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (StorePlain<false>(frame, sp, SlotCell(frame->self, VarWord_Id(*operand)))) return sp + 16;
  return Pop(word, sp, operand, frame);
}

uint8_t* FastPopLocal(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (StorePlain<false>(frame, sp, SlotCell(frame->locals, VarWord_Id(*operand)))) return sp + 16;
  return DoPopToLocal(word, sp, operand, frame);
}

uint8_t* FastPopGlobal(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  if (StorePlain<true>(frame, sp, SlotCell(GlobalObject, VarWord_Id(*operand)))) return sp + 16;
  return Pop(word, sp, operand, frame);
}

// The id of the built-in variable argument0 (argument1..argument15 follow
// it), noted when preparation picks a fast form for one of them.
int32_t g_argument0 = -1;

// The argument index a read of the running level's arguments names: the
// argument selector carries it in the id's low byte; the built-ins
// argument0..argument15 (through self or the built-in push) by their ids.
inline int32_t ArgumentIndex(uint32_t word, uint32_t varWord) {
  if (Instr_Opcode(word) == OP_PUSH && Instr_Imm16(word) == SEL_ARGUMENT) return VarWord_Id(varWord) & 0xFF;
  return VarWord_Id(varWord) - g_argument0;
}

// push.v argument.$N of the running level (scope depth 0, whole value), or
// the same argument read as argumentN through self or the built-in push.
uint8_t* FastPushArgument(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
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

// The element of an array cell at a packed index, or null when the cell
// holds no array or the element lies outside it.
inline SValue* Element(SValue* cell, int32_t index) {
  if (!cell || cell->kind != VALUE_ARRAY || !cell->pRefArray || index < 0) return nullptr;
  SRefArray* array = cell->pRefArray;
  int32_t row = index / ARRAY_INDEX_STRIDE, column = index % ARRAY_INDEX_STRIDE;
  if (row >= array->rowCount || column >= array->rows[row].length) return nullptr;
  return &array->rows[row].items[column];
}

// The object whose slot arrays an element access reads and writes: the
// locals, self or the global object.
enum class Owner { Local, Self, Global };

template <Owner O>
inline CObjectBase* OwnerObject(SVMFrame* frame) {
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
    if (element && PlainNumber(element->kind) && PlainNumber(v.kind) &&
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
uint8_t* FastConvRealToInt(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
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

// Argument: an argument of the running level, read only.
enum class Source { Local, Self, Global, Argument };

template <Source S>
inline SValue* SourceCell(SVMFrame* frame, const uint32_t* operand) {
  if constexpr (S == Source::Argument) {
    int32_t index = ArgumentIndex(operand[-1], *operand);
    return index < VMArgumentCount && VMArguments ? &VMArguments[index] : nullptr;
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
inline double ConstantAt(const uint32_t* p, int32_t& length) {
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
      switch (Instr_Opcode(arith)) {
        case OP_ADD: v.val += c; break;
        case OP_SUB: v.val -= c; break;
        case OP_MUL: v.val *= c; break;
        default: v.val /= c; break;
      }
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

inline double Arith(uint32_t opcode, double x, double y) {
  switch (opcode) {
    case OP_ADD: return x + y;
    case OP_SUB: return x - y;
    case OP_MUL: return x * y;
    default: return x / y;
  }
}

inline void PutReal(uint8_t* p, double d) {
  SValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  std::memcpy(p, &v, 16);
}

inline bool RealAt(const uint8_t* p, double& out) {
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
// it holds a number, or null; global tells the store to keep its flags.
inline SValue* StoreCell(SVMFrame* frame, uint32_t store, uint32_t target, bool& global) {
  CObjectBase* object = Instr_Imm16(store) == SEL_LOCAL ? frame->locals
                        : Instr_Imm16(store) == SEL_SELF ? frame->self
                                                         : GlobalObject;
  global = Instr_Imm16(store) == SEL_GLOBAL;
  SValue* cell = SlotCell(object, VarWord_Id(target));
  return PlainCell(cell) ? cell : nullptr;
}

// How much of a read with constant arithmetic is fused.
enum class Tail { None, Into, IntoStore };

template <Source S, Tail T>
uint8_t* FusedReadArith(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  const SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL) return SourceGeneral<S>(word, sp, operand, frame);
  int32_t constantLength;
  double c = ConstantAt(operand + 1, constantLength);
  const uint32_t* arith = operand + 1 + constantLength / 4;
  double z = Arith(Instr_Opcode(arith[0]), cell->val, c);
  int32_t length = 8 + constantLength + 4;
  if constexpr (T != Tail::None) {
    double below;
    if (frame->base - sp >= 16 && RealAt(sp, below)) {
      double r = Arith(Instr_Opcode(arith[1]), below, z);
      if constexpr (T == Tail::IntoStore) {
        bool global;
        if (SValue* target = StoreCell(frame, arith[2], arith[3], global)) {
          ArrayRangeError.raised = 0;
          target->val = r;
          if (!global) target->flags = 0;
          target->kind = VALUE_REAL;
          SkipFused(frame, length + 4 + 8, 5);
          return sp + 16;
        }
      }
      PutReal(sp, r);
      SkipFused(frame, length + 4, 4);
      return sp;
    }
  }
  sp -= 16;
  PutReal(sp, z);
  SkipFused(frame, length, 3);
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
    if (PlainCell(cell)) {
      double z = op == Op::Add ? x + y : op == Op::Sub ? x - y : op == Op::Mul ? x * y : x / y;
      ArrayRangeError.raised = 0;
      cell->val = z;
      if constexpr (D != Source::Global) cell->flags = 0;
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
        if (PlainNumber(v.kind) && (cell->pRefArray->owner == cell || cell->pRefArray->refcount == 1)) {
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
        int32_t row = index / ARRAY_INDEX_STRIDE, column = index % ARRAY_INDEX_STRIDE;
        SValue v;
        std::memcpy(&v, sp + 16, 16);
        if (row < array->rowCount && column == array->rows[row].length && column < array->rows[row].capacity &&
            PlainNumber(v.kind) && (array->owner == cell || array->refcount == 1)) {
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
        VM_PushGCOwner(frame->locals);
        SValue_Assign(*cell, v, index);
        VM_PopGCOwner();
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

// pushX v; push c; add/sub.T.v; pop.v.v v [; b L | popenv L]
template <Source S, Then Next>
uint8_t* FusedUpdate(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  SValue* cell = SourceCell<S>(frame, operand);
  if (!cell || cell->kind != VALUE_REAL) return SourceGeneral<S>(word, sp, operand, frame);
  int32_t constantLength;
  double c = ConstantAt(operand + 1, constantLength);
  const uint32_t* arith = operand + 1 + constantLength / 4;
  cell->val = Instr_Opcode(arith[0]) == OP_ADD ? cell->val + c : cell->val - c;
  if constexpr (S != Source::Global) cell->flags = 0;
  ArrayRangeError.raised = 0;
  int32_t after = frame->instructionOffset + 8 + constantLength + 4 + 8;
  if constexpr (Next == Then::Branch) {
    VM_Jump(frame, after + 4 * Instr_BranchOffset(arith[3]));
  } else if constexpr (Next == Then::Loop) {
    int32_t target = after + 4 * Instr_BranchOffset(arith[3]);
    const auto* at = reinterpret_cast<const uint32_t*>(frame->code + target);
    frame->instructionOffset = target;
    frame->pc = target + 8;
    frame->handlerIndex = frame->indexOf[target >> 2] + 1;
    return FusedCompareBranch<S>(at[0], sp, at + 1, frame);
  } else if constexpr (Next == Then::PopEnv) {
    // A body of this update alone runs for each further instance here,
    // while the block's end sends it back to this update.
    int32_t start = frame->instructionOffset;
    int32_t startIndex = frame->indexOf[start >> 2];
    for (;;) {
      frame->instructionOffset = after;
      frame->pc = after + 4;
      frame->handlerIndex = startIndex + 5;
      sp = DoPopEnv(arith[3], sp, arith + 4, frame);
      if (frame->pc != start || frame->handlerIndex != startIndex || VM_StackLow(frame, sp) || sp > frame->base)
        return sp;
      frame->instructionOffset = start;
      frame->pc = start + 8;
      frame->handlerIndex = startIndex + 1;
      cell = SourceCell<S>(frame, operand);
      if (!cell || cell->kind != VALUE_REAL) return SourceGeneral<S>(word, sp, operand, frame);
      cell->val = Instr_Opcode(arith[0]) == OP_ADD ? cell->val + c : cell->val - c;
      if constexpr (S != Source::Global) cell->flags = 0;
      ArrayRangeError.raised = 0;
    }
  } else {
    SkipFused(frame, after - frame->instructionOffset, 4);
  }
  return sp;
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
  int32_t startIndex = frame->indexOf[start >> 2];
  for (;;) {
    SValue v;
    bool ok = VM_ReadSelfBuiltin(frame, *operand, v);
    if (!ok || SValue_Kind(v) != VALUE_REAL) return VM_PushSelfBuiltinValue(frame, sp, *operand, v, ok);
    v.val = Instr_Opcode(arith[0]) == OP_ADD ? v.val + c : v.val - c;
    v.flags = 0;
    int32_t pcBefore = frame->pc;
    if (!VM_StoreSelfBuiltin(frame, arith[2], v)) {
      if (frame->pc == pcBefore) SkipFused(frame, after - start, 4);
      return sp;
    }
    if constexpr (!WithEnd) {
      SkipFused(frame, after - start, 4);
      return sp;
    } else {
      frame->instructionOffset = after;
      frame->pc = after + 4;
      frame->handlerIndex = startIndex + 5;
      sp = DoPopEnv(arith[3], sp, arith + 4, frame);
      if (frame->pc != start || frame->handlerIndex != startIndex || VM_StackLow(frame, sp) || sp > frame->base)
        return sp;
      frame->instructionOffset = start;
      frame->pc = start + 8;
      frame->handlerIndex = startIndex + 1;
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
  bool ok = VM_ReadSelfBuiltin(frame, *operand, v);
  if (!ok || SValue_Kind(v) != VALUE_REAL) return VM_PushSelfBuiltinValue(frame, sp, *operand, v, ok);
  v.val = Arith(Instr_Opcode(operand[3]), v.val, y);
  v.flags = 0;
  ArrayRangeError.raised = 0;
  // The store runs as the pop (an error names its line).
  int32_t start = frame->instructionOffset, pcBefore = frame->pc;
  frame->instructionOffset = start + 20;
  bool stored = VM_StoreSelfBuiltin(frame, operand[5], v);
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
  bool ok = VM_ReadSelfBuiltin(frame, *operand, v);
  if (!ok || SValue_Kind(v) != VALUE_REAL) return VM_PushSelfBuiltinValue(frame, sp, *operand, v, ok);
  int32_t start = frame->instructionOffset;
  if constexpr (Against) {
    SValue g;
    bool okG = VM_ReadSelfBuiltin(frame, operand[2], g);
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
  if (cell && cell->kind == VALUE_REAL && by && by->kind == VALUE_REAL) {
    cell->val = Arith(Instr_Opcode(operand[3]), cell->val, by->val);
    if constexpr (W != Source::Global) cell->flags = 0;
    ArrayRangeError.raised = 0;
    SkipFused(frame, 28, 4);
    return sp;
  }
  return SourceGeneral<W>(word, sp, operand, frame);
}

template <Op op, VMHandler General>
VMHandler ForTypes(uint32_t t1, uint32_t t2) {
  if (t1 == TYPE_VARIABLE && t2 == TYPE_VARIABLE) return FastBinary<op, TYPE_VARIABLE, TYPE_VARIABLE, General>;
  if (t1 == TYPE_INT32 && t2 == TYPE_VARIABLE) return FastBinary<op, TYPE_INT32, TYPE_VARIABLE, General>;
  if (t1 == TYPE_DOUBLE && t2 == TYPE_VARIABLE) return FastBinary<op, TYPE_DOUBLE, TYPE_VARIABLE, General>;
  if (t1 == TYPE_VARIABLE && t2 == TYPE_INT32) return FastBinary<op, TYPE_VARIABLE, TYPE_INT32, General>;
  if (t1 == TYPE_VARIABLE && t2 == TYPE_DOUBLE) return FastBinary<op, TYPE_VARIABLE, TYPE_DOUBLE, General>;
  return nullptr;
}

// A variable word of a whole slot variable with its selector in the word.
bool PlainSlotAccess(uint32_t varWord) {
  return !VarWord_HasIndex(varWord) && VarWord_SelectorImmediate(varWord) && !VarWord_SelectorIsId(varWord) &&
         !(varWord & VARWORD_CLEAR_CONFIGURABLE) && VarWord_Id(varWord) >= VARIABLE_SLOT_BASE;
}

uint32_t WordAt(const uint8_t* code, int32_t offset) {
  uint32_t w;
  std::memcpy(&w, code + offset, 4);
  return w;
}

// push.v argument.$N of the running level (scope depth 0, whole value).
// A whole-value access of an instance built-in variable through self.
bool SelfBuiltinAccess(uint32_t w, uint32_t operand) {
  return !VarWord_HasIndex(operand) && VarWord_SelectorImmediate(operand) && !VarWord_SelectorIsId(operand) &&
         Instr_Imm16(w) == SEL_SELF && VarWord_Id(operand) < Variable_FirstGlobalBuiltin &&
         VarWord_Id(operand) < Variable_BuiltIn_Count();
}

// A whole-value read of one of the running level's arguments: the argument
// selector at scope depth 0, or the built-ins argument0..argument15 read
// through self or the built-in push (their getters read the same values).
bool ArgumentRead(uint32_t w, uint32_t operand) {
  if (!Instr_HasOperand(w) || Instr_Type1(w) != TYPE_VARIABLE || VarWord_HasIndex(operand) ||
      !VarWord_SelectorImmediate(operand) || VarWord_SelectorIsId(operand))
    return false;
  uint32_t op = Instr_Opcode(w);
  if (op == OP_PUSH && Instr_Imm16(w) == SEL_ARGUMENT) return (VarWord_Id(operand) >> 8) == 0;
  if (op != OP_PUSHBUILTIN && !(op == OP_PUSH && Instr_Imm16(w) == SEL_SELF)) return false;
  int32_t first = Variable_BuiltIn_Find("argument0");
  int32_t id = VarWord_Id(operand);
  if (first < 0 || id < first || id >= first + 16 || first + 16 > Variable_BuiltIn_Count()) return false;
  g_argument0 = first;
  return true;
}

// The variable read a fused sequence starts with: its source, or false.
bool FusableRead(uint32_t w, uint32_t operand, Source& source) {
  if (!Instr_HasOperand(w) || Instr_Type1(w) != TYPE_VARIABLE) return false;
  switch (Instr_Opcode(w)) {
    case OP_PUSHLOCAL: source = Source::Local; return VarWord_Id(operand) >= VARIABLE_SLOT_BASE;
    case OP_PUSHGLOBAL: source = Source::Global; return VarWord_Id(operand) >= VARIABLE_SLOT_BASE;
    case OP_PUSHBUILTIN: source = Source::Argument; return ArgumentRead(w, operand);
    case OP_PUSH:
      // The generic push means what the direct forms mean for the local and
      // global selectors, and for the argument built-ins.
      if (ArgumentRead(w, operand)) {
        source = Source::Argument;
        return true;
      }
      if (!PlainSlotAccess(operand)) return false;
      switch (Instr_Imm16(w)) {
        case SEL_SELF: source = Source::Self; return true;
        case SEL_LOCAL: source = Source::Local; return true;
        case SEL_GLOBAL: source = Source::Global; return true;
        default: return false;
      }
    default: return false;
  }
}

// A numeric constant push and the operand type it leaves (int32 or double).
bool ConstantPush(uint32_t w, int32_t& length, uint32_t& type) {
  if (Instr_Opcode(w) == OP_PUSHI) {
    length = 4;
    type = TYPE_INT32;
    return true;
  }
  if (Instr_Opcode(w) != OP_PUSH) return false;
  switch (Instr_Type1(w)) {
    case TYPE_INT16: length = 4; type = TYPE_INT32; return true;
    case TYPE_INT32: length = Instr_HasOperand(w) ? 8 : 0; type = TYPE_INT32; return length == 8;
    case TYPE_DOUBLE: length = Instr_HasOperand(w) ? 12 : 0; type = TYPE_DOUBLE; return length == 12;
    default: return false;
  }
}

// A constant push followed by an arithmetic instruction, or by a
// comparison and its branch, on the variable below it.
VMHandler FusedOnStack(const uint8_t* code, int32_t offset, int32_t size) {
  int32_t length;
  uint32_t type;
  uint32_t w = WordAt(code, offset);
  if (!ConstantPush(w, length, type) || offset + length + 4 > size) return nullptr;
  uint32_t next = WordAt(code, offset + length);
  if (Instr_Type1(next) != type || Instr_Type2(next) != TYPE_VARIABLE) return nullptr;
  bool pushi = Instr_Opcode(w) == OP_PUSHI;
  switch (Instr_Opcode(next)) {
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV:
      if ((next & 0xFFFF) != 0) return nullptr;
      return pushi ? FusedConstantArith<DoPushI> : FusedConstantArith<Push>;
    case OP_CMP: {
      if (Instr_SubOp(next) < 1 || Instr_SubOp(next) > 6 || offset + length + 8 > size) return nullptr;
      uint32_t branch = WordAt(code, offset + length + 4);
      if ((Instr_Opcode(branch) != OP_BF && Instr_Opcode(branch) != OP_BT) || Instr_IsBreak(branch)) return nullptr;
      return pushi ? FusedConstantBranch<DoPushI> : FusedConstantBranch<Push>;
    }
    default: return nullptr;
  }
}

// Turns a source known only at preparation into a template argument: calls
// pick with std::integral_constant<Source, S> for the source's S.
template <typename Pick>
VMHandler BySource(Source source, Pick pick) {
  switch (source) {
    case Source::Local: return pick(std::integral_constant<Source, Source::Local>{});
    case Source::Self: return pick(std::integral_constant<Source, Source::Self>{});
    case Source::Global: return pick(std::integral_constant<Source, Source::Global>{});
    case Source::Argument: return pick(std::integral_constant<Source, Source::Argument>{});
  }
  return nullptr;
}

template <Source S>
VMHandler ReadArithFor(Tail tail) {
  switch (tail) {
    case Tail::None: return FusedReadArith<S, Tail::None>;
    case Tail::Into: return FusedReadArith<S, Tail::Into>;
    case Tail::IntoStore: return FusedReadArith<S, Tail::IntoStore>;
  }
  return nullptr;
}

template <Source S>
VMHandler UpdateFor(Then then) {
  switch (then) {
    case Then::None: return FusedUpdate<S, Then::None>;
    case Then::Branch: return FusedUpdate<S, Then::Branch>;
    case Then::Loop:
      if constexpr (S == Source::Argument) return nullptr;
      else return FusedUpdate<S, Then::Loop>;
    case Then::PopEnv: return FusedUpdate<S, Then::PopEnv>;
  }
  return nullptr;
}

// add/sub/mul/div.v.v without a sub-operation.
bool PlainBinary(uint32_t w) {
  uint32_t op = Instr_Opcode(w);
  return (op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV) && Instr_Type1(w) == TYPE_VARIABLE &&
         Instr_Type2(w) == TYPE_VARIABLE && (w & 0xFFFF) == 0;
}

// pop.v.v of a whole local, self or global slot variable: its source.
bool StoreTarget(uint32_t store, uint32_t target, Source& dest) {
  if (Instr_Opcode(store) != OP_POP || !Instr_HasOperand(store) || Instr_Type1(store) != TYPE_VARIABLE ||
      Instr_Type2(store) != TYPE_VARIABLE || !PlainSlotAccess(target))
    return false;
  switch (Instr_Imm16(store)) {
    case SEL_LOCAL: dest = Source::Local; return true;
    case SEL_SELF: dest = Source::Self; return true;
    case SEL_GLOBAL: dest = Source::Global; return true;
    default: return false;
  }
}

VMHandler FusedRead(const uint8_t* code, int32_t offset, int32_t size);
VMHandler FusedAfterValue(const uint8_t* code, int32_t offset, int32_t size);

// pushX v; push c; cmp.T.v k; bf/bt L at the offset (the shape that gets
// FusedCompareBranch): the source of v.
bool CompareBranchAt(const uint8_t* code, int32_t offset, int32_t size, Source& source) {
  if (offset + 8 > size || !FusableRead(WordAt(code, offset), WordAt(code, offset + 4), source)) return false;
  int32_t at = offset + 8, length;
  uint32_t type;
  if (at + 4 > size || !ConstantPush(WordAt(code, at), length, type) || at + length > size) return false;
  at += length;
  if (at + 8 > size) return false;
  uint32_t third = WordAt(code, at), fourth = WordAt(code, at + 4);
  return Instr_Opcode(third) == OP_CMP && Instr_Type1(third) == type && Instr_Type2(third) == TYPE_VARIABLE &&
         Instr_SubOp(third) >= 1 && Instr_SubOp(third) <= 6 &&
         (Instr_Opcode(fourth) == OP_BF || Instr_Opcode(fourth) == OP_BT) && !Instr_IsBreak(fourth);
}

// push.v self.B; pushX v; add/sub/mul/div.v.v; pop.v.v self.B at the
// offset (the start checked by the caller).
VMHandler FusedBuiltinAccumulateAt(const uint8_t* code, int32_t offset, int32_t size, uint32_t operand) {
  if (offset + 28 > size) return nullptr;
  Source source;
  uint32_t read = WordAt(code, offset + 8), arith = WordAt(code, offset + 16);
  uint32_t store = WordAt(code, offset + 20), target = WordAt(code, offset + 24);
  if (!FusableRead(read, WordAt(code, offset + 12), source) || Instr_Length(read) != 8 || !PlainBinary(arith))
    return nullptr;
  if (Instr_Opcode(store) != OP_POP || !Instr_HasOperand(store) || Instr_Type1(store) != TYPE_VARIABLE ||
      Instr_Type2(store) != TYPE_VARIABLE || !SelfBuiltinAccess(store, target) ||
      (target & VARWORD_CLEAR_CONFIGURABLE) || VarWord_Id(target) != VarWord_Id(operand))
    return nullptr;
  return BySource(source, [](auto s) -> VMHandler { return FusedBuiltinAccumulate<decltype(s)::value>; });
}

// A whole built-in read through self: an instance built-in, or a game-wide
// one (the same getter either way).
bool SelfBuiltinRead(uint32_t w, uint32_t operand) {
  return Instr_Opcode(w) == OP_PUSH && Instr_HasOperand(w) && Instr_Type1(w) == TYPE_VARIABLE &&
         !VarWord_HasIndex(operand) && VarWord_SelectorImmediate(operand) && !VarWord_SelectorIsId(operand) &&
         Instr_Imm16(w) == SEL_SELF && VarWord_Id(operand) >= 0 && VarWord_Id(operand) < Variable_BuiltIn_Count() &&
         !ArgumentRead(w, operand);
}

// cmp.T.v k with T the given type, then bf/bt (no break word).
bool CompareBranchWords(uint32_t cmp, uint32_t branch, uint32_t type) {
  return Instr_Opcode(cmp) == OP_CMP && Instr_Type1(cmp) == type && Instr_Type2(cmp) == TYPE_VARIABLE &&
         Instr_SubOp(cmp) >= 1 && Instr_SubOp(cmp) <= 6 &&
         (Instr_Opcode(branch) == OP_BF || Instr_Opcode(branch) == OP_BT) && !Instr_IsBreak(branch);
}

// push.v self.B; push c | push.v self.G; cmp.T.v k; bf/bt L at the offset.
VMHandler FusedBuiltinCompareAt(const uint8_t* code, int32_t offset, int32_t size) {
  if (offset + 8 > size || !SelfBuiltinRead(WordAt(code, offset), WordAt(code, offset + 4))) return nullptr;
  int32_t at = offset + 8, length;
  uint32_t type;
  if (at + 4 > size) return nullptr;
  uint32_t second = WordAt(code, at);
  if (ConstantPush(second, length, type)) {
    if (at + length + 8 > size) return nullptr;
    return CompareBranchWords(WordAt(code, at + length), WordAt(code, at + length + 4), type)
               ? FusedBuiltinCompare<false>
               : nullptr;
  }
  if (at + 16 > size || !SelfBuiltinRead(second, WordAt(code, at + 4))) return nullptr;
  return CompareBranchWords(WordAt(code, at + 8), WordAt(code, at + 12), TYPE_VARIABLE) ? FusedBuiltinCompare<true>
                                                                                         : nullptr;
}

// push.v self.B; push c; add/sub.T.v; pop.v.v self.B [; popenv L]
VMHandler FusedBuiltin(const uint8_t* code, int32_t offset, int32_t size) {
  if (VMHandler compare = FusedBuiltinCompareAt(code, offset, size)) return compare;
  uint32_t w = WordAt(code, offset), operand = WordAt(code, offset + 4);
  if (Instr_Opcode(w) != OP_PUSH || !Instr_HasOperand(w) || Instr_Type1(w) != TYPE_VARIABLE ||
      !SelfBuiltinAccess(w, operand) || !Variable_BuiltIn_Table[VarWord_Id(operand)].settable)
    return nullptr;
  if (VMHandler accumulate = FusedBuiltinAccumulateAt(code, offset, size, operand)) return accumulate;
  int32_t at = offset + 8, length;
  uint32_t type;
  if (at + 4 > size || !ConstantPush(WordAt(code, at), length, type) || at + length + 12 > size) return nullptr;
  at += length;
  uint32_t arith = WordAt(code, at), store = WordAt(code, at + 4), target = WordAt(code, at + 8);
  if ((Instr_Opcode(arith) != OP_ADD && Instr_Opcode(arith) != OP_SUB) || Instr_Type1(arith) != type ||
      Instr_Type2(arith) != TYPE_VARIABLE || (arith & 0xFFFF) != 0)
    return nullptr;
  if (Instr_Opcode(store) != OP_POP || !Instr_HasOperand(store) || Instr_Type1(store) != TYPE_VARIABLE ||
      Instr_Type2(store) != TYPE_VARIABLE || !SelfBuiltinAccess(store, target) ||
      (target & VARWORD_CLEAR_CONFIGURABLE) || VarWord_Id(target) != VarWord_Id(operand))
    return nullptr;
  uint32_t next = at + 16 <= size ? WordAt(code, at + 12) : 0;
  if (Instr_Opcode(next) == OP_POPENV && Instr_Length(next) == 4 && !Instr_IsBreak(next))
    return FusedBuiltinUpdate<true>;
  return FusedBuiltinUpdate<false>;
}

VMHandler Fused(const uint8_t* code, int32_t offset, int32_t size) {
  if (VMHandler onStack = FusedOnStack(code, offset, size)) return onStack;
  if (VMHandler afterValue = FusedAfterValue(code, offset, size)) return afterValue;
  if (offset + 8 > size) return nullptr;
  if (VMHandler builtin = FusedBuiltin(code, offset, size)) return builtin;
  uint32_t w = WordAt(code, offset), operand = WordAt(code, offset + 4);
  Source source;
  if (!FusableRead(w, operand, source)) return nullptr;
  int32_t at = offset + 8, length;
  uint32_t type;
  if (at + 4 > size || !ConstantPush(WordAt(code, at), length, type) || at + length > size)
    return FusedRead(code, offset, size);
  at += length;
  if (at + 4 > size) return nullptr;
  uint32_t third = WordAt(code, at), fourth = at + 8 <= size ? WordAt(code, at + 4) : 0;
  bool typesFit = Instr_Type1(third) == type && Instr_Type2(third) == TYPE_VARIABLE && Instr_SubOp(third) == 0;
  uint32_t op3 = Instr_Opcode(third);
  if (op3 == OP_CMP && Instr_Type1(third) == type && Instr_Type2(third) == TYPE_VARIABLE &&
      Instr_SubOp(third) >= 1 && Instr_SubOp(third) <= 6 &&
      (Instr_Opcode(fourth) == OP_BF || Instr_Opcode(fourth) == OP_BT) && !Instr_IsBreak(fourth)) {
    return BySource(source, [&](auto s) -> VMHandler {
      constexpr Source S = decltype(s)::value;
      return FusedCompareBranch<S>;
    });
  }
  if ((op3 == OP_ADD || op3 == OP_SUB) && typesFit && (third & 0xFFFF) == 0 && at + 12 <= size) {
    uint32_t store = fourth, target = WordAt(code, at + 8);
    Source dest;
    if (StoreTarget(store, target, dest) && dest == source && VarWord_Id(target) == VarWord_Id(operand)) {
      uint32_t next = at + 16 <= size ? WordAt(code, at + 12) : 0;
      Then then = Then::None;
      if (Instr_Opcode(next) == OP_B && !Instr_IsBreak(next)) {
        then = Then::Branch;
        int64_t target = int64_t(at) + 12 + 4 * int64_t(Instr_BranchOffset(next));
        Source compared;
        if (target >= 0 && target < size && (target & 3) == 0 &&
            CompareBranchAt(code, int32_t(target), size, compared) && compared == source)
          then = Then::Loop;
      }
      else if (Instr_Opcode(next) == OP_POPENV && Instr_Length(next) == 4) then = Then::PopEnv;
      return BySource(source, [&](auto s) -> VMHandler {
        constexpr Source S = decltype(s)::value;
        if constexpr (S == Source::Argument) return nullptr;
        else return UpdateFor<S>(then);
      });
    }
  }
  if ((op3 == OP_ADD || op3 == OP_SUB || op3 == OP_MUL || op3 == OP_DIV) && typesFit && (third & 0xFFFF) == 0) {
    Tail tail = Tail::None;
    Source dest;
    if (PlainBinary(fourth))
      tail = at + 16 <= size && StoreTarget(WordAt(code, at + 8), WordAt(code, at + 12), dest) ? Tail::IntoStore
                                                                                             : Tail::Into;
    return BySource(source, [&](auto s) -> VMHandler {
      constexpr Source S = decltype(s)::value;
      return ReadArithFor<S>(tail);
    });
  }
  return nullptr;
}

template <Source W>
VMHandler AccumulateFor(Source v) {
  return BySource(v, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return FusedAccumulate<W, S>;
  });
}

// pushX w; pushY v; arith.v.v; pop.v.v w
VMHandler FusedAccumulating(const uint8_t* code, int32_t offset, int32_t size, Source source) {
  if (offset + 28 > size) return nullptr;
  Source by, dest;
  if (!FusableRead(WordAt(code, offset + 8), WordAt(code, offset + 12), by) || !PlainBinary(WordAt(code, offset + 16)) ||
      !StoreTarget(WordAt(code, offset + 20), WordAt(code, offset + 24), dest) || dest != source ||
      VarWord_Id(WordAt(code, offset + 24)) != VarWord_Id(WordAt(code, offset + 4)))
    return nullptr;
  return BySource(source, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    if constexpr (S == Source::Argument) return nullptr;
    else return AccumulateFor<S>(by);
  });
}

template <Source W>
VMHandler ReadReadFor(Source v) {
  return BySource(v, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return FusedReadReadArith<W, S>;
  });
}

// pushX w; pushY v; push c; arith.T.v; arith.v.v
VMHandler FusedReadingTwo(const uint8_t* code, int32_t offset, int32_t size, Source source) {
  Source by;
  if (offset + 16 > size || !FusableRead(WordAt(code, offset + 8), WordAt(code, offset + 12), by)) return nullptr;
  int32_t at = offset + 16, length;
  uint32_t type;
  if (at + 4 > size || !ConstantPush(WordAt(code, at), length, type) || at + length + 8 > size) return nullptr;
  uint32_t arith = WordAt(code, at + length), arith2 = WordAt(code, at + length + 4);
  uint32_t op = Instr_Opcode(arith);
  if ((op != OP_ADD && op != OP_SUB && op != OP_MUL && op != OP_DIV) || Instr_Type1(arith) != type ||
      Instr_Type2(arith) != TYPE_VARIABLE || (arith & 0xFFFF) != 0 || !PlainBinary(arith2))
    return nullptr;
  return BySource(source, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return ReadReadFor<S>(by);
  });
}

// pushX v; arith.v.v
VMHandler FusedRead(const uint8_t* code, int32_t offset, int32_t size) {
  if (offset + 12 > size) return nullptr;
  Source source;
  if (!FusableRead(WordAt(code, offset), WordAt(code, offset + 4), source)) return nullptr;
  if (VMHandler accumulate = FusedAccumulating(code, offset, size, source)) return accumulate;
  if (VMHandler readRead = FusedReadingTwo(code, offset, size, source)) return readRead;
  if (!PlainBinary(WordAt(code, offset + 8))) return nullptr;
  return BySource(source, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return FusedReadInto<S>;
  });
}

template <Op op>
VMHandler ArithStoreFor(Source dest) {
  return BySource(dest, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    if constexpr (S == Source::Argument) return nullptr;
    else return FusedArithStore<op, S>;
  });
}

// arith.v.v; pop.v.v v   and   conv.v.i; push.v/pop.v.v local.a[]
VMHandler FusedAfterValue(const uint8_t* code, int32_t offset, int32_t size) {
  if (offset + 12 > size) return nullptr;
  uint32_t w = WordAt(code, offset), next = WordAt(code, offset + 4), target = WordAt(code, offset + 8);
  if (PlainBinary(w)) {
    Source dest;
    if (!StoreTarget(next, target, dest)) return nullptr;
    switch (Instr_Opcode(w)) {
      case OP_ADD: return ArithStoreFor<Op::Add>(dest);
      case OP_SUB: return ArithStoreFor<Op::Sub>(dest);
      case OP_MUL: return ArithStoreFor<Op::Mul>(dest);
      default: return ArithStoreFor<Op::Div>(dest);
    }
  }
  if (Instr_Opcode(w) != OP_CONV || Instr_Type1(w) != TYPE_VARIABLE || Instr_Type2(w) != TYPE_INT32 ||
      (w & 0x0F00) != 0 || !Instr_HasOperand(next) || Instr_Type1(next) != TYPE_VARIABLE ||
      !VarWord_HasIndex(target) || !VarWord_SelectorImmediate(target) || VarWord_SelectorIsId(target) ||
      VarWord_Id(target) < VARIABLE_SLOT_BASE)
    return nullptr;
  bool load = Instr_Opcode(next) == OP_PUSH;
  if (!load && (Instr_Opcode(next) != OP_POP || Instr_Type2(next) != TYPE_VARIABLE ||
                (target & VARWORD_CLEAR_CONFIGURABLE)))
    return nullptr;
  switch (Instr_Imm16(next)) {
    case SEL_LOCAL: return load ? FusedConvElement<Owner::Local, false> : FusedConvElement<Owner::Local, true>;
    case SEL_SELF: return load ? FusedConvElement<Owner::Self, false> : FusedConvElement<Owner::Self, true>;
    case SEL_GLOBAL: return load ? FusedConvElement<Owner::Global, false> : FusedConvElement<Owner::Global, true>;
    default: return nullptr;
  }
}

// ---- chains: a fast form whose next instruction is a script call or a
// return runs that instruction itself, as the run loop would, when the
// handler table holds it next (so not after a jump elsewhere). The run
// loop's stack check between the two, and the end of the code, are left to
// the loop.
template <VMHandler First, VMHandler Second>
uint8_t* Chain(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  sp = First(word, sp, operand, frame);
  int32_t pc = frame->pc;
  if (VM_StackLow(frame, sp) || sp > frame->base || pc >= frame->codeSize) return sp;
  int32_t index = frame->handlerIndex;
  if (frame->handlerTable[index] != Second) return sp;
  const auto* next = reinterpret_cast<const uint32_t*>(frame->code + pc);
  frame->instructionOffset = pc;
  frame->pc = pc + Instr_Length(*next);
  frame->handlerIndex = index + 1;
  return Second(*next, sp, next + 1, frame);
}

template <VMHandler First>
VMHandler ChainFor(uint32_t next) {
  if (Instr_Opcode(next) == OP_CALL && Instr_Type1(next) == TYPE_INT32) return Chain<First, DoCallScript>;
  if (Instr_Opcode(next) == OP_RET) return Chain<First, DoRet>;
  return First;
}

// A slot variable read whose next instructions are conv.v.i and an element
// push or pop (an array indexed by the variable): the read runs the element
// access after it.
template <VMHandler First>
VMHandler ChainIndexFor(VMHandler second) {
  if (second == FusedConvElement<Owner::Local, false>) return Chain<First, FusedConvElement<Owner::Local, false>>;
  if (second == FusedConvElement<Owner::Local, true>) return Chain<First, FusedConvElement<Owner::Local, true>>;
  if (second == FusedConvElement<Owner::Self, false>) return Chain<First, FusedConvElement<Owner::Self, false>>;
  if (second == FusedConvElement<Owner::Self, true>) return Chain<First, FusedConvElement<Owner::Self, true>>;
  if (second == FusedConvElement<Owner::Global, false>) return Chain<First, FusedConvElement<Owner::Global, false>>;
  if (second == FusedConvElement<Owner::Global, true>) return Chain<First, FusedConvElement<Owner::Global, true>>;
  return First;
}

VMHandler ChainedIndex(VMHandler chosen, const uint8_t* code, int32_t offset, int32_t size) {
  VMHandler second = offset + 8 + 12 <= size ? FusedAfterValue(code, offset + 8, size) : nullptr;
  if (!second) return chosen;
  if (chosen == FastPushLocal<DoPushLocal>) return ChainIndexFor<FastPushLocal<DoPushLocal>>(second);
  if (chosen == FastPushLocal<Push>) return ChainIndexFor<FastPushLocal<Push>>(second);
  if (chosen == FastPushSelf<Push>) return ChainIndexFor<FastPushSelf<Push>>(second);
  if (chosen == FastPushGlobal<DoPushGlobal>) return ChainIndexFor<FastPushGlobal<DoPushGlobal>>(second);
  if (chosen == FastPushGlobal<Push>) return ChainIndexFor<FastPushGlobal<Push>>(second);
  return chosen;
}

// The chained form of a chosen fast form, or the form itself.
VMHandler Chained(VMHandler chosen, const uint8_t* code, int32_t offset, int32_t size) {
  if (chosen == FastPushLocal<DoPushLocal> || chosen == FastPushLocal<Push> || chosen == FastPushSelf<Push> ||
      chosen == FastPushGlobal<DoPushGlobal> || chosen == FastPushGlobal<Push>)
    return ChainedIndex(chosen, code, offset, size);
  int32_t end = -1;
  if (chosen == FusedReadArith<Source::Argument, Tail::None>) {
    int32_t length;
    uint32_t type;
    if (ConstantPush(WordAt(code, offset + 8), length, type)) end = offset + 8 + length + 4;
  } else if (chosen == FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd> ||
             chosen == FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>) {
    end = offset + 4;
  } else if (chosen == FastPushArgument) {
    end = offset + 8;
  }
  if (end < 0 || end + 4 > size) return chosen;
  uint32_t next = WordAt(code, end);
  if (chosen == FusedReadArith<Source::Argument, Tail::None>)
    return ChainFor<FusedReadArith<Source::Argument, Tail::None>>(next);
  if (chosen == FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd>)
    return ChainFor<FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd>>(next);
  if (chosen == FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>)
    return ChainFor<FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>>(next);
  return ChainFor<FastPushArgument>(next);
}

}  // namespace

VMHandler VM_ChooseFastFormAt(const uint8_t* code, int32_t offset, int32_t size) {
  VMHandler chosen = Fused(code, offset, size);
  if (!chosen) {
    uint32_t w = WordAt(code, offset);
    uint32_t operand = Instr_Length(w) >= 8 && offset + 8 <= size ? WordAt(code, offset + 4) : 0;
    chosen = VM_ChooseFastForm(w, operand);
  }
  return chosen ? Chained(chosen, code, offset, size) : nullptr;
}

VMHandler VM_ChooseFastForm(uint32_t w, uint32_t operand) {
  uint32_t op = Instr_Opcode(w), t1 = Instr_Type1(w), t2 = Instr_Type2(w);
  bool hasOperand = Instr_HasOperand(w);
  switch (op) {
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV:
      if (Instr_SubOp(w) != 0) return nullptr;
      if (op == OP_ADD) return ForTypes<Op::Add, DoAdd>(t1, t2);
      if (op == OP_SUB) return ForTypes<Op::Sub, DoSub>(t1, t2);
      if (op == OP_MUL) return ForTypes<Op::Mul, DoMul>(t1, t2);
      return ForTypes<Op::Div, DoDiv>(t1, t2);
    case OP_CMP:
      switch (Instr_SubOp(w)) {
        case 1: return ForTypes<Op::Lt, DoCmp>(t1, t2);
        case 2: return ForTypes<Op::Le, DoCmp>(t1, t2);
        case 3: return ForTypes<Op::Eq, DoCmp>(t1, t2);
        case 4: return ForTypes<Op::Ne, DoCmp>(t1, t2);
        case 5: return ForTypes<Op::Ge, DoCmp>(t1, t2);
        case 6: return ForTypes<Op::Gt, DoCmp>(t1, t2);
        default: return nullptr;
      }
    case OP_PUSHBUILTIN:
      return ArgumentRead(w, operand) ? FastPushArgument : nullptr;
    case OP_PUSH:
      if (hasOperand && t1 == TYPE_VARIABLE && PlainSlotAccess(operand)) {
        if (Instr_Imm16(w) == SEL_SELF) return FastPushSelf<Push>;
        if (Instr_Imm16(w) == SEL_LOCAL) return FastPushLocal<Push>;
        if (Instr_Imm16(w) == SEL_GLOBAL) return FastPushGlobal<Push>;
      }
      if (ArgumentRead(w, operand)) return FastPushArgument;
      if (hasOperand && t1 == TYPE_VARIABLE && SelfBuiltinAccess(w, operand)) return DoPushSelfBuiltin;
      // A game-wide built-in (room_width) read through self calls the same getter.
      if (hasOperand && t1 == TYPE_VARIABLE && !VarWord_HasIndex(operand) && VarWord_SelectorImmediate(operand) &&
          !VarWord_SelectorIsId(operand) && Instr_Imm16(w) == SEL_SELF && VarWord_Id(operand) >= 0 &&
          VarWord_Id(operand) < Variable_BuiltIn_Count())
        return DoPushSelfBuiltin;
      if (hasOperand && t1 == TYPE_VARIABLE && VarWord_HasIndex(operand) && VarWord_SelectorImmediate(operand) &&
          !VarWord_SelectorIsId(operand) && VarWord_Id(operand) >= VARIABLE_SLOT_BASE) {
        if (Instr_Imm16(w) == SEL_LOCAL) return FastPushElement<Owner::Local>;
        if (Instr_Imm16(w) == SEL_SELF) return FastPushElement<Owner::Self>;
        if (Instr_Imm16(w) == SEL_GLOBAL) return FastPushElement<Owner::Global>;
      }
      return nullptr;
    case OP_CONV:
      if (t1 == TYPE_VARIABLE && t2 == TYPE_INT32 && (w & 0x0F00) == 0) return FastConvRealToInt;
      return nullptr;
    case OP_PUSHLOCAL:
      if (hasOperand && t1 == TYPE_VARIABLE && VarWord_Id(operand) >= VARIABLE_SLOT_BASE) return FastPushLocal<DoPushLocal>;
      return nullptr;
    case OP_PUSHGLOBAL:
      if (hasOperand && t1 == TYPE_VARIABLE && VarWord_Id(operand) >= VARIABLE_SLOT_BASE)
        return FastPushGlobal<DoPushGlobal>;
      return nullptr;
    case OP_POP:
      if (hasOperand && t1 == TYPE_VARIABLE && t2 == TYPE_VARIABLE && VarWord_HasIndex(operand) &&
          VarWord_SelectorImmediate(operand) && !VarWord_SelectorIsId(operand) &&
          !(operand & VARWORD_CLEAR_CONFIGURABLE) && VarWord_Id(operand) >= VARIABLE_SLOT_BASE) {
        if (Instr_Imm16(w) == SEL_LOCAL) return FastPopElement<Owner::Local>;
        if (Instr_Imm16(w) == SEL_SELF) return FastPopElement<Owner::Self>;
        if (Instr_Imm16(w) == SEL_GLOBAL) return FastPopElement<Owner::Global>;
      }
      if (hasOperand && t1 == TYPE_VARIABLE && t2 == TYPE_VARIABLE && SelfBuiltinAccess(w, operand) &&
          !(operand & VARWORD_CLEAR_CONFIGURABLE) && Variable_BuiltIn_Table[VarWord_Id(operand)].settable)
        return DoPopSelfBuiltin;
      if (!hasOperand || t1 != TYPE_VARIABLE || t2 != TYPE_VARIABLE || !PlainSlotAccess(operand)) return nullptr;
      if (Instr_Imm16(w) == SEL_SELF) return FastPopSelf;
      if (Instr_Imm16(w) == SEL_LOCAL) return FastPopLocal;
      if (Instr_Imm16(w) == SEL_GLOBAL) return FastPopGlobal;
      return nullptr;
    default:
      return nullptr;
  }
}
