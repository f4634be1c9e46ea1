// The handlers of the game area's built-ins that this folder implements, for
// the area's registration table (game_functions.cpp).
#pragma once

#include "foundation/builtins.h"
#include "foundation/value.h"

// Makes result the real 1 or 0.
inline void Game_SetFlag(SValue& result, bool value) { SValue_SetReal(result, value ? 1.0 : 0.0); }

// Instances (instance_functions.cpp).
VANTOR_BUILTIN(F_INSTANCE_Find);
VANTOR_BUILTIN(F_INSTANCE_Exists);
VANTOR_BUILTIN(F_INSTANCE_Create);
VANTOR_BUILTIN(F_INSTANCE_Create_Depth);
VANTOR_BUILTIN(F_INSTANCE_Create_Layer);
VANTOR_BUILTIN(F_INSTANCE_Copy);
VANTOR_BUILTIN(F_INSTANCE_Change);
VANTOR_BUILTIN(F_INSTANCE_Destroy);
VANTOR_BUILTIN(F_INSTANCE_Sprite);
VANTOR_BUILTIN(F_POSITION_Destroy);
VANTOR_BUILTIN(F_POSITION_Change);
VANTOR_BUILTIN(F_INSTANCE_Id_Get);
VANTOR_BUILTIN(F_INSTANCE_Deactivate_All);
VANTOR_BUILTIN(F_INSTANCE_Deactivate_Object);
VANTOR_BUILTIN(F_INSTANCE_Deactivate_Region);
VANTOR_BUILTIN(F_INSTANCE_Activate_All);
VANTOR_BUILTIN(F_INSTANCE_Activate_Object);
VANTOR_BUILTIN(F_INSTANCE_Activate_Region);
VANTOR_BUILTIN(F_INSTANCE_Deactivate_Region_Special);

// Rooms, the game, transitions and sleep (room_game_functions.cpp).
VANTOR_BUILTIN(F_RoomGoto);
VANTOR_BUILTIN(F_RoomGotoPrevious);
VANTOR_BUILTIN(F_RoomGotoNext);
VANTOR_BUILTIN(F_RoomPrevious);
VANTOR_BUILTIN(F_RoomNext);
VANTOR_BUILTIN(F_RoomRestart);
VANTOR_BUILTIN(F_GameEnd);
VANTOR_BUILTIN(F_GameRestart);
VANTOR_BUILTIN(F_TransitionDefine);
VANTOR_BUILTIN(F_TransitionExists);
VANTOR_BUILTIN(F_Sleep);

// Geometry (geometry_functions.cpp).
VANTOR_BUILTIN(F_PointInRectangle);
VANTOR_BUILTIN(F_PointInTriangle);
VANTOR_BUILTIN(F_PointInCircle);
VANTOR_BUILTIN(F_RectangleInRectangle);
VANTOR_BUILTIN(F_RectangleInTriangle);
VANTOR_BUILTIN(F_RectangleInCircle);
