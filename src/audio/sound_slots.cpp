/*
 * Maps the slot numbers of legacy sounds to effects in the sound hardware and decides, from a
 * sound's file name, whether a play goes to the music player or to the slot. The two load
 * functions add a slot and return its number, which the play, stop, query and volume calls then
 * take. g_MusicName remembers which sound started the music, so a stop or query under that name
 * reaches the music. The records belong to the hardware; the table only points to them.
 */
#include "audio/sound_slots.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/sound_hardware.h"

namespace {

// A slot number is an index into this table, so entries must not be removed singly or reordered.
std::vector<SSoundSlot> g_Slots;
// The file name of the sound that started the music (an owned copy, so
// that no length bounds it); compared as text.
std::string g_MusicName;
bool g_HasMusic = false;

bool EndsWith(const char* name, const char* tail) {
  const size_t length = std::strlen(name), tailLength = std::strlen(tail);
  return length >= tailLength && std::memcmp(name + length - tailLength, tail, tailLength) == 0;
}

// The pointer is good only until the next SoundSlot_Add, which may move the table.
const SSoundSlot* SlotAt(int32_t slot) {
  return slot >= 0 && slot < int32_t(g_Slots.size()) ? &g_Slots[size_t(slot)] : nullptr;
}

bool IsMusicName(const char* fileName) {
  return fileName && g_HasMusic && g_MusicName == fileName;
}

}  // namespace

void SoundSlot_Clear() {
  g_Slots.clear();
  g_MusicName.clear();
  g_HasMusic = false;
}

int32_t SoundSlot_Count() { return int32_t(g_Slots.size()); }
const SSoundSlot* SoundSlot_Get(int32_t slot) { return SlotAt(slot); }

int32_t SoundSlot_Add(int32_t kind) {
  SSoundSlot slot;
  slot.used = true;
  slot.kind = kind == 3 ? 1 : kind;
  g_Slots.push_back(slot);
  return int32_t(g_Slots.size()) - 1;
}

int32_t SoundSlot_LoadFromMemory(const uint8_t* entry, int32_t kind) {
  const int32_t slot = SoundSlot_Add(kind);
  // Music is ruled out before the device is asked for, so a music slot does not open it. When
  // nothing is loaded the slot is still returned, and its null record makes later plays do
  // nothing.
  if (g_Slots[size_t(slot)].kind != 1 && entry && Sound_EnsureDevice()) {
    uint32_t length;
    std::memcpy(&length, entry, 4);
    // Load takes a signed length, so a larger one is left unloaded.
    if (length <= uint32_t(INT32_MAX)) {
      g_Slots[size_t(slot)].record = Sound_Hardware()->Load(entry + 4, int32_t(length));
    }
  }
  return slot;
}

int32_t SoundSlot_LoadFromStream(const uint8_t* bytes, int32_t size, int32_t kind) {
  const int32_t slot = SoundSlot_Add(kind);
  if (bytes && size > 0 && Sound_EnsureDevice()) g_Slots[size_t(slot)].record = Sound_Hardware()->Load(bytes, size);
  return slot;
}

void SoundSlot_Play(const char* fileName, int32_t slot, bool loop) {
  if (Audio_State.noAudio) return;
  if (fileName && std::strlen(fileName) >= 4 && EndsWith(fileName, ".mp3")) {
    g_MusicName = fileName;
    g_HasMusic = true;
    if (Sound_EnsureDevice()) Sound_Hardware()->PlayMP3(fileName, loop);
    return;
  }
  if (fileName && (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi"))) {
    g_MusicName = fileName;
    g_HasMusic = true;
    if (Sound_EnsureDevice()) Sound_Hardware()->PlayMIDI(fileName, loop);
    return;
  }
  const SSoundSlot* s = SlotAt(slot);
  if (s && Sound_Hardware()) Sound_Hardware()->Play(s->record, loop);
}

void SoundSlot_Stop(const char* fileName, int32_t slot) {
  if (Audio_State.noAudio) return;
  // Only the sound that started the music stops it here. While "a.mp3" plays, a stop for "b.mp3"
  // goes to that sound's slot and the music runs on.
  if (IsMusicName(fileName)) {
    if (Sound_Hardware()) Sound_Hardware()->StopMusic();
    g_MusicName.clear();
    g_HasMusic = false;
    return;
  }
  const SSoundSlot* s = SlotAt(slot);
  if (s && Sound_Hardware()) Sound_Hardware()->Stop(s->record);
}

bool SoundSlot_IsPlaying(const char* fileName, int32_t slot) {
  SoundHardware* player = Sound_Hardware();
  if (!player) return false;
  if (IsMusicName(fileName)) return player->PlayingMP3();
  const SSoundSlot* s = SlotAt(slot);
  return s && player->Playing(s->record);
}

void SoundSlot_StopAll() {
  SoundHardware* player = Sound_Hardware();
  if (!player) return;
  for (const SSoundSlot& slot : g_Slots) player->Stop(slot.record);
  player->StopMusic();
}

void SoundSlot_SetVolume(int32_t slot, int32_t timeMs, double volume) {
  const SSoundSlot* s = SlotAt(slot);
  SoundHardware* player = Sound_Hardware();
  if (!s || !player) return;
  player->SetVolume(s->kind == 1 ? SoundHardware::Music() : s->record, timeMs, float(volume));
}

// Makes the player if needed, without opening a device, so a volume set early holds for later
// plays.
void SoundSlot_SetGlobalVolume(double volume) { Sound_Player()->SetMasterVolume(float(volume)); }

const char* SoundSlot_MusicName() { return g_HasMusic ? g_MusicName.c_str() : nullptr; }
