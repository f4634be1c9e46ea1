// The global-variable block of a saved game read into a staging copy, so a
// damaged block or one from a game whose globals differ changes nothing
// (read with the other saved records, world/saved_globals_reader.h).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/value.h"

struct SSavedGlobals {
  std::vector<SValue> values;
  std::vector<uint8_t> setMap;
  SSavedGlobals() = default;
  SSavedGlobals(const SSavedGlobals&) = delete;
  SSavedGlobals& operator=(const SSavedGlobals&) = delete;
  ~SSavedGlobals();
};

// Moves the staged values into the global object and replaces the set map.
void Variable_ApplySaved(SSavedGlobals& saved);
