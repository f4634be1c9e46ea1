// The run values at the start and end of a run: score, lives and health with
// their show flags and captions, the cursor, the current view, the draw flag
// and the transition kind.
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "rendering/rendering_frame.h"
#include "runner/game_header.h"
#include "runner/room_switch.h"
#include "runner/run_values.h"
#include "runner/runner_areas.h"
#include "runner/step.h"

namespace {
SRefString* NewCaption(const char* text) {
  SValue value{};
  SValue_InitString(value, text);
  return value.pRefString;  // the value's one reference becomes the caption's
}

void FreeCaption(SRefString*& caption) {
  if (caption) SRefString::Release(caption);
  caption = nullptr;
}
}  // namespace

void Command_Init() {
  Run_TransitionKind = 0;
  Run_GameScore = 0;
  Run_ShowScore = true;
  Run_ShowScoreSet = false;
  Run_GameLives = -1;
  Run_ShowLives = false;
  Run_GameHealth = 100.0;
  Run_ShowHealth = false;
  // A run starts with empty score and lives captions; health keeps its text.
  FreeCaption(Run_CaptionScore);
  FreeCaption(Run_CaptionLives);
  FreeCaption(Run_CaptionHealth);
  Run_CaptionHealth = NewCaption("Health: ");
  Run_CurrentView = 0;
  Run_CursorSprite = -1;
  Run_CursorImage = 0;
  Run_DrawEnabled = true;
  Run_GameId = 0;
}

void Command_Free() {
  FreeCaption(Run_CaptionScore);
  FreeCaption(Run_CaptionLives);
  FreeCaption(Run_CaptionHealth);
  Run_GameId = 0;
}
