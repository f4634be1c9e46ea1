/*
 * Checks sync groups and emitters through what a game prints and plays. Each test writes tones of
 * known pitch and a small game whose calls are listed under the frame they run at, plays it
 * through AudioGame_Run, then examines the console text and frame ranges of the recorded samples.
 * Each range must lie between two timed calls and open a few frames after the first, so moving a
 * call means moving its ranges too.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio_game.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would go on.
#define NEED_SOX() \
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps"

// Reads the number after the first "label " found: in "pos 1.6" with label "pos" it starts 3 + 1
// characters on and gives 1.6. A match can also be the tail of a longer word. A missing label
// gives -12345, which no test expects, and text that is no number gives 0 through atof.
double ShownNumber(const std::string& out, const std::string& label) {
  const size_t at = out.find(label + " ");
  return at == std::string::npos ? -12345 : std::atof(out.c_str() + at + label.size() + 1);
}

// Two members switched by their sounds' gains: the group plays the audible
// one, looping past the members' ends, and reports its state and position.
TEST(AudioSyncGroups, MembersSwitchedByGainPlayInStep) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("a.ogg"), 440, 1.0));
  ASSERT_TRUE(MakeTone(folder.File("b.ogg"), 660, 1.0));
  const std::string sounds = "sound a kind 102 image " + folder.File("a.ogg") + "\nsound b kind 102 image " +
                             folder.File("b.ogg") + "\n";
  // Sound b is muted before the group starts, so 440 Hz is heard first. Frame 40 swaps the gains
  // while the group keeps running, and frame 100 asks for state and position after the 1 s
  // members, 60 frames long, have wrapped.
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text(sounds, {{0, AudioGame_Call("audio_sound_gain", {"1", "0", "0"}) +
                                                  AudioGame_Set("global.g", "audio_create_sync_group", {"1"}) +
                                                  AudioGame_Show("first", "audio_play_in_sync_group", {"global.g", "0"}) +
                                                  AudioGame_Show("second", "audio_play_in_sync_group", {"global.g", "1"}) +
                                                  AudioGame_Call("audio_start_sync_group", {"global.g"})},
                                             {40, AudioGame_Call("audio_sound_gain", {"0", "0", "0"}) +
                                                      AudioGame_Call("audio_sound_gain", {"1", "1", "0"})},
                                             {100, AudioGame_Show("playing", "audio_sync_group_is_playing", {"global.g"}) +
                                                       AudioGame_Show("pos", "audio_sync_group_get_track_pos", {"global.g"})}})));
  // The position asked at frame 100 should be near 100 / 60 = 1.67 s. It counts on past a member's
  // 1 s length: a wrapped position would be about 0.67 and miss the 0.4 tolerance.
  const SAudioRun run = AudioGame_Run(folder, 110);
  EXPECT_NE(run.out.find("first 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("second 1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("playing 1"), std::string::npos) << run.out;
  // Two 16 KB buffers are queued ahead of what is heard.
  EXPECT_NEAR(ShownNumber(run.out, "pos"), 100.0 / 60, 0.4);
  EXPECT_NEAR(SoundFrequency(AudioGame_Frames(run.samples, 0, 5, 38), 44100), 440.0, 1.0);
  // The range opens 30 frames after the swap, since samples mixed with the old gains can still be
  // queued when the gains change.
  const std::vector<int16_t> after = AudioGame_Frames(run.samples, 0, 70, 108);
  EXPECT_NEAR(SoundFrequency(after, 44100), 660.0, 1.0);
  // A 660 Hz tone has about 67 samples a period and crosses zero twice in each, so a few quiet
  // samples in a row are normal; a longer run would be a break.
  EXPECT_LE(AudioGame_LongestQuiet(after, 200), size_t(3));  // the members wrapped without a gap
}

// The 33rd member is refused with the message; a group without members does
// not start; a group starts again after a stop; a destroyed group is silent.
TEST(AudioSyncGroups, LimitsRestartAndDestroy) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("a.ogg"), 440, 1.0));
  std::string adds;
  // The same sound may be added repeatedly: the 32 calls take places 0 to 31, so the next call
  // meets a full group.
  for (int i = 0; i < 32; ++i) adds += AudioGame_Call("audio_play_in_sync_group", {"global.full", "0"});
  adds += AudioGame_Show("33rd", "audio_play_in_sync_group", {"global.full", "0"});
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text("sound a kind 102 image " + folder.File("a.ogg") + "\n",
                                 {{0, AudioGame_Set("global.full", "audio_create_sync_group", {"0"}) + adds +
                                          AudioGame_Set("global.empty", "audio_create_sync_group", {"0"}) +
                                          AudioGame_Call("audio_start_sync_group", {"global.empty"}) +
                                          AudioGame_Show("empty", "audio_sync_group_is_playing", {"global.empty"}) +
                                          AudioGame_Set("global.g", "audio_create_sync_group", {"1"}) +
                                          AudioGame_Call("audio_play_in_sync_group", {"global.g", "0"}) +
                                          AudioGame_Call("audio_start_sync_group", {"global.g"})},
                                  {20, AudioGame_Call("audio_stop_sync_group", {"global.g"}) +
                                           AudioGame_Show("stopped", "audio_sync_group_is_playing", {"global.g"})},
                                  {30, AudioGame_Call("audio_start_sync_group", {"global.g"})},
                                  {60, AudioGame_Call("audio_destroy_sync_group", {"global.g"}) +
                                           AudioGame_Call("audio_destroy_sync_group", {"global.full"}) +
                                           AudioGame_Show("gone", "audio_sync_group_get_track_pos", {"global.g"})}})));
  const SAudioRun run = AudioGame_Run(folder, 80);
  EXPECT_NE(run.out.find("Too many sounds added to sync group, not adding this one."), std::string::npos);
  // The refused call still returns 32, the place it would have had, so only the message tells a
  // refusal from a success.
  EXPECT_NE(run.out.find("33rd 32"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("empty 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("stopped 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("gone -1"), std::string::npos) << run.out;
  // Each range keeps 3 or 4 frames clear of the call before it: start at 0, stop at 20, start at
  // 30, destroy at 60.
  EXPECT_GT(SoundRms(AudioGame_Frames(run.samples, 0, 4, 19)), 3000);
  EXPECT_LT(SoundRms(AudioGame_Frames(run.samples, 0, 23, 29)), 10);
  EXPECT_NEAR(SoundFrequency(AudioGame_Frames(run.samples, 0, 34, 58), 44100), 440.0, 1.0);
  EXPECT_LT(SoundRms(AudioGame_Frames(run.samples, 0, 64, 80)), 10);
}

// An emitter ahead of the listener at 100, 200 and 400 with reference
// distance 100: inverse-distance gains 1, 1/2 and 1/4; at +x it is heard on
// the left; the master gain halves it. The emitter table's rules on the console.
TEST(AudioEmitters, FalloffSidesMasterGainAndSlots) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 3.0));
  const std::string at = "global.e";
  // The emitter made after the free gets id 0 and still has x 5, so a freed slot is reused without
  // clearing its position. A gain of -1 leaves 1, and emitter 5, never created, answers with pitch
  // 1. The falloff gives 100 / (100 + 1 * (200 - 100)) = 0.5 at 200 and 100 / 400 = 0.25 at 400.
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text(
                 "sound tone image " + folder.File("tone.wav") + "\n",
                 {{0, AudioGame_Set(at, "audio_emitter_create", {}) +
                          AudioGame_Call("audio_emitter_position", {at, "5", "6", "7"}) +
                          AudioGame_Call("audio_emitter_free", {at}) + AudioGame_Set(at, "audio_emitter_create", {}) +
                          AudioGame_Show("reuse", "audio_emitter_get_x", {at}) + AudioGame_Show("id", "string", {at}) +
                          AudioGame_Call("audio_emitter_gain", {at, "-1"}) +
                          AudioGame_Show("gain", "audio_emitter_get_gain", {at}) +
                          AudioGame_Show("data", "audio_listener_get_data", {"1"}) +
                          AudioGame_Show("unused", "audio_emitter_get_pitch", {"5"}) +
                          AudioGame_Call("audio_falloff_set_model", {"7"}) +
                          AudioGame_Call("audio_emitter_position", {at, "0", "0", "100"}) +
                          AudioGame_Call("audio_emitter_falloff", {at, "100", "100000", "1"}) +
                          AudioGame_Call("audio_play_sound_on", {at, "0", "1", "1"})},
                  {20, AudioGame_Call("audio_emitter_position", {at, "0", "0", "200"})},
                  {40, AudioGame_Call("audio_emitter_position", {at, "0", "0", "400"})},
                  {60, AudioGame_Call("audio_emitter_position", {at, "100", "0", "0"})},
                  {80, AudioGame_Call("audio_emitter_position", {at, "0", "0", "100"}) +
                           AudioGame_Call("audio_master_gain", {"0.5"}) +
                           AudioGame_Show("master", "audio_get_master_gain", {"0"})}})));
  const SAudioRun run = AudioGame_Run(folder, 100);
  EXPECT_EQ(ShownNumber(run.out, "reuse"), 5) << run.out;
  EXPECT_EQ(ShownNumber(run.out, "id"), 0);
  EXPECT_EQ(ShownNumber(run.out, "gain"), 1);
  EXPECT_EQ(ShownNumber(run.out, "data"), -1);
  EXPECT_EQ(ShownNumber(run.out, "unused"), 1);
  EXPECT_EQ(ShownNumber(run.out, "master"), 0.5);
  EXPECT_NE(run.out.find("Attempting to set audio falloff to unknown model"), std::string::npos);
  auto both = [&](int a, int b) {
    return SoundRms(AudioGame_Frames(run.samples, 0, a, b)) + SoundRms(AudioGame_Frames(run.samples, 1, a, b));
  };
  // Later levels are divided by this one, taken at distance 100, so the tone's own loudness drops
  // out. The check against 3000 makes sure the ratios compare real sound.
  const double near = both(3, 18);
  EXPECT_GT(near, 3000);
  EXPECT_NEAR(both(23, 38) / near, 0.5, 0.02);
  EXPECT_NEAR(both(43, 58) / near, 0.25, 0.02);
  // The distance is still 100 here, so only the side changes; channel 0 is the left one.
  EXPECT_GT(SoundRms(AudioGame_Frames(run.samples, 0, 63, 78)), 2 * SoundRms(AudioGame_Frames(run.samples, 1, 63, 78)));
  EXPECT_NEAR(both(83, 98) / near, 0.5, 0.02);
}

// A sound of pitch 0.5 on an emitter: 220 Hz; the emitter's pitch 2 makes
// the playing source's pitch 1 (440 Hz).
TEST(AudioEmitters, EmitterPitchTimesSoundPitch) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 2.0));
  // The pitch changes on a source that is already playing: 0.5 times the emitter's starting 1
  // gives 440 * 0.5 = 220 Hz, then 0.5 * 2 = 1 gives 440 Hz. The 40 frames use up about 10 + 20
  // frames of the tone, well short of its 2 s.
  WriteBytes(folder.File("game.ios"),
             Game(AudioGame_Text("sound tone image " + folder.File("tone.wav") + "\n",
                                 {{0, AudioGame_Call("audio_sound_pitch", {"0", "0.5"}) +
                                          AudioGame_Set("global.e", "audio_emitter_create", {}) +
                                          AudioGame_Call("audio_emitter_position", {"global.e", "0", "0", "100"}) +
                                          AudioGame_Call("audio_play_sound_on", {"global.e", "0", "1", "1"})},
                                  {20, AudioGame_Call("audio_emitter_pitch", {"global.e", "2"})}})));
  const SAudioRun run = AudioGame_Run(folder, 40);
  EXPECT_NEAR(SoundFrequency(AudioGame_Frames(run.samples, 0, 3, 19), 44100), 220.0, 1.0);
  EXPECT_NEAR(SoundFrequency(AudioGame_Frames(run.samples, 0, 22, 39), 44100), 440.0, 1.0);
}

}  }  // namespace
