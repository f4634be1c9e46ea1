/*
 * Turns a double into its shortest round-trip text. Dtoa_FormatDouble writes NaN, infinities and
 * zeros itself and splits other values into bare digits and a power of ten. Dtoa_Layout then
 * chooses plain or exponent form from that power and places sign, point and padding zeros.
 */
#include "objects/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char* Dtoa_Layout(char* buffer, const char* digits, const char* end, int k, bool negative, size_t size) {
  int n = int(end - digits);
  if (n <= 0) return nullptr;
  char* out = buffer;
  char* limit = buffer + size;  // one past the last byte; the NUL must fit
  // Refuses a character that would leave no room for the NUL.
  auto put = [&](char c) {
    if (out + 1 >= limit) return false;
    *out++ = c;
    return true;
  };
  if (negative && !put('-')) return nullptr;
  // A single digit 1 with k = 21 is still written out in full, while k = 22 gives "1e+21". On the
  // small side k = -6 gives "1e-7".
  if (k < -5 || k > n + 20) {
    if (!put(digits[0])) return nullptr;
    if (n > 1) {
      if (!put('.')) return nullptr;
      for (int i = 1; i < n; ++i)
        if (!put(digits[i])) return nullptr;
    }
    if (!put('e') || !put(k >= 1 ? '+' : '-')) return nullptr;
    char exponent[16];
    int len = std::snprintf(exponent, sizeof exponent, "%d", k >= 1 ? k - 1 : 1 - k);
    for (int i = 0; i < len; ++i)
      if (!put(exponent[i])) return nullptr;
  } else if (k <= 0) {
    if (!put('0') || !put('.')) return nullptr;
    for (int i = 0; i < -k; ++i)
      if (!put('0')) return nullptr;
    for (int i = 0; i < n; ++i)
      if (!put(digits[i])) return nullptr;
  } else {
    for (int i = 0; i < n; ++i) {
      if (i == k && !put('.')) return nullptr;
      if (!put(digits[i])) return nullptr;
    }
    for (int i = n; i < k; ++i)
      if (!put('0')) return nullptr;
  }
  *out = '\0';
  return out;
}

char* Dtoa_FormatDouble(char* buffer, double d, size_t size) {
  // Ten bytes hold "-Infinity" and its NUL, so the special texts are copied without a further size
  // check.
  if (!buffer || size < 10) return nullptr;
  const char* special = nullptr;
  if (std::isnan(d)) special = "NaN";
  else if (std::isinf(d)) special = d > 0 ? "Infinity" : "-Infinity";
  else if (d == 0) special = std::signbit(d) ? "-0" : "0";
  if (special) {
    size_t len = std::strlen(special);
    std::memcpy(buffer, special, len + 1);
    return buffer + len;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x.
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
  if (res.ec != std::errc()) return nullptr;
  *res.ptr = '\0';
  char digits[32];
  int n = 0;
  const char* p = sci;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && n < int(sizeof digits)) digits[n++] = *p;
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (n > 1 && digits[n - 1] == '0') --n;
  // Scientific form has one digit before the point and the layout expects none, hence the + 1:
  // 12.5 is 1.25e+01, so digits 125 and k = 2.
  return Dtoa_Layout(buffer, digits, digits + n, exponent + 1, d < 0, size);
}
