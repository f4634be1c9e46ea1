/*
 * Two overlay pages are laid out here and drawn through the painter's callbacks. One asks OpenAL
 * about each source and lists those playing; the other reads the sync group chosen for debugging
 * and combines its source's state with its members' sound records. Both go down the screen a line
 * at a time and leave playback untouched.
 */
#include "audio/audio_debug.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/ogg_streaming.h"
#include "audio/ogg_sync_group.h"
#include "host/audio_libraries.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kYellow = 0xFF00FFFF,
                   kBlue = 0xFFFF0000, kMagenta = 0xFFFF00FF, kBlack = 0xFF000000;

// Declared apart from its body to carry the attribute, which lets the compiler check arguments
// against the format: parameter 6 is the format and 7 the first value.
void Text(const SAudioOverlayPainter& p, uint32_t outline, uint32_t colour, float x, float y, const char* format,
          ...) __attribute__((format(printf, 6, 7)));
void Text(const SAudioOverlayPainter& p, uint32_t outline, uint32_t colour, float x, float y, const char* format,
          ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  // Output longer than 511 characters is cut, so a long file name can't overrun line.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  p.text(outline, colour, x, y, line);
}

}  // namespace

void Audio_DebugDrawSources(const SAudioOverlayPainter& p) {
  const SOpenALCalls* al = Host_OpenAL();
  if (!al || !al->alcGetCurrentContext()) return;
  const float h = kOverlayLineHeight;
  const int32_t w3 = p.width("MMM"), w5 = p.width("MMMMM"), w8 = p.width("MMMMMMMM");
  // Each column starts where the previous one ends, with widths measured in the overlay's own
  // font.
  const float c0 = 10, c1 = float(w8 + 10), c2 = c1 + float(w8), c3 = c2 + float(w3), c4 = c3 + float(w3),
              c5 = c4 + float(w5), c6 = c5 + float(w8);
  const uint32_t outline = 0x0FF00000;
  float y = 100;
  for (int32_t i = 0; i < Audio_SourceCount(); ++i) {
    const ALuint source = Audio_Source(i);
    ALint state = AL_INITIAL;
    al->alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) continue;
    ALint queued = 0, processed = 0, buffer = 0, size = 0, offset = 0, bits = 16, channels = 1;
    ALfloat gain = 0;
    al->alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    al->alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    al->alGetSourcei(source, AL_BUFFER, &buffer);
    // Size, bits and channels are asked only for a real buffer; for buffer 0 the size stays 0,
    // which also keeps the division below from running.
    if (buffer) al->alGetBufferi(ALuint(buffer), AL_SIZE, &size);
    al->alGetSourcef(source, AL_GAIN, &gain);
    al->alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    if (buffer) {
      al->alGetBufferi(ALuint(buffer), AL_BITS, &bits);
      al->alGetBufferi(ALuint(buffer), AL_CHANNELS, &channels);
    }
    Text(p, outline, kWhite, c0, y, "%d", int32_t(source));
    Text(p, outline, kWhite, c1, y, "%d", int32_t(buffer));
    Text(p, outline, kWhite, c2, y, "%d", int32_t(processed));
    Text(p, outline, kWhite, c3, y, "%d", int32_t(queued));
    // Gain is shown as a whole number scaled by 65536, so 1.0 reads 65536 and 0.5 reads 32768.
    Text(p, outline, kWhite, c4, y, "%d", int32_t(gain * 65536.0f));
    Text(p, outline, kWhite, c5, y, "%08x", uint32_t(offset));
    for (int32_t j = 0; j < queued; ++j) {
      const float x = c6 + 105.0f * float(j);
      p.rect(kWhite, x, y, 100, h);
      Text(p, outline, kRed, x + 40, y, "%d", j);
      if (j == 0 && size > 0) {
        // The sample offset is turned into bytes and scaled to the 100-wide box. For 16-bit mono,
        // offset 11025 in a 44100-byte buffer gives 2 * 100 * 11025 / 44100 = 50, the middle.
        const float played = float(bits / 8) * 100.0f * float(offset) * float(channels) / float(size);
        p.rect(kRed, c6 + played, y, 1, h);
      }
    }
    y += h;
  }
}

void Audio_DebugDrawSyncGroups(const SAudioOverlayPainter& p) {
  COggAudio& ogg = Ogg_Audio();
  const int32_t id = ogg.DebugGroup();
  // With -1 the page is off; another id that names no group still gets the group count drawn.
  if (id == -1) return;
  const float h = kOverlayLineHeight;
  COggSyncGroup* group = ogg.SyncGroup(id);
  if (!group) {
    Text(p, kBlack, kWhite, 10, 100, "Audio Sync Count %d", ogg.SyncGroupCount());
    return;
  }
  const SOpenALCalls* al = Host_OpenAL();
  Text(p, kBlack, kWhite, 10, 100, "Audio Sync Count %d Debug %d, %d channels, %d fails", ogg.SyncGroupCount(), id,
       group->SoundsAdded(), group->FailCount());
  float y = 100 + 2 * h;
  ALint queued = 0, offset = 0, state = AL_INITIAL;
  al->alGetSourcei(group->Source(), AL_BUFFERS_QUEUED, &queued);
  al->alGetSourcei(group->Source(), AL_SAMPLE_OFFSET, &offset);
  al->alGetSourcei(group->Source(), AL_SOURCE_STATE, &state);
  const SAudioAsset* first = group->MemberCount() > 0 ? group->MemberSound(0) : nullptr;
  const int32_t channels0 = first && first->channels > 0 ? first->channels : 1;
  for (int32_t j = 0; j < queued; ++j) {
    p.rect(kWhite, 10 + 105.0f * float(j), y, 100, h);
    // The factor equals 100 / 8192, so the marker crosses the box as channels times offset reaches
    // 8192; mono at 4096 stands at 50.
    if (j == 0) p.rect(kRed, 10 + float(channels0) * 0.012207031f * float(offset), y, 1, h);
  }
  Text(p, kBlack, kWhite, 10, y, "%d buffers queued", int32_t(queued));
  y += 2 * h;
  // The smaller count is used, so the loop never asks for a member past either one.
  const int32_t members = group->SoundsAdded() < group->MemberCount() ? group->SoundsAdded() : group->MemberCount();
  for (int32_t i = 0; i < members; ++i) {
    SAudioAsset* sound = group->MemberSound(i);
    int32_t rate = 44100, channels = 1;
    const char* name = "NULL";
    uint32_t colour = kRed;
    if (sound) {
      // A rate not yet known is read from the sound first, so the line shows the stream's own
      // values.
      if (sound->sampleRate <= 0) Ogg_ReadSoundInfo(*sound);
      rate = sound->sampleRate;
      channels = sound->channels;
      name = sound->fileName.c_str();
      colour = sound->gain > 0.01f ? kGreen : kRed;
    }
    int64_t count = 0;
    const int64_t total = sound ? sound->totalSamples : 0;
    // State belongs to the group's source and so applies to every member. Playing keeps the green
    // or red chosen by gain; initial, paused and stopped replace it, and initial also shows a
    // count of 0.
    switch (state) {
      case AL_INITIAL: colour = kYellow; break;
      case AL_PLAYING: count = total; break;
      case AL_PAUSED: count = total; colour = kBlue; break;
      case AL_STOPPED: count = total; colour = kMagenta; break;
      default: break;
    }
    const int64_t length = group->MemberSyncLength(i);
    const int64_t produced = group->FramesProduced();
    // The last figure is the position inside the sync loop: 2500 frames produced with length 1000
    // shows 500. A length of 0 shows the plain total and avoids dividing by zero.
    Text(p, kBlack, colour, 10, y, "Channel %d : %s : %" PRId64 " bytes %d channels %d hz synclen %" PRId64 " (%" PRId64 ")",
         i, name, count, channels, rate, length, length > 0 ? produced % length : produced);
    y += h;
  }
}
