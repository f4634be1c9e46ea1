// The engine's one pseudo-random generator (WELL512). Its sequence depends on
// the seed alone. Main thread only.
#pragma once

#include <cstdint>

// Refills the state from the seed, restarts at index 0 and remembers the seed.
void Random_SetSeed(uint32_t seed);
// The last seed given to Random_SetSeed (0 at start).
uint32_t Random_GetSeed();
// Selects the older tempering mask; the numbers drawn stay the same.
void Random_UseOldVersion(bool flag);
// The next raw 32-bit number.
uint32_t Random_Next();
// One draw as f in [0, 1): f itself when x is exactly 1, else f * x.
double Random_Real(double x);
// One draw u: u mod |n| (unsigned), or u itself read as signed when n is 0.
int32_t Random_Int(int32_t n);
