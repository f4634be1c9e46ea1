#include "audio/sound.h"

#include <memory>

#include "audio/audio_services.h"
#include "foundation/file_layer.h"
#include "foundation/resource_slots.h"
#include "foundation/run_globals.h"

namespace {

CResourceSlots<CSound> g_Sounds;
constexpr const char* kNewName = "__newsound";

bool FileFound(const char* name) {
  return name && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name));
}

std::unique_ptr<CSound> MakeSound(const char* fileName, int32_t kind, bool preload) {
  auto sound = std::make_unique<CSound>();
  sound->m_kind = kind;
  sound->m_preload = preload;
  sound->m_fileName = fileName;
  if (preload) sound->Prepare();
  return sound;
}

}  // namespace

void Sound_Clear() { g_Sounds.Clear(); }
void Sound_DeleteAll() { g_Sounds.Clear(); }

int32_t Sound_Count() { return g_Sounds.Count(); }
bool Sound_Exists(int32_t index) { return g_Sounds.Exists(index); }
CSound* Sound_GetByIndex(int32_t index) { return g_Sounds.Get(index); }
const char* Sound_GetName(int32_t index) { return g_Sounds.Name(index); }
int32_t Sound_Find(const char* name) { return g_Sounds.Find(name); }

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload) {
  if (!FileFound(fileName)) return -1;
  return g_Sounds.Append(MakeSound(fileName, kind, preload), kNewName);
}

bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload) {
  if (!g_Sounds.Exists(index) || !FileFound(fileName)) return false;
  return g_Sounds.Put(index, MakeSound(fileName, kind, preload), kNewName);
}

bool Sound_Delete(int32_t index) { return g_Sounds.Delete(index); }

bool Audio_NewEngine() { return Game_Options.newAudioEngine; }
