/*
 * Turns script values into reals. Simple kinds convert directly, strings go through a small
 * literal parser, and objects are first reduced to a primitive that is then converted by the same
 * function. The parser skips white space, reads one literal, skips white space again and accepts
 * the result only if the text ends there.
 */
#include "objects/to_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "objects/js_conversions.h"
#include "objects/js_runtime.h"

namespace {

// Decodes the UTF-8 code point at p (at most 3 continuation bytes, never
// past a NUL); its byte length in len.
uint32_t CodePointAt(const unsigned char* p, int& len) {
  // The lead byte sets how many bytes follow and which of its bits count. For C2 A0, extra is 1,
  // the mask 0x1F leaves 2, and (2 << 6) | 0x20 gives 160, the no-break space. A NUL fails the
  // continuation test, which keeps the loop inside the text.
  uint32_t c = p[0];
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra) c &= 0x3Fu >> extra;
  len = 1;
  for (int i = 0; i < extra && (p[len] & 0xC0) == 0x80; ++i) c = (c << 6) | (p[len++] & 0x3F);
  return c;
}

struct SRange {
  uint32_t first, last;
};

// Code points above 160 of the categories Zs, Zl, Zp, Cf, Cs, Co and Mc
// that scripts treat as white space around numbers (Mc: the spacing marks
// of the scripts most text uses).
constexpr SRange kWhiteAbove160[] = {
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x08E2, 0x08E2}, {0x0903, 0x0903}, {0x093B, 0x093B}, {0x093E, 0x0940}, {0x0949, 0x094C},
    {0x094E, 0x094F}, {0x0982, 0x0983}, {0x09BE, 0x09C0}, {0x09C7, 0x09C8}, {0x09CB, 0x09CC},
    {0x0A03, 0x0A03}, {0x0A3E, 0x0A40}, {0x0A83, 0x0A83}, {0x0ABE, 0x0AC0}, {0x0AC9, 0x0AC9},
    {0x0ACB, 0x0ACC}, {0x0B02, 0x0B03}, {0x0B3E, 0x0B3E}, {0x0B40, 0x0B40}, {0x0B47, 0x0B48},
    {0x0B4B, 0x0B4C}, {0x0BBE, 0x0BBF}, {0x0BC1, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCC},
    {0x0C01, 0x0C03}, {0x0C41, 0x0C44}, {0x0C82, 0x0C83}, {0x0CBE, 0x0CBE}, {0x0CC0, 0x0CC4},
    {0x0CC7, 0x0CC8}, {0x0CCA, 0x0CCB}, {0x0D02, 0x0D03}, {0x0D3E, 0x0D40}, {0x0D46, 0x0D48},
    {0x0D4A, 0x0D4C}, {0x0D82, 0x0D83}, {0x0DCF, 0x0DD1}, {0x0DD8, 0x0DDF}, {0x0F3E, 0x0F3F},
    {0x0F7F, 0x0F7F}, {0x102B, 0x102C}, {0x1031, 0x1031}, {0x1038, 0x1038}, {0x103B, 0x103C},
    {0x1680, 0x1680}, {0x17B6, 0x17B6}, {0x17BE, 0x17C5}, {0x17C7, 0x17C8}, {0x180E, 0x180E},
    {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000},
    {0xD800, 0xF8FF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
};

// Code points up to 160 are settled by the two tests here, so the table is scanned only for higher
// ones. Both ends of a range belong to it.
bool IsWhite(uint32_t c) {
  if ((c >= 9 && c <= 13) || c == 32 || c == 160) return true;
  if (c <= 160) return false;
  for (const SRange& r : kWhiteAbove160)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// The -1 for other bytes, the closing NUL included, is what ends the digit loop in
// JS_StringToNumber.
int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length is at least 1 even for a malformed sequence, so the walk moves on with each white
// code point and stops at the NUL at the latest.
const unsigned char* SkipWhite(const unsigned char* p) {
  while (*p) {
    int len;
    if (!IsWhite(CodePointAt(p, len))) break;
    p += len;
  }
  return p;
}

}  // namespace

bool JS_IsWhiteSpace(uint32_t codePoint) { return IsWhite(codePoint); }

double JS_StringToNumber(const char* text) {
  const auto* p = SkipWhite(reinterpret_cast<const unsigned char*>(text ? text : ""));
  if (!*p) return 0.0;
  // Stays NaN unless a branch below recognises a literal.
  double value = std::numeric_limits<double>::quiet_NaN();
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    // "0x" with no digit after it is NaN, not 0.
    if (HexDigitValue(*p) < 0) return value;
    uint32_t n = 0;
    while (HexDigitValue(*p) >= 0) n = n * 16u + uint32_t(HexDigitValue(*p++));
    // The sum wraps modulo 2^32 and is then read as signed: "0xFFFFFFFF" gives -1 and
    // "0x100000001" gives 1.
    value = double(int32_t(n));
  } else {
    auto strtodAt = [&]() {
      char* end = nullptr;
      double d = std::strtod(reinterpret_cast<const char*>(p), &end);
      // When strtod consumes nothing, p stays put: a lone "-" is then still unread at the final
      // check and gives NaN.
      if (end && end != reinterpret_cast<const char*>(p)) {
        value = d;
        p = reinterpret_cast<const unsigned char*>(end);
      }
    };
    // Moves p past the word only on a full match, so a failed try leaves the text whole for
    // strtod.
    auto word = [&](const char* w) {
      size_t len = std::strlen(w);
      if (std::strncmp(reinterpret_cast<const char*>(p), w, len) != 0) return false;
      p += len;
      return true;
    };
    if (*p == '+') {
      if (word("+Infinity")) value = JS_Infinity();
      else strtodAt();
    } else if (*p == '-') {
      if (word("-Infinity")) value = -JS_Infinity();
      else strtodAt();
    } else if (*p == 'I') {
      if (word("Infinity")) value = JS_Infinity();
    } else if (*p == '.' || (*p >= '0' && *p <= '9')) {
      strtodAt();
    }
  }
  p = SkipWhite(p);
  // Anything left over spoils the number: "12 " is 12, but "12px" stops at the "p" and gives NaN.
  return *p ? std::numeric_limits<double>::quiet_NaN() : value;
}

int JS_ToNumber(SValue& out, const SValue& value) {
  switch (SValue_Kind(value)) {
    case VALUE_REAL: case VALUE_BOOL: JS_SetReal(out, value.val); return 0;
    case VALUE_INT32: JS_SetReal(out, value.v32); return 0;
    // Integers beyond 2^53 may be rounded, as a double can't hold them all.
    case VALUE_INT64: JS_SetReal(out, double(value.v64)); return 0;
    case VALUE_STRING: JS_SetReal(out, JS_StringToNumber(JS_TextOf(value))); return 0;
    case VALUE_NULL: JS_SetReal(out, 0.0); return 0;
    case VALUE_UNDEFINED: JS_SetReal(out, std::numeric_limits<double>::quiet_NaN()); return 0;
    case VALUE_OBJECT: {
      SValue primitive;
      JS_SetUnset(primitive);
      int r = F_JS_ToPrimitive(primitive, value, 0);
      // A failure is passed straight to the caller, with out not yet written by this function.
      if (r != 0) return r;
      r = JS_ToNumber(out, primitive);
      SValue_Clear(primitive);
      return r;
    }
    default: return 0;  // foreign kinds: out stays as it was
  }
}
