/*
 * Builds the table of sounds from the game file and gives each sound a playable slot when one is
 * needed. Loading runs in a fixed order: Sound_Init fills the table from its chunk, Wave_Init
 * points the sounds at their wave data, and Sound_Prepare then makes slots for those marked to
 * preload. Other sounds get theirs at the first GetSlot. Sounds added or replaced at run time come
 * from a file and own a copy of its bytes.
 */
#include "audio/sound.h"

#include <cstring>
#include <memory>

#include "audio/audio_assets.h"
#include "audio/audio_services.h"
#include "audio/sound_slots.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/game_file.h"
#include "foundation/memory.h"
#include "foundation/resource_slots.h"
#include "foundation/run_globals.h"

namespace {

CResourceSlots<CSound> g_SoundTable;
constexpr const char* kNewName = "__newsound";
constexpr uint32_t kRecordSize = 36;

// Copied byte by byte because a record may start at an address not aligned for a 32-bit read.
int32_t I32At(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}
float F32At(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

// The whole file from the save area, else the bundle; false when neither holds it.
bool ReadWholeFile(const char* name, std::vector<uint8_t>& out) {
  if (!name) return false;
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadFoundFile(name, &length);
  if (!bytes) return false;
  out.assign(bytes, bytes + (length > 0 ? length : 0));
  MemoryManager::Free(bytes);
  return true;
}

std::unique_ptr<CSound> SoundFromFile(const char* fileName, int32_t kind, bool preload) {
  auto sound = std::make_unique<CSound>();
  if (!sound->LoadFromFile(fileName, kind, preload)) return nullptr;
  return sound;
}

}  // namespace

// Expects kRecordSize readable bytes, which Sound_Init has checked. The strings come from the
// offsets at 0, 8 and 12, resolved by the caller; the last field, at 32, is the index Wave_Init
// looks up.
int32_t CSound::LoadFromChunk(const uint8_t* record, const char* extension, const char* fileName) {
  *this = CSound();
  m_kind = I32At(record + 4);
  if (extension) m_extension = extension;
  m_hasFileName = fileName != nullptr;
  if (fileName) m_fileName = fileName;
  m_effects = I32At(record + 16);
  m_volume = F32At(record + 20);
  m_pan = F32At(record + 24);
  m_preload = I32At(record + 28) != 0;
  m_waveIndex = I32At(record + 32);
  return 1;
}

bool CSound::LoadFromFile(const char* path, int32_t kind, bool preload) {
  *this = CSound();
  if (!ReadWholeFile(path, m_data)) return false;
  m_hasData = true;
  m_extension = File_ExtractExt(path);
  m_fileName = File_ExtractName(path);
  m_hasFileName = true;
  m_kind = kind;
  m_preload = preload;
  // Comes last because Prepare chooses by the kind, extension and bytes set above.
  if (preload) Prepare();
  return true;
}

// Kind 3, and an extension starting with ".mp3" for any kind but 0, get a slot without data. Other
// kinds from 0 up use the wave data if there is some, else the sound's own bytes; with neither,
// m_slot stays as it was. The extension test is case-sensitive and returns before the volume is
// set.
void CSound::Prepare() {
  const int32_t k = m_kind;
  if (k != 0 && m_extension.compare(0, 4, ".mp3") == 0) {
    m_slot = SoundSlot_LoadFromMemory(nullptr, k);
    return;
  }
  if (k == 3) {
    m_slot = SoundSlot_LoadFromMemory(nullptr, 3);
  } else if (k >= 0) {
    if (m_hasData && !m_waveData) {
      m_slot = SoundSlot_LoadFromStream(m_data.data(), int32_t(m_data.size()), k);
    } else if (m_waveData) {
      m_slot = SoundSlot_LoadFromMemory(m_waveData, k);
    } else {
      return;
    }
  }
  if (m_slot >= 0) {
    // Effects and pan have no hardware here.
    SoundSlot_SetVolume(m_slot, 0, m_volume);
  }
}

// A sound whose preparation failed still has a negative slot, so each later call tries again.
int32_t CSound::GetSlot() {
  if (m_slot < 0) Prepare();
  return m_slot;
}

void CSound::FreeSlot() { m_slot = -1; }

void Sound_Clear() { g_SoundTable.Clear(); }
void Sound_DeleteAll() { g_SoundTable.Clear(); }

int32_t Sound_Init(uint8_t* chunk, uint32_t, uint8_t* file) {
  DebugConsole->Output("Sound_Init()\n");
  g_SoundTable.Clear();
  const SWadView view = Wad_View();
  // The chunk must start at least 8 bytes into the file, because its size is read from the 4 bytes
  // before it.
  if (view.base != file || chunk < file + 8 || chunk > file + view.size) return 1;
  const uint32_t offset = uint32_t(chunk - file);
  const uint32_t chunkSize = view.U32(offset - 4);
  uint32_t count = 0;
  if (!Wad_ReadPointerList(view, offset, chunkSize, "sound", count)) return 1;
  g_SoundTable.Reset(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    // The whole record must fit in the chunk: at offset 1000 with 500 bytes, the last place it can
    // start is 1464, as 1464 + 36 = 1500.
    if (record < offset || !view.Contains(record, kRecordSize) ||
        record + kRecordSize > uint64_t(offset) + chunkSize) {
      GameFile_Damaged("Sound %u lies outside its chunk", i);
      return 1;
    }
    const char *name = nullptr, *extension = nullptr, *fileName = nullptr;
    if (!view.ReadString(view.U32(record), name) || !view.ReadString(view.U32(record + 8), extension) ||
        !view.ReadString(view.U32(record + 12), fileName)) {
      GameFile_Damaged("Sound %u has a name outside the file", i);
      return 1;
    }
    auto sound = std::make_unique<CSound>();
    sound->LoadFromChunk(view.base + record, extension, fileName);
    g_SoundTable.Set(int32_t(i), std::move(sound), name ? name : "");
  }
  return 1;
}

int32_t Wave_Init(uint8_t* chunk, uint32_t, uint8_t* file) {
  DebugConsole->Output("Wave_Init()\n");
  const SWadView file_view = Wad_View();
  if (file_view.base != file || chunk < file + 8 || chunk > file + file_view.size) return 1;
  const uint32_t start = uint32_t(chunk - file);
  // Offsets count from the file; every entry must lie inside this chunk (its size from its header).
  const uint32_t size = file_view.U32(start - 4);
  if (!file_view.Contains(start, size)) return 1;
  // Ending the view at the chunk's end turns away entries beyond it: for a chunk of 500 bytes at
  // 1000, an entry at 1600 fails even in a larger file.
  const SWadView view{file, start + size};
  uint32_t count = 0;
  if (!Wad_ReadPointerList(view, start, size, "audio", count)) return 1;
  for (int32_t i = 0; i < g_SoundTable.Count(); ++i) {
    CSound* sound = g_SoundTable.Get(i);
    if (!sound) continue;
    sound->m_waveData = nullptr;
    // A wave index that names no entry leaves the sound without wave data.
    uint32_t entry = 0;
    if (!Audio_ChunkEntry(view, start, count, sound->m_waveIndex, &entry)) return 1;
    // Points into the loaded file without a copy, so that memory must outlive the sound's use of
    // it.
    if (entry != 0) sound->m_waveData = file + entry;
  }
  return 1;
}

bool Sound_Prepare() {
  for (int32_t i = 0; i < g_SoundTable.Count(); ++i) {
    CSound* sound = g_SoundTable.Get(i);
    if (sound && sound->m_preload) sound->Prepare();
  }
  return true;
}

int32_t Sound_Count() { return g_SoundTable.Count(); }
bool Sound_Exists(int32_t index) { return g_SoundTable.Exists(index); }
CSound* Sound_GetByIndex(int32_t index) { return g_SoundTable.Get(index); }
const char* Sound_GetName(int32_t index) { return g_SoundTable.Name(index); }
int32_t Sound_Find(const char* name) { return g_SoundTable.Find(name); }

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload) {
  std::unique_ptr<CSound> sound = SoundFromFile(fileName, kind, preload);
  if (!sound) return -1;
  return g_SoundTable.Append(std::move(sound), kNewName);
}

bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload) {
  // The new sound is loaded in full before Put, so a failed load leaves the old one in place. A
  // replaced sound also takes the name kNewName.
  if (!g_SoundTable.Exists(index)) return false;
  std::unique_ptr<CSound> sound = SoundFromFile(fileName, kind, preload);
  if (!sound) return false;
  return g_SoundTable.Put(index, std::move(sound), kNewName);
}

bool Sound_Delete(int32_t index) { return g_SoundTable.Delete(index); }

bool Audio_NewEngine() { return Game_Options.newAudioEngine; }
