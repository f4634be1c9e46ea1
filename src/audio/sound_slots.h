// The hardware slots of the legacy sounds: each preparation of a sound
// appends a slot holding its effect in the sound hardware (a music slot
// holds none: music plays by file name through the music player). Slots are
// never released or reused during a run.
#pragma once

#include <cstdint>
#include <string>

struct SHardwareSound;

struct SSoundSlot {
  bool used = false;
  int32_t kind = 0;                  // 1 for music (a requested 3 is stored as 1)
  SHardwareSound* record = nullptr;  // null for music or an image the hardware refused
};

// Empties the table (the sound hardware is starting or ending).
void SoundSlot_Clear();
int32_t SoundSlot_Count();
const SSoundSlot* SoundSlot_Get(int32_t slot);

int32_t SoundSlot_Add(int32_t kind);
// A slot for an AUDO entry (u32 length, then the file image); music slots
// load nothing.
int32_t SoundSlot_LoadFromMemory(const uint8_t* entry, int32_t kind);
// A slot for a whole file image, whatever the kind.
int32_t SoundSlot_LoadFromStream(const uint8_t* bytes, int32_t size, int32_t kind);

// Music by file name (".mp3", ".mid", ".midi", case-sensitive), else the
// slot's effect.
void SoundSlot_Play(const char* fileName, int32_t slot, bool loop);
void SoundSlot_Stop(const char* fileName, int32_t slot);
bool SoundSlot_IsPlaying(const char* fileName, int32_t slot);
void SoundSlot_StopAll();
// A fade over timeMs milliseconds: music slots fade the music.
void SoundSlot_SetVolume(int32_t slot, int32_t timeMs, double volume);
void SoundSlot_SetGlobalVolume(double volume);
// The file name of the sound whose play started the music; null when none.
const char* SoundSlot_MusicName();
