#include "runner/run_values.h"

#include "runner/room_switch.h"

int32_t Run_GameScore = 0;
int32_t Run_GameLives = -1;
double Run_GameHealth = 100;
bool Run_ShowScore = true, Run_ShowLives = false, Run_ShowHealth = false;
bool Run_ShowScoreSet = false;
SRefString* Run_CaptionScore = nullptr;
SRefString* Run_CaptionLives = nullptr;
SRefString* Run_CaptionHealth = nullptr;
int32_t Run_CursorSprite = -1;
int32_t Run_CursorImage = 0;
float Run_FpsReal = 0;

void Run_ResetValues() {
  Run_GameScore = 0;
  Run_GameLives = -1;
  Run_CursorSprite = -1;
  Run_CursorImage = 0;
  Run_TransitionKind = 0;
}
