/*
 * Keeps a pool of OpenAL sources and the voices that play through them. A play call gets a voice
 * through BeginPlay and Audio_AllocVoice, sets up its source, then starts it with
 * Audio_StartVoice, which plays an AL buffer or hands the sound to the Ogg streaming manager. A
 * stop is either immediate or soft; a soft one mutes at once and is finished by Audio_Tick, which
 * also steps fades and writes voice gains. Audio_Init has to create the sources before a voice can
 * be made, Audio_SetChannelCount rebuilds the pool at another size, and Audio_Quit takes it down.
 */
#include "audio/audio_engine.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "audio/audio_assets.h"
#include "audio/audio_buffers.h"
#include "audio/audio_groups.h"
#include "audio/audio_emitters.h"
#include "audio/ogg_streaming.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/args.h"
#include "foundation/value.h"
#include "host/audio_device.h"
#include "host/audio_libraries.h"
#include "interpreter/builtin_variables.h"

SAudioState Audio_State;

namespace {

std::vector<ALuint> g_Sources;
std::vector<std::unique_ptr<SAudioVoice>> g_Voices;  // the voice at k uses source k

// Set while the engine shuts down: queues report nothing then.
bool g_Quitting = false;

// Reports AL_INITIAL for a voice whose index names no source, so callers see it as not playing
// instead of reading past the list.
ALint SourceState(const SAudioVoice& voice) {
  ALint state = AL_INITIAL;
  if (voice.sourceIndex >= 0 && voice.sourceIndex < int32_t(g_Sources.size()))
    AL()->alGetSourcei(g_Sources[size_t(voice.sourceIndex)], AL_SOURCE_STATE, &state);
  return state;
}

bool HasSource(const SAudioVoice& voice) {
  return voice.sourceIndex >= 0 && voice.sourceIndex < int32_t(g_Sources.size());
}

// Does no range check: call it after HasSource, or for a voice known to be paired with a source.
ALuint SourceOf(const SAudioVoice& voice) { return g_Sources[size_t(voice.sourceIndex)]; }

// Each source is stopped and its buffer detached first, because OpenAL refuses to delete a buffer
// that is still attached to a source, and the sounds' buffers outlive the sources.
void DeleteSources() {
  if (g_Sources.empty()) return;
  for (ALuint source : g_Sources) {
    AL()->alSourceStop(source);
    AL()->alSourcei(source, AL_BUFFER, 0);
  }
  AL()->alDeleteSources(ALsizei(g_Sources.size()), g_Sources.data());
  g_Sources.clear();
}

// The steps every play shares before the voice's source is set: the voice, or
// the result to give (*result) when there is none.
SAudioVoice* BeginPlay(int32_t soundId, int32_t loop, float priority, SAudioAsset*& sound, int32_t& result,
                       int32_t notLoaded) {
  // -1 stands for both early exits that set nothing else: audio off, and no voice to be had. An
  // unknown sound gives 0, and an unloaded group gives whatever the caller passed as notLoaded.
  result = -1;
  if (Audio_Off()) return nullptr;
  sound = Audio_ResolveSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    result = 0;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(sound->audioGroup)) {
    const char* name = Audio_GetSoundName(soundId);
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", sound->audioGroup);
    result = notLoaded;
    return nullptr;
  }
  SAudioVoice* voice = Audio_AllocVoice(soundId, priority);
  if (!voice) return nullptr;
  // A fresh id per play means a handle from an earlier play no longer matches once its voice is
  // reused. The active flag is not touched here; Audio_StartVoice sets it when the start succeeds.
  voice->instanceId = Audio_State.nextInstanceId++;
  voice->soundId = soundId;
  voice->loop = loop > 0;
  voice->priority = priority;
  voice->gain = 1.0f;
  voice->fadeFrames = 0;
  return voice;
}

}  // namespace

bool Audio_SystemInUse() { return Audio_State.inUse; }
int32_t Audio_SourceCount() { return int32_t(g_Sources.size()); }
uint32_t Audio_Source(int32_t index) { return g_Sources[size_t(index)]; }
int32_t Audio_VoiceCount() { return int32_t(g_Voices.size()); }
// The index must be below Audio_VoiceCount. Voices are made on demand, so that count can be
// smaller than Audio_SourceCount.
SAudioVoice* Audio_GetVoice(int32_t index) { return g_Voices[size_t(index)].get(); }

// A voice in its soft stop is not found, so its handle stops working as soon as the stop is asked
// for. The stop, pause and resume functions accept the null this returns.
SAudioVoice* Audio_FindVoice(int32_t instanceId) {
  for (auto& voice : g_Voices) {
    if (voice->active && voice->stopCountdown == 0 && voice->instanceId == instanceId) return voice.get();
  }
  return nullptr;
}

// alGetError also clears the error it returns, so a failure is printed once, under the label of
// the first check that follows it.
void Audio_CheckALError(const char* label) {
  const SOpenALCalls* al = AL();
  if (!al) return;
  const ALenum error = al->alGetError();
  if (error == AL_NO_ERROR) return;
  const char* text = al->alGetString(error);
  if (label) DebugConsole->Output("OpenAL error: %d (%s)\n", int32_t(error), label);
  else DebugConsole->Output("OpenAL error: %d\n", int32_t(error));
  (void)text;
}

const char* Audio_GetDeviceName() {
  const SOpenALCalls* al = AL();
  if (!al || !al->alcGetCurrentContext()) return "";
  const ALCchar* name = al->alcGetString(al->alcGetContextsDevice(al->alcGetCurrentContext()), ALC_DEVICE_SPECIFIER);
  return name ? name : "";
}

// Without a current context this returns before any source exists. The voice limit is then never
// raised here, and Audio_SetChannelCount leaves early on the empty source list.
void Audio_Init() {
  if (Audio_State.noAudio) {
    Audio_State.inUse = false;
    return;
  }
  if (!Audio_State.inUse || !AL() || !AL()->alcGetCurrentContext()) return;
  Audio_ResetListener();
  Audio_CreateSources(kAudioDefaultSources);
  AL()->alDistanceModel(AL_INVERSE_DISTANCE);
  AL()->alListener3f(AL_POSITION, 0, 0, 0);
  const ALfloat orientation[] = {0, 0, 1, 0, 1, 0};
  AL()->alListenerfv(AL_ORIENTATION, orientation);
  Audio_CheckALError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  g_Sources.assign(size_t(count), 0);
  AL()->alGetError();
  // alGenSources makes all the names or none, so after a failure the loop below asks for one at a
  // time and stops at the first refusal. If 256 are asked for and 200 can be made, 200 are kept.
  AL()->alGenSources(count, g_Sources.data());
  const ALenum error = AL()->alGetError();
  if (error != AL_NO_ERROR) {
    DebugConsole->Output("Error creating audio sources %d\n", int32_t(error));
    // Keep the sources that could be made: OpenAL Soft makes up to its limit.
    g_Sources.clear();
    for (int32_t i = 0; i < count; ++i) {
      ALuint source = 0;
      AL()->alGenSources(1, &source);
      if (AL()->alGetError() != AL_NO_ERROR) break;
      g_Sources.push_back(source);
    }
  }
  Ogg_Audio().Init(kOggThreadCount, int32_t(g_Sources.size()));
  // The limit is the number of sources really made, not the number asked for. Audio_AllocVoice
  // relies on it so that a new voice's index has a source.
  Audio_State.voiceLimit = int32_t(g_Sources.size());
  g_Voices.reserve(g_Sources.size());
  Audio_CheckALError("Audio_CreateSources");
}

int32_t Audio_DeviceSourceLimit() {
  constexpr int32_t kAssumedLimit = 256;  // OpenAL Soft's default
  const SOpenALCalls* al = AL();
  ALCcontext* context = al ? al->alcGetCurrentContext() : nullptr;
  ALCdevice* device = context ? al->alcGetContextsDevice(context) : nullptr;
  if (!device) return kAssumedLimit;
  ALCint mono = 0, stereo = 0;
  al->alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
  al->alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
  al->alcGetError(device);
  // Summed in 64 bits, since two large counts from the driver could overflow 32. The result is
  // rounded down to a multiple of four: 255 mono and 1 stereo give 256, while 254 and 1 give 252.
  const int64_t total = int64_t(std::max(mono, 0)) + int64_t(std::max(stereo, 0));
  if (total < 4) return kAssumedLimit;
  return int32_t(std::min<int64_t>(total, INT32_MAX) / 4 * 4);
}

void Audio_SetChannelCount(int32_t requested) {
  // Without a device (a game without sounds) there are no sources to change.
  if (!Audio_State.inUse || Audio_State.noAudio || g_Sources.empty()) return;
  // At least 2, then rounded up to a multiple of four: 1 becomes 2 and then 4, and 5 becomes 8.
  // The 64-bit type keeps the added 3 from overflowing for a huge request.
  int64_t n = requested > 2 ? requested : 2;
  n = (n + 3) / 4 * 4;
  // A count past the device's sources is bounded before anything is sized
  // by it: the device makes no more, and each costs a name and a stream slot.
  if (const int32_t limit = Audio_DeviceSourceLimit(); n > limit) {
    DebugConsole->Output("Audio channel count %d is past the device's %d sources: using %d\n", requested, limit,
                         limit);
    n = limit;
  }
  if (n == int64_t(g_Sources.size())) return;
  DebugConsole->Output("Audio setting channel count to %d\n", int32_t(n));
  // The order matters. Voices are stopped while their sources exist, and the streaming manager
  // quits before the sources it plays through are deleted. Instance handles from before the change
  // find nothing afterwards.
  Audio_StopAll(1);
  Ogg_Audio().Quit();
  DeleteSources();
  // Emitters hold raw voice pointers, and a hard stop of a streamed voice returns without
  // releasing it, so each voice is taken off its emitter before the voices are destroyed.
  for (auto& voice : g_Voices) AudioEmitter_RemoveVoice(voice->emitter, voice.get());
  g_Voices.clear();
  Audio_CreateSources(int32_t(n));
}

// Looks for a voice in order of cost: the sound's own voice if it is a single-voice sound, an idle
// or finished one, a new one while sources remain, and last a stolen one. Null means that every
// voice is busy at the request's priority or above, or is barred to this request.
SAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
  if (Audio_State.noAudio) return nullptr;
  SAudioAsset* sound = Audio_ResolveSound(soundId);
  const bool streamedRequest = sound && (sound->streamed || sound->compressed);
  if (sound && sound->singleVoice) {
    for (auto& voice : g_Voices) {
      if (voice->stopCountdown == 0 && voice->soundId == soundId) return voice.get();
    }
  }
  for (auto& owned : g_Voices) {
    SAudioVoice* voice = owned.get();
    // A queue's voice with buffers still queued is passed over even when inactive or stopped,
    // because reusing its source would drop those regions.
    if (Audio_IsQueueId(voice->soundId)) {
      ALint queued = 0;
      AL()->alGetSourcei(SourceOf(*voice), AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (!voice->active) return voice;
    if (!voice->streamed) {
      const ALint state = SourceState(*voice);
      // A source that ran to its end stays marked active until someone looks, so finished voices
      // are collected here. A paused source is in neither state and keeps its voice.
      if (state == AL_INITIAL || state == AL_STOPPED) {
        Audio_ReleaseVoice(voice);
        return voice;
      }
    } else if (streamedRequest && voice->stopped && voice->stopCountdown == 0) {
      AudioEmitter_RemoveVoice(voice->emitter, voice);
      return voice;
    }
  }
  if (int32_t(g_Voices.size()) < Audio_State.voiceLimit) {
    auto voice = std::make_unique<SAudioVoice>();
    // Taking the index before the push keeps voice k on source k: with 5 voices present, the new
    // one gets index 5.
    voice->sourceIndex = int32_t(g_Voices.size());
    voice->listenerMask = Audio_State.listenerMask;
    g_Voices.push_back(std::move(voice));
    return g_Voices.back().get();
  }
  // Steal the lowest priority below the request's (the earliest of equals).
  SAudioVoice* candidate = nullptr;
  // The comparison is strict, so a request never displaces a voice of equal priority. For a
  // request of 10 against voices of 10, 4 and 4, the first 4 is taken; against 10 and 12, none is.
  float lowest = priority;
  for (auto& voice : g_Voices) {
    if (!streamedRequest && voice->streamed) continue;
    if (voice->priority < lowest) {
      lowest = voice->priority;
      candidate = voice.get();
    }
  }
  if (!candidate) return nullptr;
  Audio_StopVoice(candidate, 1);
  return candidate;
}

// Returns 1 once started and 0 otherwise. The voice's flags are written only at the end, so a
// failed start leaves them as they were.
int32_t Audio_StartVoice(SAudioAsset* sound, SAudioVoice* voice) {
  if (Audio_State.noAudio || !sound || !voice || !HasSource(*voice)) return 0;
  const ALuint source = SourceOf(*voice);
  if (sound->singleVoice) {
    // The source already carries its queued buffers; setting AL_BUFFER as the last branch does
    // would replace that queue.
    AL()->alSourcePlay(source);
  } else if (sound->streamed || sound->compressed) {
    Ogg_ResolvePath(*sound);
    if (Ogg_Audio().PlaySound(voice->sourceIndex, sound, voice->loop, -1, sound->startPosition) < 0) return 0;
  } else {
    if (sound->alBuffer < 1) return 0;
    // Clears an older error so that the check after the next call speaks for that call alone.
    AL()->alGetError();
    AL()->alSourcei(source, AL_BUFFER, ALint(sound->alBuffer));
    if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error setting sample buffer\n");
    AL()->alSourcei(source, AL_LOOPING, voice->loop ? AL_TRUE : AL_FALSE);
    // The offset goes in after the buffer it refers to and before the play call, so that playback
    // begins there.
    if (sound->startPosition > 0) {
      AL()->alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
      Audio_CheckALError("set track position offset failed");
    }
    AL()->alSourcePlay(source);
  }
  voice->stopped = false;
  voice->streamed = sound->streamed || sound->compressed;
  voice->active = true;
  return 1;
}

int32_t Audio_PlaySimple(int32_t soundId, int32_t loop, float priority) {
  SAudioAsset* sound = nullptr;
  int32_t result;
  if (!Audio_Off()) {
    SAudioAsset* queued = Audio_ResolveSound(soundId);
    // A queue that is already playing is left alone: the call gives -1 before BeginPlay could
    // assign its voice a new instance id and reset its gain.
    if (queued && queued->singleVoice && queued->queueVoice && HasSource(*queued->queueVoice) &&
        SourceState(*queued->queueVoice) == AL_PLAYING)
      return -1;
  }
  SAudioVoice* voice = BeginPlay(soundId, loop, priority, sound, result, -1);
  if (!voice) return result;
  voice->listenerMask = Audio_State.listenerMask;
  const ALuint source = SourceOf(*voice);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error before playing sample %d\n", soundId);
  // Relative with a zero position pins the sound to the listener wherever it moves. Sources are
  // reused, so position and velocity left by an earlier positional play have to be overwritten.
  AL()->alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  AL()->alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
  AL()->alSourcef(source, AL_GAIN, sound->gain);
  AL()->alSourcef(source, AL_PITCH, sound->pitch);
  AL()->alSource3f(source, AL_POSITION, 0, 0, 0);
  AL()->alSource3f(source, AL_VELOCITY, 0, 0, 0);
  Audio_StartVoice(sound, voice);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error playing simple sound %d\n", soundId);
  return voice->instanceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, int32_t loop, float x, float y, float z, float falloffReference,
                          float falloffMaximum, float falloffFactor, float priority) {
  SAudioAsset* sound = nullptr;
  int32_t result;
  // An unloaded audio group gives 0 here, where Audio_PlaySimple gives -1.
  SAudioVoice* voice = BeginPlay(soundId, loop, priority, sound, result, 0);
  if (!voice) return result;
  const ALuint source = SourceOf(*voice);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error prior to playing sample\n");
  AL()->alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  AL()->alSourcef(source, AL_MAX_DISTANCE, falloffMaximum);
  AL()->alSourcef(source, AL_GAIN, sound->gain);
  AL()->alSourcef(source, AL_PITCH, sound->pitch);
  AL()->alSourcef(source, AL_REFERENCE_DISTANCE, falloffReference);
  AL()->alSourcef(source, AL_ROLLOFF_FACTOR, falloffFactor);
  AL()->alSource3f(source, AL_POSITION, x, y, z);
  AL()->alSource3f(source, AL_VELOCITY, 0, 0, 0);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating sample position\n");
  Audio_StartVoice(sound, voice);
  if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("Error playing sample\n");
  return voice->instanceId;
}

// Makes a voice free for Audio_AllocVoice: flags cleared, off its emitter, buffer detached. The
// source should already be stopped, since OpenAL rejects a buffer change on a playing or paused
// one.
void Audio_ReleaseVoice(SAudioVoice* voice) {
  if (!g_Quitting && Audio_IsQueueId(voice->soundId) && HasSource(*voice)) {
    // The regions still queued are reported as shut down, and the queue
    // takes a new voice for its next region.
    Audio_RecycleQueueBuffers(voice, voice->soundId, 1);
    SAudioAsset* queue = Audio_ResolveSound(voice->soundId);
    if (queue && queue->queueVoice == voice) queue->queueVoice = nullptr;
  }
  voice->active = false;
  voice->stopCountdown = 0;
  voice->stopped = false;
  AudioEmitter_RemoveVoice(voice->emitter, voice);
  if (HasSource(*voice)) AL()->alSourcei(SourceOf(*voice), AL_BUFFER, 0);
}

// Bit 0 of flags picks an immediate stop; without it the stop is soft. Inactive voices are ignored
// unless they belong to a queue, which may still hold regions to give back.
void Audio_StopVoice(SAudioVoice* voice, int32_t flags) {
  if (!voice || Audio_State.noAudio) return;
  if (!voice->active && !Audio_IsQueueId(voice->soundId)) return;
  if ((flags & 1) == 0) {
    // A repeated soft stop changes nothing, so it cannot restart the countdown. The source is
    // muted now, and Audio_Tick stops it on the second tick after.
    if (voice->stopCountdown == 0) {
      voice->stopCountdown = 1;
      voice->gain = 0;
      voice->priority = kSoftStopPriority;
      if (HasSource(*voice)) AL()->alSourcef(SourceOf(*voice), AL_GAIN, 0);
    }
    return;
  }
  voice->stopped = true;
  if (voice->streamed) {  // the streaming manager releases it once its channel is idle
    Ogg_Audio().StopSound(voice->sourceIndex);
    return;
  }
  if (HasSource(*voice)) {
    AL()->alGetError();
    AL()->alSourceStop(SourceOf(*voice));
    const ALenum error = AL()->alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
  }
  Audio_ReleaseVoice(voice);
}

// Ids from kVoiceBase up name one playing instance; lower ones name a sound and stop each of its
// voices. Both stops are soft.
void Audio_StopSound(int32_t id) {
  if (Audio_Off()) return;
  if (id >= kVoiceBase) {
    Audio_StopVoice(Audio_FindVoice(id), 0);
    return;
  }
  for (auto& voice : g_Voices) {
    if (voice->soundId == id && !voice->stopped && (voice->active || Audio_IsQueueId(id)) &&
        voice->stopCountdown == 0)
      Audio_StopVoice(voice.get(), 0);
  }
}

void Audio_StopAll(int32_t flags) {
  if (Audio_Off()) return;
  for (auto& voice : g_Voices) Audio_StopVoice(voice.get(), flags);
}

void Audio_PauseVoice(SAudioVoice* voice) {
  if (!voice || !voice->active || !HasSource(*voice)) return;
  if (voice->streamed) return Ogg_Audio().PauseSound(voice->sourceIndex);
  if (SourceState(*voice) != AL_PLAYING) return;
  AL()->alGetError();
  AL()->alSourcePause(SourceOf(*voice));
  const ALenum error = AL()->alGetError();
  if (error != AL_NO_ERROR) DebugConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(SAudioVoice* voice) {
  if (!voice || !voice->active || !HasSource(*voice)) return;
  if (voice->streamed) return Ogg_Audio().ResumeSound(voice->sourceIndex);
  // Checked because alSourcePlay on a source that is already playing would start it again from the
  // beginning.
  if (SourceState(*voice) != AL_PAUSED) return;
  AL()->alGetError();
  AL()->alSourcePlay(SourceOf(*voice));
  const ALenum error = AL()->alGetError();
  if (error != AL_NO_ERROR) DebugConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
  if (Audio_Off()) return;
  if (id >= kVoiceBase) return Audio_PauseVoice(Audio_FindVoice(id));
  for (auto& voice : g_Voices) {
    if (voice->soundId == id) Audio_PauseVoice(voice.get());
  }
}

void Audio_ResumeSound(int32_t id) {
  if (Audio_Off()) return;
  if (id >= kVoiceBase) return Audio_ResumeVoice(Audio_FindVoice(id));
  for (auto& voice : g_Voices) {
    if (voice->soundId == id) Audio_ResumeVoice(voice.get());
  }
}

void Audio_PauseAll() {
  if (Audio_Off()) return;
  for (auto& voice : g_Voices) Audio_PauseVoice(voice.get());
}

void Audio_ResumeAll() {
  if (Audio_Off()) return;
  for (auto& voice : g_Voices) Audio_ResumeVoice(voice.get());
}

// While suspended nothing here advances, so fades and soft stops stand still and carry on after
// Audio_Resume. Asset fades are stepped before the voice loop, so the gains written there use this
// tick's values.
void Audio_Tick() {
  if (Audio_Off() || Audio_State.suspended || !AL()) return;
  // The WAV output renders the frame after the threads have refilled.
  if (Host_Audio_Output() == EAudioOutput::kWavFile) Ogg_Audio().WaitForRefills();
  AudioGroup_Tick();
  AudioListener_Apply();
  Audio_CheckALError("Audio_Tick Start");
  Ogg_Audio().Tick();
  Audio_VisitFadingAssets([](SAudioAsset& sound) {
    if (sound.fadeFrames <= 0) return;
    sound.gain += sound.gainStep;
    // Held within 0 to 1: 0.95 with a step of 0.1 ends at 1, not 1.05. Written this way, a NaN
    // fails both tests and becomes 0.
    sound.gain = sound.gain > 1 ? 1 : (sound.gain >= 0 ? sound.gain : 0);
    --sound.fadeFrames;
  });
  for (auto& owned : g_Voices) {
    SAudioVoice* voice = owned.get();
    if (!voice->active) continue;
    if (voice->stopCountdown != 0) {
      // The countdown starts at 1. The first tick makes it 2; the second makes it 3 and stops the
      // voice for good, which resets it to 0 unless the voice is streamed. A streamed voice still
      // active on the third tick is reset there. Skipping the rest of the loop keeps the gain
      // muted meanwhile.
      const int32_t c = voice->stopCountdown;
      voice->stopCountdown = c + 1;
      if (c >= 3) voice->stopCountdown = 0;
      if (c + 1 == 3) Audio_StopVoice(voice, 1);
      continue;
    }
    if (voice->fadeFrames > 0) {
      voice->gain += voice->gainStep;
      voice->gain = voice->gain > 1 ? 1 : (voice->gain >= 0 ? voice->gain : 0);
      --voice->fadeFrames;
    }
    if (HasSource(*voice)) {
      const SAudioAsset* sound = Audio_State.noAudio ? nullptr : Audio_ResolveSound(voice->soundId);
      const float emitterGain = voice->emitter ? voice->emitter->gain : 1.0f;
      // The source's gain is the product of voice, sound and emitter gains: 0.5 * 0.8 * 0.5 gives
      // 0.2. It is rewritten each tick, so a gain set directly on the source does not last.
      AL()->alSourcef(SourceOf(*voice), AL_GAIN, voice->gain * (sound ? sound->gain : 1.0f) * emitterGain);
    }
  }
  Audio_UpdateEmitters();
  Audio_CaptureTick();
  Audio_QueueTick();
  Audio_CheckALError("Audio_Tick End");
}

void Audio_Suspend() {
  DebugConsole->Output("Suspending Audio...\n");
  Audio_State.suspended = true;
  Ogg_Audio().Suspend();
  DebugConsole->Output("Audio Suspended\n");
}

void Audio_Resume() {
  if (!Audio_State.suspended) return;
  Audio_State.suspended = false;
  Ogg_Audio().Resume();
}

void Audio_Quit() {
  // Set first so that Audio_ReleaseVoice skips recycling queue buffers and reporting them as shut
  // down while everything is being stopped.
  g_Quitting = true;
  if (!g_Sources.empty()) Audio_StopAll(1);
  Ogg_Audio().Quit();
  Audio_FreeRecorders();
  AudioGroup_FreeTable();
  // Emitters go before the voices their lists point to, and sources go before the assets, whose
  // buffers cannot be deleted while attached.
  Audio_FreeEmitters();
  DeleteSources();
  g_Voices.clear();
  g_Sources.clear();
  Audio_FreeAssets();
  Audio_State.voiceLimit = 0;
  g_Quitting = false;
}

int32_t Audio_FrameRate() {
  int32_t rate = 0;
  if (Run_Version2) {
    rate = int32_t(Run_FrameTimer.GetFPS());
  } else {
    // The variable is looked up once and its index kept for later calls. If it is missing,
    // unreadable, zero or negative, the rate falls back to 30.
    static const int32_t roomSpeed = Variable_BuiltIn_Find("room_speed");
    SValue speed{};
    if (roomSpeed >= 0 && Variable_GetValue(nullptr, roomSpeed, ARRAY_NO_INDEX, &speed))
      rate = int32_t(SValue_ToReal(speed));
    SValue_Clear(speed);
  }
  return rate > 0 ? rate : 30;
}

// Converts a fade time to ticks in whole milliseconds per frame. At 60 frames a second, 1000 / 60
// is 16, so 1000 ms gives 62 frames. A rate of 0 counts as 1 ms per frame, and the result is at
// least 1, so a gain step divided by it never divides by zero.
int32_t Audio_FadeFrames(int32_t ms, int32_t frameRate) {
  int32_t perFrame = frameRate != 0 ? 1000 / frameRate : 0;
  if (perFrame < 2) perFrame = 1;
  const int32_t frames = ms / perFrame;
  return frames < 2 ? 1 : frames;
}
