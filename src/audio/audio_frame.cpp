/*
 * Defines the frame's two audio services with bodies that do nothing.
 */
#include "audio/audio_frame.h"

void Sound_Tick(int64_t) {}
void Audio_StopAll() {}
