// The streaming benchmark's peer: decodes each Ogg file given for SECONDS
// seconds of its sound with Tremor by hand, in 16 KB pieces taken from the
// files in turn (as the streaming threads take them), looping a file that
// ends. Prints the CPU time of the opening, decoding and closing
// ("decoding: CPU <ms> ms"); the benchmark also times the whole process.
//   ogg_decode_peer SECONDS FILE...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "host/audio_libraries.h"

namespace {

constexpr int kPiece = 16 * 1024;

size_t Read(void* into, size_t size, size_t count, void* file) {
  return std::fread(into, size, count, static_cast<FILE*>(file));
}
int Seek(void* file, ogg_int64_t offset, int whence) {
  return std::fseek(static_cast<FILE*>(file), long(offset), whence);
}
int Close(void* file) { return std::fclose(static_cast<FILE*>(file)); }
long Tell(void* file) { return std::ftell(static_cast<FILE*>(file)); }

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct SStream {
  OggVorbis_File file{};
  long long left = 0;  // bytes still to decode
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ogg_decode_peer SECONDS FILE...\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const STremorCalls* ov = Host_Tremor();
  if (!ov) return 1;
  const double start = ThreadCpuMs();
  std::vector<std::unique_ptr<SStream>> streams;
  for (int i = 2; i < argc; ++i) {
    FILE* f = std::fopen(argv[i], "rb");
    if (!f) {
      std::fprintf(stderr, "ogg_decode_peer: cannot open %s\n", argv[i]);
      return 1;
    }
    auto stream = std::make_unique<SStream>();
    if (ov->ov_open_callbacks(f, &stream->file, nullptr, 0, ov_callbacks{Read, Seek, Close, Tell}) < 0) {
      std::fprintf(stderr, "ogg_decode_peer: %s is not Ogg Vorbis\n", argv[i]);
      std::fclose(f);
      return 1;
    }
    const vorbis_info* info = ov->ov_info(&stream->file, -1);
    stream->left = (long long)(seconds * info->rate) * info->channels * 2;
    streams.push_back(std::move(stream));
  }
  std::vector<char> piece(kPiece);
  for (bool any = true; any;) {
    any = false;
    for (auto& stream : streams) {
      if (stream->left <= 0) continue;
      any = true;
      int done = 0, bitstream = 0;
      const int wanted = int(std::min<long long>(kPiece, stream->left));
      while (done < wanted) {
        const long got = ov->ov_read(&stream->file, piece.data() + done, wanted - done, &bitstream);
        if (got < 0) return 1;
        if (got == 0) {
          ov->ov_pcm_seek(&stream->file, 0);  // loop
          continue;
        }
        done += int(got);
      }
      stream->left -= done;
    }
  }
  for (auto& stream : streams) ov->ov_clear(&stream->file);
  std::printf("decoding: CPU %.3f ms\n", ThreadCpuMs() - start);
  return 0;
}
