/*
 * Defines shared run state with the values it has before loading.
 */
#include "runner/game_globals.h"

int32_t Game_FormatLevel = 0;
bool Game_ObjectRuntime = false;
CObjectBase* GlobalObject = nullptr;
