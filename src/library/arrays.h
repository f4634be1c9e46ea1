// Array helpers of the maths area over the shared array records: the script
// sees every change, since the argument shares its record with the caller.
#pragma once

#include <cstdint>

#include "foundation/value.h"

// row * 32000 + column, or -1 (an index no element has) when that leaves the
// 32-bit range.
int32_t Array_PackIndex(int64_t row, int64_t column);
// Row count and row length; 0 for a value that is not an array, a missing row
// or a negative one.
int32_t Array_Height(const SValue& value);
int32_t Array_RowLength(const SValue& value, int32_t row);
// Makes result a new array of its own: row 0 holds size copies of fill (none
// below 1).
void Array_Create(SValue& result, int32_t size, const SValue& fill);
// Copies length elements from source[sourceIndex..] to destination[destinationIndex..],
// last first, so overlapping ranges of one array copy correctly; missing source
// elements leave the destination as it is.
void Array_Copy(SValue& destination, int32_t destinationIndex, SValue& source, int32_t sourceIndex, int32_t length);
// Same shape and every pair of elements equal within epsilon.
bool Array_Equals(const SValue& a, const SValue& b, double epsilon);
