// Audio services the frame and the game's end call (least bodies until the audio subsystem lands).
#pragma once

#include <cstdint>

void Sound_Tick(int64_t now);
void Audio_StopAll();
