// The passes over the loaded game data file and the dispatch of its chunks to
// the loaders of their owners.
#pragma once

#include <cstdint>

#include "foundation/game_file.h"

// Passes over the loaded file.
int32_t RunnerLoadGame();
void PreScanGameData(uint8_t* data, int32_t size);
bool LoadGameData();
bool ProcessGameChunks(uint8_t* data, int32_t size);
bool InitGraphics();
bool PrepareGame();
void FreeGameData();
