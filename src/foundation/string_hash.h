// Key hashing and equality of the engine's text-keyed hash maps.
#pragma once

#include <cstdint>

// MurmurHash3 (x86, 32-bit, seed 0) of the bytes before the terminating NUL.
uint32_t CalcStringHash(const char* text);
// True when the two texts are equal byte for byte.
bool CompareStringKeys(const char* a, const char* b);
