// The maps that carry asynchronous results (and other named sets of values)
// to scripts, the by-id map functions native code uses from any thread, and
// the release of every container at shutdown (DS_FreeAll, library_services.h).
#pragma once

#include <cstdint>

class CDsMap;

// One key/value triple: a string value when text is not null, else the real.
struct SDsPair {
  const char* key;
  double real;
  const char* text;
};

// Builds a map of 256 buckets from the pairs (of two equal keys the first
// wins), then allocates its id and stores it in one "DsMutex" section. Any thread.
int32_t DsMap_CreateFromPairs(const SDsPair* pairs, int32_t count);
// The same with count triples of (key text, double, text or null) as arguments.
int32_t DsMap_CreateFromPairsV(int32_t count, ...);
// The map of a live id, or null (no report).
CDsMap* DsMap_GetById(int32_t id);
// Adds a string key with a real to a live map: 1 (whether or not the key was
// there), 0 for a null key or no such map.
int32_t DsMap_TryAddRealById(int32_t id, const char* key, double value);
