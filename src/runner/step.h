// One step of the game: the update phases in their order, each followed by
// the pending lists, the early stop on a room change, drawing and scrolling.
#pragma once

#include <cstdint>

class CGameInstance;

// The draw-event flag (draw_enable_drawevent): when clear the room is not drawn.
extern bool Run_DrawEnabled;
// Complete steps since the game started.
extern int32_t Run_StepCount;
// Time of the last step (microseconds of the clock).
extern int64_t Run_StepTime;

void DoAStep();
// Advances the image index by the image speed; wrapping past either end of
// the frames fires Animation End.
void Run_AdvanceImageIndex(CGameInstance* instance);
