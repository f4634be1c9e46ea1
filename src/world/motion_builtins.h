// Built-ins that move the calling instance, measure distances, follow paths
// and drive the motion planners and motion grids.
#pragma once

#include "world/game_builtins.h"

VANTOR_BUILTIN(F_PlaceSnapped);
VANTOR_BUILTIN(F_MoveSnap);
VANTOR_BUILTIN(F_MoveTowardsPoint);
VANTOR_BUILTIN(F_MoveWrap);
VANTOR_BUILTIN(F_MotionSet);
VANTOR_BUILTIN(F_MotionAdd);
VANTOR_BUILTIN(F_DistanceToPoint);
VANTOR_BUILTIN(F_DistanceToObject);
VANTOR_BUILTIN(F_PathStart);
VANTOR_BUILTIN(F_PathEnd);
VANTOR_BUILTIN(F_MpLinearStep);
VANTOR_BUILTIN(F_MpLinearPath);
VANTOR_BUILTIN(F_MpLinearStepObject);
VANTOR_BUILTIN(F_MpLinearPathObject);
VANTOR_BUILTIN(F_MpPotentialSettings);
VANTOR_BUILTIN(F_MpPotentialStep);
VANTOR_BUILTIN(F_MpPotentialPath);
VANTOR_BUILTIN(F_MpPotentialStepObject);
VANTOR_BUILTIN(F_MpPotentialPathObject);
VANTOR_BUILTIN(F_MpGridCreate);
VANTOR_BUILTIN(F_MpGridDestroy);
VANTOR_BUILTIN(F_MpGridClearAll);
VANTOR_BUILTIN(F_MpGridClearCell);
VANTOR_BUILTIN(F_MpGridClearRectangle);
VANTOR_BUILTIN(F_MpGridAddCell);
VANTOR_BUILTIN(F_MpGridGetCell);
VANTOR_BUILTIN(F_MpGridAddRectangle);
VANTOR_BUILTIN(F_MpGridAddInstances);
VANTOR_BUILTIN(F_MpGridPath);
VANTOR_BUILTIN(F_MpGridDraw);
VANTOR_BUILTIN(F_MpGridToDsGrid);

// The distance between two instances' boxes (0 when they overlap); 1000000
// when a is missing, is b, or is marked or deactivated.
float Instance_BBoxDistance(CGameInstance* a, CGameInstance* b);
// move_wrap: an instance beyond the room by more than the margin reappears
// at the other side.
void Instance_WrapWithMargin(CGameInstance* instance, bool horizontal, bool vertical, float margin);
