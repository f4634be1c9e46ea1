/*
 * Keeps the table of audio groups and moves each group through its states. The table is made
 * first, then sounds are assigned to it, and only then can a load start, since a group without
 * sounds is refused. A load reads and checks the group's file on the caller's thread and leaves
 * preparing the sounds to a loader thread; AudioGroup_Tick later marks the group loaded or
 * finishes an unload. The loader never changes the state, and the one value both threads use
 * during a load, the progress, is kept under the group's mutex.
 */
#include "audio/audio_groups.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/audio_properties.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/game_file.h"
#include "foundation/memory.h"
#include "foundation/threads.h"
#include "host/audio_device.h"
#include "library/async_events.h"
#include "library/ds_async.h"

namespace {

// The state runs 0, 1, 2, 3 and back to 0. The loader holds a plain pointer to its group, so a
// group must keep its address while loading.
struct SAudioGroup {
  int32_t state = 0;
  int32_t id = 0;
  int32_t soundCount = 0;
  // Only the loader changes this during a load, so it needs no lock; progress is the copy others
  // may read.
  int32_t soundsPrepared = 0;
  int32_t progress = 0;
  uint8_t* fileData = nullptr;  // the group file once read; kept for the run
  uint32_t fileSize = 0;
  std::string name;
  std::unique_ptr<SThread> loader;
  // Guards progress and nothing else.
  Mutex termMutex{"TermMutex"};
  // Pointers to sounds owned elsewhere. The loader walks this list without a lock, so it must not
  // change during a load.
  std::vector<SAudioAsset*> sounds;
};

std::vector<std::unique_ptr<SAudioGroup>> g_Groups;

// Null for an id outside the table; the sign is tested before the cast, which would turn -1 into a
// huge index.
SAudioGroup* Group(int32_t id) {
  return id >= 0 && id < int32_t(g_Groups.size()) ? g_Groups[size_t(id)].get() : nullptr;
}

void Trace(int32_t id, const char* what) { DebugConsole->Output("Audio group %d -> %s\n", id, what); }

void ReportProgress(SAudioGroup& group) {
  ++group.soundsPrepared;
  MutexLock lock(group.termMutex);
  // Whole percent, rounded down: three sounds give 33, 66 and 100. At 100 the group still counts
  // as loading until the next tick.
  group.progress = group.soundCount == 0 ? 0 : group.soundsPrepared * 100 / group.soundCount;
}

// Runs on the loader thread; the argument is the group given to Thread_Start.
void LoadSounds(SThread* thread) {
  auto* group = static_cast<SAudioGroup*>(thread->argument);
  for (SAudioAsset* sound : group->sounds) {
    Audio_PrepareSound(*sound, group->id);
    ReportProgress(*group);
  }
}

// The group file is outside input: the AUDO header, its pointer list and
// every entry a sound of the group names must lie inside the file.
bool GroupFileWhole(const uint8_t* data, int64_t size, const SAudioGroup& group) {
  if (size < 16 || size > INT32_MAX || std::memcmp(data + 8, "AUDO", 4) != 0) return false;
  uint32_t bodySize;
  std::memcpy(&bodySize, data + 12, 4);
  // The size is at least 16 here, so the subtraction cannot go below zero. The body may be shorter
  // than the file; bytes after it are left out of the view.
  if (bodySize == 0 || uint64_t(bodySize) > uint64_t(size) - 16) return false;
  const SWadView view{data, uint32_t(16 + bodySize)};
  uint32_t count = 0;
  // The count word takes 4 bytes of the body and each pointer 4 more: a body of 20 has room for 4
  // pointers, so a count of 5 fails. The product is 64-bit so that a huge count cannot wrap.
  if (bodySize < 4 || !view.ReadU32(16, count) || uint64_t(count) * 4 > bodySize - 4) return false;
  for (const SAudioAsset* sound : group.sounds) {
    // An index outside the list skips the sound and does not reject the file.
    if (sound->audoIndex < 0 || uint32_t(sound->audoIndex) >= count) continue;
    // The count is at 16 and the pointers start at 20, so index 2 is read at 28.
    const uint32_t entry = view.U32(20 + 4 * uint32_t(sound->audoIndex));
    if (entry == 0) continue;
    uint32_t length = 0;
    // Entries count from the start of the file, so one below 16 would point into the header. Each
    // is a length word followed by that many bytes.
    if (entry < 16 || !view.ReadU32(entry, length) || !view.Contains(uint64_t(entry) + 4, length)) return false;
  }
  return true;
}

}  // namespace

int32_t AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  ReleaseConsole->Output("AudioGroup_Load()\n");
  const SWadView view = Wad_View();
  // Offsets are measured from the view's base, so the chunk must belong to that same file.
  if (!chunk || view.base != file || chunk < file + 8 || chunk > file + view.size) return 1;
  const uint32_t offset = uint32_t(chunk - file);
  uint32_t count = 0;
  if (!Wad_ReadPointerList(view, offset, size, "audio group", count)) return 1;
  if (count == 0) return 1;
  // The table is made before the names are read, so a damaged entry ends the loop but leaves every
  // group in place.
  AudioGroup_CreateTable(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = view.U32(offset + 4 + 4 * i);
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    if (entry == 0) continue;
    if (!view.ReadU32(entry, nameOffset) || !view.ReadString(nameOffset, name)) {
      GameFile_Damaged("Audio group %u lies outside the file", i);
      return 1;
    }
    if (name) g_Groups[i]->name = name;
  }
  return 1;
}

// Frees any earlier table first, which waits for its loaders. A group's id is its index.
void AudioGroup_CreateTable(int32_t count) {
  AudioGroup_FreeTable();
  for (int32_t i = 0; i < count; ++i) {
    g_Groups.push_back(std::make_unique<SAudioGroup>());
    g_Groups.back()->id = i;
  }
}

int32_t AudioGroup_Count() { return int32_t(g_Groups.size()); }

void AudioGroup_AssignSounds() {
  for (auto& group : g_Groups) group->sounds.clear();
  for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
    SAudioAsset* sound = Audio_GetSound(i);
    if (!sound) continue;
    SAudioGroup* group = Group(sound->audioGroup);
    if (!group) {
      sound->audioGroup = 0;
      continue;
    }
    // Sounds of group 0 keep their data and are not listed, so that group's sound count stays 0.
    if (sound->audioGroup == 0) continue;
    // Its data comes from the group's file, not from the game's.
    sound->data = nullptr;
    group->sounds.push_back(sound);
    group->soundCount = int32_t(group->sounds.size());
  }
}

int32_t AudioGroup_StartLoad(int32_t id) {
  SAudioGroup* group = Group(id);
  // Only an unloaded group can start; a second request during a load or an unload gets 0.
  if (id < 1 || !group || group->soundCount < 1 || group->state != 0) return 0;
  if (!group->fileData) {
    char name[128];
    std::snprintf(name, sizeof(name), "audiogroup%d.dat", id);
    int64_t length = 0;
    uint8_t* data = LoadSave_ReadFoundFile(name, &length, EFileAreas::kBundle);
    if (!data) {
      DebugConsole->Output("Failed to load %s\n", name);
      return 0;
    }
    // Checked before the data is kept, so a failed file is freed, the state stays 0 and a later
    // request reads it again.
    if (!GroupFileWhole(data, length, *group)) {
      DebugConsole->Output("Format error loading %s\n", name);
      MemoryManager::Free(data);
      return 0;
    }
    group->fileData = data;
    group->fileSize = uint32_t(length);
  }
  if (group->state != 1) {
    group->state = 1;
    Trace(id, "Loading...");
  }
  group->soundsPrepared = 0;
  {
    MutexLock lock(group->termMutex);
    group->progress = 0;
  }
  uint32_t bodySize;
  std::memcpy(&bodySize, group->fileData + 12, 4);
  // Must come before the loader starts: the sounds' own data pointers were cleared when they were
  // assigned.
  Audio_WAVs(group->fileData + 16, bodySize, group->fileData, id);
  if (!group->loader) group->loader = std::make_unique<SThread>();
  // The thread object is used again for each load, so an earlier run is joined first.
  Thread_Join(group->loader.get());
  Thread_Start(group->loader.get(), LoadSounds, group);
  return 1;
}

int32_t AudioGroup_Unload(int32_t id) {
  SAudioGroup* group = Group(id);
  if (id < 1 || !group || group->state != 2) return 0;
  group->state = 3;
  Trace(id, "Unloading...");
  // The stop is soft and takes ticks to end, so the buffers are released later, in
  // AudioGroup_Tick.
  Audio_StopGroupSounds(id);
  return 1;
}

bool AudioGroup_IsLoaded(int32_t id) {
  if (id == 0) return true;
  const SAudioGroup* group = Group(id);
  return group && group->state == 2;
}

// Group 0 never leaves state 0, though AudioGroup_IsLoaded calls it loaded.
int32_t AudioGroup_GetState(int32_t id) {
  const SAudioGroup* group = Group(id);
  return group ? group->state : -1;
}

int32_t AudioGroup_GetProgress(int32_t id) {
  if (id == 0) return 100;
  SAudioGroup* group = Group(id);
  if (!group) return 0;
  if (group->state == 2) return 100;
  if (group->state == 1 && group->loader) {
    MutexLock lock(group->termMutex);
    return group->progress;
  }
  return 0;
}

const char* AudioGroup_GetName(int32_t id) {
  const SAudioGroup* group = Group(id);
  return group && !group->name.empty() ? group->name.c_str() : "<undefined>";
}

namespace {

bool VoicePlaysGroup(const SAudioVoice& voice, int32_t id) {
  const SAudioAsset* sound = Audio_ResolveSound(voice.soundId);
  return sound && sound->audioGroup == id;
}

}  // namespace

void Audio_StopGroupSounds(int32_t id) {
  if (Audio_Off()) return;
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    SAudioVoice* voice = Audio_GetVoice(i);
    // A voice with a countdown is already stopping and is not asked again.
    if (voice->active && voice->stopCountdown == 0 && VoicePlaysGroup(*voice, id)) Audio_StopVoice(voice, 0);
  }
}

void AudioGroup_Tick() {
  for (int32_t id = 1; id < int32_t(g_Groups.size()); ++id) {
    SAudioGroup& group = *g_Groups[size_t(id)];
    // With a WAV output a load ends in the tick after its request, so the
    // samples are the same every run.
    if (group.state == 1 && group.loader && Host_Audio_Output() == EAudioOutput::kWavFile)
      Thread_Join(group.loader.get());
    if (group.state == 1 && group.loader && !group.loader->running.load()) {
      // Joined before the state becomes 2, because from then on an unload may release the buffers.
      Thread_Join(group.loader.get());
      group.state = 2;
      Trace(id, "Loaded");
      const SDsPair pairs[] = {{"type", 0, "audiogroup_load"}, {"group_id", double(id), nullptr}};
      LoadSave_PostAsyncEvent(DsMap_CreateFromPairs(pairs, 2), kAudioEventGroupLoaded);
    } else if (group.state == 3) {
      bool playing = false;
      for (int32_t i = 0; i < Audio_VoiceCount() && !playing; ++i) {
        const SAudioVoice* voice = Audio_GetVoice(i);
        // Voices still counting down are included here, since they have not yet let go of the
        // sound.
        playing = voice->active && VoicePlaysGroup(*voice, id);
      }
      if (playing) continue;
      for (SAudioAsset* sound : group.sounds) Audio_DeleteSoundBuffer(*sound);
      group.state = 0;
      Trace(id, "Unloaded");
    }
  }
}

void AudioGroup_FreeTable() {
  for (auto& group : g_Groups) {
    // The loader may still be reading the file data, so it is joined before the data is freed.
    if (group->loader) Thread_Join(group->loader.get());
    if (group->fileData) MemoryManager::Free(group->fileData);
  }
  g_Groups.clear();
}

void Audio_SetGroupGain(int32_t id, float gain, int32_t timeMs) {
  // Walks all sounds and not the group's list, so it works for group 0 too, whose list is empty.
  for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
    const SAudioAsset* sound = Audio_GetSound(i);
    if (sound && sound->audioGroup == id) Audio_SetGain(i, gain, timeMs);
  }
}
