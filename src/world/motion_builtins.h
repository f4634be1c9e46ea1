// Built-ins that move the calling instance, measure distances, follow paths
// and drive the motion planners and motion grids.
#pragma once

#include "foundation/builtins.h"

class CGameInstance;

#define MOTION_BUILTIN(name) void name(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

MOTION_BUILTIN(F_PlaceSnapped);
MOTION_BUILTIN(F_MoveSnap);
MOTION_BUILTIN(F_MoveTowardsPoint);
MOTION_BUILTIN(F_MoveWrap);
MOTION_BUILTIN(F_MotionSet);
MOTION_BUILTIN(F_MotionAdd);
MOTION_BUILTIN(F_DistanceToPoint);
MOTION_BUILTIN(F_DistanceToObject);
MOTION_BUILTIN(F_PathStart);
MOTION_BUILTIN(F_PathEnd);
MOTION_BUILTIN(F_MpLinearStep);
MOTION_BUILTIN(F_MpLinearPath);
MOTION_BUILTIN(F_MpLinearStepObject);
MOTION_BUILTIN(F_MpLinearPathObject);
MOTION_BUILTIN(F_MpPotentialSettings);
MOTION_BUILTIN(F_MpPotentialStep);
MOTION_BUILTIN(F_MpPotentialPath);
MOTION_BUILTIN(F_MpPotentialStepObject);
MOTION_BUILTIN(F_MpPotentialPathObject);
MOTION_BUILTIN(F_MpGridCreate);
MOTION_BUILTIN(F_MpGridDestroy);
MOTION_BUILTIN(F_MpGridClearAll);
MOTION_BUILTIN(F_MpGridClearCell);
MOTION_BUILTIN(F_MpGridClearRectangle);
MOTION_BUILTIN(F_MpGridAddCell);
MOTION_BUILTIN(F_MpGridGetCell);
MOTION_BUILTIN(F_MpGridAddRectangle);
MOTION_BUILTIN(F_MpGridAddInstances);
MOTION_BUILTIN(F_MpGridPath);
MOTION_BUILTIN(F_MpGridDraw);
MOTION_BUILTIN(F_MpGridToDsGrid);

// The distance between two instances' boxes (0 when they overlap); 1000000
// when a is missing, is b, or is marked or deactivated.
float Instance_BBoxDistance(CGameInstance* a, CGameInstance* b);
// move_wrap: an instance beyond the room by more than the margin reappears
// at the other side.
void Instance_WrapWithMargin(CGameInstance* instance, bool horizontal, bool vertical, float margin);
// Registers the motion, path and planning built-ins.
void Game_RegisterMotionFunctions();
