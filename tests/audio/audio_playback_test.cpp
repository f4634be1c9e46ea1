/*
 * Plays a generated sine through the audio calls, renders the loopback device in process and
 * measures the samples for level and frequency. Two clocks run here: Audio_Tick advances frames,
 * which drive fades and the release of stopped voices, while rendering advances the sound itself.
 * A test that changes the gain, pauses or stops therefore renders and discards kSettle before it
 * measures. The loaded game has one sound, index 0, and ids from kFirstVoiceId up name playing
 * voices.
 */
#include <gtest/gtest.h>

#include "audio_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using AudioPlayback = AudioTest;

TEST_F(AudioPlayback, ToneHasItsFrequencyAndGainAndPitchChangeIt) {
  ASSERT_TRUE(LoadTone());
  const int32_t voice = Audio_PlaySimple(0, 1, 0);
  EXPECT_EQ(voice, kFirstVoiceId);
  Audio_Tick();
  const std::vector<int16_t> full = RenderLeft(0.5);
  EXPECT_NEAR(SoundFrequency(full, kRate), 440.0, 1.0);
  const double level = SoundRms(full);
  EXPECT_GT(level, 3000);

  // A time of 0 sets the gain without a tick, so the getter answers 0.5 at once, but the device
  // still glides there.
  Audio_SetGain(voice, 0.5f, 0);
  EXPECT_FLOAT_EQ(Audio_GetGain(voice), 0.5f);
  RenderLeft(kSettle);
  const std::vector<int16_t> half = RenderLeft(0.5);
  EXPECT_NEAR(SoundRms(half) / level, 0.5, 0.02);

  // Pitch scales the playback rate: 2 turns 440 Hz into 880, and the allowed error doubles with
  // it.
  Audio_SetPitch(voice, 2.0f);
  EXPECT_FLOAT_EQ(Audio_GetPitch(voice), 2.0f);
  EXPECT_NEAR(SoundFrequency(RenderLeft(0.25), kRate), 880.0, 2.0);
}

// The version flag and a timer of 60 fix the frame rate the fade is counted in; the fixture's
// TearDown resets the flag. Tick 61 must still be above the target, tick 62 on it, and tick 63
// must not overshoot.
TEST_F(AudioPlayback, FadeReachesItsGainOnItsFrame) {
  ASSERT_TRUE(LoadTone());
  Run_Version2 = true;
  Run_FrameTimer.Init(60);
  const int32_t voice = Audio_PlaySimple(0, 1, 0);
  Audio_SetGain(voice, 0.5f, 1000);  // 62 frames at 60
  for (int frame = 1; frame <= 61; ++frame) Audio_Tick();
  EXPECT_GT(Audio_GetGain(voice), 0.5f);
  Audio_Tick();
  EXPECT_NEAR(Audio_GetGain(voice), 0.5f, 1e-4);
  Audio_Tick();
  EXPECT_NEAR(Audio_GetGain(voice), 0.5f, 1e-4);
  RenderLeft(kSettle);
  const double faded = SoundRms(RenderLeft(0.25));
  // The same voice at full gain is the reference, so the ratio does not depend on the tone's
  // absolute level.
  Audio_SetGain(voice, 1.0f, 0);
  RenderLeft(kSettle);
  EXPECT_NEAR(faded / SoundRms(RenderLeft(0.25)), 0.5, 0.02);
}

// From 0 towards 2 a single frame would land on 2; the result 1 shows the limit applies to fades
// alone. An unknown id answers gain 0 and pitch 1.
TEST_F(AudioPlayback, ImmediateGainMayPassOneAndFadesStopThere) {
  ASSERT_TRUE(LoadTone());
  const int32_t voice = Audio_PlaySimple(0, 1, 0);
  Audio_SetGain(voice, 2.0f, 0);
  EXPECT_FLOAT_EQ(Audio_GetGain(voice), 2.0f);
  Audio_SetGain(voice, 0.0f, 0);
  Audio_SetGain(voice, 2.0f, 10);  // a one-frame fade towards 2
  Audio_Tick();
  EXPECT_FLOAT_EQ(Audio_GetGain(voice), 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetGain(12345678), 0.0f);
  EXPECT_FLOAT_EQ(Audio_GetPitch(12345678), 1.0f);
}

TEST_F(AudioPlayback, SoftStopIsSilentAtOnceAndStopsTwoTicksLater) {
  ASSERT_TRUE(LoadTone());
  const int32_t voice = Audio_PlaySimple(0, 1, 3);
  Audio_Tick();
  EXPECT_GT(SoundRms(RenderLeft(0.1)), 3000);
  Audio_StopSound(voice);
  EXPECT_FALSE(Audio_IsPlaying(voice));  // the instance is gone at once
  EXPECT_TRUE(Audio_IsPlaying(0));       // its sound still has a voice winding down
  RenderLeft(kSettle);
  EXPECT_LT(SoundRms(RenderLeft(0.05)), kSilence);
  // The argument is a place in the pool, not a voice id, so the record can still be watched after
  // its id has stopped answering.
  SAudioVoice* record = Audio_GetVoice(0);
  EXPECT_EQ(record->priority, kSoftStopPriority);
  Audio_Tick();
  EXPECT_TRUE(record->active);
  Audio_Tick();
  EXPECT_FALSE(record->active);
  EXPECT_FALSE(Audio_IsPlaying(0));
}

TEST_F(AudioPlayback, FullPoolRefusesEqualPriorityAndStealsTheFirstForHigher) {
  ASSERT_TRUE(LoadTone());
  ASSERT_EQ(Audio_SourceCount(), kAudioDefaultSources);
  for (int i = 0; i < kAudioDefaultSources; ++i) ASSERT_EQ(Audio_PlaySimple(0, 1, 5), kFirstVoiceId + i);
  // The refused request uses up no id: the next successful one gets kFirstVoiceId +
  // kAudioDefaultSources.
  EXPECT_EQ(Audio_PlaySimple(0, 1, 5), -1);
  const int32_t stolen = Audio_PlaySimple(0, 1, 6);
  EXPECT_EQ(stolen, kFirstVoiceId + kAudioDefaultSources);
  EXPECT_EQ(Audio_GetVoice(0)->instanceId, stolen);
  EXPECT_FALSE(Audio_IsPlaying(kFirstVoiceId));
  // A soft-stopped voice is the first victim of any request.
  Audio_StopSound(kFirstVoiceId + 7);
  // Even priority -5 gets in among voices of 5, because place 7 is winding down.
  EXPECT_EQ(Audio_PlaySimple(0, 1, -5), kFirstVoiceId + kAudioDefaultSources + 1);
  EXPECT_EQ(Audio_GetVoice(7)->instanceId, kFirstVoiceId + kAudioDefaultSources + 1);
}

// Asking for 5 gives 8 and 128 stays 128; 0 still gives 4, the smallest pool.
TEST_F(AudioPlayback, ChannelCountRoundsUpToFours) {
  ASSERT_TRUE(LoadTone());
  struct {
    int32_t asked, sources;
  } cases[] = {{5, 8}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {128, 128}};
  for (const auto& c : cases) {
    Audio_SetChannelCount(c.asked);
    EXPECT_EQ(Audio_SourceCount(), c.sources) << c.asked;
  }
}

TEST_F(AudioPlayback, PauseHoldsTheVoiceAndResumeGoesOn) {
  ASSERT_TRUE(LoadTone());
  const int32_t voice = Audio_PlaySimple(0, 1, 0);
  Audio_PauseSound(voice);
  EXPECT_TRUE(Audio_IsPaused(voice));
  EXPECT_TRUE(Audio_IsPlaying(voice));  // a paused voice counts as playing
  RenderLeft(kSettle);
  EXPECT_LT(SoundRms(RenderLeft(0.05)), kSilence);
  Audio_ResumeAll();
  EXPECT_FALSE(Audio_IsPaused(voice));
  RenderLeft(kSettle);
  EXPECT_GT(SoundRms(RenderLeft(0.05)), 3000);
}

// The two renders add up to 0.75 s, past the 0.5 s file, so the voice ends without a tick. Index 0
// addresses the sound itself, whose position must stay below its length.
TEST_F(AudioPlayback, OneShotEndsAndLengthAndPositionFollowTheBuffer) {
  ASSERT_TRUE(LoadTone("short.wav", 440, 0.5));
  EXPECT_NEAR(Audio_GetSoundLength(0), 0.5f, 1e-3);
  const int32_t voice = Audio_PlaySimple(0, 0, 0);
  RenderLeft(0.25);
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.25f, 0.03);
  RenderLeft(0.5);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  Audio_SetTrackPos(0, 0.4f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.4f);
  Audio_SetTrackPos(0, 0.5f);  // at the length: unchanged
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.4f);
}

TEST_F(AudioPlayback, NamesTypesAndExistence) {
  ASSERT_TRUE(LoadTone());
  EXPECT_STREQ(Audio_GetName(0), "tone");
  EXPECT_EQ(Audio_FindSound("tone"), 0);
  EXPECT_EQ(Audio_FindSound("none"), -1);
  EXPECT_STREQ(Audio_GetName(5), "<undefined>");
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_GetType(1), -1);
  EXPECT_TRUE(Audio_Exists(0));
  EXPECT_FALSE(Audio_Exists(1));
  // The answer is 0 here, unlike the -1 of a full pool.
  EXPECT_EQ(Audio_PlaySimple(1, 0, 0), 0);  // no such sound
  const int32_t voice = Audio_PlaySimple(0, 1, 0);
  EXPECT_TRUE(Audio_Exists(voice));
  EXPECT_STREQ(Audio_GetName(voice), "tone");
}

}  }  // namespace
