/*
 * Checks sound effects and streamed music by rendering audio in short slices and then reading
 * source offsets, volume, or the pitch and loudness of the samples. Time moves on through the
 * length of each RenderLeft call, so the expected offsets are sums of those lengths. Music also
 * needs an Update before each slice, and the fade is counted in Tick calls alone.
 */
#include <gtest/gtest.h>

#include "audio/music_stream.h"
#include "audio_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using SoundHardwareTest = AudioTest;

// Reads the offset within the sound, so a restarted source drops back to near 0 instead of adding
// up.
ALfloat SecondsPlayed(ALuint source) {
  ALfloat offset = 0;
  Host_OpenAL()->alGetSourcef(source, AL_SEC_OFFSET, &offset);
  return offset;
}

TEST_F(SoundHardwareTest, FourPlaysOverlapAndTheFifthRestartsTheFirstSource) {
  ASSERT_TRUE(LoadTone());
  SoundHardware* player = Sound_Hardware();
  ASSERT_NE(player, nullptr);
  const std::vector<uint8_t> image = ReadBytes(File("tone.wav"));
  SHardwareSound* effect = player->Load(image.data(), int32_t(image.size()));
  ASSERT_NE(effect, nullptr);
  for (int i = 0; i < 4; ++i) {
    player->Play(effect, false);
    RenderLeft(0.1);
  }
  EXPECT_TRUE(player->Playing(effect));
  // Source 0 started before all four slices: 4 x 0.1 = 0.4 s.
  EXPECT_NEAR(SecondsPlayed(effect->sources[0]), 0.4f, 0.02f);
  player->Play(effect, false);  // the fifth: source 0 again, from the start
  EXPECT_EQ(effect->nextSource, 1);
  RenderLeft(0.05);
  EXPECT_NEAR(SecondsPlayed(effect->sources[0]), 0.05f, 0.02f);
  // Source 1 started one slice after source 0 and the fifth play leaves it alone: 0.3 + 0.05 =
  // 0.35 s.
  EXPECT_NEAR(SecondsPlayed(effect->sources[1]), 0.35f, 0.02f);
  player->Stop(effect);
  EXPECT_FALSE(player->Playing(effect));
  // A hundred bytes of 7 hold no WAV header, so Load must give null.
  const std::vector<uint8_t> junk(100, 7);
  EXPECT_EQ(player->Load(junk.data(), int32_t(junk.size())), nullptr);
}

TEST_F(SoundHardwareTest, MusicFadesOverThirtyFramesAtThirty) {
  ASSERT_TRUE(LoadTone());
  SoundHardware* player = Sound_Hardware();
  Run_Version2 = false;
  player->SetVolume(SoundHardware::Music(), 1000, 0.0f);  // no room: 30 frames a second, 33 ms a frame
  // 1000 / 33 gives 30 whole frames. This loop ticks 29 times, so some volume is left until the
  // tick after it.
  for (int frame = 1; frame < 30; ++frame) player->Tick();
  EXPECT_GT(player->MusicVolume(), 0.0f);
  player->Tick();
  EXPECT_NEAR(player->MusicVolume(), 0.0f, 1e-5);
  player->SetVolume(SoundHardware::Music(), 0, 1.0f);  // time 0: one frame
  player->Tick();
  EXPECT_NEAR(player->MusicVolume(), 1.0f, 1e-5);
}

struct SMusicCase {
  const char* file;
  int channels;
};

class MusicFiles : public AudioTest, public ::testing::WithParamInterface<SMusicCase> {};

TEST_P(MusicFiles, PlaysLoopsAndStops) {
  const SMusicCase c = GetParam();
  ASSERT_TRUE(LoadTone());
  std::string path = File(c.file);
  // MP3 cases are encoded from a WAV by the lame tool and skipped where it is absent; other names
  // go straight to MakeTone.
  if (path.ends_with(".mp3")) {
    if (!ToolExists("lame")) GTEST_SKIP() << "lame is missing: run scripts/install-deps";
    ASSERT_TRUE(MakeTone(File("music.wav"), 440, 0.5, c.channels));
    ASSERT_EQ(std::system(("lame --quiet '" + File("music.wav") + "' '" + path + "'").c_str()), 0);
  } else {
    ASSERT_TRUE(MakeTone(path, 440, 0.5, c.channels));
  }
  std::string error;
  std::unique_ptr<CMusicStream> music = CMusicStream::Open(path, error);
  ASSERT_NE(music, nullptr) << error;
  music->SetLoops(-1);
  music->Play();
  // A second and a half of a looping half-second file, refilled each frame.
  std::vector<int16_t> left;
  for (int frame = 0; frame < 45; ++frame) {
    music->Update();
    const std::vector<int16_t> part = RenderLeft(1.0 / 30);
    left.insert(left.end(), part.begin(), part.end());
  }
  EXPECT_TRUE(music->IsPlaying());
  // Drops the first kRate samples, one second, so the half second measured comes after the file
  // has already repeated.
  const std::vector<int16_t> tail(left.begin() + kRate, left.end());
  EXPECT_NEAR(SoundFrequency(tail, kRate), 440.0, 2.0);
  EXPECT_GT(SoundRms(tail), 3000);
  music->Stop();
  EXPECT_FALSE(music->IsPlaying());
  // Output still settling after Stop is thrown away before silence is measured.
  RenderLeft(kSettle);
  EXPECT_LT(SoundRms(RenderLeft(0.1)), kSilence);
  // Without looping the music ends with its file.
  music->SetLoops(0);
  music->Play();
  for (int frame = 0; frame < 30; ++frame) {
    music->Update();
    RenderLeft(1.0 / 30);
  }
  // The loop updates before it renders, so this call lets the stream see the last slice.
  music->Update();
  EXPECT_FALSE(music->IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Formats, MusicFiles,
                         ::testing::Values(SMusicCase{"music.mp3", 2}, SMusicCase{"music.ogg", 2},
                                           SMusicCase{"mono.ogg", 1}, SMusicCase{"mono.mp3", 1}));

TEST_F(SoundHardwareTest, MissingMusicFileLeavesNoMusic) {
  ASSERT_TRUE(LoadTone());
  std::string error;
  EXPECT_EQ(CMusicStream::Open(File("missing.mp3"), error), nullptr);
  EXPECT_FALSE(error.empty());
  SoundHardware* player = Sound_Hardware();
  player->PlayMP3("missing.mp3", true);
  EXPECT_FALSE(player->PlayingMP3());
  // The name is kept even though nothing plays.
  EXPECT_EQ(player->MusicFileName(), "missing.mp3");
  // A name longer than any fixed buffer is kept whole.
  const std::string longName(600, 'm');
  player->PlayMP3((longName + ".mp3").c_str(), false);
  EXPECT_EQ(player->MusicFileName(), longName + ".mp3");
}

}  }  // namespace
