#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_functions.h"
#include "audio/sound_slots.h"
#include "audio_fixture.h"
#include "foundation/console.h"
#include "foundation/value.h"

namespace { namespace VANTOR_UNITY_ID {

class LegacySoundTest : public AudioTest {
 protected:
  void TearDown() override {
    VMIgnoreErrors = false;
    Run_GameFilePath = m_SavedGamePath;
    AudioTest::TearDown();
  }
  // Loads a legacy game (the audio engine not chosen) and prepares its sounds.
  bool LoadLegacy(const std::string& sounds) {
    if (!Load("option new_audio 0\n" + sounds)) return false;
    return Sound_Prepare();
  }
  static double Call(TBuiltinHandler handler, std::vector<double> values) {
    std::vector<SValue> args(values.size());
    for (size_t i = 0; i < values.size(); ++i) SValue_SetReal(args[i], values[i]);
    SValue result{};
    handler(result, nullptr, nullptr, int(args.size()), args.data());
    return result.val;
  }
  // The text of the last script error, then the error state cleared.
  static std::string TakeError() {
    std::string text = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
    Error_ResetState();
    return text;
  }
  char* m_SavedGamePath = Run_GameFilePath;
};

TEST_F(LegacySoundTest, RecordsWaveDataAndSlots) {
  ASSERT_TRUE(MakeTone(File("tone.wav"), 440, 1));
  ASSERT_TRUE(LoadLegacy("sound tone image " + File("tone.wav") + " volume 0.25 preload 1\n"
                         "sound lost audio 7\n"
                         "sound tune kind 1 extension .mp3 file Tune.mp3\n"));
  ASSERT_EQ(Sound_Count(), 3);
  const CSound* tone = Sound_GetByIndex(0);
  EXPECT_EQ(tone->m_kind, 0);
  EXPECT_FLOAT_EQ(float(tone->m_volume), 0.25f);
  EXPECT_TRUE(tone->m_preload);
  EXPECT_NE(tone->m_waveData, nullptr);
  // Preloaded: a slot holding the effect.
  ASSERT_EQ(tone->m_slot, 0);
  EXPECT_NE(SoundSlot_Get(0)->record, nullptr);
  // A wave index past the entries: no wave data, no slot at its first use.
  CSound* lost = Sound_GetByIndex(1);
  EXPECT_EQ(lost->m_waveData, nullptr);
  EXPECT_EQ(lost->GetSlot(), -1);
  CSound* tune = Sound_GetByIndex(2);
  EXPECT_EQ(tune->m_kind, 1);
  EXPECT_STREQ(tune->FileName(), "Tune.mp3");
  EXPECT_EQ(tune->m_slot, -1);  // not preloaded
  // Music slots load nothing.
  const int32_t slot = tune->GetSlot();
  EXPECT_EQ(SoundSlot_Get(slot)->kind, 1);
  EXPECT_EQ(SoundSlot_Get(slot)->record, nullptr);
  EXPECT_STREQ(Sound_GetName(2), "tune");
}

// Legacy records and entries that leave their chunk are load errors, never reads past it.
TEST_F(LegacySoundTest, DamagedRecordsAreLoadErrors) {
  ASSERT_TRUE(MakeTone(File("t.wav"), 440, 0.1));
  struct SCase {
    const char* chunk;
    int32_t word;  // of the chunk body (-1: the first entry's length)
    uint32_t value;
    const char* report;
  };
  const SCase cases[] = {
      {"SOND", 0, 0x10000000, "The sound list does not fit its chunk"},
      {"SOND", 1, 0x7FFFFFF0, "Sound 0 lies outside its chunk"},
      {"AUDO", -1, 0x7FFFFFFF, "Audio entry 0 lies outside its chunk"},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file = WriteGame("option new_audio 0\nsound a image " + File("t.wav") + "\n");
    const size_t body = FindChunk(file, c.chunk) + 8;
    SetU32(file, c.word < 0 ? GetU32(file, body + 4) : body + 4 * size_t(c.word), c.value);
    std::string report;
    EXPECT_FALSE(LoadWrittenGame(file, report)) << c.report;
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    FreeGameData();
  }
}

TEST_F(LegacySoundTest, BuiltinsPlayFadeStopAndTest) {
  ASSERT_TRUE(MakeTone(File("tone.wav"), 440, 2));
  ASSERT_TRUE(LoadLegacy("sound tone image " + File("tone.wav") + "\n"));
  SoundHardware* player = Sound_Hardware();
  Call(F_Sound_Play, {0});
  player->Tick();
  const std::vector<int16_t> full = RenderLeft(0.3);
  EXPECT_NEAR(SoundFrequency(full, kRate), 440.0, 1.0);
  EXPECT_EQ(Call(F_Sound_IsPlaying, {0}), 1);
  // A volume change reaches the playing sound at the next frame.
  Call(F_Sound_Volume, {0, 0.5});
  player->Tick();
  RenderLeft(kSettle);
  EXPECT_NEAR(SoundRms(RenderLeft(0.2)) / SoundRms(full), 0.5, 0.05);
  Call(F_Sound_Stop, {0});
  RenderLeft(kSettle);
  EXPECT_LT(SoundRms(RenderLeft(0.1)), kSilence);
  EXPECT_EQ(Call(F_Sound_IsPlaying, {0}), 0);

  // A missing sound: an error, except for the test.
  VMIgnoreErrors = true;
  Error_ResetState();
  Call(F_Sound_Stop, {9});
  EXPECT_NE(TakeError().find("Sound does not exist."), std::string::npos);
  EXPECT_EQ(Call(F_Sound_IsPlaying, {9}), 0);
  EXPECT_EQ(TakeError(), "");

  // A discarded sound gets a new slot when it plays again; the old one stays.
  const int32_t slots = SoundSlot_Count();
  Call(F_Sound_Play, {0});  // restores the sound's volume 0.5 over one frame
  EXPECT_EQ(SoundSlot_Count(), slots);
  Sound_GetByIndex(0)->FreeSlot();
  Call(F_Sound_Play, {0});
  EXPECT_EQ(SoundSlot_Count(), slots + 1);
  EXPECT_EQ(Call(F_Sound_IsPlaying, {0}), 1);
  Call(F_Sound_Stop_All, {});
  EXPECT_EQ(Call(F_Sound_IsPlaying, {0}), 0);

  // While the audio engine is the game's choice the legacy functions do nothing.
  Audio_State.inUse = true;
  Call(F_Sound_Play, {0});
  Call(F_Sound_Stop, {9});
  EXPECT_EQ(TakeError(), "");
  Audio_State.inUse = false;
  EXPECT_EQ(Call(F_Sound_IsPlaying, {0}), 0);
}

TEST_F(LegacySoundTest, MusicPlaysByFileNameAndStopsByName) {
  ASSERT_TRUE(MakeTone(File("tune.ogg"), 330, 1));
  // Music plays from the game's folder under its lower-cased name, whatever the
  // extension says of the format.
  std::rename(File("tune.ogg").c_str(), File("tune.mp3").c_str());
  std::string gamePath = File("game.ios");
  Run_GameFilePath = gamePath.data();
  ASSERT_TRUE(LoadLegacy("sound a kind 1 extension .mp3 file Tune.mp3\n"
                         "sound b kind 1 extension .mp3 file Tune.mp3\n"
                         "sound c kind 1 extension .wav file other.wav\n"));
  SoundHardware* player = Sound_Hardware();
  Call(F_Sound_Loop, {0});
  ASSERT_STREQ(SoundSlot_MusicName(), "Tune.mp3");
  player->Tick();
  EXPECT_NEAR(SoundFrequency(RenderLeft(0.3), kRate), 330.0, 1.0);
  EXPECT_EQ(Call(F_Sound_IsPlaying, {1}), 1);  // the same file name
  EXPECT_EQ(Call(F_Sound_IsPlaying, {2}), 0);  // no data: no slot
  // A fade of a music sound fades the music, reaching its volume on the fade's last frame.
  Call(F_Sound_Fade, {0, 0, 1000});
  const int32_t frames = Audio_FadeFrames(1000, Audio_FrameRate());
  for (int frame = 1; frame < frames; ++frame) player->Tick();
  EXPECT_GT(player->MusicVolume(), 0.0f);
  player->Tick();
  EXPECT_NEAR(player->MusicVolume(), 0.0f, 1e-5);
  // Stopping the other sound of the same file stops the music.
  Call(F_Sound_Stop, {1});
  EXPECT_EQ(SoundSlot_MusicName(), nullptr);
  EXPECT_EQ(Call(F_Sound_IsPlaying, {0}), 0);
  RenderLeft(kSettle);
  EXPECT_LT(SoundRms(RenderLeft(0.1)), kSilence);
}

}  }  // namespace
