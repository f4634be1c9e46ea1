// DoCmp: typed comparisons with the epsilon (kinds 1-6) and the object
// runtime's relational, equality and "in" comparisons (kinds 7-15). The
// result is a 4-byte bool in place of both operands.
#include <cstring>

#include "foundation/object.h"
#include "foundation/value_helpers.h"
#include "interpreter/object_ops.h"
#include "interpreter/math_epsilon.h"
#include "interpreter/vm_arith_modes.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_operands.h"

namespace {

// Takes two stack items, the right operand on top and the left above it in memory, and leaves one
// truth value where they stood. DoCmp checks that the stack holds both, then hands kinds from 7 up
// to ObjectCompare. For the rest, Read gives each item a class and a payload, Compare reduces the
// pair to a signed difference where it can, and Decide tests that difference for the kind. Every
// path past the stack check ends in PlaceBool, so the stack stays balanced even after an error.
enum CmpKind { CMP_LT = 1, CMP_LE, CMP_EQ, CMP_NE, CMP_GE, CMP_GT };

// The class of a variable operand for a comparison: arrays, pointers and
// objects compare by identity as int64s.
bool ReadCompareVariable(uint8_t* p, SOperand& o) {
  o.isVar = true;
  o.at = p;
  o.var = VM_LoadValue(p);
  const SValue* v = &o.var;
  switch (SValue_Kind(*v)) {
    // A bool held in a variable counts as a plain number, so the truncation in Difference and the
    // bool-against-string rule in Compare apply to typed bools only.
    case VALUE_REAL: case VALUE_BOOL: o.cls = OpClass::Double; o.d = v->val; return true;
    case VALUE_INT32: o.cls = OpClass::Int32; o.i = v->v32; return true;
    case VALUE_INT64: o.cls = OpClass::Int64; o.l = v->v64; return true;
    case VALUE_STRING: o.cls = OpClass::String; o.s = v->pRefString; return true;
    case VALUE_ARRAY: case VALUE_PTR: case VALUE_OBJECT: o.cls = OpClass::Int64; o.l = v->v64; return true;
    case VALUE_UNDEFINED: o.cls = OpClass::Undefined; o.i = v->v32; return true;
    default: o.cls = OpClass::Malformed; return false;
  }
}

bool Read(uint32_t type, uint8_t* p, SOperand& o) {
  if (type == TYPE_VARIABLE) return ReadCompareVariable(p, o);
  VM_ReadTyped(type, p, o);
  // Folding Float into Double leaves the later steps one floating class to test for.
  if (o.cls == OpClass::Float) o.cls = OpClass::Double;
  if (type == TYPE_UNDEFINED) {
    o.cls = OpClass::Undefined;
    o.i = 0;
  }
  return true;
}

// v is left minus right and e the tolerance. With e = 0.01, a difference of 0.005 makes LE, EQ and
// GE true and LT, NE and GT false.
bool Decide(int32_t kind, double v, double e) {
  switch (kind) {
    case CMP_LT: return v < -e;
    case CMP_LE: return v <= e;
    case CMP_EQ: return v >= -e && v <= e;
    case CMP_NE: return v > e || v < -e;
    case CMP_GE: return v >= -e;
    case CMP_GT: return v > e;
    default: return false;
  }
}

bool IsInteger(OpClass c) { return c == OpClass::Int32 || c == OpClass::Int64 || c == OpClass::Bool; }
bool IsNumeric(OpClass c) { return IsInteger(c) || c == OpClass::Double; }

// Only Int64 keeps its number in l; Int32 and Bool keep theirs in i.
int64_t IntegerOf(const SOperand& o) { return o.cls == OpClass::Int64 ? o.l : o.i; }

// The difference left - right of two numbers, without integer overflow.
double Difference(const SOperand& left, const SOperand& right) {
  if (left.cls == OpClass::Double || right.cls == OpClass::Double) {
    double v = Operand_AsDouble(left) - Operand_AsDouble(right);
    bool typedBool = (!left.isVar && left.cls == OpClass::Bool) || (!right.isVar && right.cls == OpClass::Bool);
    // Against a typed bool the fraction is dropped: true against 0.5 gives 0.5, truncated to 0, so
    // the two compare equal.
    return typedBool ? std::trunc(v) : v;
  }
  if (left.cls != OpClass::Int64 && right.cls != OpClass::Int64)
    return static_cast<double>(static_cast<int64_t>(left.i) - static_cast<int64_t>(right.i));
  // Subtracting before the conversion keeps large neighbours apart: 2^53 + 1 against 2^53 gives 1,
  // while converting each to double first would give 0. The wide type holds the difference of any
  // two int64s.
  __int128 d = static_cast<__int128>(IntegerOf(left)) - static_cast<__int128>(IntegerOf(right));
  return static_cast<double>(d);
}

bool Compare(int32_t kind, const SOperand& left, const SOperand& right) {
  if (IsNumeric(left.cls) && IsNumeric(right.cls)) return Decide(kind, Difference(left, right), Math_Epsilon);
  if (left.cls == OpClass::String && right.cls == OpClass::String) {
    int c = std::strcmp(SRefString_Text(left.s), SRefString_Text(right.s));
    // Only the sign of strcmp matters, so the tolerance is 0 and EQ needs identical text.
    return Decide(kind, c, 0);
  }
  // A typed bool against a string: the string counts 1 when it has a record.
  if (left.cls == OpClass::Bool && right.cls == OpClass::String)
    return Decide(kind, left.i - (right.s ? 1 : 0), Math_Epsilon);
  if (left.cls == OpClass::String && right.cls == OpClass::Bool)
    return Decide(kind, (left.s ? 1 : 0) - right.i, Math_Epsilon);
  if (left.cls == OpClass::Undefined && right.cls == OpClass::Undefined)
    return Decide(kind, static_cast<double>(static_cast<int64_t>(left.i) - right.i), 0);
  // Classes with no common measure, such as a string and a number, are simply unequal: NE holds
  // and every ordering test fails.
  return kind == CMP_NE;
}

// The result takes the last 4 bytes of the consumed space: two 16-byte variables consume 32, so
// the bool lands at sp + 28, which becomes the new stack pointer.
uint8_t* PlaceBool(uint8_t* sp, int32_t consumed, bool b) {
  uint8_t* p = sp + consumed - 4;
  VM_Write(p, int32_t(b ? 1 : 0));
  return p;
}

uint8_t* ObjectCompare(int32_t kind, uint32_t word, uint8_t* sp) {
  uint32_t t1 = Instr_Type1(word), t2 = Instr_Type2(word);
  int32_t w1 = VM_StackWidth(t1);
  int32_t consumed = w1 + VM_StackWidth(t2);
  SValue r, l;
  VM_ItemToValue(t1, sp, r);
  VM_ItemToValue(t2, sp + w1, l);
  // Both values are cleared here, so every return below must go through finish.
  auto finish = [&](bool b) {
    SValue_Clear(l);
    SValue_Clear(r);
    return PlaceBool(sp, consumed, b);
  };
  bool strict = kind == 14 || kind == 15;
  const char* before = kind == 11 ? "could not find variable before 'in'"
                       : strict   ? "could not find variable before '==='/'!=='"
                       : kind <= 10 ? "could not find lhs variable on assignment"
                                    : "could not find variable before comparison";
  const char* after = kind == 11 ? "could not find variable after 'in'"
                      : strict   ? "could not find variable after '==='/'!=='"
                                 : "could not find variable after comparison";
  if (SValue_Kind(l) == VALUE_UNSET) {
    VM_ObjectOps.throwReferenceError(before);
    return finish(false);
  }
  if (SValue_Kind(r) == VALUE_UNSET) {
    VM_ObjectOps.throwReferenceError(after);
    return finish(false);
  }
  SValue out = SValue_MakeUndefined();
  switch (kind) {
    case 7: case 10: case 8: case 9: {
      // One primitive serves four kinds. Taken as a less-than test, 7 asks l < r, 8 asks r < l, 9
      // negates r < l and 10 negates l < r.
      bool swap = kind == 8 || kind == 9;
      if (VM_ObjectOps.relationalCompare(out, swap ? r : l, swap ? l : r, !swap) != 0) return finish(false);
      // An answer that is no bool must be caught before the negation, or kinds 9 and 10 would turn
      // it into true.
      if (SValue_Kind(out) != VALUE_BOOL) return finish(false);
      bool truth = out.val != 0;
      return finish(kind == 7 || kind == 8 ? truth : !truth);
    }
    case 11: {
      SValue name = SValue_MakeUndefined();
      if (VM_ObjectOps.toString(name, l) != 0) {
        VM_ObjectOps.throwTypeError("could not convert left-hand side of in operator to a string");
        return finish(false);
      }
      if (SValue_Kind(r) != VALUE_OBJECT || !r.pObj) {
        SValue_Clear(name);
        VM_ObjectOps.throwTypeError("right-hand side of in operator must be an object");
        return finish(false);
      }
      SValue found = SValue_MakeUndefined();
      // The UNSET mark tells a property that holds undefined from no property; if it is still
      // there after the lookup, HasProperty decides.
      found.kind = VALUE_UNSET;
      VM_ObjectOps.getOwnByPrototypeOps(r.pObj, &found, SRefString_Text(name.pRefString));
      bool has = SValue_Kind(found) != VALUE_UNSET || r.pObj->HasProperty(SRefString_Text(name.pRefString));
      SValue_Clear(name);
      return finish(has);
    }
    case 12: case 13:
      if (VM_ObjectOps.abstractEquals(out, l, r) != 0) return finish(false);
      // Kind 13 wants the opposite of kind 12, yet a failed comparison above answers false for
      // both.
      return finish((out.val != 0) == (kind == 12));
    case 14: case 15: return finish(VM_ObjectOps.strictEquals(l, r) == (kind == 14));
    default: return finish(false);
  }
}

}  // namespace

VM_HANDLER(DoCmp) {
  int32_t kind = static_cast<int32_t>(Instr_SubOp(word));
  uint32_t t1 = Instr_Type1(word), t2 = Instr_Type2(word);
  int32_t w1 = VM_StackWidth(t1);
  int32_t consumed = w1 + VM_StackWidth(t2);
  if (!VM_Holds(frame, sp, consumed, "DoCmp")) return sp;
  if (kind >= 7) return ObjectCompare(kind, word, sp);

  SOperand right, left;
  if (!Read(t1, sp, right)) {
    VM_ErrorInFrame(frame, "DoSet :1: Malformed variable");
    return PlaceBool(sp, consumed, false);
  }
  if (!Read(t2, sp + w1, left)) {
    VM_ErrorInFrame(frame, "DoSet :2: Malformed variable");
    return PlaceBool(sp, consumed, false);
  }
  bool b = Compare(kind, left, right);
  // The operands are released only now, because comparing strings reads their text.
  VM_ReleaseOperand(right);
  VM_ReleaseOperand(left);
  return PlaceBool(sp, consumed, b);
}
