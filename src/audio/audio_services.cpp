/*
 * Starts audio output, advances it each tick and shuts it down. Starting settles the engine's
 * flags and clears the slots before the device may open. A tick moves the player, then the engine,
 * and renders last, so the rendered frame includes both updates.
 */
#include "audio/audio_services.h"

#include <algorithm>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/audio_frame.h"
#include "audio/sound.h"
#include "audio/sound_hardware.h"
#include "audio/sound_slots.h"
#include "foundation/run_globals.h"
#include "host/audio_device.h"

void Sound_InitHardware() {
  Audio_State.inUse = Game_Options.newAudioEngine;
  Audio_State.noAudio =
      std::find(CommandLine_Arguments.begin(), CommandLine_Arguments.end(), "-noaudio") != CommandLine_Arguments.end();
  Audio_State.suspended = false;
  Audio_State.nextInstanceId = kFirstVoiceId;
  Audio_State.listenerMask = 1;
  // The command line wins: with -noaudio the engine stays out of use even when the game's options
  // ask for it.
  if (Audio_State.noAudio) Audio_State.inUse = false;
  Sound_Player()->SetMasterVolume(1.0f);
  SoundSlot_Clear();
  // A game without sounds never opens the device; a script that makes
  // sound later opens it then.
  if (Audio_GetSoundCount() > 0 || Sound_Count() > 0) Sound_EnsureDevice();
}

void Sound_QuitHardware() {
  if (SoundHardware* player = Sound_Hardware()) player->Quit();
  SoundSlot_Clear();
  Audio_Quit();
}

void Sound_Tick(int64_t) {
  SoundHardware* player = Sound_Hardware();
  // Without an initialised player the whole tick is skipped, rendering included.
  if (!player || !player->Initialised()) return;
  player->Tick();
  Audio_Tick();
  Host_Audio_RenderFrame(Audio_FrameRate());
}

void Audio_StopAll() { Audio_StopAll(1); }
