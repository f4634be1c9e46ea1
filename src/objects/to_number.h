// ToNumber of the script object runtime.
#pragma once

#include <cstdint>

#include "foundation/value.h"

// Stores the number of the value into out as a real: strings are read as
// numeric literals between white space (empty is 0; "0x" hexadecimal,
// wrapping to 32 bits; "Infinity" with an optional sign; anything else NaN);
// objects through their primitive value. Answers 0, 1 when an object has no
// primitive value, 2 when a script exception is pending. Foreign kinds leave
// out as it was.
int JS_ToNumber(SValue& out, const SValue& value);

// The number a text stands for under the rules above.
double JS_StringToNumber(const char* text);
// White space around numbers (a code point).
bool JS_IsWhiteSpace(uint32_t codePoint);
