// Numbers as text: the shortest digits that read back as the same double,
// laid out in the script object runtime's decimal or exponent form.
#pragma once

#include <cstddef>

// Writes the text of d into buffer (NUL-terminated): "NaN", "Infinity",
// "-Infinity", "0" / "-0", or the laid-out digits. Answers the end of the
// text, or null when the buffer is too small (below 10 bytes: always null).
char* Dtoa_FormatDouble(char* buffer, double d, size_t size);
// Lays out digits [digits, end) (no trailing zeros) whose value is
// 0.d1..dn x 10^k, with a '-' first when negative. Null when it does not fit.
char* Dtoa_Layout(char* buffer, const char* digits, const char* end, int k, bool negative, size_t size);
