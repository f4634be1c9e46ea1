// The room table (templates by room index, with their names) and the room
// order of the general header.
#pragma once

#include <cstdint>

#include "world/world_services.h"  // Room_Init, Room_Load, Room_Prepare, Room_Shutdown, Room_LoadOrder, counters

class CGameRoom;

void Room_StaticInit();
void Room_FreeArray();
void Room_ResizeArray(int32_t count);
// Clears the running room, destroys every room, frees the order and names.
void Room_FreeAll();
int32_t Room_Count();
bool Room_Exists(int32_t index);
CGameRoom* Room_Get(int32_t index);
// "<undefined>" when the index names no room.
const char* Room_GetName(int32_t index);
// The lowest index of an existing room with exactly that name, or -1.
int32_t Room_Find(const char* name);
// room_add: a new empty room named "__newroom<index>"; answers its index.
int32_t Room_Add();
// room_duplicate: a copy of a room without its instances made; -1 for no room.
int32_t Room_Duplicate(int32_t index);
// room_assign: the target becomes a copy of the source; false when either names no room.
bool Room_Assign(int32_t target, int32_t source);

// The room order. First and Last answer -1 for an empty order.
int32_t Room_OrderCount();
int32_t Room_OrderAt(int32_t position);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);

// Whether a pointer lies inside the loaded game data file.
bool IsInGameData(const void* pointer);
