// Written games that count their frames in global.n, and the check of their
// WAV output: a 440 Hz tone from the first frame to frame 30, then a 660 Hz
// tune at half its level.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_analysis.h"

// Code that runs body in the step where global.n equals frame.
inline std::string SoundGame_AtFrame(int frame, const std::string& body) {
  const std::string skip = "skip" + std::to_string(frame);
  return "    push.v global.n\n    push.i " + std::to_string(frame) + "\n    cmp.i.v eq\n    bf " + skip + "\n" +
         body + "  " + skip + ":\n";
}

// Stereo samples of 60 frames at 60 frames a second (735 sample frames
// each): the tone in frames 1..28, the tune from frame 34 on.
inline void SoundGame_ExpectToneThenTune(const std::vector<int16_t>& samples, double ratioTolerance) {
  ASSERT_EQ(samples.size(), size_t(60 * 735 * 2));
  const std::vector<int16_t> left = SoundChannel(samples, 0);
  const std::vector<int16_t> tone(left.begin() + 735, left.begin() + 29 * 735);
  const std::vector<int16_t> tune(left.begin() + 34 * 735, left.end());
  EXPECT_NEAR(SoundFrequency(tone, 44100), 440.0, 1.0);
  EXPECT_NEAR(SoundFrequency(tune, 44100), 660.0, 1.0);
  const double toneLevel = SoundRms(tone), tuneLevel = SoundRms(tune);
  EXPECT_GT(toneLevel, 3000);
  // Both made at the same level; the tune plays at half.
  EXPECT_NEAR(tuneLevel / toneLevel, 0.5, ratioTolerance);
}
