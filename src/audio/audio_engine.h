// The audio engine: a pool of OpenAL sources with one voice each, play,
// stop, pause and resume by sound or voice id with voice allocation by
// priority, and the frame's update Audio_Tick. The properties and queries
// of sounds and voices are in audio_properties.h.
#pragma once

#include <cstdint>

struct SAudioAsset;
struct SAudioEmitter;
struct SOpenALCalls;

// The host's OpenAL calls (host/audio_libraries.h), as the audio files reach them.
const SOpenALCalls* Host_OpenAL();
inline const SOpenALCalls* AL() { return Host_OpenAL(); }

struct SAudioVoice {
  bool loop = false;
  bool active = false;
  int32_t stopCountdown = 0;  // 1 to 3 while a soft stop runs
  bool streamed = false;
  bool stopped = false;       // a hard stop was asked for
  int32_t sourceIndex = -1;   // the voice's place in the pool, and its source
  int32_t instanceId = 0;     // 400001 upward
  int32_t soundId = -1;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float gainStep = 0.0f;
  int32_t fadeFrames = 0;
  int32_t syncGroup = -1;
  int32_t listenerMask = 1;
  SAudioEmitter* emitter = nullptr;
};

constexpr int32_t kAudioDefaultSources = 128;
constexpr int32_t kFirstVoiceId = 400001;
constexpr float kSoftStopPriority = -1000000000.0f;

// The engine's state that the sound code shares.
struct SAudioState {
  bool inUse = false;        // the game chose this engine (its options)
  bool noAudio = false;      // -noaudio
  bool suspended = false;
  int32_t voiceLimit = 0;
  int32_t nextInstanceId = kFirstVoiceId;
  int32_t listenerMask = 1;
};
extern SAudioState Audio_State;

// The first line of every sound and audio built-in: under -noaudio it
// returns at once, its result left as it was.
#define VANTOR_AUDIO_GUARD \
  if (Audio_State.noAudio) return

// The engine does nothing: -noaudio, or the game uses the legacy sounds.
inline bool Audio_Off() { return Audio_State.noAudio || !Audio_State.inUse; }

// Starts the engine on the open device (sources, distance model, listener).
void Audio_Init();
void Audio_CreateSources(int32_t count);
// The sources the open device can make (a multiple of four); 256 when it does not say.
int32_t Audio_DeviceSourceLimit();
// Remakes the sources for a count of requested rounded up to a multiple of
// four (at least 4), bounded by Audio_DeviceSourceLimit.
void Audio_SetChannelCount(int32_t requested);
int32_t Audio_SourceCount();
// Whether a voice holds one of the sources (not for a null voice).
inline bool Audio_VoiceHasSource(const SAudioVoice* voice) {
  return voice && voice->sourceIndex >= 0 && voice->sourceIndex < Audio_SourceCount();
}
uint32_t Audio_Source(int32_t index);
bool Audio_SystemInUse();

int32_t Audio_VoiceCount();
SAudioVoice* Audio_GetVoice(int32_t index);
// The first active voice with this instance id whose countdown is 0.
SAudioVoice* Audio_FindVoice(int32_t instanceId);

SAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
int32_t Audio_StartVoice(SAudioAsset* sound, SAudioVoice* voice);
// An instance id, -1 when off or no voice is free, 0 when no such sound.
int32_t Audio_PlaySimple(int32_t soundId, int32_t loop, float priority);
int32_t Audio_PlaySoundAt(int32_t soundId, int32_t loop, float x, float y, float z, float falloffReference,
                          float falloffMaximum, float falloffFactor, float priority);
// flags bit 0: a hard stop (at once); else a soft stop (silent at once,
// stopped two ticks later).
void Audio_StopVoice(SAudioVoice* voice, int32_t flags);
void Audio_ReleaseVoice(SAudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(int32_t flags);
void Audio_PauseVoice(SAudioVoice* voice);
void Audio_ResumeVoice(SAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_Tick();
void Audio_Suspend();
void Audio_Resume();
// Frees the sources, voices and sounds.
void Audio_Quit();
void Audio_CheckALError(const char* label);
const char* Audio_GetDeviceName();

// The game's frame rate for fades: the frame timer's with version-2
// content, else the room's speed, else 30.
int32_t Audio_FrameRate();
// Frames of a fade of ms milliseconds at the frame rate (at least 1).
int32_t Audio_FadeFrames(int32_t ms, int32_t frameRate);
