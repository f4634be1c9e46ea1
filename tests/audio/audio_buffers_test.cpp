#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_buffers.h"
#include "audio/ogg_streaming.h"
#include "audio_fixture.h"
#include "library/buffer.h"
#include "library/buffer_table.h"

namespace { namespace VANTOR_UNITY_ID {

using AudioBuffers = AudioTest;

// A fixed script buffer of signed 16-bit mono samples of a sine at hz.
int32_t SineBuffer(double hz, int32_t samples, int32_t rate) {
  const int32_t index = Buffer_Create(samples * 2, 0, 1);
  IBuffer* buffer = Buffer_Get(index);
  for (int32_t i = 0; i < samples; ++i) {
    const int16_t s = int16_t(12000 * std::sin(2 * M_PI * hz * i / rate));
    std::memcpy(buffer->m_pData + 2 * i, &s, 2);
  }
  return index;
}

TEST_F(AudioBuffers, SineSamplesPlayAtTheirFrequency) {
  ASSERT_TRUE(LoadTone());
  const int32_t buffer = SineBuffer(660, kRate, kRate);
  const int32_t id = Audio_CreateBufferSound(buffer, 4, kRate, 0, 0, 0);
  ASSERT_EQ(id, kBufferSoundBase);
  EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 1);
  EXPECT_GT(Audio_PlaySimple(id, 0, 1), 0);
  Audio_Tick();
  const std::vector<int16_t> left = RenderLeft(0.5);
  EXPECT_NEAR(SoundFrequency(left, kRate), 660.0, 1.5);
  EXPECT_GT(SoundRms(left), 3000);
  EXPECT_EQ(Audio_FreeBufferSound(id), 1);
  EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
  EXPECT_EQ(Audio_FreeBufferSound(id), 0);
  Buffer_Delete(buffer);
}

TEST_F(AudioBuffers, RegionsRatesAndFormats) {
  ASSERT_TRUE(LoadTone());
  const int32_t buffer = Buffer_Create(176400, 0, 1);  // used size = size
  struct {
    int32_t format, rate, offset, length, mode;
    int32_t wantRate;   // -1: refused
    double wantSeconds;
  } cases[] = {
      {4, 500, 0, 2000, 0, 1000, 1.0},          // low rates become 1000
      {4, 96000, 0, 96000, 0, 48000, 1.0},      // high rates become 48000
      {4, 44100, 0, 0, 1, 44100, 1.0},          // length 0 takes the rest; stereo 16-bit
      {1, 22050, 176400 - 22050, 0, 0, 22050, 1.0},
      {4, 44100, -7, 88200, 0, 44100, 1.0},     // a negative offset counts from 0
      {4, 44100, 1, 176400, 0, -1, 0},          // one byte past the used size
      {4, 44100, 0, -2, 0, -1, 0},              // a negative length
      {4, 44100, INT_MAX, INT_MAX, 0, -1, 0},   // the end overflows 32 bits
      {4, 44100, 176400, 0, 0, -1, 0},          // nothing left at the offset
      {2, 44100, 0, 0, 0, -1, 0},               // not buffer_u8 or buffer_s16
      {4, 44100, 0, 0, 3, -1, 0},               // no such channel mode
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.rate) + " " + std::to_string(c.offset) + " " + std::to_string(c.length);
    const int32_t id = Audio_CreateBufferSound(buffer, c.format, c.rate, c.offset, c.length, c.mode);
    if (c.wantRate < 0) {
      EXPECT_EQ(id, -1) << label;
      continue;
    }
    const SAudioAsset* sound = Audio_ResolveSound(id);
    ASSERT_NE(sound, nullptr) << label;
    EXPECT_EQ(sound->sampleRate, c.wantRate) << label;
    EXPECT_NEAR(sound->duration, c.wantSeconds, 1e-6) << label;
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
  }
  EXPECT_EQ(Audio_CreateBufferSound(buffer + 1000, 4, 44100, 0, 0, 0), -1);
  EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
  Buffer_Delete(buffer);
}

TEST_F(AudioBuffers, NewQueueWithoutAVoiceIsRefused) {
  ASSERT_TRUE(LoadTone("tone.wav", 440, 1));
  // Every source plays a loop of a higher priority than a queue's.
  for (int32_t i = 0; i < Audio_SourceCount(); ++i) ASSERT_GT(Audio_PlaySimple(0, 1, 100), 0);
  const int32_t buffer = SineBuffer(440, 4410, kRate);
  const int32_t queue = Audio_CreatePlayQueue(4, kRate, 0);
  ASSERT_EQ(queue, kQueueBase);
  EXPECT_EQ(Audio_QueueBufferSound(queue, buffer, 0, 0), -1);
  // The region made for it is gone with it.
  EXPECT_EQ(Audio_ResolveSound(kBufferSoundBase), nullptr);
  EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
  Audio_StopAll(1);
  EXPECT_GT(Audio_QueueBufferSound(queue, buffer, 0, 0), 0);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
  Buffer_Delete(buffer);
}

TEST_F(AudioBuffers, RecordingWithoutACaptureDeviceFails) {
  ASSERT_TRUE(LoadTone());
  const int32_t count = Audio_GetRecorderCount();
  ASSERT_GE(count, 0);
  EXPECT_EQ(Audio_StartRecording(count), -1);
  EXPECT_EQ(Audio_StartRecording(-1), -1);
  EXPECT_EQ(Audio_StartRecording(count + 1), -1);
  EXPECT_EQ(Audio_GetRecorderInfo(count), -1);
  EXPECT_EQ(Audio_StopRecording(0), -1);
  for (int32_t i = 0; i < count; ++i) {
    // A listed device that cannot be opened answers -1; one that opens stops cleanly.
    const int32_t recorder = Audio_StartRecording(i);
    if (recorder >= 0) {
      Audio_Tick();
      EXPECT_EQ(Audio_StopRecording(recorder), 0);
      EXPECT_EQ(Audio_StopRecording(recorder), -1);
    }
  }
}

// A voice decoded while playing runs on a streaming thread's channel from
// its play; after a stop the channel goes idle and the voice is released
// within a few passes of the thread (each awaited, not slept).
TEST_F(AudioBuffers, StreamedVoiceChannelStartsAndStops) {
  ASSERT_TRUE(LoadTone("tone.ogg", 440, 1, 1, 102));
  const int32_t voice = Audio_PlaySimple(0, 1, 0);
  ASSERT_GT(voice, 0);
  const SAudioVoice* playing = Audio_FindVoice(voice);
  ASSERT_NE(playing, nullptr);
  int32_t channel = -1;
  COggThread* thread = Ogg_Audio().FindThread(playing->sourceIndex, &channel);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->Running());
  EXPECT_TRUE(thread->ChannelActive(channel));
  Ogg_Audio().WaitForRefills();
  Audio_Tick();
  EXPECT_TRUE(Audio_IsPlaying(voice));
  Audio_StopSound(voice);
  int passes = 0;
  for (; passes < 20 && (thread->ChannelActive(channel) || Audio_IsPlaying(voice)); ++passes) {
    Ogg_Audio().WaitForRefills();
    Audio_Tick();
  }
  EXPECT_FALSE(thread->ChannelActive(channel));
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_LE(passes, 6);
}

}  }  // namespace
