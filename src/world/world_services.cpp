#include "world/world_services.h"

void Game_Register() {}
void Action_Register() {}
void Layers_Register() {}
void TimeLine_Init() {}
void TimeLine_FreeAll() {}
void TimeLine_Shutdown() {}
bool TimeLine_Prepare() { return true; }
int32_t TimeLine_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
void Object_Finish() {}
void Room_Init() {}
int32_t Room_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
int32_t Room_Prepare() { return 1; }
void Room_Shutdown() {}
void Room_SetInstanceIdCounter(int32_t last) {}
void Room_SetTileIdCounter(int32_t last) {}
void Room_LoadOrder(const uint8_t* header, int32_t formatLevel) {}
void Room_CreateDefaultCamera() {}
void MPGrid_DeleteAll() {}
void Event_FreeAll() {}
