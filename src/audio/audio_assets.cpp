/*
 * Keeps the engine's sound records in four tables and turns a sound id into a record by its range.
 * Game sounds take shape in order: Audio_Load builds the records from the SOND chunk, Audio_WAVs
 * points them at their bytes, and Audio_Prepare makes those bytes an OpenAL buffer or leaves them
 * as Ogg data. The records borrow the bytes without copying them, so the file image must outlive
 * them. Streams skip that path: they start from a file path, are marked when destroyed, and are
 * freed in a later pass.
 */
#include "audio/audio_assets.h"

#include <cstring>
#include <memory>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/audio_groups.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/game_file.h"
#include "foundation/memory.h"
#include "host/audio_libraries.h"

namespace {

// Each record is allocated on its own, so a pointer to one stays valid while its table grows; it
// dies when the slot is reset or the table cleared.
std::vector<std::unique_ptr<SAudioAsset>> g_Sounds;
std::vector<std::unique_ptr<std::string>> g_SoundNames;  // null for an empty slot
std::vector<std::unique_ptr<SAudioAsset>> g_BufferSounds;
std::vector<std::unique_ptr<SAudioAsset>> g_Queues;
std::vector<std::unique_ptr<SAudioAsset>> g_Streams;

// Gives null both for an index outside the table and for an empty slot, so callers can pass id
// minus base unchecked.
template <typename Table>
SAudioAsset* AssetAt(Table& table, int64_t index) {
  return index >= 0 && index < int64_t(table.size()) ? table[size_t(index)].get() : nullptr;
}

// The kinds of SOND word 1: streamed, compressed, decoded on load.
void ApplyKind(SAudioAsset& sound, uint32_t kind) {
  // Kinds that match no branch, such as 0 or 101, leave all three flags false, and
  // Audio_PrepareSound then treats the data as a WAV image.
  if ((kind >= 1 && kind <= 99) || kind == 100) {
    sound.streamed = sound.compressed = true;
  } else if (kind == 102) {
    sound.compressed = true;
  } else if (kind == 103) {
    sound.decodeOnLoad = true;
  }
}

// Tremor reads an Ogg image in memory through these.
struct SMemoryOgg {
  const uint8_t* data;
  size_t size;
  size_t at;
};
// Follows fread: only whole items are copied, and 0 means the end. With 100 bytes left, a request
// for 4096 items of size 1 returns 100. The subtraction relies on at never passing size, which
// MemorySeek keeps true.
size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<SMemoryOgg*>(source);
  if (size == 0) return 0;
  size_t items = std::min(count, (m->size - m->at) / size);
  std::memcpy(out, m->data + m->at, items * size);
  m->at += items * size;
  return items;
}
int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<SMemoryOgg*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->size);
  int64_t to = base + offset;
  // A target outside the image leaves the position as it was; one exactly at the end is allowed,
  // and the next read then returns 0.
  if (to < 0 || to > int64_t(m->size)) return -1;
  m->at = size_t(to);
  return 0;
}
long MemoryTell(void* source) { return long(static_cast<SMemoryOgg*>(source)->at); }
// Nothing to release: the SMemoryOgg is a local of DecompressOgg and the bytes belong to the file
// image.
int MemoryClose(void*) { return 0; }

}  // namespace

SAudioAsset* Audio_ResolveSound(int32_t id) {
  if (id < 0) return nullptr;
  // The game's own table is asked first, so an id it covers is a game sound even if it also falls
  // in a later range. The ranges are then tested from the highest base down: 200003 passes the
  // stream test and becomes slot 3 of the queues.
  if (id < int32_t(g_Sounds.size())) return g_Sounds[size_t(id)].get();
  if (id >= kVoiceBase) return nullptr;
  if (id >= kStreamBase) {
    SAudioAsset* stream = AssetAt(g_Streams, id - kStreamBase);
    return stream && !stream->destroyed ? stream : nullptr;
  }
  if (id >= kQueueBase) return AssetAt(g_Queues, id - kQueueBase);
  if (id >= kBufferSoundBase) return AssetAt(g_BufferSounds, id - kBufferSoundBase);
  return nullptr;
}

std::vector<std::unique_ptr<SAudioAsset>>& Audio_BufferSoundTable() { return g_BufferSounds; }
std::vector<std::unique_ptr<SAudioAsset>>& Audio_QueueTable() { return g_Queues; }

bool Audio_IsQueueId(int32_t id) {
  // The last test mirrors the order in Audio_ResolveSound, where an id inside the game's table is
  // never a queue.
  return id >= kQueueBase && id < kStreamBase && id >= int32_t(g_Sounds.size());
}

int32_t Audio_GetSoundCount() { return int32_t(g_Sounds.size()); }
SAudioAsset* Audio_GetSound(int32_t index) { return AssetAt(g_Sounds, index); }

void Audio_VisitFadingAssets(void (*visit)(SAudioAsset&)) {
  // Streams are left out of this walk.
  for (auto* table : {&g_Sounds, &g_BufferSounds, &g_Queues}) {
    for (auto& sound : *table) {
      if (sound) visit(*sound);
    }
  }
}

const char* Audio_GetSoundName(int32_t index) {
  if (index < 0 || index >= int32_t(g_SoundNames.size()) || !g_SoundNames[size_t(index)]) return nullptr;
  return g_SoundNames[size_t(index)]->c_str();
}

int32_t Audio_FindSound(const char* name) {
  if (!name) return -1;
  for (int32_t i = int32_t(g_SoundNames.size()) - 1; i >= 0; --i) {
    if (g_SoundNames[size_t(i)] && *g_SoundNames[size_t(i)] == name) return i;
  }
  return -1;
}

int32_t Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  ReleaseConsole->Output("Audio_Load()\n");
  Audio_FreeAssets();
  const SWadView view = Wad_View();
  // The chunk must start at least 8 bytes into the file because its size is read from the word
  // just before it.
  if (view.base != file || chunk < file + 8 || chunk > file + view.size) return 1;
  const uint32_t offset = uint32_t(chunk - file);
  // The chunk's own size, from its header.
  const uint32_t chunkSize = view.U32(offset - 4);
  uint32_t count = 0;
  if (!Wad_ReadPointerList(view, offset, chunkSize, "sound", count)) return 1;
  // Both tables get their full length up front, so a zero entry leaves an empty slot and the later
  // sounds keep their index, which is their id.
  g_Sounds.resize(count);
  g_SoundNames.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    // A record is nine words, 36 bytes, the last one read at +32. It must lie inside this chunk,
    // not merely inside the file. On a damaged record the loading stops, and the slots filled
    // before it stay.
    if (record < offset || !view.Contains(record, 36) || record + 36 > uint64_t(offset) + chunkSize) {
      GameFile_Damaged("Sound %u lies outside its chunk", i);
      return 1;
    }
    const char* name = nullptr;
    const char* fileName = nullptr;
    if (!view.ReadString(view.U32(record), name) || !view.ReadString(view.U32(record + 12), fileName)) {
      GameFile_Damaged("Sound %u has a name outside the file", i);
      return 1;
    }
    auto sound = std::make_unique<SAudioAsset>();
    sound->hasFileName = fileName != nullptr;
    if (fileName) sound->fileName = fileName;
    const uint32_t volume = view.U32(record + 20);
    // The word holds the bits of a float, so they are copied rather than converted.
    std::memcpy(&sound->gain, &volume, 4);
    sound->audoIndex = int32_t(view.U32(record + 32));
    sound->audioGroup = int32_t(view.U32(record + 28));
    ApplyKind(*sound, view.U32(record + 4));
    g_Sounds[i] = std::move(sound);
    if (name) g_SoundNames[i] = std::make_unique<std::string>(name);
  }
  return 1;
}

int32_t Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* base, int32_t group) {
  ReleaseConsole->Output("Audio_WAVs()\n");
  if (!chunk || !base || chunk < base) return 1;
  // Offsets count from base; every entry must lie inside this chunk.
  const SWadView view{base, uint32_t(chunk - base) + size};
  const uint32_t start = uint32_t(chunk - base);
  uint32_t count = 0;
  if (!Wad_ReadPointerList(view, start, size, "audio", count)) return 0;
  for (auto& sound : g_Sounds) {
    if (!sound) continue;
    // The game's chunk serves every sound until the groups are assigned; a
    // group's file serves only the sounds of that group.
    if (group != 0 && sound->audioGroup != group) continue;
    // Cleared first, so a sound whose index names no entry ends up without data and
    // Audio_PrepareSound passes over it.
    sound->data = nullptr;
    uint32_t entry = 0;
    // A bad entry ends the whole pass, with the sounds before it already attached.
    if (!Audio_ChunkEntry(view, start, count, sound->audoIndex, &entry)) return 0;
    if (entry != 0) sound->data = base + entry;
  }
  return 1;
}

bool Audio_ChunkEntry(const SWadView& view, uint32_t start, uint32_t count, int32_t index, uint32_t* offset) {
  *offset = 0;
  // An index that names nothing is no error: the answer is true with offset 0. The same holds for
  // a zero entry in the list.
  if (index < 0 || uint32_t(index) >= count) return true;
  const uint32_t entry = view.U32(start + 4 + 4 * uint32_t(index));
  if (entry == 0) return true;
  uint32_t length = 0;
  if (entry < start || !view.ReadU32(entry, length) || !view.Contains(uint64_t(entry) + 4, length)) {
    GameFile_Damaged("Audio entry %d lies outside its chunk", index);
    return false;
  }
  *offset = entry;
  return true;
}

bool Audio_WavImageWhole(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return false;
  bool format = false, data = false;
  // The position is 64 bits wide, so a huge chunk size cannot wrap past the bounds test. A 16-byte
  // format chunk at 12 puts the next chunk at 36.
  for (uint64_t at = 12; at + 8 <= length;) {
    uint32_t size;
    std::memcpy(&size, bytes + at + 4, 4);
    if (at + 8 + size > length) return false;
    if (std::memcmp(bytes + at, "fmt ", 4) == 0) format = size >= 16;
    if (std::memcmp(bytes + at, "data", 4) == 0) data = true;
    // RIFF chunks are padded to an even length: a size of 5 advances by 14, not 13.
    at += 8 + size + (size & 1);
  }
  return format && data;
}

void Audio_Prepare() {
  if (Audio_Off()) return;
  // Has to come before the loop, which picks the sounds by their group.
  AudioGroup_AssignSounds();
  for (auto& sound : g_Sounds) {
    if (sound && sound->audioGroup == 0) Audio_PrepareSound(*sound, 0);
  }
}

void Audio_PrepareSound(SAudioAsset& sound, int32_t group) {
  if (Audio_State.noAudio || !sound.data) return;
  // Tested before compressed because streamed kinds set both flags; such a sound keeps no Ogg
  // pointer and has its path emptied.
  if (sound.streamed) {
    sound.path.clear();
    return;
  }
  uint32_t length;
  std::memcpy(&length, sound.data, 4);
  const uint8_t* bytes = sound.data + 4;
  if (sound.decodeOnLoad) {
    sound.oggData = bytes;
    sound.oggSize = int32_t(length);
    // A failed decode stores 0, the same value as a sound not yet prepared.
    sound.alBuffer = DecompressOgg(sound);
    return;
  }
  if (sound.compressed) {
    sound.oggData = bytes;
    sound.oggSize = int32_t(length);
    return;
  }
  const SAlutCalls* alut = Host_Alut();
  const SOpenALCalls* al = Host_OpenAL();
  if (!alut || !al) return;
  if (!Audio_WavImageWhole(bytes, length)) {
    DebugConsole->Output("Sound %s: the WAV image is damaged\n", sound.fileName.c_str());
    return;
  }
  // Drops any error left by earlier calls, so the check below sees only what this load caused.
  al->alGetError();
  ALuint buffer = alut->alutCreateBufferFromFileImage(bytes, ALsizei(length));
  const ALenum alutError = alut->alutGetError();
  if (alutError != ALUT_ERROR_NO_ERROR || al->alGetError() != AL_NO_ERROR || buffer == 0) {
    DebugConsole->Output("Sound %s: the WAV image cannot be read (%s)\n", sound.fileName.c_str(),
                         alutError != ALUT_ERROR_NO_ERROR ? alut->alutGetErrorString(alutError) : "no buffer");
    return;
  }
  sound.alBuffer = buffer;
}

uint32_t DecompressOgg(SAudioAsset& sound) {
  if (!sound.oggData || sound.oggSize <= 0) return 0;
  const STremorCalls* ov = Host_Tremor();
  const SOpenALCalls* al = Host_OpenAL();
  if (!ov || !al) return 0;
  DebugConsole->Output("Decoding ogg %s ...\n", sound.fileName.c_str());
  // Lives on the stack beside the decoder state that reads through it, so ov_clear must run before
  // this function returns.
  SMemoryOgg source{sound.oggData, size_t(sound.oggSize), 0};
  OggVorbis_File file;
  const ov_callbacks callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};
  const int opened = ov->ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
  if (opened < 0) {
    DebugConsole->Output("Error %d opening ogg stream for %s\n", opened, sound.fileName.c_str());
    return 0;
  }
  const vorbis_info* info = ov->ov_info(&file, -1);
  const int channels = info ? info->channels : 1;
  const int rate = info ? int(info->rate) : 0;
  const int64_t samples = ov->ov_pcm_total(&file, -1);
  // Samples are counted per channel and are 16 bits wide: 88200 stereo samples need 352800 bytes.
  // A negative total, Tremor's error answer, becomes 0 and is refused below.
  const int64_t expected = (channels == 1 ? 2 : 4) * (samples > 0 ? samples : 0);
  // The upper limit keeps the byte count within the int-sized length OpenAL takes, and only mono
  // and stereo have a format chosen below.
  if (expected <= 0 || expected > INT32_MAX || rate <= 0 || channels < 1 || channels > 2) {
    DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", int32_t(expected),
                         sound.fileName.c_str());
    ov->ov_clear(&file);
    return 0;
  }
  auto* pcm = static_cast<char*>(MemoryManager::Alloc(uint64_t(expected), __FILE__, __LINE__, false));
  int64_t done = 0;
  int bitstream = 0;
  while (done < expected) {
    // One call may return less than was asked, so the loop goes on until the expected size, the
    // end of the stream or an error.
    const long got = ov->ov_read(&file, pcm + done, int(std::min<int64_t>(expected - done, 65536)), &bitstream);
    if (got < 0) {
      DebugConsole->Output("ov_read error: %d\n", int32_t(got));
      break;
    }
    if (got == 0) break;
    done += got;
  }
  if (done != expected) {
    DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int32_t(done), int32_t(expected));
  }
  ALuint buffer = 0;
  al->alGenBuffers(1, &buffer);
  // Passes the bytes actually decoded, not the expected count, so a short or broken stream uploads
  // no unfilled memory. OpenAL copies them, which is why pcm can be freed right after.
  al->alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, ALsizei(done), rate);
  Audio_CheckALError("DecompressOgg: alBufferData");
  MemoryManager::Free(pcm);
  sound.sampleRate = rate;
  sound.channels = channels;
  sound.totalSamples = samples;
  ov->ov_clear(&file);
  return buffer;
}

int32_t Audio_CreateStream(const char* fileName) {
  const std::string path = LoadSave_FindRegularFile(fileName);
  if (path.empty()) {
    DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName ? fileName : "");
    return -1;
  }
  // The lowest empty slot is reused, so ids come back: with slot 1 free the new id is 300001. A
  // stream marked destroyed but not yet freed still holds its slot, and its id is not given out.
  size_t slot = 0;
  while (slot < g_Streams.size() && g_Streams[slot]) ++slot;
  if (slot == g_Streams.size()) g_Streams.emplace_back();
  auto stream = std::make_unique<SAudioAsset>();
  stream->channels = 1;
  stream->duration = 0;
  stream->streamed = stream->compressed = true;
  stream->fileName = path;
  stream->hasFileName = true;
  stream->path = path;
  g_Streams[slot] = std::move(stream);
  const int32_t id = kStreamBase + int32_t(slot);
  DebugConsole->Output("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  if (id < kStreamBase || id >= kVoiceBase) {
    DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  SAudioAsset* stream = AssetAt(g_Streams, id - kStreamBase);
  if (!stream) return -1;
  // Voices are stopped before the mark is set, since from then on Audio_ResolveSound answers null
  // for this id.
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    SAudioVoice* voice = Audio_GetVoice(i);
    if (voice->soundId == id) Audio_StopVoice(voice, 1);
  }
  stream->destroyed = true;  // freed by the streaming manager's tick once nothing plays it
  return 1;
}

void Audio_FreeDestroyedStreams(bool (*unused)(const SAudioAsset* stream)) {
  for (size_t i = g_Streams.size(); i-- > 0;) {
    // Resetting empties the slot without shortening the table, so the ids of the other streams
    // stay valid.
    if (g_Streams[i] && g_Streams[i]->destroyed && unused(g_Streams[i].get())) g_Streams[i].reset();
  }
}

void Audio_DeleteSoundBuffer(SAudioAsset& sound) {
  if (sound.alBuffer > 0) {
    if (const SOpenALCalls* al = Host_OpenAL()) {
      const ALuint buffer = ALuint(sound.alBuffer);
      al->alDeleteBuffers(1, &buffer);
    }
  }
  // Set even when there was no buffer or no OpenAL; the tests for a value above 0 then keep a name
  // from being deleted twice.
  sound.alBuffer = -1;
}

void Audio_FreeAssets() {
  for (auto* table : {&g_Sounds, &g_BufferSounds, &g_Queues, &g_Streams}) {
    for (auto& sound : *table) {
      // OpenAL buffers are not released by the record's destructor, so they go before the tables
      // are cleared.
      if (sound && sound->alBuffer > 0) Audio_DeleteSoundBuffer(*sound);
    }
    table->clear();
  }
  g_SoundNames.clear();
}
