/*
 * Reads and changes gain, pitch, play state, length, track position and listener masks, for a
 * whole sound or for one voice; ids from kVoiceBase up are voices. A setter on a sound stores the
 * value in the asset, and gain and pitch then go on to the OpenAL sources of the voices playing
 * it. A setter on a voice touches that voice alone. Streamed and compressed sounds take their
 * length and position from the Ogg side, other sounds from OpenAL.
 */
#include "audio/audio_properties.h"

#include <cmath>

#include "audio/audio_assets.h"
#include "audio/audio_emitters.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_streaming.h"
#include "audio/audio_engine.h"
#include "foundation/console.h"
#include "host/audio_libraries.h"

namespace {

// A voice without a source reports AL_INITIAL, so it counts as neither playing nor paused and
// OpenAL is not asked about a source that is not there.
ALint VoiceSourceState(const SAudioVoice* voice) {
  ALint state = AL_INITIAL;
  if (Audio_VoiceHasSource(voice)) AL()->alGetSourcei(Audio_Source(voice->sourceIndex), AL_SOURCE_STATE, &state);
  return state;
}

// The source hears the product of both gains: a voice at 0.5 of a sound at 0.8 plays at 0.4. A
// sound that does not resolve counts as 1.
float EffectiveGain(const SAudioVoice* voice) {
  const SAudioAsset* sound = Audio_State.noAudio ? nullptr : Audio_ResolveSound(voice->soundId);
  return voice->gain * (sound ? sound->gain : 1.0f);
}

}  // namespace

float Audio_GetGain(int32_t id) {
  if (!Audio_State.inUse) return 0;
  if (id >= kVoiceBase) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    return voice ? voice->gain : 0;
  }
  const SAudioAsset* sound = Audio_ResolveSound(id);
  return sound ? sound->gain : 0;
}

void Audio_ApplyVoiceGain(SAudioVoice* voice) {
  // While a voice's stop countdown runs, its source keeps the gain it has; the new value is stored
  // but not sent.
  if (!voice || !voice->active || voice->stopCountdown != 0 || !Audio_VoiceHasSource(voice)) return;
  AL()->alSourcef(Audio_Source(voice->sourceIndex), AL_GAIN, EffectiveGain(voice));
}

void Audio_ApplySoundGain(int32_t soundId) {
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    SAudioVoice* voice = Audio_GetVoice(i);
    // Inactive voices may still carry this sound id; Audio_ApplyVoiceGain filters them out.
    if (voice->soundId == soundId) Audio_ApplyVoiceGain(voice);
  }
}

void Audio_SetGain(int32_t id, float gain, int32_t timeMs) {
  if (Audio_Off()) return;
  // Written as a negated test so that NaN becomes 0 along with the negatives.
  if (!(gain > 0)) gain = 0;
  // Returns true only when the source must be updated now. A timed change just records the step
  // and the frame count: from 1 to 0 over 30 frames the step is -1/30, and current stays as it is
  // here.
  const auto apply = [&](float& current, float& step, int32_t& frames) -> bool {
    if (timeMs != 0) {
      const int32_t f = Audio_FadeFrames(timeMs, Audio_FrameRate());
      step = (gain - current) / float(f);
      frames = f;
      return false;
    }
    // The frame count matters too: setting the gain a running fade has just reached must still go
    // on, to zero the count and end the fade.
    if (gain == current && frames == 0) return false;
    current = gain;
    frames = 0;
    return true;
  };
  if (id >= kVoiceBase) {
    SAudioVoice* voice = Audio_FindVoice(id);
    if (voice && apply(voice->gain, voice->gainStep, voice->fadeFrames)) Audio_ApplyVoiceGain(voice);
    return;
  }
  SAudioAsset* sound = Audio_ResolveSound(id);
  if (sound && apply(sound->gain, sound->gainStep, sound->fadeFrames)) Audio_ApplySoundGain(id);
}

float Audio_ClampPitch(float pitch) {
  // NaN fails every comparison, so the negated form catches it here instead of letting it through.
  // 0 becomes 0.0039 and 300 becomes 256.
  if (!(pitch >= kAudioMinPitch)) return kAudioMinPitch;
  return pitch > kAudioMaxPitch ? kAudioMaxPitch : pitch;
}

float Audio_GetPitch(int32_t id) {
  if (!Audio_State.inUse) return 1;
  if (id >= kVoiceBase) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    return voice ? voice->pitch : 1;
  }
  const SAudioAsset* sound = Audio_ResolveSound(id);
  return sound ? sound->pitch : 1;
}

void Audio_SetPitch(int32_t id, float pitch) {
  if (Audio_Off()) return;
  const float p = Audio_ClampPitch(pitch);
  if (id >= kVoiceBase) {
    SAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    voice->pitch = p;
    if (Audio_VoiceHasSource(voice)) AL()->alSourcef(Audio_Source(voice->sourceIndex), AL_PITCH, p);
    return;
  }
  SAudioAsset* sound = Audio_ResolveSound(id);
  if (!sound) return;
  sound->pitch = p;
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    SAudioVoice* voice = Audio_GetVoice(i);
    // The emitter's pitch multiplies the sound's: 1.5 on an emitter at 2 gives the source 3.
    // Voices in their stop countdown are left alone.
    if (voice->active && voice->stopCountdown == 0 && voice->soundId == id && Audio_VoiceHasSource(voice))
      AL()->alSourcef(Audio_Source(voice->sourceIndex), AL_PITCH, p * (voice->emitter ? voice->emitter->pitch : 1.0f));
  }
}

bool Audio_VoiceIsPlaying(const SAudioVoice* voice) {
  if (!voice || !voice->active) return false;
  // A voice whose sound went away (a destroyed stream) plays nothing.
  const SAudioAsset* sound = Audio_ResolveSound(voice->soundId);
  if (!sound) return false;
  // A stream counts as playing for as long as its voice is active, whatever state its source
  // reports at the moment.
  if (sound->streamed || sound->compressed) return true;
  const ALint state = VoiceSourceState(voice);
  // Paused counts as playing, so a script that must tell them apart has to ask Audio_IsPaused as
  // well.
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
  if (Audio_Off()) return false;
  if (id >= kVoiceBase) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    const SAudioVoice* voice = Audio_GetVoice(i);
    if (voice->soundId == id && Audio_VoiceIsPlaying(voice)) return true;
  }
  return false;
}

bool Audio_IsPaused(int32_t id) {
  if (Audio_Off()) return false;
  if (id >= kVoiceBase) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    return voice && VoiceSourceState(voice) == AL_PAUSED;
  }
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    const SAudioVoice* voice = Audio_GetVoice(i);
    // One paused voice is enough, even while other voices of the same sound play on.
    if (voice->active && voice->soundId == id && VoiceSourceState(voice) == AL_PAUSED) return true;
  }
  return false;
}

bool Audio_Exists(int32_t id) {
  if (Audio_State.noAudio) return false;
  // A voice exists only while it plays or is paused, whereas a sound exists as long as its slot is
  // filled.
  if (id >= kVoiceBase) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
  return id >= 0 && id < Audio_GetSoundCount() && Audio_GetSound(id) != nullptr;
}

int32_t Audio_GetType(int32_t id) {
  if (Audio_State.noAudio) return -1;
  // Voice ids have no type and give -1. A compressed sound that is not streamed gives 0.
  const SAudioAsset* sound = id < kVoiceBase ? Audio_ResolveSound(id) : nullptr;
  if (!sound) return -1;
  return sound->streamed ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
  static const char kUndefined[] = "<undefined>";
  if (!Audio_State.inUse) return kUndefined;
  if (id >= kVoiceBase) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return kUndefined;
    // From here a voice is treated as its sound, so both kinds of id share the range check and the
    // lookup.
    id = voice->soundId;
  }
  if (id < 0 || id >= Audio_GetSoundCount()) return kUndefined;
  return Audio_GetSoundName(id);
}

float Audio_BufferSeconds(int32_t size, int32_t channels, int32_t bits, int32_t frequency) {
  // For 176400 bytes, 2 channels, 16 bits and 44100 Hz: 88200 bytes per channel, 44100 samples, 1
  // second.
  const int32_t perChannel = channels != 0 ? size / channels : 0;
  const int32_t bytes = bits / 8;
  const int32_t samples = bytes != 0 ? perChannel / bytes : 0;
  return frequency != 0 ? float(samples) / float(frequency) : 0.0f;
}

float Audio_GetSoundLength(int32_t id) {
  if (Audio_Off()) return -1;
  if (id >= kVoiceBase) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return -1;
    id = voice->soundId;
  }
  SAudioAsset* sound = Audio_ResolveSound(id);
  if (!sound) return -1;
  // The duration is a cache, and a negative value means it has not been measured yet.
  if (sound->duration >= 0) return sound->duration;
  if (sound->streamed || sound->compressed) {
    Ogg_ReadSoundInfo(*sound);
    return sound->duration;
  }
  if (sound->alBuffer < 1) return -1;
  const ALuint buffer = ALuint(sound->alBuffer);
  ALint size = 0, bits = 0, channels = 0, frequency = 0;
  // Clears any earlier error, so that the check after the four queries sees only theirs. A failure
  // returns -1 without filling the cache, and the next call measures again.
  AL()->alGetError();
  AL()->alGetBufferi(buffer, AL_SIZE, &size);
  AL()->alGetBufferi(buffer, AL_BITS, &bits);
  AL()->alGetBufferi(buffer, AL_CHANNELS, &channels);
  AL()->alGetBufferi(buffer, AL_FREQUENCY, &frequency);
  if (AL()->alGetError() != AL_NO_ERROR) return -1;
  sound->duration = Audio_BufferSeconds(size, channels, bits, frequency);
  return sound->duration;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
  if (Audio_Off()) return;
  // Negative values and NaN become 0.
  const float p = seconds > 0 ? seconds : 0;
  if (id >= kVoiceBase) {
    SAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    // A streaming source holds only the pieces queued on it, so an OpenAL offset could not reach
    // the whole sound; the Ogg side does the seek.
    if (voice->streamed) {
      Ogg_Audio().SetPosition(voice->sourceIndex, p);
      return;
    }
    if (!Audio_VoiceIsPlaying(voice)) return;
    AL()->alSourcef(Audio_Source(voice->sourceIndex), AL_SEC_OFFSET, p);
    Audio_CheckALError("Set track position failed");
    return;
  }
  if (Audio_IsQueueId(id)) {
    DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  SAudioAsset* sound = Audio_ResolveSound(id);
  // On a sound this sets where it starts and moves no voice already playing. A position at or past
  // the end is ignored: with a length of 2 seconds, 1.5 is kept and 2 is not. An unknown length of
  // -1 rejects every position.
  if (sound && p < Audio_GetSoundLength(id)) sound->startPosition = p;
}

namespace {

// Samples queued before the source's offset, counted in whole buffers played
// since the channel's last start or seek, plus that start or seek position.
float StreamTrackPos(const SAudioVoice& voice, SAudioAsset& sound) {
  if (voice.stopped) return 0;
  if (sound.sampleRate <= 0) Ogg_ReadSoundInfo(sound);
  ALint offset = 0;
  AL()->alGetError();
  AL()->alGetSourcei(Audio_Source(voice.sourceIndex), AL_SAMPLE_OFFSET, &offset);
  Audio_CheckALError("Audio_GetTrackPos");
  int32_t index = 0;
  COggThread* thread = Ogg_Audio().FindThread(voice.sourceIndex, &index);
  if (!thread || sound.sampleRate <= 0) return 0;
  SOggChannel& channel = thread->Channel(index);
  float start;
  {
    // The start position is read under the streaming thread's mutex; buffersPlayed needs no lock
    // here because it is read with its own load().
    MutexLock lock(thread->m_mutex);
    start = channel.startPosition;
  }
  const int32_t channels = sound.channels > 0 ? sound.channels : 1;
  // Each sample takes 2 bytes per channel, so a stereo piece holds kOggPieceBytes / 4 sample
  // frames. The sum is 64-bit because a long-running loop keeps adding pieces.
  const int64_t samples = int64_t(offset) + int64_t(kOggPieceBytes / (channels * 2)) * channel.buffersPlayed.load();
  float position = float(samples / double(sound.sampleRate)) + start;
  // With a 10 second sound, a count of 23 gives 3 when looping and 10 when not.
  if (position > sound.duration && sound.duration > 0)
    position = voice.loop ? std::fmod(position, sound.duration) : sound.duration;
  return position;
}

}  // namespace

float Audio_GetTrackPos(int32_t id) {
  if (Audio_Off()) return 0;
  const SAudioVoice* voice = nullptr;
  // A plain sound answers with the start position stored on it, not with the progress of any of
  // its voices.
  if (id < kVoiceBase && !Audio_IsQueueId(id)) {
    const SAudioAsset* sound = Audio_ResolveSound(id);
    return sound ? sound->startPosition : 0;
  }
  if (id >= kVoiceBase) {
    voice = Audio_FindVoice(id);
  } else {
    // A queue answers through its first voice that is not in its stop countdown.
    for (int32_t i = 0; i < Audio_VoiceCount() && !voice; ++i) {
      const SAudioVoice* v = Audio_GetVoice(i);
      if (v->stopCountdown == 0 && v->soundId == id) voice = v;
    }
  }
  if (!voice || !Audio_VoiceHasSource(voice)) return 0;
  SAudioAsset* sound = Audio_ResolveSound(voice->soundId);
  if (!sound) return 0;
  // OpenAL's own offset covers only what is queued, so streams also need the count of pieces
  // already played.
  if (sound->streamed || sound->compressed) return StreamTrackPos(*voice, *sound);
  ALfloat offset = 0;
  AL()->alGetSourcef(Audio_Source(voice->sourceIndex), AL_SEC_OFFSET, &offset);
  return offset;
}

int32_t Audio_GetListenerMask() { return Audio_State.listenerMask; }
void Audio_SetListenerMask(int32_t mask) { Audio_State.listenerMask = mask; }

int32_t Audio_GetVoiceListenerMask(int32_t id) {
  // Sound ids have no mask of their own and get 1, the same answer as a voice that is not found.
  if (Audio_Off() || id < kVoiceBase) return 1;
  const SAudioVoice* voice = Audio_FindVoice(id);
  return voice ? voice->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t id, int32_t mask) {
  if (Audio_Off()) return;
  if (SAudioVoice* voice = Audio_FindVoice(id)) voice->listenerMask = mask;
}
