#include "drawing/drawing_services.h"

void Background_Clear() {}
int32_t Background_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
void Background_InitTextures() {}
void Background_Free() {}
void Font_Init() {}
int32_t Font_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
void Font_InitTextures() {}
void Font_Free() {}
void Particle_Init() {}
void Particle_Free() {}
void Particle_CreateShapeTextures() {}
void Particle_BindShapes() {}
void InitGraphicFunctions() {}
void InitParticleFunctions() {}
int32_t Background_Find(const char* name) { return -1; }
int32_t Font_Find(const char* name) { return -1; }
bool Background_GetSize(int32_t index, int32_t& width, int32_t& height) { return false; }
