// Object-runtime forms of the arithmetic, bitwise, negate and not
// instructions. Unset operands are reference errors, failed conversions
// type errors; the result is a 16-byte value in place of the operands.
#include "interpreter/vm_arith_modes.h"

#include <cmath>
#include <cstring>

#include "foundation/text.h"
#include "foundation/value_helpers.h"
#include "interpreter/object_ops.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_instruction.h"
#include "interpreter/vm_operands.h"

// Evaluates instructions by first turning stack items into SValues and then handing them to the
// conversion functions in VM_ObjectOps. The binary entry points near the end pick an operation and
// its error texts and share one routine, while negate and not follow the same steps for a single
// operand. The right operand, or the only one, lies at sp, and a left operand lies just above it.
// Operand values are owned locally once read, so an exit path has to release them before the
// result is written over their stack space. The add, subtract, multiply, divide, modulo, negate
// and not entries pass modes they don't handle to the typed Do handlers.
void VM_ItemToValue(uint32_t type, uint8_t* p, SValue& out) {
  out.flags = 0;
  out.v64 = 0;
  switch (type) {
    case TYPE_DOUBLE: out.val = VM_Read<double>(p); out.kind = VALUE_REAL; break;
    case TYPE_FLOAT: out.val = VM_Read<float>(p); out.kind = VALUE_REAL; break;
    // A 16-bit item is read as a full 32-bit word, the same as an int32.
    case TYPE_INT32: case TYPE_INT16: out.val = VM_Read<int32_t>(p); out.kind = VALUE_REAL; break;
    // A double holds integers exactly only up to 2^53, so 9007199254740993 arrives as
    // 9007199254740992.
    case TYPE_INT64: out.val = static_cast<double>(VM_Read<int64_t>(p)); out.kind = VALUE_REAL; break;
    case TYPE_BOOL: out.val = VM_Read<int32_t>(p) ? 1.0 : 0.0; out.kind = VALUE_BOOL; break;
    // The bytes are taken over without adding a reference, so the stack slot must be treated as
    // empty afterwards and only out is to be cleared.
    case TYPE_VARIABLE: std::memcpy(&out, p, sizeof out); break;
    case TYPE_STRING: case TYPE_WATCHSTRING: out.pRefString = VM_Read<SRefString*>(p); out.kind = VALUE_STRING; break;
    default: out.kind = VALUE_UNDEFINED; break;
  }
}

namespace {

// Add1 may join strings, while Add2 goes straight to numbers. Shr covers both right shifts; bit
// 0x8000 of the instruction word tells them apart.
enum class JsOp { Add1, Add2, Sub, Mul, Div, Mod, And, Or, Xor, Shl, Shr };

// Error texts of one operator. unsetRight may be null, in which case unsetLeft is raised for
// either operand; the two conversion texts have no such fallback.
struct STexts {
  const char* unsetLeft;
  const char* unsetRight;
  const char* leftConv;
  const char* rightConv;
};

// Unset is a different kind from undefined: an undefined operand passes this test and goes on to
// the conversions.
bool IsUnset(const SValue& v) { return SValue_Kind(v) == VALUE_UNSET; }

// Ends the result where the operands ended and returns its start as the new stack pointer. With 32
// bytes consumed the result starts at sp + 16; with 8 consumed it starts at sp - 8, so the stack
// grows. The bytes are copied as they are, so a string reference in v passes to the stack and the
// caller must not clear it.
uint8_t* PlaceValue(uint8_t* sp, int32_t consumed, const SValue& v) {
  uint8_t* p = sp + consumed - 16;
  std::memcpy(p, &v, sizeof v);
  return p;
}

SValue MakeRealValue(double d) {
  SValue v;
  VM_SetValue(v, VALUE_REAL, d);
  return v;
}

// Fails with a thrown error: both values released, undefined left in place.
uint8_t* Throw(bool reference, const char* text, uint8_t* sp, int32_t consumed, SValue& l, SValue& r) {
  // The throw hooks return here like ordinary calls, so the stack still has to be left in a valid
  // shape and callers must return the resulting pointer at once.
  if (reference) VM_ObjectOps.throwReferenceError(text);
  else VM_ObjectOps.throwTypeError(text);
  SValue_Clear(l);
  SValue_Clear(r);
  return PlaceValue(sp, consumed, SValue_MakeUndefined());
}

// Remainder with the sign of the dividend, as in script: -7 and 3 give -1. A zero divisor or an
// infinite dividend gives NaN rather than an error.
double Mod(double x, double y) {
  if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return NAN;
  // Returning x itself keeps the sign of a negative zero, and makes 5 modulo infinity 5.
  if (std::isinf(y) || x == 0) return x;
  return std::fmod(x, y);
}

// Common path of the two-operand instructions: read both items, reject unset ones, convert,
// release the operands, compute, place the result. Conversions run left before right, and a
// failure on the left leaves the right unconverted.
uint8_t* ObjectModeBinary(JsOp op, const STexts& t, uint32_t word, uint8_t* sp) {
  uint32_t t1 = Instr_Type1(word), t2 = Instr_Type2(word);
  int32_t w1 = VM_StackWidth(t1);
  int32_t consumed = w1 + VM_StackWidth(t2);
  SValue r, l;
  VM_ItemToValue(t1, sp, r);
  VM_ItemToValue(t2, sp + w1, l);
  // With both operands unset, the error names the left one.
  if (IsUnset(l)) return Throw(true, t.unsetLeft, sp, consumed, l, r);
  if (IsUnset(r)) return Throw(true, t.unsetRight ? t.unsetRight : t.unsetLeft, sp, consumed, l, r);

  // Whether this add joins or sums can only be decided once both sides are primitives, since an
  // object may turn into a string.
  if (op == JsOp::Add1) {
    SValue pl{}, pr{};
    if (VM_ObjectOps.toPrimitive(pl, l, 0) != 0)
      return Throw(false, "Could not convert left-hand-side of add operator to a primitive", sp, consumed, l, r);
    if (VM_ObjectOps.toPrimitive(pr, r, 0) != 0) {
      // Throw releases only l and r, so the left primitive already made must be released here.
      SValue_Clear(pl);
      return Throw(false, "Could not convert right-hand-side of add operator to a primitive", sp, consumed, l, r);
    }
    SValue_Clear(l);
    SValue_Clear(r);
    // One string is enough to join: the string "1" plus the number 2 gives "12", where Add2 would
    // give 3.
    if (SValue_Kind(pl) == VALUE_STRING || SValue_Kind(pr) == VALUE_STRING) {
      SValue sl{}, sr{};
      VM_ObjectOps.toString(sl, pl);
      VM_ObjectOps.toString(sr, pr);
      int32_t ll = VM_TextLength(sl.pRefString), lr = VM_TextLength(sr.pRefString);
      // The sum is taken in 64 bits, because two int32 lengths of 2000000000 each would overflow
      // an int32.
      if (int64_t(ll) + lr > TEXT_MAX_BYTES) {
        SValue_Clear(sl);
        SValue_Clear(sr);
        // l and r were cleared above, so the primitives are passed as the values to release.
        return Throw(false, "Could not add: the joined text would be longer than a text may be", sp, consumed, pl, pr);
      }
      SValue out;
      out.flags = 0;
      out.kind = VALUE_STRING;
      // The join reads the texts held by sl and sr, so it has to come before they are cleared.
      out.pRefString = VM_NewStringRecordJoin(SRefString_Text(sl.pRefString), ll, SRefString_Text(sr.pRefString), lr);
      SValue_Clear(sl);
      SValue_Clear(sr);
      SValue_Clear(pl);
      SValue_Clear(pr);
      return PlaceValue(sp, consumed, out);
    }
    // The primitives become the operands of the numeric path, whose clears and error exits then
    // release them; pl and pr must not be cleared as well.
    l = pl;
    r = pr;
  }

  bool bitwise = op == JsOp::And || op == JsOp::Or || op == JsOp::Xor || op == JsOp::Shl || op == JsOp::Shr;
  SValue nl{}, nr{};
  if (bitwise) {
    bool logical = op == JsOp::Shr && (word & 0x8000u) != 0;
    bool shift = op == JsOp::Shl || op == JsOp::Shr;
    int left = logical ? VM_ObjectOps.toUint32(nl, l) : VM_ObjectOps.toInt32(nl, l);
    if (left != 0) return Throw(false, t.leftConv, sp, consumed, l, r);
    // A shift count is converted as unsigned for both shift directions, even when the left side is
    // signed.
    int right = (logical || shift) ? VM_ObjectOps.toUint32(nr, r) : VM_ObjectOps.toInt32(nr, r);
    if (right != 0) return Throw(false, t.rightConv, sp, consumed, l, r);
    SValue_Clear(l);
    SValue_Clear(r);
    // Going through int64 keeps negative numbers defined: -1 becomes 0xFFFFFFFF, whereas
    // converting a negative double directly to uint32_t is undefined in C++.
    uint32_t x = static_cast<uint32_t>(static_cast<int64_t>(nl.val)), y = static_cast<uint32_t>(static_cast<int64_t>(nr.val));
    double z = 0;
    switch (op) {
      case JsOp::And: z = static_cast<int32_t>(x & y); break;
      case JsOp::Or: z = static_cast<int32_t>(x | y); break;
      case JsOp::Xor: z = static_cast<int32_t>(x ^ y); break;
      // Only the low five bits of the count are used, as a C++ shift by 32 or more is undefined: 1
      // << 33 gives 2. Shifting the unsigned x and casting afterwards lets 1 << 31 become
      // -2147483648.
      case JsOp::Shl: z = static_cast<int32_t>(x << (y & 31)); break;
      default:
        // For -8 shifted by 28, the logical form gives 15 and the signed form -1. The logical
        // result stays unsigned and can reach 4294967295, which the double holds exactly.
        z = logical ? static_cast<double>(x >> (y & 31)) : static_cast<double>(static_cast<int32_t>(x) >> (y & 31));
        break;
    }
    return PlaceValue(sp, consumed, MakeRealValue(z));
  }

  if (VM_ObjectOps.toNumber(nl, l) != 0) return Throw(false, t.leftConv, sp, consumed, l, r);
  if (VM_ObjectOps.toNumber(nr, r) != 0) return Throw(false, t.rightConv, sp, consumed, l, r);
  SValue_Clear(l);
  SValue_Clear(r);
  double x = nl.val, y = nr.val, z = 0;
  switch (op) {
    case JsOp::Add1: case JsOp::Add2: z = x + y; break;
    case JsOp::Sub: z = x - y; break;
    case JsOp::Mul: z = x * y; break;
    // Division by zero raises no error here: 1 / 0 gives infinity and 0 / 0 gives NaN.
    case JsOp::Div: z = x / y; break;
    default: z = Mod(x, y); break;
  }
  return PlaceValue(sp, consumed, MakeRealValue(z));
}

constexpr STexts kAdd1{"could not find variable before '+' operator", "could not find variable after '+' operator",
                       "Could not convert left-hand-side of add operator to a number",
                       "Could not convert right-hand-side of add operator to a number"};
constexpr STexts kAdd2{"could not find variable before '+'", "could not find variable after '+'",
                       "Could not convert left-hand-side of add operator to a number # 2",
                       "Could not convert right-hand-side of add operator to a number # 2"};
constexpr STexts kSub{"could not find variable before '-'", "could not find variable after '-'",
                      "Could not convert left-hand-side of subtraction operator to a number",
                      "Could not convert right-hand-side of subtraction operator to a number"};
constexpr STexts kMul{"could not find lhs variable on multiply", nullptr,
                      "Could not convert left-hand-side of '*' operator to a number",
                      "Could not convert right-hand-side of '*' operator to a number"};
constexpr STexts kDiv{"could not find lhs variable on div", nullptr,
                      "Could not convert left-hand-side of '*' operator to a number",
                      "Could not convert right-hand-side of '*' operator to a number"};
constexpr STexts kMod{"could not find lhs variable on mod", nullptr,
                      "Could not convert left-hand-side of '%' operator to a number",
                      "Could not convert right-hand-side of '%' operator to a number"};
constexpr STexts kAnd{"could not find variable before '&'", "could not find variable after '&'",
                      "DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"};
constexpr STexts kOr{"could not find variable before '|'", "could not find variable after '|'",
                     "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
constexpr STexts kXor{"could not find variable before '^'", "could not find variable after '^'",
                      "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
constexpr STexts kShl{"could not find variable before '<<'", "could not find variable after '<<'",
                      "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
constexpr STexts kShrUnsigned{"could not find variable before '>>'", "could not find variable after '>>'",
                              "DoOr - could not convert lhs expr to a number #1",
                              "DoOr - could not convert rhs expr to a number #1"};
constexpr STexts kShr{"could not find variable before '>>'", "could not find variable after '>>'",
                      "DoOr - could not convert lhs expr to a number #2",
                      "DoOr - could not convert rhs expr to a number #2"};

}  // namespace

// Modes other than 1 (and 2 for the add) act as the typed form.
uint8_t* VM_AddObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  uint32_t mode = Instr_SubOp(word);
  if (mode == 1) return ObjectModeBinary(JsOp::Add1, kAdd1, word, sp);
  if (mode == 2) return ObjectModeBinary(JsOp::Add2, kAdd2, word, sp);
  // Clearing bits 8-11 hands the typed handler a word with mode 0, while its type and opcode bits
  // stay as they were.
  return DoAdd(word & ~0xF00u, sp, nullptr, frame);
}
uint8_t* VM_SubObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  if (Instr_SubOp(word) == 1) return ObjectModeBinary(JsOp::Sub, kSub, word, sp);
  return DoSub(word & ~0xF00u, sp, nullptr, frame);
}
uint8_t* VM_MulObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  if (Instr_SubOp(word) == 1) return ObjectModeBinary(JsOp::Mul, kMul, word, sp);
  return DoMul(word & ~0xF00u, sp, nullptr, frame);
}
uint8_t* VM_DivObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  if (Instr_SubOp(word) == 1) return ObjectModeBinary(JsOp::Div, kDiv, word, sp);
  return DoDiv(word & ~0xF00u, sp, nullptr, frame);
}
uint8_t* VM_ModObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  if (Instr_SubOp(word) == 1) return ObjectModeBinary(JsOp::Mod, kMod, word, sp);
  return DoMod(word & ~0xF00u, sp, nullptr, frame);
}
// The bitwise and shift entries don't look at the mode, so they have no typed fallback and don't
// need the frame.
uint8_t* VM_AndObjectMode(uint32_t word, uint8_t* sp, SVMFrame*) { return ObjectModeBinary(JsOp::And, kAnd, word, sp); }
uint8_t* VM_OrObjectMode(uint32_t word, uint8_t* sp, SVMFrame*) { return ObjectModeBinary(JsOp::Or, kOr, word, sp); }
uint8_t* VM_XorObjectMode(uint32_t word, uint8_t* sp, SVMFrame*) { return ObjectModeBinary(JsOp::Xor, kXor, word, sp); }
uint8_t* VM_ShlObjectMode(uint32_t word, uint8_t* sp, SVMFrame*) { return ObjectModeBinary(JsOp::Shl, kShl, word, sp); }
uint8_t* VM_ShrObjectMode(uint32_t word, uint8_t* sp, SVMFrame*) {
  // The bit tested here also selects the logical shift in ObjectModeBinary, so the texts and the
  // operation must keep using the same one.
  return ObjectModeBinary(JsOp::Shr, (word & 0x8000u) ? kShrUnsigned : kShr, word, sp);
}

// Mode 1 negates and mode 2 is unary plus, which only converts: from the string "5" they give -5
// and 5.
uint8_t* VM_NegObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  uint32_t mode = Instr_SubOp(word);
  if (mode != 1 && mode != 2) return DoNeg(word & ~0xF00u, sp, nullptr, frame);
  uint32_t t1 = Instr_Type1(word);
  int32_t consumed = VM_StackWidth(t1);
  // Throw releases two values; none fills the place of the second operand.
  SValue v, none = SValue_MakeUndefined();
  VM_ItemToValue(t1, sp, v);
  if (IsUnset(v))
    return Throw(true, mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2",
                 sp, consumed, v, none);
  SValue n{};
  if (VM_ObjectOps.toNumber(n, v) != 0) return Throw(false, "Unary - could not convert expr to a number", sp, consumed, v, none);
  SValue_Clear(v);
  return PlaceValue(sp, consumed, MakeRealValue(mode == 1 ? -n.val : n.val));
}

// Mode 1 is the logical not and leaves a 4-byte bool; mode 2 is the bitwise not and leaves a
// 16-byte real.
uint8_t* VM_NotObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  uint32_t mode = Instr_SubOp(word);
  if (mode != 1 && mode != 2) return DoNot(word & ~0xF00u, sp, nullptr, frame);
  uint32_t t1 = Instr_Type1(word);
  int32_t consumed = VM_StackWidth(t1);
  SValue v, none = SValue_MakeUndefined();
  VM_ItemToValue(t1, sp, v);
  if (IsUnset(v)) {
    const char* text =
        mode == 1 ? "could not find lhs variable in logical not" : "could not find lhs variable in binary not";
    if (mode != 1) return Throw(true, text, sp, consumed, v, none);
    VM_ObjectOps.throwReferenceError(text);  // the logical form still leaves its bool
    // As undefined counts as false in script, an unset operand makes the logical not leave 1 even
    // though the error was thrown.
    v.kind = VALUE_UNDEFINED;
  }
  if (mode == 1) {
    bool b = VM_ObjectOps.toBoolean(v);
    SValue_Clear(v);
    // The bool is aligned to the end of the operand's space: a 16-byte operand puts it at sp + 12,
    // a 4-byte one at sp.
    uint8_t* p = sp + consumed - 4;
    VM_Write(p, int32_t(!b));
    return p;
  }
  SValue n{};
  if (VM_ObjectOps.toInt32(n, v) != 0) return Throw(false, "Unary ~ could not convert expr to a number", sp, consumed, v, none);
  SValue_Clear(v);
  // toInt32 has already brought the number into int32 range, so the cast is exact: ~5 gives -6.
  return PlaceValue(sp, consumed, MakeRealValue(~static_cast<int32_t>(n.val)));
}
