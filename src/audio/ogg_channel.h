// One Ogg stream being decoded: for a source of the pool, or for a member
// of a sync group. The decoder, the decode memory and the counters belong
// to the thread that serves the channel; the fields marked guarded are read
// and written under that thread's "OggMutex".
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "host/audio_libraries.h"

struct SAudioAsset;
class COggLog;

struct SOggChannel {
  OggVorbis_File file{};
  bool open = false;           // file holds an open stream
  int32_t rate = 0;
  int32_t channels = 1;        // of what Decode gives: 1, or 2 for a stream of two or more
  int32_t streamChannels = 1;  // of the stream itself
  std::vector<int16_t> wide;   // the frames of a stream of more than two channels, before the mix-down
  char* memory = nullptr;      // two halves of 16384 bytes
  int32_t half = 0;
  ALuint buffers[2] = {0, 0};
  bool buffersMade = false;
  ALuint source = 0;
  int32_t sourceIndex = -1;
  SAudioAsset* sound = nullptr;
  size_t memoryPosition = 0;   // read position in a compressed sound's Ogg data
  int32_t state = 0;           // 0 idle, 1 playing, 2 looped, 3 draining
  std::atomic<bool> streaming{false};  // a streaming thread's state is not 0; read by the main thread
  std::atomic<int32_t> buffersPlayed{0};  // read by the main thread for the track position
  int32_t positionMs = 0;
  float gain = 1.0f;           // the last mixing gain (sync groups)
  std::atomic<int64_t> syncLength{std::numeric_limits<int64_t>::max()};  // read by the overlay
  // A start left to the main thread (the WAV output): its source has its
  // buffers queued and waits to be played; how it starts (kOggStart...).
  std::atomic<bool> startPending{false};
  std::atomic<uint8_t> startHow{0};
  // Guarded.
  bool active = false;
  uint8_t command = 0;
  SAudioAsset* pending = nullptr;
  float startPosition = 0.0f;

  SOggChannel() = default;
  ~SOggChannel();
  SOggChannel(const SOggChannel&) = delete;
  SOggChannel& operator=(const SOggChannel&) = delete;

  // Two OpenAL buffers and the decode memory.
  void Init(ALuint sourceName, int32_t index);
  // Opens the sound's stream (the file, or the Ogg data in memory); false
  // with the reason logged.
  bool Open(SAudioAsset* what, COggLog& log);
  void Close();
  // Decodes up to 16384 bytes into the current half (rewinding at the end
  // when looped); the byte count (0: no data). The half toggles. A stream of
  // more than two channels is mixed down to stereo.
  int32_t Decode(bool looped, COggLog& log, const char** bytes);
  // Decode, then upload into buffer; the byte count.
  int32_t FillBuffer(ALuint buffer, bool looped, COggLog& log);
};

// Ogg data in memory read as a stream: the read position never leaves the data.
size_t OggMemory_Read(void* out, size_t size, size_t count, void* channel);
int OggMemory_Seek(void* channel, ogg_int64_t offset, int whence);
long OggMemory_Tell(void* channel);
// Tremor's callbacks over a stdio file the decoder owns (it closes it).
ov_callbacks Ogg_FileCallbacks();
