/*
 * Checks the audio engine's arithmetic against tables of inputs and expected results: fade frames,
 * the pitch range and the seconds a buffer lasts. Each failure message names the input that caused
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/audio_engine.h"
#include "audio/audio_properties.h"

namespace { namespace VANTOR_UNITY_ID {

// The frame length is cut to whole milliseconds before the time is divided by it: at 60, 1000 / 60
// = 16 and 1000 / 16 = 62, not 60.
TEST(AudioArithmetic, FadeFramesFromTheTimeAndTheFrameRate) {
  struct {
    int32_t ms, rate, frames;
  } cases[] = {
      {1000, 60, 62},  // 16 ms a frame
      {1000, 30, 30},  // 33 ms a frame
      {0, 60, 1},      // at least one frame
      {10, 60, 1},     // shorter than a frame
      {1000, 0, 1000}, // no rate: a millisecond a frame
      {1000, 1000, 1000},
      {500, 25, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(Audio_FadeFrames(c.ms, c.rate), c.frames) << c.ms << " ms at " << c.rate;
}

// NaN compares false with every number, so a clamp needs care to send it to the minimum.
TEST(AudioArithmetic, PitchIsClampedAndNotANumberIsTheLowest) {
  struct {
    float in, out;
  } cases[] = {
      {0.0f, kAudioMinPitch}, {-3.0f, kAudioMinPitch}, {1000.0f, kAudioMaxPitch},
      {2.0f, 2.0f},           {0.5f, 0.5f},            {std::numeric_limits<float>::quiet_NaN(), kAudioMinPitch},
      {std::numeric_limits<float>::infinity(), kAudioMaxPitch},
  };
  for (const auto& c : cases) EXPECT_EQ(Audio_ClampPitch(c.in), c.out) << c.in;
}

// Dividing 7 bytes as floats would give 1.75 seconds. A zero channel count, sample width or
// frequency must give 0, not a division by zero.
TEST(AudioArithmetic, BufferSecondsDivideInIntegersFirst) {
  struct {
    int32_t size, channels, bits, frequency;
    float seconds;
  } cases[] = {
      {176400, 2, 16, 44100, 1.0f},
      {88200, 1, 16, 44100, 1.0f},
      {44100, 1, 8, 22050, 2.0f},
      {7, 2, 16, 1, 1.0f},  // (7 / 2) / 2 = 1 in integers
      {100, 0, 16, 44100, 0.0f},
      {100, 1, 0, 44100, 0.0f},
      {100, 1, 16, 0, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(Audio_BufferSeconds(c.size, c.channels, c.bits, c.frequency), c.seconds) << c.size;
}

}  }  // namespace
