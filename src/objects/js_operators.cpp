// Equality and relational comparison of the script object runtime.
#include <cmath>
#include <cstring>

#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// Bool belongs here, so JS_StrictEquals compares a bool with a number by value instead of refusing
// the pair for its kinds.
bool NumberLike(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL; }

bool SameString(const SValue& a, const SValue& b) { return std::strcmp(JS_TextOf(a), JS_TextOf(b)) == 0; }

// Decodes one UTF-8 code point and moves p past it: C3 A9 keeps 3 from the lead byte and gives 3 *
// 64 + 0x29, or 0xE9. It stops at a byte that is no continuation, so a cut-off sequence cannot run
// past the terminator.
uint32_t DecodeAt(const unsigned char*& p) {
  uint32_t c = *p++;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra) c &= 0x3Fu >> extra;
  for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
  return c;
}

}  // namespace

bool JS_StrictEquals(const SValue& left, const SValue& right) {
  uint32_t a = SValue_Kind(left), b = SValue_Kind(right);
  if (a != b && !(NumberLike(a) && NumberLike(b))) return false;
  if (NumberLike(a)) {
    double x = JS_NumberOf(left), y = JS_NumberOf(right);
    return !std::isnan(x) && !std::isnan(y) && x == y;
  }
  switch (a) {
    case VALUE_STRING: return SameString(left, right);
    case VALUE_UNDEFINED: case VALUE_NULL: return true;
    case VALUE_OBJECT: return left.pObj == right.pObj;
    default: return false;
  }
}

int JS_AbstractEquals(SValue& out, const SValue& left, const SValue& right) {
  SValue x = left, y = right;
  // ToPrimitive results may own a string, so they are kept here for finish to release. Two places
  // are enough, because a side stops being an object once it has been converted.
  SValue held[2];
  int heldCount = 0;
  auto finish = [&](int code, bool equal) {
    for (int i = 0; i < heldCount; ++i) SValue_Clear(held[i]);
    if (code == 0) {
      out.val = equal ? 1.0 : 0.0;
      // An out that already is a real or a bool keeps its kind and only its payload changes; any
      // other kind becomes a real.
      if (SValue_Kind(out) != VALUE_REAL && SValue_Kind(out) != VALUE_BOOL) {
        out.flags = 0;
        out.kind = VALUE_REAL;
      }
    }
    return code;
  };
  // A round either answers or converts one side and goes again. For "2" == 2 the first round turns
  // the left side into the number 2, and the second finds two reals that match.
  for (int round = 0; round < 8; ++round) {
    uint32_t a = SValue_Kind(x), b = SValue_Kind(y);
    if (a == b) {
      switch (a) {
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: {
          double p = JS_NumberOf(x), q = JS_NumberOf(y);
          return finish(0, !std::isnan(p) && !std::isnan(q) && p == q);
        }
        case VALUE_STRING: return finish(0, SameString(x, y));
        case VALUE_UNDEFINED: case VALUE_NULL: return finish(0, true);
        case VALUE_OBJECT: return finish(0, x.pObj == y.pObj);
        default: return finish(0, false);
      }
    }
    if (JS_IsNumberKind(a) && JS_IsNumberKind(b)) {
      double p = JS_NumberOf(x), q = JS_NumberOf(y);
      return finish(0, !std::isnan(p) && !std::isnan(q) && p == q);
    }
    if ((a == VALUE_UNDEFINED && b == VALUE_NULL) || (a == VALUE_NULL && b == VALUE_UNDEFINED)) return finish(0, true);
    auto toNumber = [&](SValue& v, const char* failure) {
      SValue n;
      JS_SetUnset(n);
      int r = JS_ToNumber(n, v);
      // Code 2 goes back without a throw; for another failure the TypeError is thrown here.
      if (r == 2) return 2;
      if (r != 0 || SValue_Kind(n) != VALUE_REAL) {
        JS_ThrowTypeError(failure);
        return 1;
      }
      v = n;
      return 0;
    };
    if ((JS_IsNumberKind(a) && b == VALUE_STRING) || b == VALUE_BOOL) {
      int r = toNumber(y, "Failed to convert right-hand-side of == to a number.");
      if (r) return finish(r, false);
      continue;
    }
    if ((a == VALUE_STRING && JS_IsNumberKind(b)) || a == VALUE_BOOL) {
      int r = toNumber(x, "Failed to convert left-hand-side of == to a number.");
      if (r) return finish(r, false);
      continue;
    }
    if ((JS_IsNumberKind(a) || a == VALUE_STRING) && b == VALUE_OBJECT) {
      SValue p;
      JS_SetUnset(p);
      int r = F_JS_ToPrimitive(p, y, 0);
      if (r == 2) return finish(2, false);
      if (r != 0) {
        JS_ThrowTypeError("Failed to convert right-hand-side of == to a primitive.");
        return finish(1, false);
      }
      held[heldCount++] = p;
      y = p;
      continue;
    }
    if (a == VALUE_OBJECT && (JS_IsNumberKind(b) || b == VALUE_STRING)) {
      SValue p;
      JS_SetUnset(p);
      int r = F_JS_ToPrimitive(p, x, 0);
      if (r == 1) r = F_JS_ToPrimitive(p, x, 0);
      if (r == 2) return finish(2, false);
      if (r != 0) {
        JS_ThrowTypeError("Failed to convert left-hand-side of == to a primitive.");
        return finish(1, false);
      }
      held[heldCount++] = p;
      x = p;
      continue;
    }
    // What is left has no conversion, such as an object against undefined, and is unequal.
    return finish(0, false);
  }
  return finish(0, false);
}

// Answers whether left is less than right, or undefined when a number is NaN. leftFirst sets which
// operand is converted first, which matters because a conversion can run script code; the
// comparison itself stays left against right.
int JS_RelationalCompare(SValue& out, const SValue& left, const SValue& right, bool leftFirst) {
  SValue px, py;
  // Both start unset so that fail can clear them even when the first conversion is the one that
  // failed.
  JS_SetUnset(px);
  JS_SetUnset(py);
  auto fail = [&](int r) {
    SValue_Clear(px);
    SValue_Clear(py);
    if (r == 1) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    return r;
  };
  if (leftFirst) {
    if (int r = F_JS_ToPrimitive(px, left, 0)) return fail(r);
    if (int r = F_JS_ToPrimitive(py, right, 0)) return fail(r);
  } else {
    if (int r = F_JS_ToPrimitive(py, right, 0)) return fail(r);
    if (int r = F_JS_ToPrimitive(px, left, 0)) return fail(r);
  }
  // The answer's payload is the real 1.0 or 0.0, kept in a bool value.
  auto setReal = [&](double d) {
    out.val = d;
    out.flags = 0;
    out.kind = VALUE_BOOL;
  };
  if (SValue_Kind(px) == VALUE_STRING && SValue_Kind(py) == VALUE_STRING) {
    const char* a = JS_TextOf(px);
    const char* b = JS_TextOf(py);
    size_t la = std::strlen(a), lb = std::strlen(b);
    bool less;
    // Equal strings end here too, since each is a prefix of the other. "abc" < "ab" is therefore
    // false, and the next test makes "ab" < "abc" true.
    if (lb <= la && std::strncmp(a, b, lb) == 0) less = false;
    else if (la <= lb && std::strncmp(a, b, la) == 0) less = true;
    else {
      auto* p = reinterpret_cast<const unsigned char*>(a);
      auto* q = reinterpret_cast<const unsigned char*>(b);
      less = false;
      while (*p && *q) {
        uint32_t c = DecodeAt(p), d = DecodeAt(q);
        // The first differing code point decides, compared as a number, not by locale.
        if (c != d) {
          less = c < d;
          break;
        }
      }
    }
    setReal(less ? 1.0 : 0.0);
  } else {
    SValue nx, ny;
    JS_SetUnset(nx);
    JS_SetUnset(ny);
    int r = JS_ToNumber(nx, px);
    if (r == 0) r = JS_ToNumber(ny, py);
    if (r != 0) return fail(r);
    double x = SValue_Kind(nx) == VALUE_REAL ? nx.val : JS_NaN();
    double y = SValue_Kind(ny) == VALUE_REAL ? ny.val : JS_NaN();
    // Undefined keeps an unordered pair apart from a plain false.
    if (std::isnan(x) || std::isnan(y)) {
      out.v64 = 0;
      out.flags = 0;
      out.kind = VALUE_UNDEFINED;
    } else {
      setReal(x < y ? 1.0 : 0.0);
    }
  }
  SValue_Clear(px);
  SValue_Clear(py);
  return 0;
}
