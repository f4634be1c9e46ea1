#include "audio/ogg_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/ogg_streaming.h"
#include "foundation/file_layer.h"

namespace {

size_t FileRead(void* out, size_t size, size_t count, void* file) {
  return std::fread(out, size, count, static_cast<FILE*>(file));
}
int FileSeek(void* file, ogg_int64_t offset, int whence) {
  return std::fseek(static_cast<FILE*>(file), long(offset), whence);
}
int FileClose(void* file) { return std::fclose(static_cast<FILE*>(file)); }
long FileTell(void* file) { return std::ftell(static_cast<FILE*>(file)); }

}  // namespace

ov_callbacks Ogg_FileCallbacks() { return ov_callbacks{FileRead, FileSeek, FileClose, FileTell}; }

size_t OggMemory_Read(void* out, size_t size, size_t count, void* source) {
  auto* channel = static_cast<SOggChannel*>(source);
  const SAudioAsset* sound = channel->sound;
  const size_t total = size_t(sound->oggSize);
  const size_t at = channel->memoryPosition < total ? channel->memoryPosition : total;
  size_t n = size * count;
  if (n > total - at) n = total - at;
  std::memcpy(out, sound->oggData + at, n);
  channel->memoryPosition = at + n;
  return n;
}

// A position past the data stops at its end (-1); one before its start is
// refused (-1) and the position stays.
int OggMemory_Seek(void* source, ogg_int64_t offset, int whence) {
  auto* channel = static_cast<SOggChannel*>(source);
  const int64_t total = channel->sound->oggSize;
  int64_t to;
  switch (whence) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = int64_t(channel->memoryPosition) + offset; break;
    case SEEK_END: to = total + offset; break;
    default: return -1;
  }
  if (to < 0) return -1;
  if (to > total) {
    channel->memoryPosition = size_t(total);
    return -1;
  }
  channel->memoryPosition = size_t(to);
  return 0;
}

long OggMemory_Tell(void* source) { return long(static_cast<SOggChannel*>(source)->memoryPosition); }

namespace {
int CloseMemoryStream(void*) { return 0; }
}  // namespace

SOggChannel::~SOggChannel() {
  const SOpenALCalls* al = Host_OpenAL();
  if (buffersMade && al) al->alDeleteBuffers(2, buffers);
  std::free(memory);
  Close();
}

void SOggChannel::Init(ALuint sourceName, int32_t index) {
  source = sourceName;
  sourceIndex = index;
  Audio_CheckALError("SOggChannel before alGenBuffers");
  if (const SOpenALCalls* al = Host_OpenAL()) {
    al->alGenBuffers(2, buffers);
    buffersMade = true;
  }
  Audio_CheckALError("SOggChannel alGenBuffers");
  memory = static_cast<char*>(std::calloc(2, kOggPieceBytes));
}

bool SOggChannel::Open(SAudioAsset* what, COggLog& log) {
  Close();
  sound = what;
  const STremorCalls* ov = Host_Tremor();
  if (!ov || !what) return false;
  int result;
  if (what->streamed) {
    FILE* f = LoadSave_OpenRegular(what->path.c_str(), "rb");
    if (!f) {
      log.Add("Could not open Ogg file %s\n", what->path.c_str());
      return false;
    }
    const ov_callbacks callbacks = Ogg_FileCallbacks();
    result = ov->ov_open_callbacks(f, &file, nullptr, 0, callbacks);
    if (result < 0) {
      log.Add("ov_open error %d\n", result);
      std::fclose(f);
      return false;
    }
  } else {
    if (!what->oggData) {
      log.Add("ov_open_callbacks error %d\n", -1);
      return false;
    }
    memoryPosition = 0;
    const ov_callbacks callbacks{OggMemory_Read, OggMemory_Seek, CloseMemoryStream, OggMemory_Tell};
    result = ov->ov_open_callbacks(this, &file, nullptr, 0, callbacks);
    if (result < 0) {
      log.Add("ov_open_callbacks error %d\n", result);
      return false;
    }
  }
  open = true;
  const vorbis_info* info = ov->ov_info(&file, -1);
  rate = info ? int32_t(info->rate) : 44100;
  streamChannels = info ? info->channels : 1;
  if (streamChannels < 1) {
    log.Add("Ogg stream with %d channels\n", streamChannels);
    Close();
    return false;
  }
  channels = streamChannels == 1 ? 1 : 2;
  if (streamChannels > 2) wide.resize(size_t(kOggPieceBytes / 4) * size_t(streamChannels));
  return true;
}

void SOggChannel::Close() {
  if (!open) return;
  if (const STremorCalls* ov = Host_Tremor()) ov->ov_clear(&file);
  open = false;
}

namespace {

// How much of each channel goes to the left and to the right, in the channel
// order of Vorbis streams of three to eight channels (front left, centre,
// front right, then the sides and rears, the low-frequency channel last,
// which is left out). Streams of more channels have no order: every channel
// goes to both sides.
struct SMixWeights {
  float left, right;
};
constexpr float kHalf = 0.70710678f;
constexpr SMixWeights kMixDown[6][8] = {
    {{1, 0}, {kHalf, kHalf}, {0, 1}},                                                    // L C R
    {{1, 0}, {0, 1}, {1, 0}, {0, 1}},                                                    // FL FR RL RR
    {{1, 0}, {kHalf, kHalf}, {0, 1}, {1, 0}, {0, 1}},                                    // FL C FR RL RR
    {{1, 0}, {kHalf, kHalf}, {0, 1}, {1, 0}, {0, 1}, {0, 0}},                            // ... LFE
    {{1, 0}, {kHalf, kHalf}, {0, 1}, {1, 0}, {0, 1}, {kHalf, kHalf}, {0, 0}},            // FL C FR SL SR RC LFE
    {{1, 0}, {kHalf, kHalf}, {0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {0, 0}},            // FL C FR SL SR RL RR LFE
};

// Mixes frames of `channels` interleaved samples down to stereo; each side
// is scaled by the sum of its weights, so no sum can pass full scale.
void MixDownToStereo(const int16_t* in, int32_t frames, int32_t channels, int16_t* out) {
  float left[256], right[256];
  float leftSum = 0, rightSum = 0;
  for (int32_t c = 0; c < channels; ++c) {
    const SMixWeights w = channels <= 8 ? kMixDown[channels - 3][c] : SMixWeights{1, 1};
    left[c] = w.left;
    right[c] = w.right;
    leftSum += w.left;
    rightSum += w.right;
  }
  for (int32_t c = 0; c < channels; ++c) {
    left[c] /= leftSum;
    right[c] /= rightSum;
  }
  for (int32_t f = 0; f < frames; ++f, in += channels) {
    float l = 0, r = 0;
    for (int32_t c = 0; c < channels; ++c) {
      l += left[c] * float(in[c]);
      r += right[c] * float(in[c]);
    }
    *out++ = int16_t(std::clamp(std::lrint(l), -32768L, 32767L));
    *out++ = int16_t(std::clamp(std::lrint(r), -32768L, 32767L));
  }
}

}  // namespace

int32_t SOggChannel::Decode(bool looped, COggLog& log, const char** bytes) {
  const STremorCalls* ov = Host_Tremor();
  char* out = memory + half * kOggPieceBytes;
  *bytes = out;
  half ^= 1;
  if (!open || !ov) return 0;
  // Whole frames only: the decoder answers 0 (as at the end of the stream)
  // when the room left is less than one frame.
  const bool mixed = streamChannels > 2;
  const int32_t frameBytes = 2 * streamChannels;
  char* target = mixed ? reinterpret_cast<char*>(wide.data()) : out;
  const int32_t room = (mixed ? int32_t(wide.size()) * 2 : kOggPieceBytes) / frameBytes * frameBytes;
  int32_t done = 0;
  bool rewound = false;
  while (done < room) {
    int bitstream = 0;
    const long got = ov->ov_read(&file, target + done, room - done, &bitstream);
    if (got < 0) {
      log.Add("ov_read error: %d\n", int32_t(got));
      return 0;
    }
    if (got == 0) {
      // A stream with no samples at all, or whose start gives none, must not spin.
      if (!looped || rewound) break;
      const int seek = ov->ov_raw_seek(&file, 0);
      if (seek != 0) {
        log.Add("ov_raw_seek error %d\n", seek);
        break;
      }
      rewound = true;
      continue;
    }
    rewound = false;
    done += int32_t(got);
  }
  if (!mixed) return done;
  const int32_t frames = done / frameBytes;
  MixDownToStereo(wide.data(), frames, streamChannels, reinterpret_cast<int16_t*>(out));
  return frames * 4;
}

int32_t SOggChannel::FillBuffer(ALuint buffer, bool looped, COggLog& log) {
  const char* bytes = nullptr;
  const int32_t n = Decode(looped, log, &bytes);
  if (n > 0) {
    Host_OpenAL()->alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, bytes, n, rate);
  }
  return n;
}
