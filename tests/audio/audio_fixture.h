// A fixture that loads a written game with sounds, opens the loopback
// device (whatever the machine has) and renders it in process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/audio_frame.h"
#include "audio/audio_properties.h"
#include "audio/audio_services.h"
#include "audio/sound_hardware.h"
#include "e2e/run_vantor.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "host/audio_device.h"
#include "host/audio_libraries.h"
#include "runner/game_file_support.h"
#include "sound_analysis.h"

class AudioTest : public ::testing::Test {
 protected:
  static constexpr int kRate = kHostAudioRate;
  // The device moves to a new gain, or to silence, over a short stretch.
  static constexpr double kSettle = 0.05;
  // The level of silence: the device dithers its 16-bit output by a step or so.
  static constexpr double kSilence = 2.0;

  void SetUp() override {
    if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps";
    Host_Audio_SetLoopbackOnly(true);
  }
  void TearDown() override {
    Sound_QuitHardware();
    FreeGameData();
    Code_Function_Free();
    Run_Version2 = false;
    Host_Audio_SetLoopbackOnly(false);
  }

  std::string File(const std::string& name) const { return m_Folder.File(name); }

  // Loads the game text (its sounds name files of the test's folder), opens
  // the device and prepares the sounds; false when the load failed.
  bool Load(const std::string& text) {
    UseGameFile(WriteGame(text));
    if (!LoadBothPasses()) return false;
    Sound_InitHardware();
    Audio_Prepare();
    return Host_Audio_Output() == EAudioOutput::kLoopback;
  }
  // A game of one sound "tone" of a sine at hz made by sox into name.
  bool LoadTone(const std::string& name = "tone.wav", double hz = 440, double seconds = 1, int channels = 1,
                int kind = 0) {
    if (!MakeTone(File(name), hz, seconds, channels)) return false;
    return Load("sound tone kind " + std::to_string(kind) + " image " + File(name) + "\n");
  }

  // Renders seconds of the device; interleaved stereo.
  std::vector<int16_t> Render(double seconds) {
    std::vector<int16_t> samples(size_t(seconds * kRate) * 2);
    EXPECT_TRUE(Host_Audio_Render(samples.data(), int32_t(samples.size() / 2)));
    return samples;
  }
  std::vector<int16_t> RenderLeft(double seconds) { return SoundChannel(Render(seconds), 0); }

  CTempFolder m_Folder;
};
