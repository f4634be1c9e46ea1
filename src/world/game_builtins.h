// The handlers of the game area's built-ins that this folder implements, for
// the area's registration table (game_functions.cpp).
#pragma once

#include "foundation/value.h"

class CGameInstance;

#define GAME_BUILTIN(name) void name(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

// Instances (instance_functions.cpp).
GAME_BUILTIN(F_INSTANCE_Find);
GAME_BUILTIN(F_INSTANCE_Exists);
GAME_BUILTIN(F_INSTANCE_Create);
GAME_BUILTIN(F_INSTANCE_Create_Depth);
GAME_BUILTIN(F_INSTANCE_Create_Layer);
GAME_BUILTIN(F_INSTANCE_Copy);
GAME_BUILTIN(F_INSTANCE_Change);
GAME_BUILTIN(F_INSTANCE_Destroy);
GAME_BUILTIN(F_INSTANCE_Sprite);
GAME_BUILTIN(F_POSITION_Destroy);
GAME_BUILTIN(F_POSITION_Change);
GAME_BUILTIN(F_INSTANCE_Id_Get);
GAME_BUILTIN(F_INSTANCE_Deactivate_All);
GAME_BUILTIN(F_INSTANCE_Deactivate_Object);
GAME_BUILTIN(F_INSTANCE_Deactivate_Region);
GAME_BUILTIN(F_INSTANCE_Activate_All);
GAME_BUILTIN(F_INSTANCE_Activate_Object);
GAME_BUILTIN(F_INSTANCE_Activate_Region);
GAME_BUILTIN(F_INSTANCE_Deactivate_Region_Special);

// Rooms, the game, transitions and sleep (room_game_functions.cpp).
GAME_BUILTIN(F_RoomGoto);
GAME_BUILTIN(F_RoomGotoPrevious);
GAME_BUILTIN(F_RoomGotoNext);
GAME_BUILTIN(F_RoomPrevious);
GAME_BUILTIN(F_RoomNext);
GAME_BUILTIN(F_RoomRestart);
GAME_BUILTIN(F_GameEnd);
GAME_BUILTIN(F_GameRestart);
GAME_BUILTIN(F_TransitionDefine);
GAME_BUILTIN(F_TransitionExists);
GAME_BUILTIN(F_Sleep);

// Geometry (geometry_functions.cpp).
GAME_BUILTIN(F_PointInRectangle);
GAME_BUILTIN(F_PointInTriangle);
GAME_BUILTIN(F_PointInCircle);
GAME_BUILTIN(F_RectangleInRectangle);
GAME_BUILTIN(F_RectangleInTriangle);
GAME_BUILTIN(F_RectangleInCircle);
