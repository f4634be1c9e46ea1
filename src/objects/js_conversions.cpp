/*
 * Converts script values to booleans, numbers, texts, primitives and wrapper objects, and builds
 * the global isNaN, isFinite, parseInt and parseFloat on those conversions. An object is first
 * reduced to a primitive by calling its valueOf and toString methods, so turning one into text can
 * run script code and end in an exception. That outcome travels upward as a status: 1 leaves the
 * choice of TypeError to the caller, while 2 means an exception is already in flight. The native
 * functions have no status to return, so when converting their first argument throws they leave
 * their result untouched.
 */
#include "objects/js_conversions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "objects/js_calls.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"
#include "objects/number_format.h"

namespace {

// VALUE_UNSET is not in the list, so F_JS_ToPrimitive reports an unset value as an error instead
// of passing it through.
bool IsPrimitiveKind(uint32_t kind) {
  switch (kind) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64: case VALUE_NULL:
    case VALUE_BOOL:
      return true;
    default: return false;
  }
}

void CopyFresh(SValue& out, const SValue& value) {
  // The kind is written first so that SValue_Copy meets a destination with a defined kind that
  // owns nothing, even when the caller's out was never initialised.
  out.kind = VALUE_UNDEFINED;
  SValue_Copy(out, value);
}

void StoreUtf16(CObjectBase* object, const char* text) {
  // Held until the cell owns it: a refused allocation in the conversion is
  // the run's error, and the copy must not outlive it.
  auto copy = std::make_unique<SUtf16Text>();
  JS_Utf16Units(text, copy->text);
  SValue v;
  v.ptr = static_cast<SValueOwned*>(copy.release());
  v.flags = 0;
  v.kind = VALUE_PTR;
  SValue* cell = JS_OwnCell(object, JS_NameId(object, "[[PrimitiveValue_UTF16]]", true));
  // The cell may already hold an owned value, which is freed before it is overwritten so that
  // storing a second text does not leak the first.
  if (SValue_NeedsRelease(*cell)) SValue_Free(*cell);
  *cell = v;
  // This comes after the assignment, which would otherwise put the zero flags of v over it.
  cell->flags = JS_OWNED_POINTER;
}

}  // namespace

// ---------------------------------------------------------------- ToBoolean, ToNumber helpers

bool JS_ToBoolean(const SValue& value) {
  // Reals and bools share the val field, and NaN counts as false. A string is true as soon as it
  // has a first character, so "0" is true, and so is an object, even a Boolean wrapper that holds
  // false.
  switch (SValue_Kind(value)) {
    case VALUE_UNDEFINED: case VALUE_NULL: case VALUE_UNSET: return false;
    case VALUE_REAL: case VALUE_BOOL: return value.val != 0 && !std::isnan(value.val);
    case VALUE_INT32: return value.v32 != 0;
    case VALUE_INT64: return value.v64 != 0;
    case VALUE_STRING: return value.pRefString && value.pRefString->m_pString && value.pRefString->m_pString[0];
    case VALUE_OBJECT: return true;
    default:
      VM_Error("unhandled type (%d) for JS_ToBoolean", int(SValue_Kind(value)));
      return false;
  }
}

bool JS_IsNotFinite(double d) {
  // The eleven exponent bits of a double are all ones only for the infinities and NaN. For 1.0
  // they are 0x3FF, so the answer is false.
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return ((bits >> 52) & 0x7FF) == 0x7FF;
}

// ---------------------------------------------------------------- ToPrimitive

int JS_Object_DefaultValue(CObjectBase* object, SValue& out, int32_t hint) {
  // Hint 1 asks for text on every class. A Date also prefers text for a hint other than 0, 7 and
  // 10, so with such a hint it calls toString first where a plain object calls valueOf first.
  bool stringFirst = hint == 1 || (hint != 0 && hint != 7 && hint != 10 && object->m_pClassName &&
                                   std::strcmp(object->m_pClassName, "Date") == 0);
  const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
  for (const char* name : order) {
    SValue method;
    // The lookup sits inside the loop, so the second method is read only after the first gave no
    // primitive, and it sees any change the first call made to the object.
    JS_GetProperty(object, &method, name);
    uint32_t k = SValue_Kind(method);
    if (k == VALUE_OBJECT && method.pObj && method.pObj->m_kind == OBJECT_KIND_FUNCTION) {
      SValue result;
      JS_SetUndefined(result);
      int r = JS_CallFunction(object, &result, static_cast<CFunctionObject*>(method.pObj), 0, nullptr);
      if (r == 2) {
        SValue_Clear(result);
        return 2;
      }
      // Only a primitive ends the search: an object result is dropped and the other method gets
      // its turn. On success out takes over the result, which is why it is not cleared on this
      // path.
      if (IsPrimitiveKind(SValue_Kind(result))) {
        out = result;
        return 0;
      }
      SValue_Clear(result);
    } else if (k != VALUE_UNSET && !IsPrimitiveKind(k) && k != VALUE_OBJECT) {
      VM_Error("unhandled type for JS_IsCallable %d", int(k));
    }
    SValue_Clear(method);
  }
  // Neither method gave a primitive, for example because both returned objects.
  return 1;
}

int F_JS_ToPrimitive(SValue& out, const SValue& value, int32_t hint) {
  uint32_t k = SValue_Kind(value);
  // Primitives ignore the hint and run no script code.
  if (IsPrimitiveKind(k)) {
    CopyFresh(out, value);
    return 0;
  }
  if (k == VALUE_OBJECT && value.pObj) return JS_Object_DefaultValue(value.pObj, out, hint);
  VM_Error("unhandled type for F_JS_ToPrimitive (%d)", int(k));
  return 1;
}

int JS_ToPrimitive(SValue& out, const SValue& value, int32_t hint) { return F_JS_ToPrimitive(out, value, hint); }

// ---------------------------------------------------------------- ToString

const char* JS_NumberText(double d, char* buffer) {
  if (std::isnan(d)) std::strcpy(buffer, "NaN");
  else if (std::isinf(d)) std::strcpy(buffer, d > 0 ? "Infinity" : "-Infinity");
  else if (d == 0) std::strcpy(buffer, "0");  // the layout would write "-0" for negative zero
  else if (!Dtoa_FormatDouble(buffer, d, JS_NUMBER_TEXT_SIZE)) std::strcpy(buffer, "NaN");
  return buffer;
}

int JS_ToString(SValue& out, const SValue& value) {
  switch (SValue_Kind(value)) {
    case VALUE_STRING: CopyFresh(out, value); return 0;
    case VALUE_UNDEFINED: SValue_InitString(out, "undefined"); return 0;
    case VALUE_NULL: SValue_InitString(out, "null"); return 0;
    case VALUE_BOOL: SValue_InitString(out, value.val != 0 ? "true" : "false"); return 0;
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: {
      char text[JS_NUMBER_TEXT_SIZE];
      SValue_InitString(out, JS_NumberText(JS_NumberOf(value), text));
      return 0;
    }
    case VALUE_OBJECT: {
      if (!value.pObj) {
        SValue_InitString(out, "null");
        return 0;
      }
      SValue primitive;
      JS_SetUnset(primitive);
      // Hint 1 tries toString before valueOf. What comes back on success is a primitive, so the
      // recursive call below goes one level deep and no further.
      int r = F_JS_ToPrimitive(primitive, value, 1);
      if (r != 0) return r;
      r = JS_ToString(out, primitive);
      SValue_Clear(primitive);
      return r;
    }
    default: SValue_InitString(out, "[[unknown]]"); return 0;
  }
}

// ---------------------------------------------------------------- ToInt32, ToUint32

int JS_ToUint32(SValue& out, const SValue& value) {
  SValue n;
  JS_SetUnset(n);
  int r = JS_ToNumber(n, value);
  if (r != 0) return r;
  double d = SValue_Kind(n) == VALUE_REAL ? n.val : 0.0;
  double m = 0.0;
  // NaN and the infinities skip this block and give 0.
  if (std::isfinite(d) && d != 0) {
    // Exact for every magnitude: fmod of an integer-valued double is exact.
    m = std::fmod(std::trunc(d), 4294967296.0);
    // fmod keeps the sign of its first operand, so negative remainders are shifted up into the
    // unsigned range: -1.5 truncates to -1 and becomes 4294967295.
    if (m < 0) m += 4294967296.0;
  }
  JS_SetReal(out, m);
  return 0;
}

int JS_ToInt32(SValue& out, const SValue& value) {
  SValue u;
  JS_SetUnset(u);
  int r = JS_ToUint32(u, value);
  if (r != 0) return r;
  // The upper half of the unsigned range maps to the negatives: 4294967295 gives -1 and 2147483648
  // gives -2147483648, while 2147483647 stays as it is.
  double d = u.val >= 2147483648.0 ? u.val - 4294967296.0 : u.val;
  JS_SetReal(out, d);
  return 0;
}

// ---------------------------------------------------------------- ToObject and wrappers

void JS_NewBooleanObject(SValue& out, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  CObjectBase* object = JS_NewPlainObject("Boolean", JS_Runtime.booleanPrototype);
  // More allocations follow while this function has the only reference to the object, so it is
  // held until out receives it.
  CGCOwnerHold hold(object);
  SValue b;
  JS_SetBool(b, argc > 0 && JS_ToBoolean(args[0]));
  JS_StoreByName(object, "[[PrimitiveValue]]", b, 0);
  // Each wrapper also gets a fresh object under id 0 whose constructor property points back at the
  // wrapper, so the two refer to each other.
  CObjectBase* prototype = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddObjectProperty(prototype, "constructor", object, 6);
  SValue p;
  JS_SetObject(p, prototype);
  JS_StoreById(object, 0, p, 6);
  JS_SetObject(out, object);
}

void JS_NewNumberObject(SValue& out, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue n;
  JS_SetReal(n, 0.0);
  if (argc > 0) {
    JS_SetUnset(n);
    int r = JS_ToNumber(n, args[0]);
    if (r == 2) return;
    // An argument that has no number form makes a wrapper around NaN, whereas a call without
    // arguments keeps the 0 set above. A pending exception has already returned, before any object
    // was made.
    if (SValue_Kind(n) != VALUE_REAL) JS_SetReal(n, JS_NaN());
  }
  CObjectBase* object = JS_NewPlainObject("Number", JS_Runtime.numberPrototype);
  JS_StoreByName(object, "[[PrimitiveValue]]", n, 0);
  JS_SetObject(out, object);
}

void JS_NewStringObject(SValue& out, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue text;
  if (argc > 0) {
    JS_SetUnset(text);
    int r = JS_ToString(text, args[0]);
    if (r == 2) return;
    if (r != 0) {
      JS_ThrowTypeError("Could not convert argument to a string in new String");
      return;
    }
  } else {
    SValue_InitString(text, "");
  }
  CObjectBase* object = JS_NewPlainObject("String", JS_Runtime.stringPrototype);
  // One table serves all String wrappers, and being static it outlives the objects that point at
  // it. Own-property reads go to JS_StringGetOwn, while delete and put use the default routines.
  static const SObjectOperations stringOperations = {JS_StringGetOwn, JS_DefaultDelete, JS_DefaultPut};
  object->m_pOperations = &stringOperations;
  CGCOwnerHold hold(object);
  // s is still read when the length is counted, so text must not be freed before then.
  const char* s = JS_TextOf(text);
  JS_StoreByName(object, "[[PrimitiveValue]]", text, 0);
  StoreUtf16(object, s);
  // The placeholders of the indexes are made when the properties are first
  // listed (JS_StringListIndexes): a read finds each character without them.
  int32_t n = JS_Utf16Length(s);
  JS_AddRealProperty(object, "length", n, 0);
  SValue_Free(text);
  JS_SetObject(out, object);
}

int F_JS_ToObject(SValue& out, const SValue& value) {
  SValue argument = value;
  switch (SValue_Kind(value)) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64:
      JS_NewNumberObject(out, nullptr, nullptr, 1, &argument);
      return 0;
    case VALUE_STRING: JS_NewStringObject(out, nullptr, nullptr, 1, &argument); return 0;
    case VALUE_BOOL: JS_NewBooleanObject(out, nullptr, nullptr, 1, &argument); return 0;
    case VALUE_OBJECT:
      if (!value.pObj) return 1;
      JS_SetObject(out, value.pObj);
      return 0;
    // Undefined and null have no wrapper class, so the caller is told to throw.
    case VALUE_UNDEFINED: case VALUE_NULL: return 1;
    default:
      VM_Error("unhandled type (%d) for F_JS_ToObject", int(SValue_Kind(value)));
      return 1;
  }
}

int JS_ToObjectForCall(SValue& out, const SValue& value, int32_t argc) {
  SValue argument = value;
  switch (value.kind) {  // the whole kind word
    case VALUE_REAL: case VALUE_INT32: JS_NewNumberObject(out, nullptr, nullptr, argc, &argument); return 0;
    case VALUE_STRING: case VALUE_BOOL: case VALUE_OBJECT: case VALUE_UNDEFINED: case VALUE_NULL:
      return F_JS_ToObject(out, value);
    default:
      VM_Error("Calling ToObject on an unhandled type %d", int(value.kind));
      return 0;
  }
}

// ---------------------------------------------------------------- global functions

void JS_IsNaN(SValue& out, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue n;
  // Starting from NaN makes a call without arguments answer true.
  JS_SetReal(n, JS_NaN());
  if (argc > 0 && JS_ToNumber(n, args[0]) == 2) return;
  JS_SetBool(out, std::isnan(n.val));
}

void JS_IsFinite(SValue& out, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue n;
  // The same start value makes a call without arguments answer false here.
  JS_SetReal(n, JS_NaN());
  if (argc > 0 && JS_ToNumber(n, args[0]) == 2) return;
  JS_SetBool(out, std::isfinite(n.val));
}

namespace {

// Argument 0 as text for parseInt and parseFloat; false when the call ends.
bool ArgumentText(int argc, SValue* args, SValue& text, const char* failure) {
  JS_SetUnset(text);
  // args[0] is read without a check, so callers must deal with an empty argument list first.
  int r = JS_ToString(text, args[0]);
  if (r == 2) return false;
  if (r != 0) {
    JS_ThrowTypeError(failure);
    return false;
  }
  (void)argc;
  return true;
}

const char* SkipAsciiSpace(const char* p) {
  while (*p == 9 || *p == 10 || *p == 12 || *p == 13 || *p == 32) ++p;
  return p;
}

int DigitValue(char c) {
  // Letters of either case count from 10, so 'z' is 35. The 99 for other characters is above the
  // largest radix, 36, so comparing with the radix also stops a scan at the terminating NUL.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

void JS_ParseInt(SValue& out, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 1) {
    JS_SetReal(out, JS_NaN());
    return;
  }
  SValue text;
  if (!ArgumentText(argc, args, text, "parseInt expects a string as the first argument")) return;
  const char* p = SkipAsciiSpace(JS_TextOf(text));
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  SValue radixValue;
  JS_SetUndefined(radixValue);
  if (argc > 1) radixValue = args[1];
  SValue n;
  JS_SetUnset(n);
  int radix = 10;
  bool prefix = true;
  // A missing radix is undefined, which is not a usable number, so radix 10 with prefix detection
  // stays in force. The same holds for 0 and for 0.5, which truncates to 0. JS_ToInt32 wraps, so
  // 4294967312 counts as 16.
  if (JS_ToNumber(n, radixValue) == 0 && SValue_Kind(n) == VALUE_REAL && std::isfinite(n.val) && n.val != 0) {
    SValue i;
    JS_SetUnset(i);
    JS_ToInt32(i, n);
    int32_t r = int32_t(i.val);
    if (r != 0) {
      if (r < 2 || r > 36) {
        SValue_Free(text);
        JS_SetReal(out, JS_NaN());
        return;
      }
      radix = r;
      // An explicit radix other than 16 turns prefix detection off: "0x10" with radix 10 reads the
      // 0, stops at the x and gives 0, while with radix 16 it gives 16.
      prefix = r == 16;
    }
  }
  if (prefix && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    radix = 16;
    p += 2;
  }
  double result = JS_NaN();
  // At least one digit is required, so "0x" alone stays NaN. Characters after the last digit are
  // ignored, so "12px" gives 12.
  if (DigitValue(*p) < radix) {
    uint32_t value = 0;
    while (DigitValue(*p) < radix) value = value * uint32_t(radix) + uint32_t(DigitValue(*p++));
    result = double(int32_t(value));
    if (negative) result = -result;
    if (result == 0) result = 0.0;  // '-0' gives +0
  }
  SValue_Free(text);
  JS_SetReal(out, result);
}

void JS_ParseFloat(SValue& out, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 1) {
    JS_SetReal(out, JS_NaN());
    return;
  }
  SValue text;
  if (!ArgumentText(argc, args, text, "parseFloat expects a string as the first argument")) return;
  const char* p = SkipAsciiSpace(JS_TextOf(text));
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it otherwise. A stale ERANGE would make
  // the text "Infinity", which parses without error, come out as NaN below.
  errno = 0;
  double d = std::strtod(p, &end);
  double result = d;
  // strtod leaves end at the start when it finds no number. The isinf test in the next branch
  // keeps results that underflow, which may also report ERANGE.
  if (end == p) result = JS_NaN();
  else if (errno == ERANGE && std::isinf(d)) result = JS_NaN();
  SValue_Free(text);
  JS_SetReal(out, result);
}
