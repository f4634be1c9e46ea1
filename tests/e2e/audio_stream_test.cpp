#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "audio_game.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using A = std::vector<std::string>;

bool Sox(const std::string& arguments) { return std::system(("sox " + arguments + " >/dev/null 2>&1").c_str()) == 0; }

#define NEED_SOX() \
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps"

// A streamed file and the same tone as an Ogg image decoded while playing:
// both play at their frequency for their length, then the voice is released.
TEST(AudioStreams, StreamedAndCompressedTonesPlayOnceAtTheirFrequencyAndLength) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.ogg"), 440, 1.0));
  for (const std::string& kind : A{"kind 1 file tone.ogg", "kind 102 image " + folder.File("tone.ogg")}) {
    SCOPED_TRACE(kind);
    WriteBytes(folder.File("game.ios"),
               Game(AudioGame_Text("sound tone " + kind + "\n",
                                   {{0, AudioGame_Set("global.v", "audio_play_sound", {"0", "1", "0"})},
                                    {30, AudioGame_Show("mid", "audio_is_playing", {"global.v"})},
                                    {85, AudioGame_Show("end", "audio_is_playing", {"global.v"})}})));
    const SAudioRun run = AudioGame_Run(folder, 90);
    EXPECT_NE(run.out.find("mid 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("end 0"), std::string::npos) << run.out;
    const std::vector<int16_t> left = AudioGame_Frames(run.samples, 0, 0, 90);
    const auto [first, last] = AudioGame_Sounding(left, 1000);
    EXPECT_LT(first, size_t(3 * 735));
    EXPECT_NEAR(double(last - first), 44100.0, 200.0);
    EXPECT_NEAR(SoundFrequency(AudioGame_Frames(run.samples, 0, 5, 55), 44100), 440.0, 1.0);
  }
}

// A looped stream three tenths of a second long wraps inside its buffers:
// the rendered tone has no gap; a stream shorter than one buffer plays once.
TEST(AudioStreams, LoopedStreamHasNoGapAndAShortStreamPlaysOnce) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("loop.ogg"), 660, 0.3));
  ASSERT_TRUE(MakeTone(folder.File("short.ogg"), 440, 0.05));
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text("sound loop kind 102 image " + folder.File("loop.ogg") + "\n" +
                                     "sound short kind 102 image " + folder.File("short.ogg") + "\n",
                                 {{0, AudioGame_Set("global.v", "audio_play_sound", {"0", "1", "1"})},
                                  {60, AudioGame_Call("audio_stop_sound", {"global.v"}) +
                                           AudioGame_Set("global.w", "audio_play_sound", {"1", "1", "0"})},
                                  {80, AudioGame_Show("short", "audio_is_playing", {"global.w"})}})));
  const SAudioRun run = AudioGame_Run(folder, 100);
  const std::vector<int16_t> looped = AudioGame_Frames(run.samples, 0, 3, 58);
  EXPECT_LE(AudioGame_LongestQuiet(looped, 200), size_t(3));
  EXPECT_NEAR(SoundFrequency(looped, 44100), 660.0, 1.0);
  const std::vector<int16_t> tail = AudioGame_Frames(run.samples, 0, 61, 100);
  const auto [first, last] = AudioGame_Sounding(tail, 1000);
  EXPECT_NEAR(double(last - first), 2205.0, 60.0);
  EXPECT_NE(run.out.find("short 0"), std::string::npos) << run.out;
}

// Half a second at 440 Hz, then half a second at 880 Hz: a seek to 0.6 s
// restarts decoding there; a seek while paused stays paused until resumed.
TEST(AudioStreams, SetTrackPositionSeeksAndAPausedStreamStaysPaused) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("a.wav"), 440, 0.5));
  ASSERT_TRUE(MakeTone(folder.File("b.wav"), 880, 0.5));
  ASSERT_TRUE(Sox("'" + folder.File("a.wav") + "' '" + folder.File("b.wav") + "' '" + folder.File("two.ogg") + "'"));
  const std::string sound = "sound two kind 1 file two.ogg\n";
  // Playing: seek at frame 5.
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text(sound, {{0, AudioGame_Set("global.v", "audio_play_sound", {"0", "1", "0"})},
                                         {5, AudioGame_Call("audio_sound_set_track_position", {"global.v", "0.6"})},
                                         {12, AudioGame_Show("pos", "audio_sound_get_track_position", {"global.v"})}})));
  SAudioRun run = AudioGame_Run(folder, 30);
  EXPECT_NEAR(SoundFrequency(AudioGame_Frames(run.samples, 0, 8, 28), 44100), 880.0, 2.0);
  const size_t at = run.out.find("pos ");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NEAR(std::atof(run.out.c_str() + at + 4), 0.6 + 7.0 / 60, 0.05);
  // Paused at frame 5, seeked at 6, resumed at 20.
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text(sound, {{0, AudioGame_Set("global.v", "audio_play_sound", {"0", "1", "0"})},
                                         {5, AudioGame_Call("audio_pause_sound", {"global.v"})},
                                         {6, AudioGame_Call("audio_sound_set_track_position", {"global.v", "0.6"})},
                                         {15, AudioGame_Show("paused", "audio_is_paused", {"global.v"})},
                                         {20, AudioGame_Call("audio_resume_sound", {"global.v"})}})));
  run = AudioGame_Run(folder, 40);
  EXPECT_NE(run.out.find("paused 1"), std::string::npos) << run.out;
  EXPECT_LT(SoundRms(AudioGame_Frames(run.samples, 0, 8, 20)), 10.0);
  EXPECT_NEAR(SoundFrequency(AudioGame_Frames(run.samples, 0, 23, 38), 44100), 880.0, 2.0);
}

// A stream whose file is missing, or that cannot be decoded, plays nothing
// and frees its voice by the next frames; the thread's message reaches the console.
TEST(AudioStreams, StreamsThatCannotOpenEndAndFreeTheirVoice) {
  NEED_SOX();
  CTempFolder folder;
  std::ofstream(folder.File("bad.ogg")) << "this is no ogg stream";
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text("sound missing kind 1 file missing.ogg\nsound bad kind 1 file bad.ogg\n",
                                 {{0, AudioGame_Set("global.v", "audio_play_sound", {"0", "1", "0"}) +
                                          AudioGame_Set("global.w", "audio_play_sound", {"1", "1", "0"})},
                                  {5, AudioGame_Show("missing", "audio_is_playing", {"global.v"}) +
                                          AudioGame_Show("bad", "audio_is_playing", {"global.w"})}})));
  const SAudioRun run = AudioGame_Run(folder, 10);
  EXPECT_NE(run.out.find("COggAudio::PlaySound- could not find audio file for sound missing.ogg"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("ov_open error"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("missing 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("bad 0"), std::string::npos) << run.out;
}

// Looped streams of three and six channels (in the Vorbis order: front left,
// centre, front right, then the rears and the low-frequency channel): the
// front left plays on the left, the front right on the right, and the
// program ends after its frames (a guard kills a run that does not).
TEST(AudioStreams, LoopedStreamsOfMoreThanTwoChannelsPlayMixedToStereo) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("left.wav"), 440, 0.3));
  ASSERT_TRUE(MakeTone(folder.File("right.wav"), 660, 0.3));
  ASSERT_TRUE(MakeTone(folder.File("quiet.wav"), 440, 0.3, 1, 0.0));
  const std::string l = "'" + folder.File("left.wav") + "' ", r = "'" + folder.File("right.wav") + "' ",
                    q = "'" + folder.File("quiet.wav") + "' ";
  for (const auto& [channels, inputs] : std::vector<std::pair<int, std::string>>{{3, l + q + r},
                                                                                {6, l + q + r + q + q + q}}) {
    SCOPED_TRACE(channels);
    ASSERT_TRUE(Sox("-M " + inputs + "'" + folder.File("wide.ogg") + "'"));
    WriteBytes(folder.File("game.ios"),
               Game(AudioGame_Text("sound wide kind 1 file wide.ogg\n",
                                   {{0, AudioGame_Set("global.v", "audio_play_sound", {"0", "1", "1"})},
                                    {50, AudioGame_Show("playing", "audio_is_playing", {"global.v"})}})));
    const std::string wav = folder.File("out.wav");
    const SRunResult result =
        RunProgram(folder, {"timeout", "-s", "KILL", "300", VANTOR_BINARY, "--save-dir", folder.File("save"),
                            "--max-frames", "60", "--no-frame-limit", "--sound-wav", wav, folder.File("game.ios")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("playing 1"), std::string::npos) << result.out;
    const std::vector<int16_t> samples = ReadWavSamples(wav, nullptr, nullptr);
    const std::vector<int16_t> left = AudioGame_Frames(samples, 0, 3, 58), right = AudioGame_Frames(samples, 1, 3, 58);
    EXPECT_NEAR(SoundFrequency(left, 44100), 440.0, 2.0);
    EXPECT_NEAR(SoundFrequency(right, 44100), 660.0, 2.0);
    EXPECT_LE(AudioGame_LongestQuiet(left, 200), size_t(3));
  }
}

// Streams are rendered exactly: two runs give the same samples.
// Eight looped streams: each of the four streaming threads serves two
// sources, and the threads start theirs side by side; the mixer adds the
// voices in the order the sources started, so that order must not depend on
// the threads' timing.
TEST(AudioStreams, WavOutputWithStreamsRepeatsExactly) {
  NEED_SOX();
  CTempFolder folder;
  std::string sounds, plays;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "tone" + std::to_string(i);
    ASSERT_TRUE(MakeTone(folder.File(name + ".ogg"), 300 + 70 * i, 0.5));
    sounds += "sound " + name + " kind 1 file " + name + ".ogg\n";
    plays += AudioGame_Call("audio_play_sound", {std::to_string(i), "1", "1"});
  }
  WriteBytes(folder.File("game.ios"), Game(AudioGame_Text(sounds, {{0, plays}})));
  const std::vector<std::vector<int16_t>> outputs = SoundGame_RunTwice(folder);
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_GT(SoundRms(AudioGame_Frames(outputs[0], 0, 5, 60)), 3000);
}

}  }  // namespace
