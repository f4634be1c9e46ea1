#include "audio/audio_services.h"

int32_t Sound_Init(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
int32_t Wave_Init(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
int32_t Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
int32_t AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
int32_t Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* file, int32_t flag) { return 1; }
void Sound_InitHardware() {}
bool Sound_Prepare() { return true; }
void Audio_Prepare() {}
void Sound_QuitHardware() {}
void InitSoundFunctions() {}
int32_t Audio_FindSound(const char* name) { return -1; }
