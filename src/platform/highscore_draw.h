// The draw_highscore built-in of the platform layer.
#pragma once

#include "foundation/value.h"

class CGameInstance;

// Draws the high-score table in the box given by four reals x1, y1, x2, y2.
// No text is drawn yet.
void F_DRAW_Highscore(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
