/*
 * Forwards draw_highscore calls with all their arguments to the registered drawer, and does
 * nothing while none is set.
 */
#include "platform/highscore_draw.h"

namespace {
TBuiltinHandler g_drawer = nullptr;
}  // namespace

void F_DRAW_Highscore(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args) {
  if (g_drawer) g_drawer(result, self, other, argc, args);
}

void HighScore_SetDrawer(TBuiltinHandler drawer) { g_drawer = drawer; }
