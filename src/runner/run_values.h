// The run values: score, lives, health, their show flags and captions, the
// cursor sprite and the transition kind. StartGame resets them.
#pragma once

#include <cstdint>

struct SRefString;

extern int32_t Run_GameScore;
extern int32_t Run_GameLives;
extern double Run_GameHealth;
extern bool Run_ShowScore, Run_ShowLives, Run_ShowHealth;
extern bool Run_ShowScoreSet;
extern SRefString* Run_CaptionScore;
extern SRefString* Run_CaptionLives;
extern SRefString* Run_CaptionHealth;
extern int32_t Run_CursorSprite;
extern int32_t Run_CursorImage;
// Measured frames per second of the last step.
extern float Run_FpsReal;

// Score 0, lives -1, cursor sprite -1, cursor image 0, transition kind 0.
void Run_ResetValues();
