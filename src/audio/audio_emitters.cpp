/*
 * Positioned sound is handled here: emitters carry place, motion, falloff, gain and pitch for the
 * voices playing on them, and one listener hears them. Audio_PlaySound ties a voice to an emitter
 * and sets up its source before starting it; Audio_UpdateEmitters then copies movement to the
 * sources and lets finished voices go. Emitters and voices point at each other, so both links must
 * be changed together. Listener setters mostly store values that AudioListener_Apply sends on,
 * while master gain goes out at once.
 */
#include "audio/audio_emitters.h"

#include <cmath>
#include <memory>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/audio_groups.h"
#include "audio/audio_properties.h"
#include "foundation/console.h"
#include "host/audio_libraries.h"
#include "library/ds_async.h"

namespace {

// The index is the emitter id. Records are held by pointer so that growing the list doesn't move
// them, as voices keep raw pointers to their emitter.
std::vector<std::unique_ptr<SAudioEmitter>> g_Emitters;
SAudioListener g_Listener;

// An active or freed emitter for the setters and getters; null when the
// engine is off or the id names no record.
SAudioEmitter* Usable(int32_t id) {
  if (Audio_Off()) return nullptr;
  return Audio_GetEmitter(id);
}

}  // namespace

// Returns null for an id out of range or a slot not yet filled; a freed emitter is still returned,
// so callers that need a live one must test active.
SAudioEmitter* Audio_GetEmitter(int32_t id) {
  if (id < 0 || id >= int32_t(g_Emitters.size())) return nullptr;
  return g_Emitters[size_t(id)].get();
}

int32_t Audio_EmitterCount() { return int32_t(g_Emitters.size()); }

void AudioEmitter_Reset(SAudioEmitter* emitter) {
  // The voice list is carried over the reset because those voices still point back at this
  // emitter.
  std::vector<SAudioVoice*> voices = std::move(emitter->voices);
  *emitter = SAudioEmitter{};
  emitter->voices = std::move(voices);
  // Set after the defaults are assigned, which would otherwise overwrite it.
  emitter->listenerMask = Audio_GetListenerMask();
}

// Takes the first slot that is empty or freed, and grows the list only when all are active.
// Returns the id, or -1 when the engine is off.
int32_t Audio_CreateEmitter() {
  if (Audio_Off()) return -1;
  for (size_t i = 0; i < g_Emitters.size(); ++i) {
    if (!g_Emitters[i]) {
      g_Emitters[i] = std::make_unique<SAudioEmitter>();
      AudioEmitter_Reset(g_Emitters[i].get());
    } else if (g_Emitters[i]->active) {
      continue;
    }
    g_Emitters[i]->active = true;  // a freed emitter keeps the values it had
    return int32_t(i);
  }
  const size_t first = g_Emitters.size();
  // Eight slots are added but one is filled: from an empty list the first call returns 0, and the
  // next finds slot 1 empty and creates its record there.
  g_Emitters.resize(first + 8);
  g_Emitters[first] = std::make_unique<SAudioEmitter>();
  AudioEmitter_Reset(g_Emitters[first].get());
  g_Emitters[first]->active = true;
  return int32_t(first);
}

// The record stays in its slot, so its values can still be read and set until the id is handed out
// again.
void Audio_FreeEmitter(int32_t id) {
  SAudioEmitter* emitter = Usable(id);
  if (!emitter) return;
  for (SAudioVoice* voice : emitter->voices) {
    // Voices already counting down to a stop are left to finish it.
    if (voice && voice->active && voice->stopCountdown == 0 && Audio_VoiceHasSource(voice)) Audio_StopSound(voice->instanceId);
  }
  emitter->active = false;
}

// Unlike the getters this demands an active emitter, so a freed id answers false even though its
// record remains.
bool Audio_EmitterExists(int32_t id) {
  if (Audio_State.noAudio) return false;
  const SAudioEmitter* emitter = Audio_GetEmitter(id);
  return emitter && emitter->active;
}

void Audio_SetEmitterPosition(int32_t id, float x, float y, float z) {
  // Only the record changes; Audio_UpdateEmitters carries the position to the playing sources on
  // its next pass.
  if (SAudioEmitter* e = Usable(id)) {
    e->x = x;
    e->y = y;
    e->z = z;
  }
}

void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz) {
  if (SAudioEmitter* e = Usable(id)) {
    e->vx = vx;
    e->vy = vy;
    e->vz = vz;
  }
}

void Audio_GetEmitterPosition(int32_t id, float out[3]) {
  // An unusable id yields zeros, so out is filled in every case.
  const SAudioEmitter* e = Usable(id);
  out[0] = e ? e->x : 0;
  out[1] = e ? e->y : 0;
  out[2] = e ? e->z : 0;
}

void Audio_GetEmitterVelocity(int32_t id, float out[3]) {
  const SAudioEmitter* e = Usable(id);
  out[0] = e ? e->vx : 0;
  out[1] = e ? e->vy : 0;
  out[2] = e ? e->vz : 0;
}

void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor) {
  SAudioEmitter* e = Usable(id);
  if (!e) return;
  e->falloffReference = reference;
  e->falloffMaximum = maximum;
  e->falloffFactor = factor;
  // Audio_UpdateEmitters sends only position and velocity, so voices already playing must get the
  // new falloff here.
  for (SAudioVoice* voice : e->voices) {
    if (!voice || !Audio_VoiceIsPlaying(voice) || !Audio_VoiceHasSource(voice)) continue;
    const ALuint source = Audio_Source(voice->sourceIndex);
    // Clears any earlier error, so the message below concerns these three calls.
    AL()->alGetError();
    AL()->alSourcef(source, AL_MAX_DISTANCE, maximum);
    AL()->alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    AL()->alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
  }
}

void Audio_SetEmitterGain(int32_t id, float gain) {
  SAudioEmitter* e = Usable(id);
  // Written as a negated test so that NaN is refused along with negative values.
  if (!e || !(gain >= 0)) return;
  // Stored for sounds started later; no source is written in this call, unlike a pitch change.
  e->gain = gain;
}

float Audio_GetEmitterGain(int32_t id) {
  const SAudioEmitter* e = Usable(id);
  return e ? e->gain : 0;
}

void Audio_SetEmitterPitch(int32_t id, float pitch) {
  SAudioEmitter* e = Usable(id);
  if (!e || !(pitch >= 0)) return;
  e->pitch = pitch;
  for (SAudioVoice* voice : e->voices) {
    if (!voice || !voice->active || voice->stopCountdown != 0 || !Audio_VoiceHasSource(voice)) continue;
    const SAudioAsset* sound = Audio_ResolveSound(voice->soundId);
    // The sound's own pitch is multiplied in again, as in Audio_PlaySound: emitter 1.5 on a sound
    // at 2 plays at 3.
    if (sound) AL()->alSourcef(Audio_Source(voice->sourceIndex), AL_PITCH, pitch * sound->pitch);
  }
}

float Audio_GetEmitterPitch(int32_t id) {
  const SAudioEmitter* e = Usable(id);
  // The fallback is 1, the neutral pitch, where the gain getter falls back to 0.
  return e ? e->pitch : 1;
}

int32_t Audio_GetEmitterListenerMask(int32_t id) {
  const SAudioEmitter* e = Usable(id);
  return e ? e->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int32_t id, int32_t mask) {
  // Voices take a copy of the mask when they are added, so a change here reaches those added
  // afterwards.
  if (SAudioEmitter* e = Usable(id)) e->listenerMask = mask;
}

// Links the voice both ways and gives it the emitter's listener mask. A slot that is empty or
// holds an inactive voice is reused before the list grows.
void AudioEmitter_AddVoice(SAudioEmitter* emitter, SAudioVoice* voice) {
  voice->emitter = emitter;
  voice->listenerMask = emitter->listenerMask;
  for (SAudioVoice*& slot : emitter->voices) {
    if (!slot || !slot->active) {
      slot = voice;
      return;
    }
  }
  emitter->voices.push_back(voice);
}

void AudioEmitter_RemoveVoice(SAudioEmitter* emitter, SAudioVoice* voice) {
  if (!emitter) return;
  // Slots are blanked, not erased, so a loop running over the list stays valid. The scan goes on
  // after a match and so clears a voice listed twice.
  for (SAudioVoice*& slot : emitter->voices) {
    if (slot == voice) {
      slot->emitter = nullptr;
      slot = nullptr;
    }
  }
}

void Audio_UpdateEmitters() {
  for (auto& owned : g_Emitters) {
    if (!owned || !owned->active) continue;
    SAudioEmitter& e = *owned;
    // Taken by reference so that a finished voice can be blanked in the list itself.
    for (SAudioVoice*& voice : e.voices) {
      if (!voice) continue;
      if (Audio_VoiceIsPlaying(voice)) {
        // A voice that counts as playing but has no source is kept, just without an update.
        if (!Audio_VoiceHasSource(voice)) continue;
        const ALuint source = Audio_Source(voice->sourceIndex);
        AL()->alSource3f(source, AL_POSITION, e.x, e.y, e.z);
        AL()->alSource3f(source, AL_VELOCITY, e.vx, e.vy, e.vz);
        if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
      } else {
        // The voice has ended: it is marked free for reuse and both links are cut, so a later
        // sound on the same voice doesn't follow this emitter.
        voice->active = false;
        voice->stopCountdown = 0;
        voice->stopped = false;
        voice->emitter = nullptr;
        voice = nullptr;
      }
    }
  }
}

void Audio_FreeEmitters() {
  for (auto& e : g_Emitters) {
    if (!e) continue;
    for (SAudioVoice* voice : e->voices) {
      // Voices outlive the emitters, so their pointers are cleared before the records are
      // destroyed.
      if (voice) voice->emitter = nullptr;
    }
  }
  g_Emitters.clear();
}

// Starts a sound on an emitter and returns the new instance id. Refusals come in two kinds: -1
// when the engine is off, the emitter isn't active or no voice is to be had, and 0 when the sound
// is unknown or its group isn't loaded.
int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, float priority) {
  if (Audio_Off()) return -1;
  SAudioEmitter* emitter = Audio_GetEmitter(emitterId);
  if (!emitter || !emitter->active) {
    DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
    return -1;
  }
  SAudioAsset* sound = Audio_ResolveSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
  }
  if (!AudioGroup_IsLoaded(sound->audioGroup)) {
    const char* name = Audio_GetSoundName(soundId);
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", sound->audioGroup);
    return 0;
  }
  SAudioVoice* voice = Audio_AllocVoice(soundId, priority);
  if (!voice) return -1;
  // Each play gets a fresh number, so a script's old instance id doesn't come to mean the next
  // sound on a reused voice.
  voice->instanceId = Audio_State.nextInstanceId++;
  voice->soundId = soundId;
  voice->loop = loop > 0;
  voice->priority = priority;
  voice->gain = 1.0f;
  voice->fadeFrames = 0;
  AudioEmitter_AddVoice(emitter, voice);
  const ALuint source = Audio_Source(voice->sourceIndex);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error prior to playing sample\n");
  // The queue code makes its sources relative to the listener; a reused source must be set back to
  // world coordinates.
  AL()->alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  AL()->alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
  // Emitter and sound gain multiply: 0.5 and 0.5 give 0.25.
  AL()->alSourcef(source, AL_GAIN, emitter->gain * sound->gain);
  AL()->alSourcef(source, AL_PITCH, sound->pitch * emitter->pitch);
  AL()->alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
  AL()->alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
  AL()->alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
  AL()->alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating sample position\n");
  // Started after the source is fully set, so the first samples are already heard at the right
  // place, gain and pitch.
  Audio_StartVoice(sound, voice);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error playing sample\n");
  return voice->instanceId;
}

SAudioListener& Audio_Listener() { return g_Listener; }

void Audio_ResetListener() { g_Listener = SAudioListener{}; }

void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
  // There is a single listener; other indices are ignored without a message.
  if (index != 0) return;
  g_Listener.x = x;
  g_Listener.y = y;
  g_Listener.z = z;
}

void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz) {
  if (index != 0) return;
  g_Listener.vx = vx;
  g_Listener.vy = vy;
  g_Listener.vz = vz;
}

void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ) {
  if (index != 0) return;
  g_Listener.lookX = lookX;
  g_Listener.lookY = lookY;
  g_Listener.lookZ = lookZ;
  g_Listener.upX = upX;
  g_Listener.upY = upY;
  g_Listener.upZ = upZ;
}

int32_t Audio_GetListenerData(int32_t index) {
  // A new map is made on each successful call, so its values don't follow later listener changes;
  // -1 means no such listener.
  if (index != 0) return -1;
  const SAudioListener& l = g_Listener;
  const SDsPair pairs[] = {{"x", l.x, nullptr},          {"y", l.y, nullptr},          {"z", l.z, nullptr},
                           {"vx", l.vx, nullptr},        {"vy", l.vy, nullptr},        {"vz", l.vz, nullptr},
                           {"lookat_x", l.lookX, nullptr}, {"lookat_y", l.lookY, nullptr}, {"lookat_z", l.lookZ, nullptr},
                           {"up_x", l.upX, nullptr},     {"up_y", l.upY, nullptr},     {"up_z", l.upZ, nullptr}};
  return DsMap_CreateFromPairs(pairs, 12);
}

void Audio_SetMasterGain(int32_t index, float gain) {
  if (index != 0 || Audio_Off()) return;
  // Negative values and NaN both become 0, as neither is greater than 0.
  g_Listener.gain = gain > 0 ? gain : 0;
  // The stored value is kept even without a context, but it reaches OpenAL only through this call,
  // as AudioListener_Apply doesn't send gain.
  if (AL() && AL()->alcGetCurrentContext()) AL()->alListenerf(AL_GAIN, g_Listener.gain);
}

float Audio_GetMasterGain(int32_t index) { return index == 0 ? g_Listener.gain : 0; }

// Sends the stored position, velocity and orientation to OpenAL, which needs a current context for
// it. The error is read after each call, so each message names the value that failed.
void AudioListener_Apply() {
  if (!AL() || !AL()->alcGetCurrentContext()) return;
  const SAudioListener& l = g_Listener;
  AL()->alListener3f(AL_POSITION, l.x, l.y, l.z);
  if (ALenum e = AL()->alGetError()) DebugConsole->Output("Error setting listener position %d\n", int32_t(e));
  AL()->alListener3f(AL_VELOCITY, l.vx, l.vy, l.vz);
  if (ALenum e = AL()->alGetError()) DebugConsole->Output("Error setting listener velocity %d\n", int32_t(e));
  // OpenAL expects the look direction first and the up vector second.
  const ALfloat orientation[] = {l.lookX, l.lookY, l.lookZ, l.upX, l.upY, l.upZ};
  AL()->alListenerfv(AL_ORIENTATION, orientation);
  if (ALenum e = AL()->alGetError()) DebugConsole->Output("Error setting listener orientation %d\n", int32_t(e));
}

void Audio_SetFalloffModel(int32_t model) {
  if (Audio_State.noAudio) return;
  // The script's model number is the index here, so the order must stay: 0 turns distance
  // attenuation off and 3 is plain linear. The range test below must match the 7 entries.
  static const ALenum kModels[] = {AL_NONE,
                                   AL_INVERSE_DISTANCE,
                                   AL_INVERSE_DISTANCE_CLAMPED,
                                   AL_LINEAR_DISTANCE,
                                   AL_LINEAR_DISTANCE_CLAMPED,
                                   AL_EXPONENT_DISTANCE,
                                   AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model > 6) {
    DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  if (AL() && AL()->alcGetCurrentContext()) AL()->alDistanceModel(kModels[model]);
}
