// Legacy sounds (the audio system before the new engine) by index, and the
// queries of the new engine's sound table. No sound data is decoded or
// played yet: the SOND chunk is not read, and sounds scripts add from files
// are recorded with their kind and preload flag.
#pragma once

#include <cstdint>
#include <string>

class CSound {
 public:
  // Takes and gives back a hardware slot (no hardware is driven yet).
  void Prepare() { m_prepared = true; }
  void FreeSlot() { m_prepared = false; }

  int32_t m_kind = 0;
  bool m_preload = false;
  bool m_prepared = false;
  std::string m_fileName;  // the name the sound was made from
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
