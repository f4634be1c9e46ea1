// Runner commands that the game world calls.
#pragma once

#include <cstdint>

class CGameInstance;

// Empty on this platform.
void Command_GameEnd();
// A new instance of the object in the running room after its pre-create and
// create events; null (after a non-fatal report) for an object that does not exist.
CGameInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
// The same at a depth.
CGameInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, float x, float y);
