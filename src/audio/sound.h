// Legacy sounds (the sound system of games that do not choose the audio
// engine): the table of sounds read from the SOND chunk with their wave
// data from the AUDO chunk, or added from files at run time, each played
// through a hardware slot (sound_slots.h). Also the queries of the audio
// engine's sound table that the resource built-ins share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSound {
 public:
  // Reads a SOND record of the legacy layout (36 bytes at record, checked by
  // the caller); 1.
  int32_t LoadFromChunk(const uint8_t* record, const char* extension, const char* fileName);
  // The whole file at path (save area, then bundle); false when neither holds it.
  bool LoadFromFile(const char* path, int32_t kind, bool preload);
  // Gives the sound a new hardware slot (loading its data there).
  void Prepare();
  // The slot, prepared first when there is none.
  int32_t GetSlot();
  void FreeSlot();
  // The file name handed to the slot layer: null when the sound has none.
  const char* FileName() const { return m_hasFileName ? m_fileName.c_str() : nullptr; }

  int32_t m_kind = -1;           // 0 to 3 as stored; kinds 1 and 3 play through music slots
  std::string m_extension;       // dot included
  std::string m_fileName;        // without directories
  bool m_hasFileName = false;
  std::vector<uint8_t> m_data;   // the whole file of a sound added at run time
  bool m_hasData = false;
  bool m_preload = true;
  int32_t m_effects = 0;
  double m_volume = 1.0;
  double m_pan = 0.0;
  int32_t m_slot = -1;
  const uint8_t* m_waveData = nullptr;  // the AUDO entry: u32 length, then the bytes
  int32_t m_waveIndex = 0;
};

int32_t Sound_Count();
bool Sound_Exists(int32_t index);
CSound* Sound_GetByIndex(int32_t index);
const char* Sound_GetName(int32_t index);
// A new sound "__newsound<index>" from a file looked for in the save area
// and then the bundle; -1 when neither holds it (a name leading outside
// them is not found).
int32_t Sound_Add(const char* fileName, int32_t kind, bool preload);
// The same into an existing slot; false when the file is not found.
bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

// Whether the new audio engine (options bit 2) owns the sounds.
bool Audio_NewEngine();
// The new engine's sounds (audio_properties.h).
bool Audio_Exists(int32_t id);
const char* Audio_GetName(int32_t id);
