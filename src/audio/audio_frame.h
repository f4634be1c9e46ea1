// Audio services the frame and the game's end call.
#pragma once

#include <cstdint>

// Once a frame before the step: fades, the engine's tick, and the frame's
// share of a loopback device's samples.
void Sound_Tick(int64_t now);
// Every voice stopped at once (the game's end).
void Audio_StopAll();
