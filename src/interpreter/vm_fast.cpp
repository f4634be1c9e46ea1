// Fast forms that preparation installs for the commonest instruction
// shapes: arithmetic and comparisons of reals beside variables, and whole-
// value reads and writes of self, local and global slot variables holding
// numbers. Each does the common case inline and hands every other case,
// unchanged, to the general handler. This file chooses them; the forms
// themselves are in vm_fast_forms.h.
#include <cstring>
#include <type_traits>

#include "interpreter/builtin_variables.h"
#include "interpreter/vm_fast_forms.h"
#include "interpreter/vm_handlers.h"

// The choosing lives in the forms' namespace, so that their names stay here.
namespace vmfast {
namespace {


// Preparation knows the operand types only at run time, so each supported pair is spelled out to
// become template arguments. At least one side must be a variable: int32 with int32, or any pair
// not listed, gives null. General is the handler the form falls back on, so it has to belong to
// the same operation as op.
template <Op op, VMHandler General>
VMHandler ForTypes(uint32_t t1, uint32_t t2) {
  if (t1 == TYPE_VARIABLE && t2 == TYPE_VARIABLE) return FastBinary<op, TYPE_VARIABLE, TYPE_VARIABLE, General>;
  if (t1 == TYPE_INT32 && t2 == TYPE_VARIABLE) return FastBinary<op, TYPE_INT32, TYPE_VARIABLE, General>;
  if (t1 == TYPE_DOUBLE && t2 == TYPE_VARIABLE) return FastBinary<op, TYPE_DOUBLE, TYPE_VARIABLE, General>;
  if (t1 == TYPE_VARIABLE && t2 == TYPE_INT32) return FastBinary<op, TYPE_VARIABLE, TYPE_INT32, General>;
  if (t1 == TYPE_VARIABLE && t2 == TYPE_DOUBLE) return FastBinary<op, TYPE_VARIABLE, TYPE_DOUBLE, General>;
  return nullptr;
}


// push.v argument.$N of the running level (scope depth 0, whole value).
// A whole-value access of an instance built-in variable through self.
bool SelfBuiltinAccess(uint32_t w, uint32_t operand) {
  // Neither the operand's presence nor the value type is tested here, so callers check
  // Instr_HasOperand and Instr_Type1 themselves. Ids from Variable_FirstGlobalBuiltin up are
  // game-wide built-ins and are refused, which keeps this test fit for writes to the instance too.
  return !VarWord_HasIndex(operand) && VarWord_SelectorImmediate(operand) && !VarWord_SelectorIsId(operand) &&
         Instr_Imm16(w) == SEL_SELF && VarWord_Id(operand) < Variable_FirstGlobalBuiltin &&
         VarWord_Id(operand) < Variable_BuiltIn_Count();
}

// A whole-value read of one of the running level's arguments: the argument
// selector at scope depth 0, or the built-ins argument0..argument15 read
// through self or the built-in push (their getters read the same values).
bool ArgumentRead(uint32_t w, uint32_t operand) {
  // The operand word means something only when the instruction has one, so that is tested before
  // any of its fields decide the result.
  if (!Instr_HasOperand(w) || Instr_Type1(w) != TYPE_VARIABLE || VarWord_HasIndex(operand) ||
      !VarWord_SelectorImmediate(operand) || VarWord_SelectorIsId(operand))
    return false;
  uint32_t op = Instr_Opcode(w);
  // The id's low 8 bits hold the argument's number and the bits above them the scope depth. An id
  // of 0x003 is argument 3 of the running level and matches; 0x103 gives 1 after the shift and is
  // refused.
  if (op == OP_PUSH && Instr_Imm16(w) == SEL_ARGUMENT) return (VarWord_Id(operand) >> 8) == 0;
  if (op != OP_PUSHBUILTIN && !(op == OP_PUSH && Instr_Imm16(w) == SEL_SELF)) return false;
  // The sixteen built-ins are found by the name of the first one and taken as a run of consecutive
  // ids. If first were 20, ids 20 to 35 would match, and the whole run must lie inside the table.
  int32_t first = Variable_BuiltIn_Find("argument0");
  int32_t id = VarWord_Id(operand);
  if (first < 0 || id < first || id >= first + 16 || first + 16 > Variable_BuiltIn_Count()) return false;
  // A match through a built-in also records the index of argument0, so this test has a side
  // effect. The match by argument selector above returns without touching g_argument0.
  g_argument0 = first;
  return true;
}

// The variable read a fused sequence starts with: its source, or false.
bool FusableRead(uint32_t w, uint32_t operand, Source& source) {
  // The source may already be written when the answer is false, as for a local whose id is under
  // VARIABLE_SLOT_BASE, so callers may use it only after true.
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
      // Argument built-ins read through self were taken just above. What is left must be a plain
      // slot access, and only then does the selector decide the source.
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
  // The length is in bytes and tells the callers where the next instruction starts. It and the
  // type are valid only when the result is true; a failed test may have changed them.
  if (Instr_Opcode(w) == OP_PUSHI) {
    length = 4;
    type = TYPE_INT32;
    return true;
  }
  if (Instr_Opcode(w) != OP_PUSH) return false;
  switch (Instr_Type1(w)) {
    // An int16 constant sits in the instruction word itself, so the push is 4 bytes long, yet it
    // leaves an int32 on the stack. The following instruction must therefore name int32 as its
    // type.
    case TYPE_INT16: length = 4; type = TYPE_INT32; return true;
    // Without an operand the length becomes 0 and the push is refused, so a constant that is not
    // in the code is not counted as 8 bytes.
    case TYPE_INT32: length = Instr_HasOperand(w) ? 8 : 0; type = TYPE_INT32; return length == 8;
    case TYPE_DOUBLE: length = Instr_HasOperand(w) ? 12 : 0; type = TYPE_DOUBLE; return length == 12;
    default: return false;
  }
}

// A constant push followed by an arithmetic instruction, or by a
// comparison and its branch, on the variable below it.
VMHandler FusedOnStack(const uint8_t* code, int32_t offset, int32_t size) {
  // The word at offset is read before any bound is checked, so the caller must give an offset with
  // at least 4 bytes of code left.
  int32_t length;
  uint32_t type;
  uint32_t w = Instr_WordAt(code, offset);
  // The first bound covers the push and one instruction after it. For a double constant at offset
  // 100 the length is 12, the next instruction is at 112, and size must be at least 116; a
  // comparison with its branch needs 120.
  if (!ConstantPush(w, length, type) || offset + length + 4 > size) return nullptr;
  uint32_t next = Instr_WordAt(code, offset + length);
  // The constant is on top of the stack, so it is the first type of the next instruction, and the
  // variable beneath it is the second.
  if (Instr_Type1(next) != type || Instr_Type2(next) != TYPE_VARIABLE) return nullptr;
  bool pushi = Instr_Opcode(w) == OP_PUSHI;
  switch (Instr_Opcode(next)) {
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV:
      // Arithmetic is fused only when the low 16 bits of its word are all zero; any other word
      // stays with the general path.
      if ((next & 0xFFFF) != 0) return nullptr;
      return pushi ? FusedConstantArith<DoPushI> : FusedConstantArith<Push>;
    case OP_CMP: {
      // Sub-operations 1 to 6 are the six comparisons in the order ChooseForm lists them: less,
      // less or equal, equal, not equal, greater or equal, greater.
      if (Instr_SubOp(next) < 1 || Instr_SubOp(next) > 6 || offset + length + 8 > size) return nullptr;
      uint32_t branch = Instr_WordAt(code, offset + length + 4);
      if ((Instr_Opcode(branch) != OP_BF && Instr_Opcode(branch) != OP_BT) || Instr_IsBreak(branch)) return nullptr;
      // The template argument is the general handler of the push that starts the sequence, so the
      // two kinds of push need separate instantiations.
      return pushi ? FusedConstantBranch<DoPushI> : FusedConstantBranch<Push>;
    }
    default: return nullptr;
  }
}

// Turns a source known only at preparation into a template argument: calls
// pick with std::integral_constant<Source, S> for the source's S.
template <typename Pick>
VMHandler BySource(Source source, Pick pick) {
  // Every source becomes its own type here, which lets the caller's lambda read it as a constant
  // expression. All branches are compiled for every lambda, so a lambda whose form does not exist
  // for some source must discard that case with if constexpr.
  switch (source) {
    case Source::Local: return pick(std::integral_constant<Source, Source::Local>{});
    case Source::Self: return pick(std::integral_constant<Source, Source::Self>{});
    case Source::Global: return pick(std::integral_constant<Source, Source::Global>{});
    case Source::Argument: return pick(std::integral_constant<Source, Source::Argument>{});
    case Source::FirstArgument: break;  // the run loop's forms alone
  }
  return nullptr;
}

// The tail tells how far the sequence goes after the arithmetic on the constant: None ends there,
// Into adds one arith.v.v with the value below, and IntoStore also stores that result in a slot
// variable.
template <Source S>
VMHandler ReadArithFor(Tail tail) {
  switch (tail) {
    case Tail::None: return FusedReadArith<S, Tail::None>;
    case Tail::Into: return FusedReadArith<S, Tail::Into>;
    case Tail::IntoStore: return FusedReadArith<S, Tail::IntoStore>;
  }
  return nullptr;
}

// Then names what follows the store of an updated variable: nothing that is fused, a plain branch,
// a branch back to a compare-and-branch, or a popenv.
template <Source S>
VMHandler UpdateFor(Then then) {
  switch (then) {
    case Then::None: return FusedUpdate<S, Then::None>;
    case Then::Branch: return FusedUpdate<S, Then::Branch>;
    case Then::Loop:
      // The test is if constexpr so that the loop form is not even instantiated for arguments; an
      // ordinary if would still need it to compile.
      if constexpr (S == Source::Argument) return nullptr;
      else return FusedUpdate<S, Then::Loop>;
    case Then::PopEnv: return FusedUpdate<S, Then::PopEnv>;
  }
  return nullptr;
}

// add/sub/mul/div.v.v without a sub-operation.
bool PlainBinary(uint32_t w) {
  // Both operands must already be variables on the stack. Callers rely on this test to admit only
  // the four operations, so a new one added here also needs a case in FusedAfterValue, whose
  // default is division.
  uint32_t op = Instr_Opcode(w);
  return (op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV) && Instr_Type1(w) == TYPE_VARIABLE &&
         Instr_Type2(w) == TYPE_VARIABLE && (w & 0xFFFF) == 0;
}

// pop.v.v of a whole local, self or global slot variable: its source.
bool StoreTarget(uint32_t store, uint32_t target, Source& dest) {
  // The destination is never Source::Argument. A caller that demands dest == source therefore also
  // rules out sequences that begin with an argument read.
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

// Fused tries both of these before their definitions appear.
VMHandler FusedRead(const uint8_t* code, int32_t offset, int32_t size);
VMHandler FusedAfterValue(const uint8_t* code, int32_t offset, int32_t size);

// pushX v; push c; cmp.T.v k; bf/bt L at the offset (the shape that gets
// FusedCompareBranch): the source of v.
bool CompareBranchAt(const uint8_t* code, int32_t offset, int32_t size, Source& source) {
  // The whole shape takes 20 bytes with a 4-byte constant push: 8 for the read, 4 for the
  // constant, 4 for the comparison and 4 for the branch. Fused uses this on a branch's target, to
  // see whether a loop's condition stands there.
  if (offset + 8 > size || !FusableRead(Instr_WordAt(code, offset), Instr_WordAt(code, offset + 4), source)) return false;
  int32_t at = offset + 8, length;
  uint32_t type;
  // The bounds go in two steps: the first lets the constant's word be read, and the second, once
  // the length is known, makes sure its operand is inside the code as well.
  if (at + 4 > size || !ConstantPush(Instr_WordAt(code, at), length, type) || at + length > size) return false;
  at += length;
  if (at + 8 > size) return false;
  uint32_t third = Instr_WordAt(code, at), fourth = Instr_WordAt(code, at + 4);
  return Instr_Opcode(third) == OP_CMP && Instr_Type1(third) == type && Instr_Type2(third) == TYPE_VARIABLE &&
         Instr_SubOp(third) >= 1 && Instr_SubOp(third) <= 6 &&
         (Instr_Opcode(fourth) == OP_BF || Instr_Opcode(fourth) == OP_BT) && !Instr_IsBreak(fourth);
}

// push.v self.B; pushX v; add/sub/mul/div.v.v; pop.v.v self.B at the
// offset (the start checked by the caller).
VMHandler FusedBuiltinAccumulateAt(const uint8_t* code, int32_t offset, int32_t size, uint32_t operand) {
  // The sequence is exactly 28 bytes: two reads of 8, the arithmetic of 4 and a store of 8. The
  // words are fetched at fixed positions (8, 16, 20, 24), which is why the second read must have a
  // length of 8.
  if (offset + 28 > size) return nullptr;
  Source source;
  uint32_t read = Instr_WordAt(code, offset + 8), arith = Instr_WordAt(code, offset + 16);
  uint32_t store = Instr_WordAt(code, offset + 20), target = Instr_WordAt(code, offset + 24);
  if (!FusableRead(read, Instr_WordAt(code, offset + 12), source) || Instr_Length(read) != 8 || !PlainBinary(arith))
    return nullptr;
  // The store must go back to the very built-in that was read first, and the caller has already
  // found that one settable. A store carrying the clear-configurable flag is refused because it
  // asks for more than a plain write.
  if (Instr_Opcode(store) != OP_POP || !Instr_HasOperand(store) || Instr_Type1(store) != TYPE_VARIABLE ||
      Instr_Type2(store) != TYPE_VARIABLE || !SelfBuiltinAccess(store, target) ||
      (target & VARWORD_CLEAR_CONFIGURABLE) || VarWord_Id(target) != VarWord_Id(operand))
    return nullptr;
  return BySource(source, [](auto s) -> VMHandler { return FusedBuiltinAccumulate<decltype(s)::value>; });
}

// A whole built-in read through self: an instance built-in, or a game-wide
// one (the same getter either way).
bool SelfBuiltinRead(uint32_t w, uint32_t operand) {
  // Unlike SelfBuiltinAccess this also admits game-wide built-ins, since nothing is written.
  // Argument built-ins are excluded and left to the forms that have Source::Argument.
  return Instr_Opcode(w) == OP_PUSH && Instr_HasOperand(w) && Instr_Type1(w) == TYPE_VARIABLE &&
         !VarWord_HasIndex(operand) && VarWord_SelectorImmediate(operand) && !VarWord_SelectorIsId(operand) &&
         Instr_Imm16(w) == SEL_SELF && VarWord_Id(operand) >= 0 && VarWord_Id(operand) < Variable_BuiltIn_Count() &&
         !ArgumentRead(w, operand);
}

// cmp.T.v k with T the given type, then bf/bt (no break word).
bool CompareBranchWords(uint32_t cmp, uint32_t branch, uint32_t type) {
  // The type is that of the right-hand operand on top of the stack: the constant's type, or
  // TYPE_VARIABLE when the right-hand side is a second built-in read.
  return Instr_Opcode(cmp) == OP_CMP && Instr_Type1(cmp) == type && Instr_Type2(cmp) == TYPE_VARIABLE &&
         Instr_SubOp(cmp) >= 1 && Instr_SubOp(cmp) <= 6 &&
         (Instr_Opcode(branch) == OP_BF || Instr_Opcode(branch) == OP_BT) && !Instr_IsBreak(branch);
}

// push.v self.B; push c | push.v self.G; cmp.T.v k; bf/bt L at the offset.
VMHandler FusedBuiltinCompareAt(const uint8_t* code, int32_t offset, int32_t size) {
  // The left side must be a built-in read; the right side decides the form. The template flag is
  // false for a constant and true for a second built-in.
  if (offset + 8 > size || !SelfBuiltinRead(Instr_WordAt(code, offset), Instr_WordAt(code, offset + 4))) return nullptr;
  int32_t at = offset + 8, length;
  uint32_t type;
  if (at + 4 > size) return nullptr;
  uint32_t second = Instr_WordAt(code, at);
  if (ConstantPush(second, length, type)) {
    // The 8 bytes after the constant are the comparison and the branch; both must lie in the code
    // before their words are read.
    if (at + length + 8 > size) return nullptr;
    return CompareBranchWords(Instr_WordAt(code, at + length), Instr_WordAt(code, at + length + 4), type)
               ? FusedBuiltinCompare<false>
               : nullptr;
  }
  // Here at is already past the first read, so 16 bytes cover the second read, the comparison and
  // the branch, 24 for the whole sequence.
  if (at + 16 > size || !SelfBuiltinRead(second, Instr_WordAt(code, at + 4))) return nullptr;
  return CompareBranchWords(Instr_WordAt(code, at + 8), Instr_WordAt(code, at + 12), TYPE_VARIABLE) ? FusedBuiltinCompare<true>
                                                                                         : nullptr;
}

// push.v self.B; push c; add/sub.T.v; pop.v.v self.B [; popenv L]
VMHandler FusedBuiltin(const uint8_t* code, int32_t offset, int32_t size) {
  // Comparing comes first because it only reads, and so it accepts built-ins that the test below
  // turns away: game-wide ones and those that cannot be set.
  if (VMHandler compare = FusedBuiltinCompareAt(code, offset, size)) return compare;
  uint32_t w = Instr_WordAt(code, offset), operand = Instr_WordAt(code, offset + 4);
  // Everything from here on writes the built-in back, so it must belong to the instance and be
  // settable. SelfBuiltinAccess has to come before the table lookup, since it bounds the id that
  // indexes the table.
  if (Instr_Opcode(w) != OP_PUSH || !Instr_HasOperand(w) || Instr_Type1(w) != TYPE_VARIABLE ||
      !SelfBuiltinAccess(w, operand) || !Variable_BuiltIn_Table[VarWord_Id(operand)].settable)
    return nullptr;
  if (VMHandler accumulate = FusedBuiltinAccumulateAt(code, offset, size, operand)) return accumulate;
  int32_t at = offset + 8, length;
  uint32_t type;
  // The 12 bytes after the constant are the arithmetic (4) and the store (8). For a read at 40 and
  // a 4-byte constant at 48, the arithmetic is at 52, the store at 56 with its operand at 60, and
  // the code must reach 64.
  if (at + 4 > size || !ConstantPush(Instr_WordAt(code, at), length, type) || at + length + 12 > size) return nullptr;
  at += length;
  uint32_t arith = Instr_WordAt(code, at), store = Instr_WordAt(code, at + 4), target = Instr_WordAt(code, at + 8);
  if ((Instr_Opcode(arith) != OP_ADD && Instr_Opcode(arith) != OP_SUB) || Instr_Type1(arith) != type ||
      Instr_Type2(arith) != TYPE_VARIABLE || (arith & 0xFFFF) != 0)
    return nullptr;
  if (Instr_Opcode(store) != OP_POP || !Instr_HasOperand(store) || Instr_Type1(store) != TYPE_VARIABLE ||
      Instr_Type2(store) != TYPE_VARIABLE || !SelfBuiltinAccess(store, target) ||
      (target & VARWORD_CLEAR_CONFIGURABLE) || VarWord_Id(target) != VarWord_Id(operand))
    return nullptr;
  // The popenv is optional, so the end of the code here is no failure: the word is then taken as 0
  // and the shorter form is chosen.
  uint32_t next = at + 16 <= size ? Instr_WordAt(code, at + 12) : 0;
  if (Instr_Opcode(next) == OP_POPENV && Instr_Length(next) == 4 && !Instr_IsBreak(next))
    return FusedBuiltinUpdate<true>;
  return FusedBuiltinUpdate<false>;
}

// Sequences that begin with a constant, an arithmetic instruction or a conversion are tried first,
// then those that begin with a variable read. Null means that no sequence starts here, and
// VM_ChooseFastFormAt then looks at the single instruction.
VMHandler Fused(const uint8_t* code, int32_t offset, int32_t size) {
  if (VMHandler onStack = FusedOnStack(code, offset, size)) return onStack;
  if (VMHandler afterValue = FusedAfterValue(code, offset, size)) return afterValue;
  if (offset + 8 > size) return nullptr;
  if (VMHandler builtin = FusedBuiltin(code, offset, size)) return builtin;
  uint32_t w = Instr_WordAt(code, offset), operand = Instr_WordAt(code, offset + 4);
  Source source;
  if (!FusableRead(w, operand, source)) return nullptr;
  int32_t at = offset + 8, length;
  uint32_t type;
  // When no constant follows the read, the next operand may be another variable or may already be
  // on the stack; FusedRead handles those shapes.
  if (at + 4 > size || !ConstantPush(Instr_WordAt(code, at), length, type) || at + length > size)
    return FusedRead(code, offset, size);
  at += length;
  if (at + 4 > size) return nullptr;
  // The fourth word may be beyond the end for a sequence of three instructions, which is still
  // valid, so it is replaced by 0 instead of giving up.
  uint32_t third = Instr_WordAt(code, at), fourth = at + 8 <= size ? Instr_WordAt(code, at + 4) : 0;
  bool typesFit = Instr_Type1(third) == type && Instr_Type2(third) == TYPE_VARIABLE && Instr_SubOp(third) == 0;
  uint32_t op3 = Instr_Opcode(third);
  // This must accept the same shapes as CompareBranchAt, because the loop form is chosen on that
  // function's word that a FusedCompareBranch shape stands at the target.
  if (op3 == OP_CMP && Instr_Type1(third) == type && Instr_Type2(third) == TYPE_VARIABLE &&
      Instr_SubOp(third) >= 1 && Instr_SubOp(third) <= 6 &&
      (Instr_Opcode(fourth) == OP_BF || Instr_Opcode(fourth) == OP_BT) && !Instr_IsBreak(fourth)) {
    return BySource(source, [&](auto s) -> VMHandler {
      constexpr Source S = decltype(s)::value;
      return FusedCompareBranch<S>;
    });
  }
  // This is the v = v + c and v = v - c case. The 12 bytes from at are the arithmetic, the store
  // and the store's operand.
  if ((op3 == OP_ADD || op3 == OP_SUB) && typesFit && (third & 0xFFFF) == 0 && at + 12 <= size) {
    uint32_t store = fourth, target = Instr_WordAt(code, at + 8);
    Source dest;
    // Source and id must both match: a local and a global with equal ids are different variables.
    // If the result goes elsewhere, the code falls through to the general read and arithmetic form
    // below.
    if (StoreTarget(store, target, dest) && dest == source && VarWord_Id(target) == VarWord_Id(operand)) {
      uint32_t next = at + 16 <= size ? Instr_WordAt(code, at + 12) : 0;
      Then then = Then::None;
      if (Instr_Opcode(next) == OP_B && !Instr_IsBreak(next)) {
        then = Then::Branch;
        // The branch offset counts 4-byte words from the branch instruction itself, which is at at
        // + 12. With the branch at 124 and an offset of -21 the target is 124 - 84 = 40. The sum
        // is made in 64 bits so that a large offset cannot wrap before the range check.
        int64_t target = int64_t(at) + 12 + 4 * int64_t(Instr_BranchOffset(next));
        Source compared;
        // The target must be inside the code and on a word boundary before CompareBranchAt may
        // read there. Only the source has to agree with the updated variable, since the form has a
        // single source argument; the two ids are not compared.
        if (target >= 0 && target < size && (target & 3) == 0 &&
            CompareBranchAt(code, int32_t(target), size, compared) && compared == source)
          then = Then::Loop;
      }
      else if (Instr_Opcode(next) == OP_POPENV && Instr_Length(next) == 4) then = Then::PopEnv;
      return BySource(source, [&](auto s) -> VMHandler {
        constexpr Source S = decltype(s)::value;
        // StoreTarget already rules this case out, but the lambda is compiled for every source, so
        // the branch keeps update forms for arguments from being instantiated here.
        if constexpr (S == Source::Argument) return nullptr;
        else return UpdateFor<S>(then);
      });
    }
  }
  // Additions and subtractions arrive here too when their result is not stored back in the
  // variable that was read.
  if ((op3 == OP_ADD || op3 == OP_SUB || op3 == OP_MUL || op3 == OP_DIV) && typesFit && (third & 0xFFFF) == 0) {
    Tail tail = Tail::None;
    Source dest;
    // In a + v * 2, with a already on the stack, the multiplication is the third instruction and
    // the addition the fourth, which gives Into. If a store to a slot variable follows, it is
    // IntoStore.
    if (PlainBinary(fourth))
      tail = at + 16 <= size && StoreTarget(Instr_WordAt(code, at + 8), Instr_WordAt(code, at + 12), dest) ? Tail::IntoStore
                                                                                             : Tail::Into;
    return BySource(source, [&](auto s) -> VMHandler {
      constexpr Source S = decltype(s)::value;
      return ReadArithFor<S>(tail);
    });
  }
  // A read and a constant with something else after them, such as a comparison without a branch,
  // are not fused; the read can still get its own form from ChooseForm.
  return nullptr;
}

// Two sources known only at run time need two rounds of BySource: the caller fixes W, the variable
// that is updated, and this one fixes S, the variable that is added or otherwise applied.
template <Source W>
VMHandler AccumulateFor(Source v) {
  return BySource(v, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return FusedAccumulate<W, S>;
  });
}

// pushX w; pushY v; arith.v.v; pop.v.v w
VMHandler FusedAccumulating(const uint8_t* code, int32_t offset, int32_t size, Source source) {
  // The length is 8 + 8 + 4 + 8 = 28 bytes. The stored variable is compared with the first read,
  // the left operand, so w = w - v fits and w = v - w does not.
  if (offset + 28 > size) return nullptr;
  Source by, dest;
  if (!FusableRead(Instr_WordAt(code, offset + 8), Instr_WordAt(code, offset + 12), by) || !PlainBinary(Instr_WordAt(code, offset + 16)) ||
      !StoreTarget(Instr_WordAt(code, offset + 20), Instr_WordAt(code, offset + 24), dest) || dest != source ||
      VarWord_Id(Instr_WordAt(code, offset + 24)) != VarWord_Id(Instr_WordAt(code, offset + 4)))
    return nullptr;
  return BySource(source, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    // An argument cannot be a store target, so W is never Argument; the discarded branch saves
    // those instantiations.
    if constexpr (S == Source::Argument) return nullptr;
    else return AccumulateFor<S>(by);
  });
}

// Nothing is stored in this shape, so arguments are allowed on both sides and no source is
// discarded.
template <Source W>
VMHandler ReadReadFor(Source v) {
  return BySource(v, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return FusedReadReadArith<W, S>;
  });
}

// pushX w; pushY v; push c; arith.T.v; arith.v.v
VMHandler FusedReadingTwo(const uint8_t* code, int32_t offset, int32_t size, Source source) {
  // This is the shape of w + v * 2. With a 4-byte constant it takes 28 bytes: reads at 0 and 8,
  // the constant at 16, the multiplication at 20 and the addition at 24.
  Source by;
  if (offset + 16 > size || !FusableRead(Instr_WordAt(code, offset + 8), Instr_WordAt(code, offset + 12), by)) return nullptr;
  int32_t at = offset + 16, length;
  uint32_t type;
  if (at + 4 > size || !ConstantPush(Instr_WordAt(code, at), length, type) || at + length + 8 > size) return nullptr;
  uint32_t arith = Instr_WordAt(code, at + length), arith2 = Instr_WordAt(code, at + length + 4);
  uint32_t op = Instr_Opcode(arith);
  // The first operation combines v with the constant and so carries the constant's type; the
  // second joins that result to w and has variables on both sides.
  if ((op != OP_ADD && op != OP_SUB && op != OP_MUL && op != OP_DIV) || Instr_Type1(arith) != type ||
      Instr_Type2(arith) != TYPE_VARIABLE || (arith & 0xFFFF) != 0 || !PlainBinary(arith2))
    return nullptr;
  return BySource(source, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return ReadReadFor<S>(by);
  });
}

// Only the array's owner and the direction are fixed at preparation. The sources of the two reads
// before the access are not among the template arguments.
template <Owner O>
VMHandler ElementFormFor(bool store) {
  return store ? FusedElementStore<O> : FusedElementAccumulate<O>;
}

// pushX v; pushY w; conv.v.i; pop.v.v O.a[]   or
// pushX s; pushY w; conv.v.i; push.v O.a[]; arith.v.v; pop.v.v d
VMHandler FusedElement(const uint8_t* code, int32_t offset, int32_t size) {
  // The caller has already found a fusable read at offset, so only the second read, the one that
  // gives the index, is checked here.
  Source by, dest;
  if (offset + 28 > size || !FusableRead(Instr_WordAt(code, offset + 8), Instr_WordAt(code, offset + 12), by)) return nullptr;
  // The conversion and the element access are recognized by asking FusedAfterValue and comparing
  // the handler it returns. This needs every instantiation to have its own address, as C++
  // guarantees; a linker set to fold identical functions would break it.
  VMHandler element = FusedAfterValue(code, offset + 16, size);
  bool store;
  // The second template argument is true for a pop, so the first value read is what gets stored in
  // the element, and the sequence ends after 28 bytes.
  if (element == FusedConvElement<Owner::Local, true> || element == FusedConvElement<Owner::Self, true> ||
      element == FusedConvElement<Owner::Global, true>)
    store = true;
  else if (offset + 40 <= size && PlainBinary(Instr_WordAt(code, offset + 28)) &&
           StoreTarget(Instr_WordAt(code, offset + 32), Instr_WordAt(code, offset + 36), dest))
    store = false;
  else
    return nullptr;
  // The element may still be null or an arithmetic-and-store form at this point, because the
  // second condition above looked only at the words after it. Comparing with each owner's forms
  // sorts that out, and anything else ends in null.
  if (element == FusedConvElement<Owner::Local, true> || element == FusedConvElement<Owner::Local, false>)
    return ElementFormFor<Owner::Local>(store);
  if (element == FusedConvElement<Owner::Self, true> || element == FusedConvElement<Owner::Self, false>)
    return ElementFormFor<Owner::Self>(store);
  if (element == FusedConvElement<Owner::Global, true> || element == FusedConvElement<Owner::Global, false>)
    return ElementFormFor<Owner::Global>(store);
  return nullptr;
}

// pushX v; arith.v.v
VMHandler FusedRead(const uint8_t* code, int32_t offset, int32_t size) {
  // The longer sequences are tried before the plain read and arithmetic, which needs just 12
  // bytes. All of them share the first read, whose source is found once here.
  if (offset + 12 > size) return nullptr;
  Source source;
  if (!FusableRead(Instr_WordAt(code, offset), Instr_WordAt(code, offset + 4), source)) return nullptr;
  if (VMHandler element = FusedElement(code, offset, size)) return element;
  if (VMHandler accumulate = FusedAccumulating(code, offset, size, source)) return accumulate;
  if (VMHandler readRead = FusedReadingTwo(code, offset, size, source)) return readRead;
  if (!PlainBinary(Instr_WordAt(code, offset + 8))) return nullptr;
  return BySource(source, [&](auto s) -> VMHandler {
    constexpr Source S = decltype(s)::value;
    return FusedReadInto<S>;
  });
}

// The operation is fixed by the caller's switch and the destination by BySource. Arguments are
// discarded because no arith-and-store form writes them.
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
  // Both shapes are 12 bytes long: one 4-byte instruction that works on the stack, then an 8-byte
  // access with its operand.
  if (offset + 12 > size) return nullptr;
  uint32_t w = Instr_WordAt(code, offset), next = Instr_WordAt(code, offset + 4), target = Instr_WordAt(code, offset + 8);
  // Once the first word is plain arithmetic this block always returns, so the conversion test
  // below sees other instructions only.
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
  // The access must be to an indexed slot variable with an immediate selector. The conversion
  // turns the index on top of the stack into an int32, so only variable to int32 fits, under the
  // same bit test that ChooseForm applies to a conversion alone.
  if (Instr_Opcode(w) != OP_CONV || Instr_Type1(w) != TYPE_VARIABLE || Instr_Type2(w) != TYPE_INT32 ||
      (w & 0x0F00) != 0 || !Instr_HasOperand(next) || Instr_Type1(next) != TYPE_VARIABLE ||
      !VarWord_HasIndex(target) || !VarWord_SelectorImmediate(target) || VarWord_SelectorIsId(target) ||
      VarWord_Id(target) < VARIABLE_SLOT_BASE)
    return nullptr;
  bool load = Instr_Opcode(next) == OP_PUSH;
  // What is not a push must be a pop of a variable value without the clear-configurable flag;
  // other instructions with an operand are refused here.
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


// The chained form runs First and then the handler of the instruction after it. When that
// instruction is neither a script call nor a return, First is returned as it is, so trying to
// chain never loses the form already chosen.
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
  // A handler pointer cannot serve as a template argument at run time, so it is matched against
  // each possible form. FusedAfterValue can also return an arithmetic-and-store form; that matches
  // none and leaves First unchained.
  if (second == FusedConvElement<Owner::Local, false>) return Chain<First, FusedConvElement<Owner::Local, false>>;
  if (second == FusedConvElement<Owner::Local, true>) return Chain<First, FusedConvElement<Owner::Local, true>>;
  if (second == FusedConvElement<Owner::Self, false>) return Chain<First, FusedConvElement<Owner::Self, false>>;
  if (second == FusedConvElement<Owner::Self, true>) return Chain<First, FusedConvElement<Owner::Self, true>>;
  if (second == FusedConvElement<Owner::Global, false>) return Chain<First, FusedConvElement<Owner::Global, false>>;
  if (second == FusedConvElement<Owner::Global, true>) return Chain<First, FusedConvElement<Owner::Global, true>>;
  return First;
}

// The read takes 8 bytes and the conversion with its access 12, so a read at 100 has its second
// part at 108 and needs code up to 120.
VMHandler ChainedIndex(VMHandler chosen, const uint8_t* code, int32_t offset, int32_t size) {
  VMHandler second = offset + 8 + 12 <= size ? FusedAfterValue(code, offset + 8, size) : nullptr;
  if (!second) return chosen;
  // The same read has several instantiations, one per general handler, and each must be named
  // again so that it can be passed on as a constant.
  if (chosen == FastPushLocal<DoPushLocal>) return ChainIndexFor<FastPushLocal<DoPushLocal>>(second);
  if (chosen == FastPushLocal<Push>) return ChainIndexFor<FastPushLocal<Push>>(second);
  if (chosen == FastPushSelf<Push>) return ChainIndexFor<FastPushSelf<Push>>(second);
  if (chosen == FastPushGlobal<DoPushGlobal>) return ChainIndexFor<FastPushGlobal<DoPushGlobal>>(second);
  if (chosen == FastPushGlobal<Push>) return ChainIndexFor<FastPushGlobal<Push>>(second);
  return chosen;
}

// The chained form of a chosen fast form, or the form itself.
VMHandler Chained(VMHandler chosen, const uint8_t* code, int32_t offset, int32_t size) {
  // Slot variable reads chain with an element access only; the forms below chain with a call or a
  // return.
  if (chosen == FastPushLocal<DoPushLocal> || chosen == FastPushLocal<Push> || chosen == FastPushSelf<Push> ||
      chosen == FastPushGlobal<DoPushGlobal> || chosen == FastPushGlobal<Push>)
    return ChainedIndex(chosen, code, offset, size);
  // The end is where the instruction after the chosen form starts, and -1 means that the form does
  // not chain.
  int32_t end = -1;
  if (chosen == FusedReadArith<Source::Argument, Tail::None>) {
    int32_t length;
    uint32_t type;
    // The chosen form does not tell how long its constant is, so the constant is decoded again.
    // For argument0 - 1 with a 4-byte push, the parts are 8 + 4 + 4 and the next instruction is at
    // offset + 16.
    if (ConstantPush(Instr_WordAt(code, offset + 8), length, type)) end = offset + 8 + length + 4;
  } else if (chosen == FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd> ||
             chosen == FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>) {
    end = offset + 4;
  } else if (chosen == FastPushArgument) {
    end = offset + 8;
  }
  // A form that ends exactly at the end of the code has no next word to read, so it stays
  // unchained.
  if (end < 0 || end + 4 > size) return chosen;
  uint32_t next = Instr_WordAt(code, end);
  if (chosen == FusedReadArith<Source::Argument, Tail::None>)
    return ChainFor<FusedReadArith<Source::Argument, Tail::None>>(next);
  if (chosen == FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd>)
    return ChainFor<FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd>>(next);
  if (chosen == FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>)
    return ChainFor<FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>>(next);
  // Only FastPushArgument is left here, since each other form that sets the end has returned
  // above. A new chaining form needs a test both there and here.
  return ChainFor<FastPushArgument>(next);
}

// Looks at one instruction alone and returns null when it has no fast form. The operand is
// meaningful only if the instruction has one, so cases that use it depend on hasOperand or on a
// test that includes it.
VMHandler ChooseForm(uint32_t w, uint32_t operand) {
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
      // All six comparisons share DoCmp as the general handler, because the sub-operation is still
      // in the instruction word for it to read.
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
      // Slot variables are tested first, then arguments, then other built-ins. Arguments must come
      // before the self built-in tests, which would otherwise take argument0 to argument15 as
      // ordinary built-ins.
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
      // An indexed slot variable is one array element. Any other selector, such as one found on
      // the stack, falls through to null.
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
      // Element stores need both types to be variable and no clear-configurable flag; a store with
      // the flag also misses the built-in form below.
      if (hasOperand && t1 == TYPE_VARIABLE && t2 == TYPE_VARIABLE && VarWord_HasIndex(operand) &&
          VarWord_SelectorImmediate(operand) && !VarWord_SelectorIsId(operand) &&
          !(operand & VARWORD_CLEAR_CONFIGURABLE) && VarWord_Id(operand) >= VARIABLE_SLOT_BASE) {
        if (Instr_Imm16(w) == SEL_LOCAL) return FastPopElement<Owner::Local>;
        if (Instr_Imm16(w) == SEL_SELF) return FastPopElement<Owner::Self>;
        if (Instr_Imm16(w) == SEL_GLOBAL) return FastPopElement<Owner::Global>;
      }
      // Only instance built-ins that can be set get the direct store. The settable lookup is last
      // because SelfBuiltinAccess first bounds the id used as the index.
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

}  // namespace
}  // namespace vmfast

// At least 4 bytes of code must remain at offset. Sequences are tried before single instructions
// because they cover more work per dispatch, and the result, from either one, is then offered to
// Chained. Null means there is no fast form here.
VMHandler VM_ChooseFastFormAt(const uint8_t* code, int32_t offset, int32_t size) {
  VMHandler chosen = vmfast::Fused(code, offset, size);
  if (!chosen) {
    uint32_t w = Instr_WordAt(code, offset);
    // The operand is fetched only if the instruction has one and it lies inside the code;
    // otherwise 0 stands in, so nothing is read past the end.
    uint32_t operand = Instr_Length(w) >= 8 && offset + 8 <= size ? Instr_WordAt(code, offset + 4) : 0;
    chosen = vmfast::ChooseForm(w, operand);
  }
  return chosen ? vmfast::Chained(chosen, code, offset, size) : nullptr;
}

// With only the instruction and its operand at hand there is no following code to look at, so
// neither fusing nor chaining is tried.
VMHandler VM_ChooseFastForm(uint32_t w, uint32_t operand) { return vmfast::ChooseForm(w, operand); }
