// Services of the game world that the runner calls.
#pragma once

#include <cstdint>
#include <vector>

void Game_Register();
void Action_Register();
void Layers_Register();
// The names Layers_Register registers.
int32_t Layers_BuiltinCount();
void Game_End();
void Path_Reset();
void Path_Init();
void Path_FreeAll();
int32_t Path_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void TimeLine_Init();
void TimeLine_FreeAll();
void TimeLine_Shutdown();
bool TimeLine_Prepare();
int32_t TimeLine_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void Object_Init();
int32_t Object_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
bool Object_Prepare();
void Object_FreeEventLists();
void Object_FreeAll();
void Object_Finish();
void Room_Init();
int32_t Room_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
int32_t Room_Prepare();
void Room_Shutdown();
void Room_SetInstanceIdCounter(int32_t last);
void Room_SetTileIdCounter(int32_t last);
// The room order (room indexes in order), as the general header gives it.
void Room_LoadOrder(const std::vector<int32_t>& order);
void Room_CreateDefaultCamera();
void MPGrid_DeleteAll();
void Instance_DeleteAll();
void Event_FreeAll();
