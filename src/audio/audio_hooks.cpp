#include "audio/audio_hooks.h"

#include "audio/audio_services.h"
#include "audio/sound.h"
#include "foundation/resource_names.h"

void Audio_RegisterHooks() {
  Resource_Register(RESOURCE_SOUND, {Sound_Find, Sound_Count, Sound_GetName});
  Resource_Register(RESOURCE_AUDIO, {Audio_FindSound, nullptr, nullptr});
}
