// Math's functions, Number and Boolean called as functions and their
// prototypes' methods, and the error types' toString.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "objects/js_conversions.h"
#include "objects/js_library.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// ToNumber of an argument: true with the number, false when the method ends
// (TypeError thrown, or an exception pending).
bool NumberArg(const SValue& value, double& out) {
  SValue n;
  JS_SetReal(n, 0);
  int r = JS_ToNumber(n, value);
  // Code 1 is a failed conversion that has not thrown yet, so the TypeError is raised here. Any
  // other nonzero code ends the method without a second exception.
  if (r == 1) JS_ThrowTypeError("NoMessage");
  if (r != 0) return false;
  out = n.val;
  return true;
}

// Shared body of the one-argument Math functions, with the operation F fixed at compile time. A
// missing argument gives NaN, further arguments are ignored, and a failed conversion leaves result
// untouched.
template <double (*F)(double)>
void OneArgument(SValue& result, int argc, SValue* args) {
  if (argc < 1) {
    JS_ResultReal(result, JS_NaN());
    return;
  }
  double x;
  if (NumberArg(args[0], x)) JS_ResultReal(result, F(x));
}

double Abs(double x) { return std::fabs(x); }
double Round(double x) {
  // The limit is 2 to the power 52, from which doubles have no fraction bits. The test also keeps
  // NaN, infinities and huge values away from llrint, whose result is unspecified when it does not
  // fit the integer type.
  if (!std::isfinite(x) || std::fabs(x) >= 4503599627370496.0) return x;  // already integral (or NaN)
  return double(std::llrint(x));
}

// y converts to a 32-bit integer unchanged and is odd.
bool OddInteger(double y) {
  // The range test comes first so that the cast below is defined. It is written negated so that
  // NaN, which fails every comparison, is turned away as well.
  if (!(std::fabs(y) < 2147483648.0) || y != std::trunc(y)) return false;
  return (int32_t(y) & 1) != 0;
}

std::string NumberText(double d) {
  char buffer[JS_NUMBER_TEXT_SIZE];
  return JS_NumberText(d, buffer);
}

// The this object's "[[PrimitiveValue]]" as a real (0 when missing).
double PrimitiveNumber(CGameInstance* self) {
  SValue v;
  JS_GetOwnByPrototypeOps(JS_SelfObject(self), &v, "[[PrimitiveValue]]");
  return JS_IsNumberKind(SValue_Kind(v)) ? JS_NumberOf(v) : 0.0;
}

// The format must take a precision and then a double. The first snprintf only measures, the second
// writes: "%.*f" with 2 and 1.5 measures 4 and yields "1.50". The extra byte in the second size is
// the string's own terminator.
std::string Printf(const char* format, int digits, double value) {
  int n = std::snprintf(nullptr, 0, format, digits, value);
  std::string text(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, digits, value);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- Math

VANTOR_BUILTIN(JS_Math_abs) { (void)self, (void)other; OneArgument<Abs>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_acos) { (void)self, (void)other; OneArgument<std::acos>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_asin) { (void)self, (void)other; OneArgument<std::asin>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_atan) { (void)self, (void)other; OneArgument<std::atan>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_ceil) { (void)self, (void)other; OneArgument<std::ceil>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_cos) { (void)self, (void)other; OneArgument<std::cos>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_exp) { (void)self, (void)other; OneArgument<std::exp>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_floor) { (void)self, (void)other; OneArgument<std::floor>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_log) { (void)self, (void)other; OneArgument<std::log>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_round) { (void)self, (void)other; OneArgument<Round>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_sin) { (void)self, (void)other; OneArgument<std::sin>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_sqrt) { (void)self, (void)other; OneArgument<std::sqrt>(result, argc, args); }
VANTOR_BUILTIN(JS_Math_tan) { (void)self, (void)other; OneArgument<std::tan>(result, argc, args); }

VANTOR_BUILTIN(JS_Math_atan2) {
  (void)self, (void)other;
  if (argc < 2) {
    JS_ResultReal(result, JS_NaN());
    return;
  }
  double y, x;
  // The arguments are converted in order, and a failure on the first leaves the second
  // unconverted.
  if (NumberArg(args[0], y) && NumberArg(args[1], x)) JS_ResultReal(result, std::atan2(y, x));
}

namespace {

// The start value is the identity of the operation, so max with no arguments gives -Infinity and
// min gives Infinity.
void MathExtreme(SValue& result, int argc, SValue* args, bool max) {
  double running = max ? -JS_Infinity() : JS_Infinity();
  for (int i = 0; i < argc; ++i) {
    double x;
    if (!NumberArg(args[i], x)) return;
    // Once NaN is met it stays the answer, but the loop goes on converting, because a later
    // argument may still throw. For max of 1, NaN and 5 the running value goes 1, NaN, NaN.
    if (std::isnan(running)) continue;
    if (std::isnan(x) || (max ? x > running : x < running)) running = x;
  }
  JS_ResultReal(result, running);
}

}  // namespace

VANTOR_BUILTIN(JS_Math_max) { (void)self, (void)other; MathExtreme(result, argc, args, true); }
VANTOR_BUILTIN(JS_Math_min) { (void)self, (void)other; MathExtreme(result, argc, args, false); }

// The special cases are settled before std::pow because C answers some of them differently: there
// pow(1, NaN) and pow(-1, infinity) are 1, here both are NaN. The order of the tests matters too,
// since a zero exponent gives 1 even for a NaN base and so must precede the test of x.
double JS_MathPow(double x, double y) {
  const double inf = JS_Infinity();
  if (std::isnan(y)) return JS_NaN();
  if (y == 0) return 1;
  if (std::isnan(x)) return JS_NaN();
  if (std::isinf(y)) {
    // Only the magnitude of the base counts for an infinite exponent: 2 grows to infinity and 0.5
    // shrinks to 0, and a negative exponent swaps the two.
    double a = std::fabs(x);
    if (a > 1) return y > 0 ? inf : 0.0;
    if (a == 1) return JS_NaN();
    return y > 0 ? 0.0 : inf;
  }
  // A negative infinite base keeps its sign only for odd exponents: -Infinity to the power 3 is
  // -Infinity, to the power 2 Infinity, and to the power -3 negative zero.
  if (std::isinf(x)) {
    if (x > 0) return y > 0 ? inf : 0.0;
    if (y > 0) return OddInteger(y) ? -inf : inf;
    return OddInteger(y) ? -0.0 : 0.0;
  }
  if (x != 0) {
    if (x < 0 && !(std::fabs(y) < 2147483648.0 && y == std::trunc(y))) return JS_NaN();
    return std::pow(x, y);
  }
  // Negative zero compares equal to zero, so signbit is needed to tell them apart. Positive zero
  // to the power -3 gives Infinity, negative zero gives -Infinity.
  if (!std::signbit(x)) return y > 0 ? 0.0 : inf;
  if (y > 0) return OddInteger(y) ? -0.0 : 0.0;
  return OddInteger(y) ? -inf : inf;
}

VANTOR_BUILTIN(JS_Math_pow) {
  (void)self, (void)other;
  if (argc < 2) {
    JS_ResultReal(result, JS_NaN());
    return;
  }
  double x, y;
  if (NumberArg(args[1], y) && NumberArg(args[0], x)) JS_ResultReal(result, JS_MathPow(x, y));
}

VANTOR_BUILTIN(JS_Math_random) {
  (void)self, (void)other, (void)argc, (void)args;
  JS_ResultReal(result, double(std::rand()) * (1.0 / 2147483647.0));
}

// ---------------------------------------------------------------- Number

VANTOR_BUILTIN(JS_NumberCall) {
  (void)self, (void)other;
  // A call without an argument gives 0, not the NaN of the Math functions, which is why
  // OneArgument is not used here.
  if (argc < 1) {
    JS_ResultReal(result, 0);
    return;
  }
  SValue n;
  JS_SetReal(n, 0);
  int r = JS_ToNumber(n, args[0]);
  if (r == 1) JS_ThrowTypeError("Could not convert to a number");
  if (r == 0) JS_ResultReal(result, n.val);
}

// Writes the sign, then the integer digits by repeated division, then the fraction digits by
// repeated multiplication. Negative zero is not below 0, so it prints as "0". The caller must keep
// radix within 2 to 36, the range that kDigits covers.
std::string JS_NumberToRadix(double value, int radix) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Enough for the integer digits of the largest double in base 2 and a
  // fraction that does not end within them.
  constexpr int kMaxFractionDigits = 1100;
  if (std::isnan(value)) return "NaN";
  // Infinity has to leave before the digit loop, where fmod would give NaN and no usable digit
  // index.
  if (std::isinf(value)) return NumberText(value);
  std::string text;
  if (value < 0) {
    text += '-';
    value = -value;
  }
  double integer = std::floor(value);
  double fraction = value - integer;
  std::string digits;
  if (integer == 0) digits = "0";
  // Digits come out lowest first and are reversed when appended. For 26 in radix 16 the remainders
  // are 10 and then 1, giving "a1", which becomes "1a".
  while (integer > 0) {
    double remainder = std::fmod(integer, radix);
    digits += kDigits[int(remainder)];
    integer = std::floor((integer - remainder) / radix);
  }
  text.append(digits.rbegin(), digits.rend());
  if (fraction > 0) {
    text += '.';
    // Each multiplication moves the next digit in front of the point. For 0.625 in radix 2 the
    // digits are 1, 0 and 1, after which the fraction is 0 and the loop ends.
    for (int i = 0; fraction > 0 && i < kMaxFractionDigits; ++i) {
      fraction *= radix;
      double d = std::floor(fraction);
      text += kDigits[int(d)];
      fraction -= d;
    }
  }
  return text;
}

VANTOR_BUILTIN(JS_Number_toString) {
  (void)other;
  if (!JS_ClassIs(JS_SelfObject(self), "Number")) {
    JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    return;
  }
  double value = PrimitiveNumber(self);
  double radix = 10;
  if (argc == 1 && SValue_Kind(args[0]) != VALUE_UNDEFINED) {
    if (JS_ToIntegerArg(args[0], radix) != 0) return;
  }
  // Radix 10 takes the runtime's usual number text instead of the digit-by-digit expansion.
  if (radix == 10) {
    JS_ResultString(result, NumberText(value));
    return;
  }
  // Runs before the cast to int below, because JS_ToIntegerArg lets infinities through. A NaN
  // radix arrives as 0 and is refused here.
  if (radix < 2 || radix > 36) {
    JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    return;
  }
  JS_ResultString(result, JS_NumberToRadix(value, int(radix)));
}

VANTOR_BUILTIN(JS_Number_toLocaleString) {
  (void)other, (void)argc, (void)args;
  if (!JS_ClassIs(JS_SelfObject(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_ResultString(result, NumberText(PrimitiveNumber(self)));
}

VANTOR_BUILTIN(JS_Number_valueOf) {
  (void)other, (void)argc, (void)args;
  if (!JS_ClassIs(JS_SelfObject(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_ResultReal(result, PrimitiveNumber(self));
}

VANTOR_BUILTIN(JS_Number_toFixed) {
  (void)other;
  double f = 0;
  if (argc > 0 && JS_ToIntegerArg(args[0], f) != 0) return;
  // Infinite digit counts survive the conversion, so this test must come before int(f). It also
  // bounds the length of the printed text.
  if (f < 0 || f > 20) {
    JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    return;
  }
  double value = PrimitiveNumber(self);
  // NaN and magnitudes from 1e21 up, infinities included, never reach printf, so its own spellings
  // for them do not appear.
  if (std::isnan(value)) JS_ResultString(result, "NaN");
  else if (std::fabs(value) >= 1e21) JS_ResultString(result, NumberText(value));
  else JS_ResultString(result, Printf("%.*f", int(f), value));
}

VANTOR_BUILTIN(JS_Number_toExponential) {
  (void)other;
  double f = 5;
  // An explicit undefined keeps the default of five digits, just like a missing argument.
  if (argc > 0 && SValue_Kind(args[0]) != VALUE_UNDEFINED && JS_ToIntegerArg(args[0], f) != 0) return;
  if (f < 0 || f > 20) {
    JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
    return;
  }
  double value = PrimitiveNumber(self);
  if (std::isnan(value)) JS_ResultString(result, "NaN");
  else JS_ResultString(result, Printf("%.*e", int(f), value));
}

VANTOR_BUILTIN(JS_Number_toPrecision) {
  (void)other;
  double value = PrimitiveNumber(self);
  // Without a precision the plain number text is returned, before any range test applies.
  if (argc < 1 || SValue_Kind(args[0]) == VALUE_UNDEFINED) {
    JS_ResultString(result, NumberText(value));
    return;
  }
  double p;
  if (JS_ToIntegerArg(args[0], p) != 0) return;
  if (p < 1 || p > 20) {
    JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    return;
  }
  if (std::isnan(value)) {
    JS_ResultString(result, "NaN");
    return;
  }
  std::string text = Printf("%.*g", int(p), value);
  // The %g format drops trailing zeros, so a whole number can come out shorter than asked. For 5
  // with precision 3 the text is "5", and printing again with 3 - 1 = 2 decimals gives "5.00".
  if (int(p) > int(text.size()) && text.find('.') == std::string::npos)
    text = Printf("%.*f", int(p) - int(text.size()), value);
  JS_ResultString(result, text);
}

// ---------------------------------------------------------------- Boolean

VANTOR_BUILTIN(JS_BooleanCall) {
  (void)self, (void)other;
  // With no argument the answer stays false.
  bool b = false;
  if (argc > 0) {
    const SValue& v = args[0];
    switch (SValue_Kind(v)) {
      case VALUE_REAL: case VALUE_BOOL: b = v.val != 0 && !std::isnan(v.val); break;
      case VALUE_INT32: b = v.v32 != 0; break;
      case VALUE_INT64: b = v.v64 != 0; break;
      // Only emptiness counts for strings, so "0" and "false" are both true.
      case VALUE_STRING: b = JS_TextOf(v)[0] != '\0'; break;
      case VALUE_UNDEFINED: case VALUE_NULL: b = false; break;
      case VALUE_OBJECT: b = true; break;
      default: VM_Error("unhandled type (%d) for JS_ToBoolean", int(SValue_Kind(v))); break;
    }
  }
  JS_ResultBool(result, b);
}

namespace {

bool PrimitiveBool(CGameInstance* self) {
  SValue v;
  JS_GetOwnByPrototypeOps(JS_SelfObject(self), &v, "[[PrimitiveValue]]");
  uint32_t k = SValue_Kind(v);
  // A bool keeps its state in val and is read directly, while number kinds go through JS_NumberOf.
  // A missing or other kind of value counts as false.
  return (k == VALUE_BOOL || JS_IsNumberKind(k)) && (k == VALUE_BOOL ? v.val != 0 : JS_NumberOf(v) != 0);
}

}  // namespace

VANTOR_BUILTIN(JS_Boolean_toString) {
  (void)other, (void)argc, (void)args;
  if (!JS_ClassIs(JS_SelfObject(self), "Boolean")) {
    JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    return;
  }
  JS_ResultString(result, PrimitiveBool(self) ? "true" : "false");
}

VANTOR_BUILTIN(JS_Boolean_valueOf) {
  (void)other, (void)argc, (void)args;
  if (!JS_ClassIs(JS_SelfObject(self), "Boolean")) {
    JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    return;
  }
  JS_ResultBool(result, PrimitiveBool(self));
}

// ---------------------------------------------------------------- errors

VANTOR_BUILTIN(JS_ErrorToString) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  if (!JS_ClassIs(o, "Error")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  std::string parts[2];
  const char* names[2] = {"name", "message"};
  for (int i = 0; i < 2; ++i) {
    SValue v, text;
    JS_GetProperty(o, &v, names[i]);
    // A property that was not found is handed to the conversion as undefined, since unset only
    // marks absence.
    if (SValue_Kind(v) == VALUE_UNSET) JS_SetUndefined(v);
    int r = JS_ToStringValue(text, v);
    SValue_Clear(v);
    // An exception from the property's own conversion ends the method, with result left alone.
    // Code 1 instead leaves this part empty and the loop goes on.
    if (r == 2) return;
    if (r == 0) parts[i] = JS_TextOf(text);
    SValue_Clear(text);
  }
  // The separator appears only between two non-empty parts: "TypeError" and "bad" give "TypeError:
  // bad", while a lone part stands by itself. With both empty the result is an empty string.
  if (!parts[0].empty() && !parts[1].empty()) JS_ResultString(result, parts[0] + ": " + parts[1]);
  else if (!parts[0].empty()) JS_ResultString(result, parts[0]);
  else JS_ResultString(result, parts[1]);
}

CFunctionObject* JS_RegisterErrorType(const char* name, TBuiltinHandler function, CObjectBase** out,
                                      CObjectBase* parent) {
  CObjectBase* prototype = JS_NewPlainObject("[[Error]]", parent);
  if (out) *out = prototype;
  // The prototype must survive the allocations below, and a caller may pass no out to keep it in.
  CGCOwnerHold hold(prototype);
  JS_AddStringProperty(prototype, "name", name, 6);
  JS_AddStringProperty(prototype, "message", "", 6);
  JS_NewNativeFunction(prototype, "toString", JS_ErrorToString, 0, 6);
  CFunctionObject* constructor = JS_NewFunctionObject(function, 0);
  // The same handler serves a plain call and a construction, so both forms run the same code.
  constructor->m_constructHook = function;
  SValue p;
  JS_SetObject(p, prototype);
  // This store and the next link the pair both ways: the constructor to its prototype, and the
  // prototype back through "constructor".
  JS_StoreById(constructor, 0, p, 6);
  JS_AddObjectProperty(prototype, "constructor", constructor, 0);
  return constructor;
}
