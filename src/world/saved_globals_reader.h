// The global-variable block of a saved game, read with the other saved
// records into the interpreter's staging copy (interpreter/saved_globals.h).
#pragma once

#include <string>

#include "interpreter/saved_globals.h"

class IBuffer;

// Reads the block written by Variable_SaveAll. False with the reason when it
// is damaged or its variable count is not the running game's ("Save game
// format has changed").
bool Variable_ReadSaved(IBuffer* buffer, SSavedGlobals& saved, std::string& reason);
