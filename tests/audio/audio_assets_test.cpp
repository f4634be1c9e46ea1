/*
 * Loads small generated games and checks what becomes of their sounds: decoded whole, streamed, or
 * left unplayable. Most tests write a tone file, describe a game with sound lines, load it, and
 * then examine the asset and the voice that a play call answers. The wave image check works on
 * bytes in memory and needs no fixture. The tests that expect no audio output run the load passes
 * and the hardware start themselves.
 */
#include <gtest/gtest.h>

#include "audio_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using AudioAssets = AudioTest;

// Size in bytes as OpenAL reports it. The sound needs a buffer above 0, since the cast would turn
// a negative value into an unrelated buffer name.
ALint BufferSize(const SAudioAsset* sound) {
  ALint size = 0;
  Host_OpenAL()->alGetBufferi(ALuint(sound->alBuffer), AL_SIZE, &size);
  return size;
}

TEST_F(AudioAssets, OggDecodedWholeHoldsEverySample) {
  ASSERT_TRUE(LoadTone("tone.ogg", 440, 1, 2, 103));
  const SAudioAsset* sound = Audio_ResolveSound(0);
  ASSERT_NE(sound, nullptr);
  ASSERT_GT(sound->alBuffer, 0);
  EXPECT_EQ(BufferSize(sound), 176400);  // 44,100 stereo 16-bit samples
  EXPECT_EQ(sound->channels, 2);
  EXPECT_NEAR(Audio_GetSoundLength(0), 1.0f, 1e-4);
  Audio_PlaySimple(0, 1, 0);
  // The size alone cannot show that the samples are right; the measured pitch shows that they were
  // decoded properly and play at the right rate.
  EXPECT_NEAR(SoundFrequency(RenderLeft(0.5), kRate), 440.0, 1.0);
}

TEST_F(AudioAssets, KindsChooseHowASoundPlays) {
  ASSERT_TRUE(MakeTone(File("t.wav"), 440, 0.1));
  ASSERT_TRUE(Load("sound a kind 0 image " + File("t.wav") + "\n" + "sound b kind 5\n" + "sound c kind 100\n" +
                   "sound d kind 102 image " + File("t.wav") + "\n" + "sound e kind 104 image " + File("t.wav") +
                   "\n"));
  // Ids follow the order of the sound lines, so a to e are 0 to 4. Kinds 5 and 100 have no image
  // and are expected to stream, kind 102 is compressed without streaming, and kind 104 is neither.
  struct {
    int32_t id;
    bool streamed, compressed;
  } cases[] = {{0, false, false}, {1, true, true}, {2, true, true}, {3, false, true}, {4, false, false}};
  for (const auto& c : cases) {
    const SAudioAsset* sound = Audio_ResolveSound(c.id);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->streamed, c.streamed) << c.id;
    EXPECT_EQ(sound->compressed, c.compressed) << c.id;
    EXPECT_EQ(Audio_GetType(c.id), c.streamed ? 1 : 0) << c.id;
  }
  // Kind 104 must already have its OpenAL buffer once loading is done.
  EXPECT_GT(Audio_ResolveSound(4)->alBuffer, 0);
}

TEST_F(AudioAssets, ImagesTheDecodersRefuseLeaveTheSoundUnplayable) {
  ASSERT_TRUE(MakeTone(File("good.ogg"), 440, 0.2, 1));
  std::vector<uint8_t> ogg = ReadBytes(File("good.ogg"));
  ASSERT_GT(ogg.size(), 200u);
  // The first 60 bytes stay whole, so the file still begins as an Ogg stream; after them every
  // third byte is changed.
  for (size_t i = 60; i < ogg.size(); i += 3) ogg[i] ^= 0x5A;
  std::ofstream(File("bad.ogg"), std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
  ASSERT_TRUE(MakeTone(File("good.wav"), 440, 0.2));
  std::vector<uint8_t> wav = ReadBytes(File("good.wav"));
  // The RIFF head, a 16-byte format chunk and the data chunk's head take 12 + 24 + 8 = 44 bytes,
  // so a longer file holds samples.
  ASSERT_GT(wav.size(), 44u);
  // The data chunk claims far more than the image holds, the format chunk a
  // size past the end.
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size;
    // The copy avoids a misaligned read; it takes the host to be little-endian, as RIFF sizes are.
    std::memcpy(&size, &wav[at + 4], 4);
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      const uint32_t lie = 0x7FFFFFF0;
      std::memcpy(&wav[at + 4], &lie, 4);
      break;
    }
    // Steps over the 8-byte chunk head and the body: a 16-byte format chunk at 12 leads to 36.
    at += 8 + size;
  }
  std::ofstream(File("bad.wav"), std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  // With a 16-byte format chunk at 12, whose body fills bytes 20 to 35, the cut at 30 falls inside
  // it. The size check above keeps the range valid.
  std::vector<uint8_t> truncated(wav.begin(), wav.begin() + 30);
  std::ofstream(File("cut.wav"), std::ios::binary).write(reinterpret_cast<const char*>(truncated.data()), 30);

  ASSERT_TRUE(Load("sound bad_ogg kind 103 image " + File("bad.ogg") + "\nsound bad_wav image " + File("bad.wav") +
                   "\nsound cut_wav image " + File("cut.wav") + "\n"));
  for (int32_t id = 0; id < 3; ++id) {
    const SAudioAsset* sound = Audio_ResolveSound(id);
    ASSERT_NE(sound, nullptr);
    if (id == 0 && sound->alBuffer > 0) {
      // Tremor may take what it can read of a damaged stream; never more than the image holds.
      EXPECT_LE(BufferSize(sound), int32_t(ogg.size()) * 16) << id;
      continue;
    }
    EXPECT_LE(sound->alBuffer, 0) << id;
    // Playing a refused sound still answers a voice id, so the id alone does not tell that
    // anything is heard.
    const int32_t voice = Audio_PlaySimple(id, 0, 0);
    EXPECT_GE(voice, kFirstVoiceId) << id;
    EXPECT_FALSE(Audio_IsPlaying(voice)) << id;
  }
}

TEST(AudioWavImage, WholeOnlyWhenEveryChunkFits) {
  // RIFF, WAVE, a 16-byte format chunk, a data chunk of 4 bytes.
  std::vector<uint8_t> good = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                               1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0,
                               'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  // Each case writes value at byte at, then cuts the image to keep bytes unless keep is 0. Cases
  // that change no byte write the 'R' already at 0. Byte 40 is the low byte of the data length: 5
  // there claims one byte more than the 4 that follow. Keeping 46 of the 48 bytes leaves half the
  // data, and keeping 36 ends right after the format chunk.
  struct {
    const char* what;
    size_t at;
    uint8_t value;
    size_t keep;
    bool whole;
  } cases[] = {
      {"as made", 0, 'R', 0, true},
      {"data longer than the image", 40, 5, 0, false},
      {"format past the end", 16, 200, 0, false},
      {"cut inside the data", 0, 'R', 46, false},
      {"cut before the data", 0, 'R', 36, false},
      {"short format", 16, 8, 0, false},  // and the data chunk is then read from the wrong place
      {"not RIFF", 0, 'X', 0, false},
      {"not WAVE", 8, 'X', 0, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image = good;
    image[c.at] = c.value;
    if (c.keep) image.resize(c.keep);
    EXPECT_EQ(Audio_WavImageWhole(image.data(), uint32_t(image.size())), c.whole) << c.what;
  }
}

TEST_F(AudioAssets, EntryOutsideItsChunkIsALoadError) {
  ASSERT_TRUE(MakeTone(File("t.wav"), 440, 0.1));
  std::vector<uint8_t> file = WriteGame("sound a image " + File("t.wav") + "\n");
  const size_t audo = FindChunk(file, "AUDO");
  // The chunk's table gives the file offset of the first entry, which begins with its length; only
  // that length is overwritten.
  const uint32_t entry = GetU32(file, audo + 12);
  SetU32(file, entry, 0x7FFFFFFF);  // its length runs past the file
  std::string report;
  EXPECT_FALSE(LoadWrittenGame(file, report));
  EXPECT_NE(report.find("Audio entry 0 lies outside its chunk"), std::string::npos) << report;
}

TEST_F(AudioAssets, EmptySoundSlotAndSoundWithoutAudio) {
  ASSERT_TRUE(MakeTone(File("t.wav"), 440, 0.1));
  ASSERT_TRUE(Load("sound a\nsound b image " + File("t.wav") + "\n"));
  // A sound line without an image still takes a slot, with null data, so b keeps index 1.
  EXPECT_EQ(Audio_ResolveSound(0)->data, nullptr);
  const int32_t voice = Audio_PlaySimple(0, 0, 0);
  // The play call hands out the first voice id although the voice stays inactive.
  EXPECT_EQ(voice, kFirstVoiceId);
  EXPECT_FALSE(Audio_GetVoice(0)->active);
  EXPECT_EQ(Audio_FindSound("b"), 1);
}

TEST_F(AudioAssets, NoAudioSilencesEverything) {
  ASSERT_TRUE(MakeTone(File("t.wav"), 440, 0.1));
  CommandLine_Arguments = {"-noaudio"};
  UseGameFile(WriteGame("sound a image " + File("t.wav") + "\n"));
  ASSERT_TRUE(LoadBothPasses());
  Sound_InitHardware();
  Audio_Prepare();
  // The arguments are global, so they are cleared once the output is chosen; a later test could
  // otherwise find the switch still set.
  CommandLine_Arguments.clear();
  EXPECT_EQ(Host_Audio_Output(), EAudioOutput::kNone);
  // With audio switched off even a sound that the game file holds answers -1 and does not exist.
  EXPECT_EQ(Audio_PlaySimple(0, 0, 0), -1);
  EXPECT_FALSE(Audio_Exists(0));
  EXPECT_EQ(Audio_GetType(0), -1);
}

TEST_F(AudioAssets, GameWithoutSoundsNeverOpensTheDevice) {
  UseGameFile(WriteGame("room r\nend\n"));
  ASSERT_TRUE(LoadBothPasses());
  Sound_InitHardware();
  EXPECT_EQ(Host_Audio_Output(), EAudioOutput::kNone);
  // Here the play call answers 0, unlike the -1 it gives under -noaudio.
  EXPECT_EQ(Audio_PlaySimple(0, 0, 0), 0);
}

}  }  // namespace
