// Services of the audio subsystem that the runner calls: the chunk loaders,
// the device's start and end, preparation and the registration of the
// sound built-ins.
#pragma once

#include <cstdint>

void Sound_Clear();
void Sound_DeleteAll();
int32_t Sound_Init(uint8_t* chunk, uint32_t size, uint8_t* file);
int32_t Wave_Init(uint8_t* chunk, uint32_t size, uint8_t* file);
int32_t Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
int32_t AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
int32_t Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* file, int32_t flag);
// The player, and the device when the game has sounds; the engine on it.
void Sound_InitHardware();
bool Sound_Prepare();
void Audio_Prepare();
void Sound_QuitHardware();
void InitSoundFunctions();
// Lookups by exact name for identifier resolution: -1 when none.
int32_t Sound_Find(const char* name);
int32_t Audio_FindSound(const char* name);
