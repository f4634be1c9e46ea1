// Services of the drawing subsystem that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

void Sprite_Clear();
int32_t Sprite_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void Sprite_InitTextures();
void Sprite_Shutdown();
void Sprite_Free();
void Background_Clear();
int32_t Background_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void Background_InitTextures();
void Background_Free();
void Font_Init();
int32_t Font_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void Font_InitTextures();
void Font_Free();
void Particle_Init();
void Particle_Free();
void Particle_CreateShapeTextures();
void Particle_BindShapes();
void InitGraphicFunctions();
void InitParticleFunctions();
// Lookups by exact name for identifier resolution (background.cpp, font.cpp).
int32_t Background_Find(const char* name);
int32_t Font_Find(const char* name);
// The size of a background; false when the index names none.
bool Background_GetSize(int32_t index, int32_t& width, int32_t& height);
