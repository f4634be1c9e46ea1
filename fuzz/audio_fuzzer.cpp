// libFuzzer target over the sound readers of outside input. The first byte
// picks the reader (by its value modulo 3); the rest is the file.
//  0: an Ogg Vorbis stream decoded as a looped streaming channel decodes it
//     (a compressed sound, from memory): at most 64 pieces, each bounded;
//  1: a music file (MP3 through mpg123, Ogg through Tremor, told by its first
//     bytes) from the save area, read to its end (at most 64 reads), rewound
//     and read once more;
//  2: the check of a WAV image's chunks.
// Debian's Tremor leaks 4 bytes on every stream it refuses: fuzz/lsan.supp.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_assets.h"
#include "audio/music_stream.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_streaming.h"
#include "fuzz_support.h"

namespace {

void StreamFromMemory(const uint8_t* data, size_t size) {
  SAudioAsset sound;
  sound.oggData = data;
  sound.oggSize = int32_t(size);
  SOggChannel channel;
  channel.memory = static_cast<char*>(std::calloc(2, kOggPieceBytes));
  COggLog log;
  if (!channel.Open(&sound, log)) return;
  for (int piece = 0; piece < 64; ++piece) {
    const char* bytes = nullptr;
    const int32_t n = channel.Decode(true, log, &bytes);
    if (n <= 0) break;
    if (n > kOggPieceBytes || n % (2 * channel.channels) != 0) std::abort();
  }
  channel.Close();
}

void MusicFile(const uint8_t* data, size_t size) {
  fuzz::PutFile("music", data, size);
  std::string error;
  std::unique_ptr<IMusicDecoder> decoder = Music_OpenDecoder(fuzz::SaveArea() + "music", error);
  if (!decoder) return;
  const int32_t channels = decoder->Channels();
  if (channels < 1 || channels > 2) std::abort();
  std::vector<int16_t> samples(size_t(4096) * size_t(channels));
  for (int pass = 0; pass < 2; ++pass) {
    for (int read = 0; read < 64; ++read) {
      const int32_t got = decoder->Read(samples.data(), 4096);
      if (got <= 0) break;
      if (got > 4096) std::abort();
    }
    if (!decoder->Rewind()) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) StreamFromMemory(data, size);
  else if (mode == 1) MusicFile(data, size);
  else Audio_WavImageWhole(data, uint32_t(size));
  fuzz::ResetErrors();
  return 0;
}
