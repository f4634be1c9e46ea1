// Written games that count their frames in global.n, and the check of their
// WAV output: a 440 Hz tone from the first frame to frame 30, then a 660 Hz
// tune at half its level.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_analysis.h"
#include "run_vantor.h"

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

// Runs the game written in folder/game.ios twice for 60 unpaced frames with
// its sound written to a WAV file; the samples of each run (stereo, 44,100
// Hz), with each run's console in *consoles when given.
inline std::vector<std::vector<int16_t>> SoundGame_RunTwice(const CTempFolder& folder,
                                                            std::vector<std::string>* consoles = nullptr) {
  std::vector<std::vector<int16_t>> outputs;
  for (int run = 0; run < 2; ++run) {
    const std::string wav = folder.File("out" + std::to_string(run) + ".wav");
    const SRunResult result = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "60",
                                                 "--no-frame-limit", "--sound-wav", wav, folder.File("game.ios")});
    EXPECT_EQ(result.status, 0) << result.err;
    if (consoles) consoles->push_back(result.out);
    int channels = 0, rate = 0;
    outputs.push_back(ReadWavSamples(wav, &channels, &rate));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
  }
  return outputs;
}
