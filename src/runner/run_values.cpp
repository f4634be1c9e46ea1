/*
 * Overwrites shared run globals with fixed starting values, whatever they held.
 */
#include "runner/run_values.h"

void Run_ResetValues() {
  Run_GameScore = 0;
  Run_GameLives = -1;
  Run_CursorSprite = -1;
  Run_CursorImage = 0;
  Run_TransitionKind = 0;
}
