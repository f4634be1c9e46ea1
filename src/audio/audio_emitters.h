// Positional sound: emitters (script-made points with a velocity, falloff
// values, a gain, a pitch and a listener mask, whose voices follow them
// every frame), the one listener (position, velocity, orientation, master
// gain) and the distance model chosen by index.
#pragma once

#include <cstdint>
#include <vector>

struct SAudioVoice;

struct SAudioEmitter {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  bool active = false;
  float falloffReference = 100.0f;
  float falloffMaximum = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  int32_t listenerMask = 1;
  std::vector<SAudioVoice*> voices;  // null: an empty slot
};

struct SAudioListener {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  float lookX = 0, lookY = 0, lookZ = 1;
  float upX = 0, upY = 1, upZ = 0;
  float gain = 1.0f;
};

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
// The active or freed emitter of an id; null outside the table or for an empty slot.
SAudioEmitter* Audio_GetEmitter(int32_t id);
int32_t Audio_EmitterCount();
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz);
// Three values, (0, 0, 0) for an id that names no emitter.
void Audio_GetEmitterPosition(int32_t id, float out[3]);
void Audio_GetEmitterVelocity(int32_t id, float out[3]);
void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor);
void Audio_SetEmitterGain(int32_t id, float gain);
float Audio_GetEmitterGain(int32_t id);
void Audio_SetEmitterPitch(int32_t id, float pitch);
float Audio_GetEmitterPitch(int32_t id);
int32_t Audio_GetEmitterListenerMask(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, int32_t mask);
void AudioEmitter_AddVoice(SAudioEmitter* emitter, SAudioVoice* voice);
void AudioEmitter_RemoveVoice(SAudioEmitter* emitter, SAudioVoice* voice);
void AudioEmitter_Reset(SAudioEmitter* emitter);
// The tick's pass: voices that play follow their emitter; the others leave it.
void Audio_UpdateEmitters();
// Every voice list emptied and the table freed (the engine's end).
void Audio_FreeEmitters();

// Plays a sound on an emitter: an instance id, -1 (off, no voice, an
// inactive emitter) or 0 (no such sound).
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, float priority);

SAudioListener& Audio_Listener();
void Audio_ResetListener();
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ);
// A new ds map of the listener's twelve numbers, -1 for another index.
int32_t Audio_GetListenerData(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
void AudioListener_Apply();
void Audio_SetFalloffModel(int32_t model);
