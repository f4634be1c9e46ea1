// The legacy sound_* built-ins: they act while the game uses the legacy
// sounds (not the audio engine) and -noaudio was not given; each resolves
// its sound by index ("Sound does not exist." when there is none) and calls
// the slot layer with the sound's slot and file name.
#include "audio/sound_functions.h"

#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "audio/sound_slots.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "library/builtin_handler.h"

namespace {

bool LegacyOff() { return Audio_State.noAudio || Audio_State.inUse; }

// The sound of index, or null after raising the script's error.
CSound* SoundOrError(int32_t index) {
  CSound* sound = Sound_GetByIndex(index);
  if (!sound) Error_ShowRuntime("Sound does not exist.", false);
  return sound;
}

void Play(SValue* args, bool loop) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (LegacyOff()) return;
  CSound* sound = SoundOrError(index);
  if (!sound) return;
  const int32_t slot = sound->GetSlot();
  SoundSlot_Play(sound->FileName(), slot, loop);
  SoundSlot_SetVolume(slot, 1, sound->m_volume);
}

}  // namespace

VANTOR_BUILTIN_ARGS(F_Sound_Play, 1) { Play(args, false); }

VANTOR_BUILTIN_ARGS(F_Sound_Loop, 1) { Play(args, true); }

VANTOR_BUILTIN_ARGS(F_Sound_Stop, 1) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (LegacyOff()) return;
  if (CSound* sound = SoundOrError(index)) SoundSlot_Stop(sound->FileName(), sound->GetSlot());
}

VANTOR_BUILTIN(F_Sound_Stop_All) {
  if (LegacyOff()) return;
  SoundSlot_StopAll();
}

VANTOR_BUILTIN_ARGS(F_Sound_IsPlaying, 1) {
  if (LegacyOff()) return;
  CSound* sound = Sound_GetByIndex(Arg_GetInt32(args, 0));
  if (!sound) return;
  SValue_SetReal(result, SoundSlot_IsPlaying(sound->FileName(), sound->GetSlot()) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_Sound_Volume, 2) {
  if (LegacyOff()) return;
  CSound* sound = SoundOrError(Arg_GetInt32(args, 0));
  if (!sound) return;
  const double volume = Arg_GetReal(args, 1);
  // Kept in the sound, so that a later play restores it.
  sound->m_volume = volume;
  SoundSlot_SetVolume(sound->GetSlot(), 1, volume);
}

VANTOR_BUILTIN_ARGS(F_Sound_Fade, 3) {
  if (LegacyOff()) return;
  CSound* sound = SoundOrError(Arg_GetInt32(args, 0));
  if (!sound) return;
  const double volume = Arg_GetReal(args, 1);
  const int32_t timeMs = Arg_GetInt32(args, 2);
  SoundSlot_SetVolume(sound->GetSlot(), timeMs, volume);
}

VANTOR_BUILTIN_ARGS(F_Sound_Pan, 2) {
  if (LegacyOff()) return;
  CSound* sound = SoundOrError(Arg_GetInt32(args, 0));
  if (!sound) return;
  Arg_GetReal(args, 1);
  sound->GetSlot();  // pan has no hardware here
}

VANTOR_BUILTIN_ARGS(F_Sound_Background_Tempo, 1) {
  if (LegacyOff()) return;
  Arg_GetReal(args, 0);  // no tempo here
}

VANTOR_BUILTIN_ARGS(F_Sound_Global_Volume, 1) {
  if (LegacyOff()) return;
  SoundSlot_SetGlobalVolume(Arg_GetFloat(args, 0));
}

VANTOR_BUILTIN_ARGS(F_Sound_Set_Search_Directory, 1) {
  if (LegacyOff()) return;
  Arg_GetString(args, 0);  // sounds are looked for in the save area and the bundle
}

VANTOR_BUILTIN_ARGS(F_Sound_Effect, 1) {
  if (LegacyOff()) return;
  if (CSound* sound = SoundOrError(Arg_GetInt32(args, 0))) sound->GetSlot();
}

VANTOR_BUILTIN_ARGS(F_Sound_3D_Setter, 1) {
  if (Audio_State.noAudio) return;
  if (CSound* sound = SoundOrError(Arg_GetInt32(args, 0))) sound->GetSlot();
}
