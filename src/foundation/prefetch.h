// Hints for the cache: ask for the line holding p ahead of its use. Nothing
// is read or changed. The empty asm beside each prefetch keeps it: GCC 12
// judges a small inline function whose only work is a prefetch to be free
// of effects and drops it where it is inlined.
#pragma once

inline void Cache_Prefetch(const void* p) {
  __builtin_prefetch(p);
  asm volatile("" ::"r"(p));
}

// The same for a line about to be written.
inline void Cache_PrefetchWrite(const void* p) {
  __builtin_prefetch(p, 1);
  asm volatile("" ::"r"(p));
}
