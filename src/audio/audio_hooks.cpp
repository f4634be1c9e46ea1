#include "audio/audio_hooks.h"

void Audio_RegisterHooks() {}
