// Results that drawing built-ins and others build: one-row arrays of reals
// or of reals and strings, and the printable text of any value.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/value.h"

// Makes result a new one-row array of the reals in order. result must hold a
// plain value (it is overwritten without being released).
void MakeRealArray(SValue& result, int32_t count, const double* values);
void MakeRealArray(SValue& result, std::initializer_list<double> values);
// As MakeRealArray; an entry with a text becomes a new string copy of it, one
// without (null) the real.
struct SMixedEntry {
  double real;
  const char* text;
};
void MakeMixedArray(SValue& result, int32_t count, const SMixedEntry* entries);
void MakeMixedArray(SValue& result, std::initializer_list<SMixedEntry> entries);
// The printable text of a value (an integral real as "%lld", another real as
// "%.2f", integers in decimal, strings as they are) in a new memory-manager
// block that starts at the given capacity and ends shrunk to the text and its
// NUL; the caller frees it.
char* ValueAsString(const SValue& value, int64_t capacity);
