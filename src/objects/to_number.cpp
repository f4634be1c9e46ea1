#include "objects/to_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Length of the white-space or line-terminator sequence at p (UTF-8), or 0.
size_t WhiteSpaceAt(const unsigned char* p, const unsigned char* end) {
  size_t left = static_cast<size_t>(end - p);
  if (left == 0) return 0;
  if ((p[0] >= 0x09 && p[0] <= 0x0D) || p[0] == 0x20) return 1;
  if (left >= 2 && p[0] == 0xC2 && p[1] == 0xA0) return 2;  // no-break space
  if (left < 3) return 0;
  if (p[0] == 0xE1 && p[1] == 0x9A && p[2] == 0x80) return 3;  // ogham space
  if (p[0] == 0xE2 && p[1] == 0x80 && ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF))
    return 3;
  if (p[0] == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) return 3;
  if (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80) return 3;
  if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 3;  // byte-order mark
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal literal: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits].
bool IsDecimalLiteral(const std::string& s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++intDigits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

}  // namespace

double JS_StringToNumber(const char* text) {
  if (!text) return 0.0;
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const auto* end = begin + std::strlen(text);
  while (size_t w = WhiteSpaceAt(begin, end)) begin += w;
  for (;;) {
    const unsigned char* probe = end;
    // Trailing white space: step back over whole sequences only.
    size_t w = 0;
    for (size_t back = 1; back <= 3 && back <= static_cast<size_t>(end - begin); ++back) {
      if (WhiteSpaceAt(end - back, end) == back) {
        w = back;
        break;
      }
    }
    if (w == 0) break;
    end = probe - w;
  }
  std::string s(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
  if (s.empty()) return 0.0;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (s == "Infinity" || s == "+Infinity") return kInf;
  if (s == "-Infinity") return -kInf;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    double value = 0.0;
    for (size_t i = 2; i < s.size(); ++i) {
      int digit = HexDigit(s[i]);
      if (digit < 0) return kNaN;
      value = value * 16.0 + digit;
    }
    return value;
  }
  if (!IsDecimalLiteral(s)) return kNaN;
  return std::strtod(s.c_str(), nullptr);
}

int JS_ToNumber(SValue& out, const SValue& value) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  double number;
  switch (SValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL: number = value.val; break;
    case VALUE_INT32: number = value.v32; break;
    case VALUE_INT64: number = static_cast<double>(value.v64); break;
    case VALUE_STRING:
      number = JS_StringToNumber(value.pRefString ? value.pRefString->m_pString : nullptr);
      break;
    case VALUE_NULL: number = 0.0; break;
    default: number = kNaN; break;
  }
  SValue_SetReal(out, number);
  return 0;
}
