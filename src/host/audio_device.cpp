#include "host/audio_device.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/timing.h"
#include "host/audio_libraries.h"

namespace {

struct SAudioDeviceState {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  EAudioOutput output = EAudioOutput::kNone;
  std::string wavPath;
  bool loopbackOnly = false;
  FILE* wav = nullptr;
  uint32_t wavBytes = 0;        // sample bytes written so far
  double pendingFrames = 0;     // the fraction of a sample frame carried to the next frame
  int64_t lastRender = -1;      // microseconds, for the real-time rate
  std::vector<int16_t> scratch;
};
SAudioDeviceState g_Device;

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The 44-byte header of a 16-bit stereo PCM file holding bytes of samples.
void WriteWavHeader(FILE* file, uint32_t bytes) {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
  PutU32(h + 4, 36 + bytes);
  PutU32(h + 24, kHostAudioRate);
  PutU32(h + 28, kHostAudioRate * 4);
  h[32] = 4;
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, bytes);
  std::fseek(file, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file);
  std::fseek(file, 0, SEEK_END);
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The sound libraries print their own lines on standard error while OpenAL
// looks for a device (ALSA's configuration errors, OpenAL's failed opens on a
// machine without a sound card) and when it is unloaded. The program says in
// one line of its own what it plays through; theirs are shown only when
// ALSOFT_LOGLEVEL asks for OpenAL's log. Before OpenAL is first used: it
// reads the variable once.
void QuietSoundLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("ALSOFT_LOGLEVEL") != nullptr) return;
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  // The same library OpenAL's ALSA back end opens; it stays open, as the
  // handler must outlive every use of it. None on a machine without ALSA.
  using TAlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
    using TSetHandler = int (*)(TAlsaErrorHandler);
    if (auto set = reinterpret_cast<TSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
  }
}

// A process that ends without closing the device (an exit from inside a
// run) closes it here, before OpenAL itself is unloaded.
void CloseAtExit() { Host_Audio_Close(); }

bool OpenLoopback(const SOpenALCalls* al) {
  if (!al->alcLoopbackOpenDeviceSOFT || !al->alcRenderSamplesSOFT) return false;
  ALCdevice* device = al->alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) return false;
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, kHostAudioRate, 0};
  ALCcontext* context = al->alcCreateContext(device, attributes);
  if (!context) {
    al->alcCloseDevice(device);
    return false;
  }
  g_Device.device = device;
  g_Device.context = context;
  return true;
}

void RenderFrames(int32_t frames) {
  if (frames <= 0) return;
  const SOpenALCalls* al = Host_OpenAL();
  g_Device.scratch.resize(size_t(frames) * 2);
  al->alcRenderSamplesSOFT(g_Device.device, g_Device.scratch.data(), frames);
  if (g_Device.wav) {
    // Samples are written little-endian, as this host stores them.
    std::fwrite(g_Device.scratch.data(), 4, size_t(frames), g_Device.wav);
    g_Device.wavBytes += uint32_t(frames) * 4;
    // The sizes follow every frame, so a run that ends the process at once
    // (-headless) still leaves a whole file.
    WriteWavHeader(g_Device.wav, g_Device.wavBytes);
  }
}

}  // namespace

void Host_Audio_SetWavOutput(const std::string& path) { g_Device.wavPath = path; }
void Host_Audio_SetLoopbackOnly(bool on) { g_Device.loopbackOnly = on; }
EAudioOutput Host_Audio_Output() { return g_Device.output; }

EAudioOutput Host_Audio_Open() {
  if (g_Device.output != EAudioOutput::kNone) return g_Device.output;
  QuietSoundLibraries();
  const SOpenALCalls* al = Host_OpenAL();
  if (!al) return EAudioOutput::kNone;
  static const bool closeAtExit = std::atexit(CloseAtExit) == 0;
  (void)closeAtExit;
  const bool wavWanted = !g_Device.wavPath.empty();
  if (!wavWanted && !g_Device.loopbackOnly) {
    if (ALCdevice* device = al->alcOpenDevice(nullptr)) {
      if (ALCcontext* context = al->alcCreateContext(device, nullptr)) {
        g_Device.device = device;
        g_Device.context = context;
        g_Device.output = EAudioOutput::kDevice;
      } else {
        al->alcCloseDevice(device);
      }
    }
  }
  if (g_Device.output == EAudioOutput::kNone) {
    if (!OpenLoopback(al)) return EAudioOutput::kNone;
    g_Device.output = EAudioOutput::kLoopback;
    if (wavWanted) {
      // A second device of the same process carries on the file of the first.
      g_Device.wav = g_Device.wavBytes ? std::fopen(g_Device.wavPath.c_str(), "r+b") : nullptr;
      if (!g_Device.wav) {
        g_Device.wavBytes = 0;
        g_Device.wav = std::fopen(g_Device.wavPath.c_str(), "wb");
      }
      if (g_Device.wav) {
        WriteWavHeader(g_Device.wav, g_Device.wavBytes);
        g_Device.output = EAudioOutput::kWavFile;
      } else {
        std::fprintf(stderr, "vantor: cannot write the sound output to %s\n", g_Device.wavPath.c_str());
      }
    }
  }
  al->alcMakeContextCurrent(g_Device.context);
  g_Device.pendingFrames = 0;
  g_Device.lastRender = -1;
  return g_Device.output;
}

void Host_Audio_RenderFrame(double frameRate) {
  if (g_Device.output == EAudioOutput::kWavFile) {
    if (!(frameRate > 0)) frameRate = 30;
    g_Device.pendingFrames += kHostAudioRate / frameRate;
    const int32_t frames = int32_t(g_Device.pendingFrames);
    g_Device.pendingFrames -= frames;
    RenderFrames(frames);
  } else if (g_Device.output == EAudioOutput::kLoopback && !g_Device.loopbackOnly) {
    const int64_t now = Timing_Time();
    if (g_Device.lastRender < 0) g_Device.lastRender = now;
    g_Device.pendingFrames += double(now - g_Device.lastRender) * kHostAudioRate / 1e6;
    g_Device.lastRender = now;
    if (g_Device.pendingFrames > kHostAudioRate) g_Device.pendingFrames = kHostAudioRate;
    const int32_t frames = int32_t(g_Device.pendingFrames);
    g_Device.pendingFrames -= frames;
    RenderFrames(frames);
  }
}

bool Host_Audio_Render(int16_t* samples, int32_t frames) {
  if (g_Device.output != EAudioOutput::kLoopback && g_Device.output != EAudioOutput::kWavFile) return false;
  Host_OpenAL()->alcRenderSamplesSOFT(g_Device.device, samples, frames);
  return true;
}

void Host_Audio_Close() {
  if (g_Device.output == EAudioOutput::kNone) return;
  const SOpenALCalls* al = Host_OpenAL();
  al->alcMakeContextCurrent(nullptr);
  al->alcDestroyContext(g_Device.context);
  al->alcCloseDevice(g_Device.device);
  if (g_Device.wav) {
    WriteWavHeader(g_Device.wav, g_Device.wavBytes);
    std::fclose(g_Device.wav);
    g_Device.wav = nullptr;
  }
  g_Device.device = nullptr;
  g_Device.context = nullptr;
  g_Device.output = EAudioOutput::kNone;
}
