// The global-variable block of a saved game read into a staging copy, so a
// damaged block or one from a game whose globals differ changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"

class IBuffer;

struct SSavedGlobals {
  std::vector<SValue> values;
  std::vector<uint8_t> setMap;
  SSavedGlobals() = default;
  SSavedGlobals(const SSavedGlobals&) = delete;
  SSavedGlobals& operator=(const SSavedGlobals&) = delete;
  ~SSavedGlobals();
};

// Reads the block written by Variable_SaveAll. False with the reason when it
// is damaged or its variable count is not the running game's ("Save game
// format has changed").
bool Variable_ReadSaved(IBuffer* buffer, SSavedGlobals& saved, std::string& reason);
// Moves the staged values into the global object and replaces the set map.
void Variable_ApplySaved(SSavedGlobals& saved);
