#include "platform/highscore_draw.h"

void F_DRAW_Highscore(SValue&, CGameInstance*, CGameInstance*, int, SValue*) {}
