// The two-operand arithmetic and bitwise instructions and the one-operand
// negate and not, in their typed form.
//
// Operand 1 (type 1) is on top of the stack and is the right-hand side;
// operand 2 (type 2) lies under it and is the left-hand side. A result is a
// 16-byte variable value when either operand is a variable, else a typed
// item of the result's width.
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/text.h"
#include "foundation/value_helpers.h"
#include "interpreter/vm_arith_modes.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_operands.h"

SRefString* VM_NewStringRecord(const char* text, int32_t length) { return VM_NewStringRecordJoin(text, length, "", 0); }

// Copies both pieces into one fresh terminated buffer; the record starts with a count of 1, which
// belongs to the caller. A negative length counts as 0. A null piece with a positive length still
// reserves its bytes but leaves them for the caller to fill, which the repeat in Binary relies on.
SRefString* VM_NewStringRecordJoin(const char* a, int32_t la, const char* b, int32_t lb) {
  if (la < 0) la = 0;
  if (lb < 0) lb = 0;
  // Summed in 64 bits so that two large int32 lengths cannot overflow here. m_Size keeps only 32
  // bits, so Binary checks the total against TEXT_MAX_BYTES before it calls.
  int64_t length = int64_t(la) + lb;
  auto* record = static_cast<SRefString*>(MemoryManager::Alloc(sizeof(SRefString), __FILE__, __LINE__, false));
  auto* copy = static_cast<char*>(MemoryManager::Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
  if (la > 0 && a) std::memcpy(copy, a, size_t(la));
  if (lb > 0 && b) std::memcpy(copy + la, b, size_t(lb));
  copy[length] = '\0';
  record->m_pString = copy;
  record->m_refCount = 1;
  record->m_Size = int32_t(length);
  return record;
}

namespace {

// Used as a template argument, so each instruction gets its own copy of Binary with the branches
// of the other operations dropped at compile time.
enum class ArithKind { Add, Sub, Mul, Div, Rem, Mod, And, Or, Xor, Shl, Shr };

constexpr const char* ArithOpName(ArithKind op) {
  switch (op) {
    case ArithKind::Add: return "DoAdd";
    case ArithKind::Sub: return "DoSub";
    case ArithKind::Mul: return "DoMul";
    case ArithKind::Div: return "DoDiv";
    case ArithKind::Rem: return "DoRem";
    case ArithKind::Mod: return "DoMod";
    case ArithKind::And: return "DoAnd";
    case ArithKind::Or: return "DoOr";
    case ArithKind::Xor: return "DoXor";
    case ArithKind::Shl: return "DoShl";
    case ArithKind::Shr: return "DoShr";
  }
  return "";
}

// Whole texts rather than ArithOpName plus a suffix: the DoSub text has no space before its
// colons, so the two tables cannot be merged without changing a message.
constexpr const char* ExecutionError(ArithKind op) {
  switch (op) {
    case ArithKind::Add: return "DoAdd :: Execution Error";
    case ArithKind::Sub: return "DoSub:: Execution Error";
    case ArithKind::Mul: return "DoMul :: Execution Error";
    case ArithKind::Div: return "DoDiv :: Execution Error";
    case ArithKind::Rem: return "DoRem :: Execution Error";
    case ArithKind::Mod: return "DoMod :: Execution Error";
    case ArithKind::And: return "DoAnd :: Execution Error";
    case ArithKind::Or: return "DoOr :: Execution Error";
    case ArithKind::Xor: return "DoXor :: Execution Error";
    case ArithKind::Shl: return "DoShl :: Execution Error";
    case ArithKind::Shr: return "DoShr :: Execution Error";
  }
  return "";
}

constexpr bool IsLogical(ArithKind op) { return op == ArithKind::And || op == ArithKind::Or || op == ArithKind::Xor; }

// cls tells which union member is valid: Int32 and Bool both use i, and String holds a record
// whose reference passes to the stack in PlaceArithResult.
struct SResult {
  union {
    double d;
    int32_t i;
    int64_t l;
    SRefString* s;
  };
  OpClass cls;
};

// A real loses its fraction, so 7.9 becomes 7. The default branch reads i, which is right only for
// Int32 and Bool; Binary has turned away strings and other classes before it gets here.
int64_t AsInt64(const SOperand& o) {
  switch (o.cls) {
    case OpClass::Double: return VM_TruncInt64(o.d);
    case OpClass::Int64: return o.l;
    default: return o.i;
  }
}

// Bool is left out on purpose of the callers' logic: beside a variable it has already become
// Int32, while a typed bool beside a typed number must end in the execution error.
bool IsNumber(OpClass c) { return c == OpClass::Double || c == OpClass::Int32 || c == OpClass::Int64; }

// The wider class wins: a real beats an int64, which beats an int32. Only a pair of int32 gives an
// int32.
OpClass ResultClass(OpClass a, OpClass b) {
  if (a == OpClass::Double || b == OpClass::Double) return OpClass::Double;
  if (a == OpClass::Int64 || b == OpClass::Int64) return OpClass::Int64;
  return OpClass::Int32;
}

int32_t ResultWidth(OpClass c) {
  switch (c) {
    case OpClass::Int32: case OpClass::Bool: return 4;
    default: return 8;
  }
}

// Writes the result in place of both operands; returns the new top.
uint8_t* PlaceArithResult(uint8_t* sp, int32_t consumed, bool asVariable, const SResult& r) {
  // The stack grows downwards, so the result must end where the deeper operand ended. A 16-byte
  // variable with a 4-byte item gives consumed = 20, and the result starts at sp + 4.
  if (asVariable) {
    uint8_t* p = sp + consumed - 16;
    SValue v;
    // Clears the whole payload first, because the Int32 case writes only v32 and would otherwise
    // leave the other half undefined.
    v.v64 = 0;
    v.flags = 0;
    switch (r.cls) {
      case OpClass::Double: v.val = r.d; v.kind = VALUE_REAL; break;
      case OpClass::Int32: v.v32 = r.i; v.kind = VALUE_INT32; break;
      case OpClass::Int64: v.v64 = r.l; v.kind = VALUE_INT64; break;
      // A bool variable keeps its truth as a real, 1.0 or 0.0, unlike a typed bool, which is an
      // int32.
      case OpClass::Bool: v.val = r.i ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
      case OpClass::String: v.pRefString = r.s; v.kind = VALUE_STRING; break;
      default: v.val = 0; v.kind = VALUE_REAL; break;
    }
    VM_StoreValue(p, v);
    return p;
  }
  // Typed items use their own width: two int32 take 8 bytes and leave 4, so the result starts at
  // sp + 4; two doubles take 16 and leave 8, starting at sp + 8.
  int32_t width = ResultWidth(r.cls);
  uint8_t* p = sp + consumed - width;
  switch (r.cls) {
    case OpClass::Double: VM_Write(p, r.d); break;
    case OpClass::Int64: VM_Write(p, r.l); break;
    case OpClass::String: VM_Write(p, r.s); break;
    case OpClass::Int32: case OpClass::Bool: VM_Write(p, r.i); break;
    default: VM_Write(p, int64_t(0)); break;
  }
  return p;
}

// After a report: both operands released, a zero of a plausible width left.
uint8_t* FailArith(SVMFrame* frame, uint8_t* sp, int32_t consumed, SOperand& a, SOperand& b,
                   const char* format, ...) __attribute__((format(printf, 6, 7)));
uint8_t* FailArith(SVMFrame* frame, uint8_t* sp, int32_t consumed, SOperand& a, SOperand& b,
                   const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // Passed through "%s" because the finished message must not be read as a format again. The local
  // buffer cuts it at 511 characters.
  VM_ErrorInFrame(frame, "%s", message);
  VM_ReleaseOperand(a);
  VM_ReleaseOperand(b);
  SResult zero;
  zero.l = 0;
  zero.cls = OpClass::Double;
  bool asVariable = a.isVar || b.isVar;
  // The width the result would have had, so the stack keeps its shape.
  bool intPair = a.cls == OpClass::Int32 && b.cls == OpClass::Int32;
  // An 8-byte zero needs at least 8 bytes of operands, or it would start below sp. A pair of int32
  // does take 8 bytes, but its proper result is 4 wide, hence the separate test.
  if (!asVariable && (consumed < 8 || intPair)) zero.cls = OpClass::Int32;
  return PlaceArithResult(sp, consumed, asVariable, zero);
}

// A joined or repeated text longer than a text may be: nothing is made.
uint8_t* TextTooLong(SVMFrame* frame, uint8_t* sp, int32_t consumed, SOperand& a, SOperand& b, ArithKind op,
                     int64_t bytes) {
  return FailArith(frame, sp, consumed, a, b,
                   "%s :: a text of %" PRId64 " bytes is longer than the limit of %" PRId64 " bytes", ArithOpName(op),
                   bytes, TEXT_MAX_BYTES);
}

// The flag only changes the wording of the last case; VariableError sets it for multiplication
// alone.
const char* VariableProblem(OpClass c, bool plainMalformed) {
  switch (c) {
    case OpClass::Array: return "illegal array use";
    case OpClass::Pointer: return "illegal pointer use";
    case OpClass::UndefinedVar: return "undefined value";
    default: return plainMalformed ? "Variable is malformed" : "Malformed variable";
  }
}

// Looks at variables only. A typed item of an unusable class is caught later, by the IsNumber test
// in Binary.
bool IsVariableError(const SOperand& o) {
  return o.isVar && (o.cls == OpClass::Array || o.cls == OpClass::Pointer || o.cls == OpClass::UndefinedVar ||
                     o.cls == OpClass::Malformed);
}

// Reports the operand numbered by which (1 is the top, right-hand one), while FailArith releases
// both. The usual form is "DoAdd :1: undefined value"; multiplication gives the bare problem, and
// DoShl leaves out the number for operand 1.
template <ArithKind op>
uint8_t* VariableError(SVMFrame* frame, uint8_t* sp, int32_t consumed, SOperand& a, SOperand& b,
                       int which) {
  const SOperand& bad = which == 1 ? a : b;
  if constexpr (op == ArithKind::Mul)
    return FailArith(frame, sp, consumed, a, b, "%s", VariableProblem(bad.cls, true));
  if (op == ArithKind::Shl && which == 1)
    return FailArith(frame, sp, consumed, a, b, "DoShl :: %s", VariableProblem(bad.cls, false));
  return FailArith(frame, sp, consumed, a, b, "%s :%d: %s", ArithOpName(op), which, VariableProblem(bad.cls, false));
}

// Called only when at least one operand is a string, so if a is not one, b must be. With two
// strings operand 1 is the one judged.
template <ArithKind op>
uint8_t* StringError(SVMFrame* frame, uint8_t* sp, int32_t consumed, SOperand& a, SOperand& b) {
  const char* name = ArithOpName(op);
  int which = a.cls == OpClass::String ? 1 : 2;
  const SOperand& s = which == 1 ? a : b;
  // The operand number appears for every DoShr, but for and, or and xor only when the string sits
  // in a variable; a typed string there gets the form without a number.
  if (op == ArithKind::Shr || (IsLogical(op) && s.isVar))
    return FailArith(frame, sp, consumed, a, b, "%s :%d: Execution Engine - Cannot operate on string type", name,
                     which);
  return FailArith(frame, sp, consumed, a, b, "%s :: Execution Engine - Cannot operate on string type", name);
}

// Keeps the low 32 bits. 2147483647 + 1 is 2147483648 in 64 bits and reads back as -2147483648
// once cast to int32.
uint32_t Wrap32(int64_t v) { return static_cast<uint32_t>(v); }

// x is the left-hand side and y the right. Answers false only for a zero divisor, leaving out as
// it was, and the caller then reports it.
template <ArithKind op>
bool IntegerArith(SVMFrame* frame, int64_t x, int64_t y, int64_t& out) {
  // Sums, differences and products are formed unsigned, where overflow wraps; overflow in the
  // signed type would be undefined behaviour.
  uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  switch (op) {
    case ArithKind::Add: out = static_cast<int64_t>(ux + uy); return true;
    case ArithKind::Sub: out = static_cast<int64_t>(ux - uy); return true;
    case ArithKind::Mul: out = static_cast<int64_t>(ux * uy); return true;
    case ArithKind::Div:
      if (y == 0) return false;
      // The smallest int64 divided by -1 does not fit and can trap, so -1 is handled as a wrapping
      // negation, which gives that smallest value back. Other quotients truncate towards zero: -7
      // / 2 is -3.
      out = y == -1 ? static_cast<int64_t>(0 - ux) : x / y;
      return true;
    case ArithKind::Mod:
      if (y == 0) return false;
      // Any remainder by -1 is 0; answering it directly avoids the same overflow in the division
      // behind %.
      out = y == -1 ? 0 : x % y;
      return true;
    case ArithKind::And: out = x & y; return true;
    case ArithKind::Or: out = x | y; return true;
    case ArithKind::Xor: out = x ^ y; return true;
    // Rem and the shifts return from Binary before calling this, but the call is still compiled
    // for them, so the switch needs a default.
    default: return true;
  }
}

// a is the count and b the value shifted. The value's class and the count's class together choose
// 32 or 64 bits, while rc decides how the outcome is stored.
template <ArithKind op>
uint8_t* Shift(uint32_t word, uint8_t* sp, int32_t consumed, SOperand& a, SOperand& b, OpClass rc) {
  bool logical = op == ArithKind::Shr && (word & 0x8000u) != 0;
  int64_t count = AsInt64(a);
  SResult r;
  r.cls = rc;
  // Only an int32 value works in 32 bits, and an int64 count is enough to move it to the 64-bit
  // branch. A real count does not widen it.
  if (b.cls == OpClass::Int32 && a.cls != OpClass::Int64) {
    uint32_t v = static_cast<uint32_t>(b.i);
    // The mask keeps the count in 0 to 31, as shifting by the full width or more is undefined in
    // C++. So 1 shifted left by 33 gives 2, and a count of -1 acts as 31.
    uint32_t n = static_cast<uint32_t>(count) & 31;
    if constexpr (op == ArithKind::Shl) v <<= n;
    else v = static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
    if (logical) v &= 0x7FFFFFFFu;
    int32_t s = static_cast<int32_t>(v);
    // rc is Double here when the count was a real: the int32 outcome is then stored as a real.
    if (rc == OpClass::Double) r.d = s;
    else r.i = s;
  } else {
    // A real value arrives here too and is truncated first: 5.9 shifted left by 1 gives 10, stored
    // as 10.0. Counts are taken modulo 64.
    uint64_t v = static_cast<uint64_t>(AsInt64(b));
    uint32_t n = static_cast<uint32_t>(count) & 63;
    if constexpr (op == ArithKind::Shl) v <<= n;
    else v = static_cast<uint64_t>(static_cast<int64_t>(v) >> n);
    if (logical) v &= 0x7FFFFFFFFFFFFFFFull;
    int64_t s = static_cast<int64_t>(v);
    if (rc == OpClass::Double) {
      r.d = static_cast<double>(s);
    } else {
      r.cls = OpClass::Int64;
      r.l = s;
    }
  }
  return PlaceArithResult(sp, consumed, a.isVar || b.isVar, r);
}

// The typed path of one instruction. The order of the tests matters: stack depth, the quick real
// case, unusable variables, strings, typed bools, then numbers. Later steps rely on the earlier
// ones having removed their cases, and each exit after the depth check leaves exactly one result
// in place of both operands.
template <ArithKind op>
uint8_t* Binary(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  uint32_t t1 = Instr_Type1(word), t2 = Instr_Type2(word);
  int32_t w1 = VM_StackWidth(t1);
  int32_t consumed = w1 + VM_StackWidth(t2);
  // Must come before the operands are read; on failure sp is returned unchanged and nothing is
  // consumed.
  if (!VM_Holds(frame, sp, consumed, ArithOpName(op))) return sp;

  SOperand a, b;  // a: operand 1 (right), b: operand 2 (left)
  VM_ReadOperand(t1, sp, a);
  VM_ReadOperand(t2, sp + w1, b);
  bool asVariable = a.isVar || b.isVar;

  // Reals (and int32 or doubles beside a real variable) are the common case.
  if constexpr (op == ArithKind::Add || op == ArithKind::Sub || op == ArithKind::Mul || op == ArithKind::Div) {
    // At least one side must be a real. Two int32 are kept out, even in variables, because they
    // must wrap in 32 bits and divide as integers further down.
    if (asVariable && (a.cls == OpClass::Double || a.cls == OpClass::Int32) &&
        (b.cls == OpClass::Double || b.cls == OpClass::Int32) &&
        (a.cls == OpClass::Double || b.cls == OpClass::Double)) {
      // b lies deeper and is the left-hand side, so x - y and x / y must take it first. Division
      // by zero here follows floating point and gives an infinity or NaN, not an error.
      double x = b.cls == OpClass::Double ? b.d : b.i;
      double y = a.cls == OpClass::Double ? a.d : a.i;
      double z = op == ArithKind::Add ? x + y : op == ArithKind::Sub ? x - y : op == ArithKind::Mul ? x * y : x / y;
      SValue v;
      VM_SetValue(v, VALUE_REAL, z);
      uint8_t* p = sp + consumed - 16;
      VM_StoreValue(p, v);
      return p;
    }
  }

  // Tested before the strings, so an undefined variable beside a text is reported as undefined and
  // not as a string problem. If both are unusable, operand 1 is named.
  if (IsVariableError(a)) return VariableError<op>(frame, sp, consumed, a, b, 1);
  if (IsVariableError(b)) return VariableError<op>(frame, sp, consumed, a, b, 2);

  if (a.cls == OpClass::String || b.cls == OpClass::String) {
    if constexpr (op == ArithKind::Add) {
      // Text joins only with text; a number on either side is an error and is not converted.
      if (a.cls != OpClass::String || b.cls != OpClass::String)
        return FailArith(frame, sp, consumed, a, b, "%s", ExecutionError(op));
      int32_t lb = VM_TextLength(b.s), la = VM_TextLength(a.s);
      if (int64_t(lb) + la > TEXT_MAX_BYTES) return TextTooLong(frame, sp, consumed, a, b, op, int64_t(lb) + la);
      SResult r;
      r.cls = OpClass::String;
      // The left text goes first. The join has to come before the releases, since giving up the
      // last reference could free the text being copied.
      r.s = VM_NewStringRecordJoin(SRefString_Text(b.s), lb, SRefString_Text(a.s), la);
      VM_ReleaseOperand(a);
      VM_ReleaseOperand(b);
      return PlaceArithResult(sp, consumed, asVariable, r);
    } else if constexpr (op == ArithKind::Mul) {
      // Repeating works one way round: the text must be the right-hand operand and the count a
      // real or int32 on the left. 3 * "ab" gives "ababab", while "ab" * 3 is an error.
      if (a.cls != OpClass::String || (b.cls != OpClass::Double && b.cls != OpClass::Int32))
        return FailArith(frame, sp, consumed, a, b, "%s", ExecutionError(op));
      int32_t n = b.cls == OpClass::Double ? VM_TruncInt32(b.d) : b.i;
      int32_t len = VM_TextLength(a.s);
      // A zero or negative count gives an empty text. The product is formed in 64 bits so the
      // limit test sees the true size.
      int64_t total = n > 0 ? int64_t(n) * len : 0;
      if (total > TEXT_MAX_BYTES) return TextTooLong(frame, sp, consumed, a, b, op, total);
      SResult r;
      r.cls = OpClass::String;
      // The null second piece only reserves total bytes and the terminator; the loop below fills
      // them.
      r.s = VM_NewStringRecordJoin(nullptr, 0, nullptr, int32_t(total));
      // With 3 * "ab", total is 6 and k runs 0, 2, 4. An empty text makes total 0, so the loop
      // never starts; otherwise a step of 0 would never end.
      for (int64_t k = 0; k < total; k += len) std::memcpy(r.s->m_pString + k, SRefString_Text(a.s), size_t(len));
      // Only a holds a text here; b is a plain number.
      VM_ReleaseOperand(a);
      return PlaceArithResult(sp, consumed, asVariable, r);
    } else {
      return StringError<op>(frame, sp, consumed, a, b);
    }
  }

  // Logical and, or, xor of two typed bools.
  if (!asVariable && a.cls == OpClass::Bool && b.cls == OpClass::Bool) {
    // Two typed bools have no sum, quotient or shift, so the other instructions report an error.
    if constexpr (!IsLogical(op)) {
      return FailArith(frame, sp, consumed, a, b, "%s", ExecutionError(op));
    } else {
      // Reduced to truth before combining, so the result is 0 or 1 whatever the stored ints are: 2
      // and 1 gives 1, where a bitwise and would give 0.
      bool x = b.i != 0, y = a.i != 0;
      SResult r;
      r.cls = OpClass::Bool;
      r.i = op == ArithKind::And ? (x && y) : op == ArithKind::Or ? (x || y) : (x != y);
      return PlaceArithResult(sp, consumed, false, r);
    }
  }
  // Beside a variable a typed bool counts as an int32.
  if (asVariable) {
    // Changing the class is enough, since both classes keep their value in i.
    if (a.cls == OpClass::Bool) a.cls = OpClass::Int32;
    if (b.cls == OpClass::Bool) b.cls = OpClass::Int32;
  }
  if (!IsNumber(a.cls) || !IsNumber(b.cls)) return FailArith(frame, sp, consumed, a, b, "%s", ExecutionError(op));

  OpClass rc = ResultClass(a.cls, b.cls);
  if constexpr (op == ArithKind::Shl || op == ArithKind::Shr) return Shift<op>(word, sp, consumed, a, b, rc);

  SResult r;
  r.cls = rc;
  // This yields the whole quotient, not what remains. Both sides are truncated first, so 7.9 by 2
  // gives 3, and a divisor of 0.5 becomes 0 and is reported as division by zero.
  if constexpr (op == ArithKind::Rem) {
    int64_t y = AsInt64(a);
    if (y == 0) return FailArith(frame, sp, consumed, a, b, "DoRem :: Divide by zero");
    int64_t x = AsInt64(b);
    int64_t q = y == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : x / y;
    // A real divided by an int64 answers an int64; an int64 divided by a real stays a real.
    if (rc == OpClass::Double && a.cls == OpClass::Int64) r.cls = OpClass::Int64;
    if (r.cls == OpClass::Double) r.d = static_cast<double>(q);
    else if (r.cls == OpClass::Int64) r.l = q;
    else r.i = static_cast<int32_t>(Wrap32(q));
    return PlaceArithResult(sp, consumed, asVariable, r);
  }
  if (rc == OpClass::Double) {
    if constexpr (IsLogical(op)) {
      // Reals are truncated to int64 for the bit operation and the outcome is turned back: 6.9 and
      // 3.2 become 6 & 3, stored as 2.0. The answer of IntegerArith can be ignored because these
      // operations never fail.
      int64_t x = AsInt64(b), y = AsInt64(a), z = 0;
      IntegerArith<op>(frame, x, y, z);
      r.d = static_cast<double>(z);
    } else {
      double x = Operand_AsDouble(b), y = Operand_AsDouble(a);
      switch (op) {
        case ArithKind::Add: r.d = x + y; break;
        case ArithKind::Sub: r.d = x - y; break;
        case ArithKind::Mul: r.d = x * y; break;
        // No zero test: a real quotient by zero is an infinity or NaN, whereas the integer
        // branches below report an error.
        case ArithKind::Div: r.d = x / y; break;
        case ArithKind::Mod:
          // A divisor this close to zero counts as zero, whatever its sign. Otherwise the result
          // takes the sign of the left side: -7.5 mod 2 is -1.5.
          if (std::fabs(y) < 1e-10) return FailArith(frame, sp, consumed, a, b, "DoMod :: Divide by zero");
          r.d = std::fmod(x, y);
          break;
        default: break;
      }
    }
    return PlaceArithResult(sp, consumed, asVariable, r);
  }
  int64_t z = 0;
  if (rc == OpClass::Int64) {
    if (!IntegerArith<op>(frame, AsInt64(b), AsInt64(a), z))
      return FailArith(frame, sp, consumed, a, b, "%s :: Divide by zero", ArithOpName(op));
    r.l = z;
  } else {
    // An int32 pair works in 32 bits: the 64-bit result wraps back.
    if (!IntegerArith<op>(frame, b.i, a.i, z))
      return FailArith(frame, sp, consumed, a, b, "%s :: Divide by zero", ArithOpName(op));
    // For example 2147483647 * 2 is 4294967294 in 64 bits and wraps to -2.
    r.i = static_cast<int32_t>(Wrap32(z));
  }
  return PlaceArithResult(sp, consumed, asVariable, r);
}

// A nonzero sub-operation picks the object-mode handler bound to this instruction. The depth is
// checked here for that path, while Binary makes its own check.
template <ArithKind op, uint8_t* (*ObjectMode)(uint32_t, uint8_t*, SVMFrame*)>
uint8_t* Dispatch(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  if (Instr_SubOp(word) != 0) {
    if (!VM_Holds(frame, sp, VM_StackWidth(Instr_Type1(word)) + VM_StackWidth(Instr_Type2(word)), ArithOpName(op)))
      return sp;
    return ObjectMode(word, sp, frame);
  }
  return Binary<op>(word, sp, frame);
}

}  // namespace

VM_HANDLER(DoAdd) { return Dispatch<ArithKind::Add, VM_AddObjectMode>(word, sp, frame); }
VM_HANDLER(DoSub) { return Dispatch<ArithKind::Sub, VM_SubObjectMode>(word, sp, frame); }
VM_HANDLER(DoMul) { return Dispatch<ArithKind::Mul, VM_MulObjectMode>(word, sp, frame); }
VM_HANDLER(DoDiv) { return Dispatch<ArithKind::Div, VM_DivObjectMode>(word, sp, frame); }
// Goes straight to Binary, so the sub-operation field has no effect on this instruction.
VM_HANDLER(DoRem) { return Binary<ArithKind::Rem>(word, sp, frame); }
VM_HANDLER(DoMod) { return Dispatch<ArithKind::Mod, VM_ModObjectMode>(word, sp, frame); }
VM_HANDLER(DoAnd) { return Dispatch<ArithKind::And, VM_AndObjectMode>(word, sp, frame); }
VM_HANDLER(DoOr) { return Dispatch<ArithKind::Or, VM_OrObjectMode>(word, sp, frame); }
VM_HANDLER(DoXor) { return Dispatch<ArithKind::Xor, VM_XorObjectMode>(word, sp, frame); }
VM_HANDLER(DoShl) { return Dispatch<ArithKind::Shl, VM_ShlObjectMode>(word, sp, frame); }
VM_HANDLER(DoShr) { return Dispatch<ArithKind::Shr, VM_ShrObjectMode>(word, sp, frame); }

// Negation in place.
VM_HANDLER(DoNeg) {
  // Checked before the split, so the object mode is also covered. The result has the operand's
  // width, which is why every path of the typed form returns sp itself.
  if (!VM_Holds(frame, sp, VM_StackWidth(Instr_Type1(word)), "DoNeg")) return sp;
  if (Instr_SubOp(word) != 0) return VM_NegObjectMode(word, sp, frame);
  switch (Instr_Type1(word)) {
    // Flips only the sign bit, so 0.0 becomes -0.0, which subtracting from zero would not give.
    case TYPE_DOUBLE: VM_Write(sp, VM_Read<uint64_t>(sp) ^ 0x8000000000000000ull); return sp;
    case TYPE_FLOAT: VM_Write(sp, VM_Read<uint32_t>(sp) ^ 0x80000000u); return sp;
    // Subtracting unsigned lets -2147483648 wrap to itself instead of overflowing. A typed bool is
    // negated as an int, so 1 becomes -1.
    case TYPE_INT32: case TYPE_BOOL: VM_Write(sp, 0u - VM_Read<uint32_t>(sp)); return sp;
    case TYPE_INT64: VM_Write(sp, 0ull - VM_Read<uint64_t>(sp)); return sp;
    case TYPE_STRING:
      // After an error the operand stays on the stack untouched, still holding its text reference.
      VM_ErrorInFrame(frame, "DoNeg :: Execution Engine - Cannot operate on string type");
      return sp;
    case TYPE_VARIABLE: {
      SValue v = VM_LoadValue(sp);
      switch (SValue_Kind(v)) {
        // A bool variable stores a real, so the same sign flip serves both; the kind is not
        // changed.
        case VALUE_REAL: case VALUE_BOOL:
          v.v64 ^= static_cast<int64_t>(0x8000000000000000ull);
          VM_StoreValue(sp, v);
          return sp;
        case VALUE_INT32:
          v.v32 = static_cast<int32_t>(0u - static_cast<uint32_t>(v.v32));
          VM_StoreValue(sp, v);
          return sp;
        case VALUE_INT64:
          v.v64 = static_cast<int64_t>(0ull - static_cast<uint64_t>(v.v64));
          VM_StoreValue(sp, v);
          return sp;
        case VALUE_STRING:
          VM_ErrorInFrame(frame, "DoNeg :1: Execution Engine - Cannot operate on string type");
          return sp;
        case VALUE_ARRAY: VM_ErrorInFrame(frame, "DoNeg :1: illegal array use"); return sp;
        case VALUE_PTR: VM_ErrorInFrame(frame, "DoNeg :1: illegal pointer use"); return sp;
        case VALUE_UNDEFINED: VM_ErrorInFrame(frame, "DoNeg :1: undefined value"); return sp;
        default: VM_ErrorInFrame(frame, "DoNeg :1: Malformed variable"); return sp;
      }
    }
    default: return sp;
  }
}

// Complement (logical not for bools) in place.
VM_HANDLER(DoNot) {
  if (!VM_Holds(frame, sp, VM_StackWidth(Instr_Type1(word)), "DoNot")) return sp;
  if (Instr_SubOp(word) != 0) return VM_NotObjectMode(word, sp, frame);
  switch (Instr_Type1(word)) {
    // The fraction is dropped before the complement: 5.7 becomes 5, then -6.0. A float goes
    // through 32 bits instead of 64.
    case TYPE_DOUBLE: VM_Write(sp, static_cast<double>(~VM_TruncInt64(VM_Read<double>(sp)))); return sp;
    case TYPE_FLOAT: VM_Write(sp, static_cast<float>(~VM_TruncInt32(VM_Read<float>(sp)))); return sp;
    case TYPE_INT32: VM_Write(sp, ~VM_Read<int32_t>(sp)); return sp;
    case TYPE_INT64: VM_Write(sp, ~VM_Read<int64_t>(sp)); return sp;
    case TYPE_BOOL: VM_Write(sp, int32_t(VM_Read<int32_t>(sp) == 0)); return sp;
    case TYPE_STRING:
      VM_ErrorInFrame(frame, "DoNot :: Execution Engine - Cannot operate on string type");
      return sp;
    case TYPE_VARIABLE: {
      // Works on a copy: the error cases return before the store at the end, so the stack keeps
      // the original value.
      SValue v = VM_LoadValue(sp);
      switch (SValue_Kind(v)) {
        case VALUE_REAL: case VALUE_BOOL: v.val = static_cast<double>(~VM_TruncInt64(v.val)); break;
        case VALUE_INT32: v.v32 = ~v.v32; break;
        case VALUE_INT64: v.v64 = ~v.v64; break;
        case VALUE_STRING:
          VM_ErrorInFrame(frame, "DoNot :: Execution Engine - Cannot operate on string type");
          return sp;
        case VALUE_ARRAY: VM_ErrorInFrame(frame, "DoNot :: illegal array use"); return sp;
        default: VM_ErrorInFrame(frame, "DoNot :: Malformed variable"); return sp;
      }
      VM_StoreValue(sp, v);
      return sp;
    }
    default: return sp;
  }
}
