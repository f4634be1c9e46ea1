// ToNumber of the script object runtime.
#pragma once

#include "foundation/value.h"

// Stores the number of the value into out as a real: strings parse as
// ECMAScript numeric literals (surrounding white space ignored; empty is 0;
// "0x" hexadecimal; "Infinity" with an optional sign; anything else NaN).
// Answers 0, or 1 on failure.
int JS_ToNumber(SValue& out, const SValue& value);

// The number a text stands for under the rules above.
double JS_StringToNumber(const char* text);
