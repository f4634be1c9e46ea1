// Properties and queries of sounds and voices: gain with timed fades,
// pitch, the playing and paused states, existence, type and name, lengths,
// track positions and the listener masks. Every id resolves as the engine's
// do (a sound below 400000, a voice instance from 400000).
#pragma once

#include <cstdint>

struct SAudioVoice;

constexpr float kAudioMinPitch = 0.0039f;
constexpr float kAudioMaxPitch = 256.0f;

float Audio_GetGain(int32_t id);
// Gain at once (time 0), or a fade over time milliseconds of frames.
void Audio_SetGain(int32_t id, float gain, int32_t timeMs);
void Audio_ApplyVoiceGain(SAudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
float Audio_GetPitch(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
// The pitch kept: below the lowest (or not a number) the lowest, above the highest the highest.
float Audio_ClampPitch(float pitch);

bool Audio_VoiceIsPlaying(const SAudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
// "<undefined>" when the engine is not in use or no sound resolves; null for an empty slot.
const char* Audio_GetName(int32_t id);

// Seconds of a buffer: ((size / channels) / (bits / 8)) / frequency, the
// first two divisions in integers (a zero divisor gives 0).
float Audio_BufferSeconds(int32_t size, int32_t channels, int32_t bits, int32_t frequency);
float Audio_GetSoundLength(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);

int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_GetVoiceListenerMask(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, int32_t mask);
