// String called as a function, String.fromCharCode and the String
// prototype's methods. Positions and lengths count UTF-16 code units;
// texts stay UTF-8 and are converted to units only where positions matter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_library.h"
#include "objects/js_properties.h"
#include "objects/js_regexp.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"
#include "objects/unicode_tables.h"
#include "objects/utf16_text.h"


namespace {

// The this value's text, held in holder (a string value the caller clears):
// null when the method has ended (TypeError thrown or exception pending).
const char* ThisText(CGameInstance* self, SValue& holder) {
  // Unset from the start, so the caller can clear holder after any outcome, including the failing
  // returns below.
  JS_SetUnset(holder);
  CObjectBase* o = JS_SelfObject(self);
  // A String object gives up its stored primitive directly, without going through ToString. If the
  // cell is missing or does not hold a string, control falls through to the general conversion.
  if (JS_ClassIs(o, "String")) {
    SValue* cell = JS_FindOwnCell(o, JS_NameId(o, "[[PrimitiveValue]]", false));
    if (cell && SValue_Kind(*cell) == VALUE_STRING) {
      holder.kind = VALUE_UNDEFINED;
      SValue_Copy(holder, *cell);
      return JS_TextOf(holder);
    }
  }
  // With no self object the conversion is given undefined rather than an object with a null
  // pointer.
  SValue object;
  if (o) JS_SetObject(object, o);
  else JS_SetUndefined(object);
  // Result 1 means nothing has been thrown yet, so the TypeError is thrown here. Any other
  // non-zero result ends the method without throwing a second time.
  int r = JS_ToStringValue(holder, object);
  if (r == 1) JS_ThrowTypeError("NoMessage");
  if (r != 0) return nullptr;
  return JS_TextOf(holder);
}

// ToString of an argument into holder: null when the method has ended.
const char* TextOfArg(const SValue& value, SValue& holder) {
  int r = JS_ToStringValue(holder, value);
  if (r == 1) JS_ThrowTypeError("NoMessage");
  if (r != 0) return nullptr;
  return JS_TextOf(holder);
}

// Owns one converted text for the length of a block. The char pointers from ThisText and TextOfArg
// belong to the value in here, so the hold has to outlive every use of them. The destructor
// releases the text on each early return, and copying is forbidden because two holds would then
// clear the same string.
struct STextHold {
  SValue value;
  STextHold() { JS_SetUnset(value); }
  ~STextHold() { SValue_Clear(value); }
  STextHold(const STextHold&) = delete;
  STextHold& operator=(const STextHold&) = delete;
};

// ToInteger of argument i (0 when absent): false when the method has ended.
bool IntegerArg(int argc, SValue* args, int i, double& out) {
  // Set before the argument count is tested, so a missing argument is a success with position 0:
  // charAt() reads the first unit.
  out = 0;
  if (i >= argc) return true;
  return JS_ToIntegerArg(args[i], out) == 0;
}

// Brings a position into low..high before it becomes an integer, since casting an out-of-range
// double is undefined. The test is written as a negation so that NaN also lands on low. With the
// range 0..5, -3 gives 0, infinity gives 5 and 4 stays 4.
int64_t Clamp(double d, int64_t low, int64_t high) {
  if (!(d > double(low))) return low;
  if (d > double(high)) return high;
  return int64_t(d);
}

// Encodes a whole list of units; the length is passed as a 32-bit count.
std::string FromUnits(const std::vector<uint16_t>& units) {
  return UTF16_Encode(units.data(), 0, int32_t(units.size()));
}

// Reduces a number modulo 65536, with NaN, infinities and zero giving 0. fmod keeps the sign of
// its first operand, so a negative remainder is moved up by 65536: 65601 gives 65, and -1 gives
// 65535.
uint16_t ToCodeUnit(double d) {
  if (std::isnan(d) || std::isinf(d) || d == 0) return 0;
  double m = std::fmod(std::trunc(d), 65536.0);
  if (m < 0) m += 65536.0;
  return uint16_t(m);
}

// Tests whole code points, not bytes, because 0xA0, 0x2028 and 0x2029 take several bytes in UTF-8.
bool IsTrimSpace(uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x2028: case 0x2029: return true;
    default: return false;
  }
}

// Maps one code point to exactly one other, so no character expands into several.
// UTF8_NextCodePoint moves p forward, which is what drives the loop. The reserved size is only a
// starting guess, as a mapped character may need a different number of bytes.
std::string MapCase(const char* text, bool upper) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  out.reserve(std::strlen(text));
  while (*p) {
    uint32_t cp = UTF8_NextCodePoint(p);
    UTF8_Append(out, upper ? Unicode_ToUpper(cp) : Unicode_ToLower(cp));
  }
  return out;
}

bool IsRegExp(const SValue& v) { return JS_IsObjectValue(v) && JS_ClassIs(v.pObj, "RegExp"); }

}  // namespace

// A missing or unset argument gives the empty text; everything else, undefined included, goes
// through ToString.
VANTOR_BUILTIN(JS_StringCall) {
  (void)self, (void)other;
  if (argc < 1 || SValue_Kind(args[0]) == VALUE_UNSET) {
    JS_ResultString(result, "");
    return;
  }
  STextHold t;
  if (const char* s = TextOfArg(args[0], t.value)) JS_ResultString(result, s);
}

VANTOR_BUILTIN(JS_String_fromCharCode) {
  (void)self, (void)other;
  std::vector<uint16_t> units;
  // A negative count must not reach the cast, where it would become a huge size.
  units.reserve(size_t(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) {
    SValue n;
    JS_SetReal(n, 0);
    int r = JS_ToNumber(n, args[i]);
    if (r == 1) JS_ThrowTypeError("NoMessage");
    // Leaves before result is touched, so a failed argument produces no partial text.
    if (r != 0) return;
    units.push_back(ToCodeUnit(n.val));
  }
  // Encoding waits until all units are collected, because the two halves of a surrogate pair can
  // arrive as separate arguments and can only be joined when seen together.
  JS_ResultString(result, FromUnits(units));
}

// Serves both toString and valueOf. Unlike the other methods it does not use ThisText: a self that
// is not a String object with a string primitive gets a TypeError instead of a conversion.
VANTOR_BUILTIN(JS_String_toString) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  SValue* cell = JS_ClassIs(o, "String") ? JS_FindOwnCell(o, JS_NameId(o, "[[PrimitiveValue]]", false)) : nullptr;
  if (!cell || SValue_Kind(*cell) != VALUE_STRING) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_ResultString(result, JS_TextOf(*cell));
}

VANTOR_BUILTIN(JS_String_charAt) {
  (void)other;
  STextHold t;
  const char* s = ThisText(self, t.value);
  double k;
  if (!s || !IntegerArg(argc, args, 0, k)) return;
  // Positions below 0 or from 2^31 upwards never reach the integer cast and use unit 0. Positions
  // past the end of a shorter text are left to UTF16_CodeUnitAt.
  uint16_t unit = k >= 0 && k < 2147483648.0 ? UTF16_CodeUnitAt(s, int64_t(k)) : 0;
  JS_ResultString(result, UTF16_Encode(&unit, 0, 1));
}

VANTOR_BUILTIN(JS_String_charCodeAt) {
  (void)other;
  STextHold t;
  const char* s = ThisText(self, t.value);
  double k;
  if (!s || !IntegerArg(argc, args, 0, k)) return;
  // The same range test as in charAt, with the unit answered as a number.
  JS_ResultReal(result, k >= 0 && k < 2147483648.0 ? UTF16_CodeUnitAt(s, int64_t(k)) : 0);
}

VANTOR_BUILTIN(JS_String_concat) {
  (void)other;
  STextHold t;
  const char* s = ThisText(self, t.value);
  if (!s) return;
  std::string text = s;
  for (int i = 0; i < argc; ++i) {
    // Declared inside the loop, so each argument's text is released as soon as it has been
    // appended.
    STextHold a;
    const char* piece = TextOfArg(args[i], a.value);
    if (!piece) return;
    text += piece;
    // Checked after each piece, so the text can pass the limit by one piece at most before the
    // method stops.
    if (!JS_TextLengthAllowed(text.size())) return;
  }
  JS_ResultString(result, text);
}

VANTOR_BUILTIN(JS_String_indexOf) {
  (void)other;
  STextHold t, a;
  const char* s = ThisText(self, t.value);
  if (!s) return;
  const char* search = TextOfArg(JS_Arg(argc, args, 0), a.value);
  double position = 0;
  if (!search || (argc >= 2 && !IntegerArg(argc, args, 1, position))) return;
  UTF16Text text(s), pattern(search);
  // A position beyond the end becomes the text length, so searching "abc" for an empty text from
  // 10 answers 3.
  int64_t start = Clamp(position, 0, text.count);
  int64_t m = pattern.count, n = text.count;
  if (m == 0) {
    JS_ResultReal(result, double(start));
    return;
  }
  // The bound i + m <= n keeps the compare inside the text, and a pattern longer than the text
  // skips the loop altogether. Units are two bytes wide, hence m * 2. Searching "banana" for "an"
  // from 2 fails at 2 and answers 3.
  for (int64_t i = start; i + m <= n; ++i)
    if (std::memcmp(text.units + i, pattern.units, size_t(m) * 2) == 0) {
      JS_ResultReal(result, double(i));
      return;
    }
  JS_ResultReal(result, -1);
}

VANTOR_BUILTIN(JS_String_lastIndexOf) {
  (void)other;
  STextHold t, a;
  const char* s = ThisText(self, t.value);
  if (!s) return;
  const char* search = TextOfArg(JS_Arg(argc, args, 0), a.value);
  if (!search) return;
  UTF16Text text(s), pattern(search);
  double position = text.count;
  if (argc >= 2 && !IntegerArg(argc, args, 1, position)) return;
  int64_t m = pattern.count;
  // The last place the pattern can still fit is count - m, and the search runs down from there or
  // from the position if that is smaller. For "an" in "banana" that is 6 - 2 = 4; 4 fails and 3 is
  // the answer. A pattern longer than the text makes the start negative.
  double start = std::fmin(position, double(text.count - m));
  if (start < 0) {
    JS_ResultReal(result, -1);
    return;
  }
  for (int64_t i = int64_t(start); i >= 0; --i)
    if (std::memcmp(text.units + i, pattern.units, size_t(m) * 2) == 0) {
      JS_ResultReal(result, double(i));
      return;
    }
  JS_ResultReal(result, -1);
}

VANTOR_BUILTIN(JS_String_localeCompare) {
  (void)other;
  STextHold t, a;
  const char* s = ThisText(self, t.value);
  if (!s) return;
  const char* that = TextOfArg(JS_Arg(argc, args, 0), a.value);
  // Compares UTF-8 bytes, which orders texts by code point and uses no locale. Only the sign of
  // strcmp's answer has a meaning.
  if (that) JS_ResultReal(result, std::strcmp(s, that));
}

VANTOR_BUILTIN(JS_String_slice) {
  (void)other;
  STextHold t;
  const char* s = ThisText(self, t.value);
  double start, end;
  if (!s || !IntegerArg(argc, args, 0, start)) return;
  UTF16Text text(s);
  int64_t n = text.count;
  end = double(n);
  // An undefined end is treated like a missing one and keeps the text length.
  if (argc > 1 && SValue_Kind(args[1]) != VALUE_UNDEFINED && !IntegerArg(argc, args, 1, end)) return;
  // Negative positions count back from the end. For "hello", slice(-3, -1) gives from = 2 and to =
  // 4, so the result is "ll". If the bounds meet or cross, the result is empty.
  auto relative = [n](double v) { return v < 0 ? Clamp(double(n) + v, 0, n) : Clamp(v, 0, n); };
  int64_t from = relative(start), to = relative(end);
  JS_ResultString(result, to > from ? UTF16_Encode(text.units, int32_t(from), int32_t(to - from)) : std::string());
}

VANTOR_BUILTIN(JS_String_substring) {
  (void)other;
  STextHold t;
  const char* s = ThisText(self, t.value);
  double start, end;
  if (!s || !IntegerArg(argc, args, 0, start)) return;
  UTF16Text text(s);
  int64_t n = text.count;
  end = double(n);
  if (argc > 1 && SValue_Kind(args[1]) != VALUE_UNDEFINED && !IntegerArg(argc, args, 1, end)) return;
  int64_t a = Clamp(start, 0, n), b = Clamp(end, 0, n);
  // Crossed bounds are swapped, where slice would answer an empty text: "hello".substring(4, 1)
  // takes units 1 to 4, "ell". Negative positions have already become 0.
  if (a > b) std::swap(a, b);
  JS_ResultString(result, UTF16_Encode(text.units, int32_t(a), int32_t(b - a)));
}

VANTOR_BUILTIN(JS_String_toLowerCase) {
  (void)other, (void)argc, (void)args;
  STextHold t;
  if (const char* s = ThisText(self, t.value)) JS_ResultString(result, MapCase(s, false));
}

VANTOR_BUILTIN(JS_String_toUpperCase) {
  (void)other, (void)argc, (void)args;
  STextHold t;
  if (const char* s = ThisText(self, t.value)) JS_ResultString(result, MapCase(s, true));
}

VANTOR_BUILTIN(JS_String_trim) {
  (void)other, (void)argc, (void)args;
  STextHold t;
  const char* s = ThisText(self, t.value);
  if (!s) return;
  // The text is decoded first so that the end can be scanned backwards by whole characters. When
  // everything is space, first meets last and the result is empty.
  std::vector<uint32_t> points;
  for (const auto* p = reinterpret_cast<const unsigned char*>(s); *p;) points.push_back(UTF8_NextCodePoint(p));
  size_t first = 0, last = points.size();
  while (first < last && IsTrimSpace(points[first])) ++first;
  while (last > first && IsTrimSpace(points[last - 1])) --last;
  std::string out;
  for (size_t i = first; i < last; ++i) UTF8_Append(out, points[i]);
  JS_ResultString(result, out);
}

VANTOR_BUILTIN(JS_String_split) {
  STextHold t;
  const char* s = ThisText(self, t.value);
  if (!s) return;
  // One more than the largest 32-bit limit, so an explicit limit can never equal it.
  uint64_t limit = 0xFFFFFFFFull + 1;  // no limit
  if (argc > 1 && SValue_Kind(args[1]) != VALUE_UNDEFINED) {
    SValue n;
    JS_SetReal(n, 0);
    double d = JS_ToNumber(n, args[1]) == 0 ? n.val : 0;
    if (std::isnan(d) || std::isinf(d) || d == 0) {
      limit = 0;
    } else {
      // The limit is cut to an integer and wrapped to 32 bits: 2.7 gives 2, and -1 gives
      // 4294967295.
      double m = std::fmod(std::trunc(d), 4294967296.0);
      limit = uint64_t(m < 0 ? m + 4294967296.0 : m);
    }
  }
  SValue array;
  JS_CreateArray(array, 8);
  CObjectBase* a = array.pObj;
  // Keeps the new array from the collector while the pieces are made, which is before result
  // refers to it.
  CGCOwnerHold hold(a);
  CObjectBase* store = JS_ArrayStore(a);
  // Adds one piece and answers whether another may follow. With limit 2, "a,b,c" adds "a" (true)
  // and "b" (false), and the splitting loop stops there. The piece goes in at the old count, so
  // count - 1 is the slot whose flags are set afterwards.
  auto append = [&](const std::string& piece) {
    if (store->m_slotCount >= limit) return false;
    SValue v;
    SValue_InitString(v, piece.c_str());
    ArrayStore_SetElement(store, store->m_slotCount, v);
    store->m_slots[store->m_slotCount - 1].flags = 7;
    SValue_Free(v);
    return store->m_slotCount < limit;
  };
  STextHold separatorHold;
  const char* separator = nullptr;
  bool ok = true;
  if (argc > 0 && IsRegExp(args[0])) {
    // A regular expression separates through the pattern library.
    JS_RegExpSplit(a, args[0].pObj, s, uint32_t(std::min<uint64_t>(limit, 0xFFFFFFFFull)));
    // The pieces are already in the array, so a zero limit skips the plain text splitting below.
    limit = 0;
  } else if (argc > 0 && SValue_Kind(args[0]) != VALUE_UNDEFINED) {
    separator = TextOfArg(args[0], separatorHold.value);
    ok = separator != nullptr;
  }
  if (ok && limit > 0) {
    size_t length = std::strlen(s);
    if (!separator) {
      append(s);
    } else if (length == 0) {
      // An empty text yields one empty piece, except with an empty separator, which leaves the
      // array empty.
      if (*separator) append("");
    } else if (*separator) {
      // Works on bytes, since one valid UTF-8 text cannot match in the middle of another's
      // character. The rest after the last separator is always a piece, even when empty: "a,"
      // gives "a" and "".
      size_t m = std::strlen(separator), from = 0;
      for (;;) {
        const char* hit = std::strstr(s + from, separator);
        if (!hit) {
          append(std::string(s + from));
          break;
        }
        if (!append(std::string(s + from, size_t(hit - s) - from))) break;
        from = size_t(hit - s) + m;
      }
    } else {
      // One piece per code unit (the halves of a pair each on their own).
      UTF16Text text(s);
      for (int32_t i = 0; i < text.count; ++i)
        if (!append(UTF16_Encode(text.units, i, 1))) break;
    }
  }
  // The separator's conversion ended the method, so result is left as it was.
  if (!ok) return;
  SValue_Clear(result);
  result = array;
}

VANTOR_BUILTIN(JS_String_replace) {
  STextHold t;
  const char* s = ThisText(self, t.value);
  if (!s) return;
  if (argc > 0 && IsRegExp(args[0])) {
    JS_RegExpReplace(result, args[0].pObj, s, JS_Arg(argc, args, 1));
    return;
  }
  STextHold searchHold;
  const char* search = TextOfArg(JS_Arg(argc, args, 0), searchHold.value);
  if (!search) return;
  // Finds the first occurrence only; an empty search text matches at the start.
  const char* hit = std::strstr(s, search);
  const SValue& replaceValue = JS_Arg(argc, args, 1);
  CFunctionObject* f = JS_FunctionOf(replaceValue);
  STextHold templateHold;
  const char* pattern = nullptr;
  if (!f) {
    uint32_t k = SValue_Kind(replaceValue);
    if (k != VALUE_OBJECT && k != VALUE_UNSET) JS_IsCallable(replaceValue);  // reports an unexpected kind
    // Converted even when there was no hit, so a failing replacement value ends the method either
    // way.
    pattern = TextOfArg(replaceValue, templateHold.value);
    if (!pattern) return;
  }
  if (!hit) {
    JS_ResultString(result, s);
    return;
  }
  size_t at = size_t(hit - s), m = std::strlen(search);
  std::string out(s, at);
  if (f) {
    // The function receives the matched text, its position and the whole text.
    SValue call[3];
    SValue_InitString(call[0], search);
    JS_SetReal(call[1], double(at));
    SValue_InitString(call[2], s);
    SValue made;
    JS_SetUndefined(made);
    int r;
    {
      CGCOwnerHold hold(f);
      r = JS_CallFunction(GlobalObject, &made, f, 3, call);
    }
    // Cleared before the outcome is looked at, so both paths release the arguments.
    for (SValue& c : call) SValue_Clear(c);
    if (r == 2) {
      SValue_Clear(made);
      return;
    }
    STextBuilder builder;
    TextBuilder_AppendValue(builder, made);
    if (builder.text) out += builder.text;
    TextBuilder_Free(builder);
    SValue_Clear(made);
  } else {
    // Expands the $ forms of the template. Replacing "b" in "abc" with "[$&$`$']" inserts the
    // match, the text before it and the text after it, giving "a[bac]c". An unknown form such as
    // $1 is copied unchanged.
    for (const char* p = pattern; *p; ++p) {
      if (*p != '$') {
        out += *p;
        continue;
      }
      char next = p[1];
      switch (next) {
        // A $ at the very end stands for itself. p stays where it is, because stepping on would
        // carry the loop past the terminator.
        case '\0': out += '$'; break;
        case '$': out += '$'; ++p; break;
        case '&': out.append(hit, m); ++p; break;
        case '`': out.append(s, at); ++p; break;
        case '\'': out += hit + m; ++p; break;
        default: out += '$'; out += next; ++p; break;
      }
      // Tested at each step, since a short template can insert nearly the whole text again and
      // again.
      if (!JS_TextLengthAllowed(out.size())) return;
    }
  }
  out += hit + m;
  if (!JS_TextLengthAllowed(out.size())) return;
  JS_ResultString(result, out);
}
