// The draw_highscore entry the drag-and-drop actions call.
#pragma once

#include "foundation/builtins.h"
#include "foundation/value.h"

class CGameInstance;

// Draws the high-score table in the box given by four values x1, y1, x2, y2,
// through the drawer the runner registers (it owns the table); unset: nothing.
void F_DRAW_Highscore(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void HighScore_SetDrawer(TBuiltinHandler drawer);
