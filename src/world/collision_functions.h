// The place, contact, bounce and random-position built-ins of the game area,
// and its collision and instance query built-ins (registered by the game
// area's table, world/game_functions.cpp).
#pragma once

#include "world/game_builtins.h"

VANTOR_BUILTIN(F_MoveRandom);
VANTOR_BUILTIN(F_PlaceFree);
VANTOR_BUILTIN(F_PlaceEmpty);
VANTOR_BUILTIN(F_PlaceMeeting);
VANTOR_BUILTIN(F_MoveContact);
VANTOR_BUILTIN(F_MoveContactSolid);
VANTOR_BUILTIN(F_MoveContactAll);
VANTOR_BUILTIN(F_MoveOutsideSolid);
VANTOR_BUILTIN(F_MoveOutsideAll);
// move_bounce and move_bounce_solid share one handler.
VANTOR_BUILTIN(F_MoveBounce);
VANTOR_BUILTIN(F_MoveBounceAll);
VANTOR_BUILTIN(F_CollisionPoint);
VANTOR_BUILTIN(F_CollisionRectangle);
VANTOR_BUILTIN(F_CollisionCircle);
VANTOR_BUILTIN(F_CollisionEllipse);
VANTOR_BUILTIN(F_CollisionLine);
VANTOR_BUILTIN(F_InstanceNumber);
VANTOR_BUILTIN(F_InstancePosition);
VANTOR_BUILTIN(F_InstanceNearest);
VANTOR_BUILTIN(F_InstanceFurthest);
VANTOR_BUILTIN(F_InstancePlace);
VANTOR_BUILTIN(F_PositionEmpty);
VANTOR_BUILTIN(F_PositionMeeting);
