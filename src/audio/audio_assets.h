// The sounds of the audio engine: the records of the SOND chunk, the file
// images of the AUDO chunk they play from, their preparation into OpenAL
// buffers (a WAV image through ALUT, an Ogg image decoded whole through
// Tremor), and streams made at run time from Ogg files. Every sound id
// resolves through Audio_ResolveSound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SAudioVoice;

struct SAudioAsset {
  std::string fileName;          // SOND word 3; for streams the resolved path
  bool hasFileName = false;
  float gain = 1.0f;             // SOND volume; 1 for run-time sounds
  float pitch = 1.0f;
  const uint8_t* data = nullptr; // the attached AUDO entry: u32 length, then the bytes
  int32_t bufferId = -1;         // buffer sounds: the buffer the data came from
  uint32_t bufferSerial = 0;     // and that buffer's serial (its slot may be reused)
  int32_t audoIndex = -1;        // SOND word 8
  int64_t alBuffer = 0;          // 0 until prepared; -1 after deletion
  float gainStep = 0.0f;
  int32_t fadeFrames = 0;
  bool streamed = false;         // streamed from a file
  bool compressed = false;       // Ogg decoded while playing
  bool decodeOnLoad = false;     // Ogg decoded whole when prepared
  bool destroyed = false;        // streams: destroyed by the script
  const uint8_t* oggData = nullptr;
  int32_t oggSize = 0;
  std::string path;              // resolved file path of a streamed sound; empty until needed
  float duration = -1.0f;        // seconds; -1 until known
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalSamples = 0;
  float startPosition = 0.0f;    // seconds: where new voices start
  int32_t audioGroup = 0;        // SOND word 7
  bool singleVoice = false;      // play queues
  SAudioVoice* queueVoice = nullptr;
  int32_t queueFormat = 0;       // play queues: 1 unsigned 8-bit, 4 signed 16-bit
  int32_t queueMode = 0;         // play queues: 0 mono, 1 stereo, 2 three-dimensional
};

// Id ranges of the one sound id space.
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceBase = 400000;

// The sound of an id below 400000: a sound of the game file, a buffer
// sound, a play queue or a stream (not one marked destroyed); null when none.
SAudioAsset* Audio_ResolveSound(int32_t id);
bool Audio_IsQueueId(int32_t id);
// The sounds of the game file (the SOND slots; null for an empty one).
int32_t Audio_GetSoundCount();
SAudioAsset* Audio_GetSound(int32_t index);
// The tables of buffer sounds and play queues (slot i is id base + i).
std::vector<std::unique_ptr<SAudioAsset>>& Audio_BufferSoundTable();
std::vector<std::unique_ptr<SAudioAsset>>& Audio_QueueTable();
// Calls visit for every record of the sounds, buffer-sound and queue tables.
void Audio_VisitFadingAssets(void (*visit)(SAudioAsset&));

// The name kept for sound index (null for an empty slot or an index
// outside the table).
const char* Audio_GetSoundName(int32_t index);
// The index of the last sound named name (bytes compared), -1 when none.
int32_t Audio_FindSound(const char* name);

// Reads the SOND chunk at chunk (the game file starting at file); 1.
int32_t Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
// Attaches the AUDO entries of the chunk (offsets from base) to the sounds
// of group; 1, or 0 after reporting an entry that leaves its chunk.
int32_t Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* base, int32_t group);
// Whether a WAV image is whole: RIFF WAVE chunks that each lie inside the
// image, among them a format and a data chunk. The WAV reader trusts the
// sizes it finds, so a damaged image is never handed to it.
bool Audio_WavImageWhole(const uint8_t* bytes, uint32_t length);

struct SWadView;
// Entry `index` of the audio chunk's list at start (count entries): its
// file offset in *offset (its length word first), 0 when the index names no
// entry. False, reported as a damaged game file, when the entry leaves the chunk.
bool Audio_ChunkEntry(const SWadView& view, uint32_t start, uint32_t count, int32_t index, uint32_t* offset);
// Prepares every sound of group 0 (the device is open).
void Audio_Prepare();
void Audio_PrepareSound(SAudioAsset& sound, int32_t group);
// An OpenAL buffer of the sound's Ogg data decoded whole; 0 on failure.
uint32_t DecompressOgg(SAudioAsset& sound);
// A stream of an Ogg file (the save area first, then the bundle): its id, or -1.
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);
// Frees, from the last slot to the first, every stream marked destroyed for
// which unused answers true.
void Audio_FreeDestroyedStreams(bool (*unused)(const SAudioAsset* stream));
// Deletes the sound's OpenAL buffer when it has one (name -1 after).
void Audio_DeleteSoundBuffer(SAudioAsset& sound);
// Frees every table (the device still open).
void Audio_FreeAssets();
