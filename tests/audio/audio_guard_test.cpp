#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/audio_services.h"
#include "foundation/builtins.h"
#include "foundation/value.h"

namespace { namespace VANTOR_UNITY_ID {

// Calls the registered handler of name with exactly the arguments given (a
// heap array of that length, so a read past it is caught).
SValue CallSound(const char* name, const std::vector<double>& values) {
  int32_t index = -1;
  EXPECT_TRUE(Code_Function_Find(name, index)) << name;
  SValue result{};
  if (index < 0) return result;
  std::vector<SValue> args(values.size());
  for (size_t i = 0; i < values.size(); ++i) SValue_SetReal(args[i], values[i]);
  Code_Function_Table[index]->handler(result, nullptr, nullptr, int32_t(args.size()),
                                     args.empty() ? nullptr : args.data());
  return result;
}

class SoundGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Function_Free();
    InitSoundFunctions();
    Audio_State.inUse = true;
  }
  void TearDown() override {
    Audio_State.noAudio = false;
    Audio_State.inUse = false;
    Code_Function_Free();
  }
};

// With -noaudio every sound and audio function answers 0 without effect,
// except audio_stop_recording; the cd functions still answer.
TEST_F(SoundGuard, NoAudioAnswersZeroExceptRecordingStopAndCd) {
  const struct {
    const char* name;
    std::vector<double> args;
    double normal;    // the answer with sound
    double noAudio;   // the answer with -noaudio
  } cases[] = {
      {"audio_group_is_loaded", {0}, 1, 0},
      {"audio_group_load_progress", {0}, 100, 0},
      {"audio_get_listener_count", {}, 1, 0},
      {"audio_get_listener_info", {1}, -1, 0},
      {"audio_get_recorder_info", {5}, -1, 0},
      {"audio_start_recording", {5}, -1, 0},
      {"audio_create_buffer_sound", {99, 4, 44100, 0, 0, 0}, -1, 0},
      {"audio_queue_sound", {200000, 0, 0, 0}, -1, 0},
      {"audio_stop_recording", {3}, -1, -1},
      {"cd_present", {}, 1, 1},
  };
  for (bool off : {false, true}) {
    Audio_State.noAudio = off;
    for (const auto& c : cases) {
      SValue result = CallSound(c.name, c.args);
      EXPECT_EQ(result.kind, VALUE_REAL) << c.name;
      EXPECT_EQ(result.val, off ? c.noAudio : c.normal) << c.name << (off ? " -noaudio" : "");
      SValue_Clear(result);
    }
  }
  Audio_State.noAudio = true;
  SValue name = CallSound("audio_group_name", {0});
  EXPECT_EQ(name.kind, VALUE_REAL);
  SValue_Clear(name);
}

// Handlers read only the arguments passed: fewer than they read give the
// defaults (the real 0), whatever count they are registered with.
TEST_F(SoundGuard, FewerArgumentsThanReadGiveDefaults) {
  const struct {
    const char* name;
    std::vector<double> args;
    double result;
  } cases[] = {
      {"audio_free_play_queue", {}, 0},       // registered with 0, reads the queue
      {"audio_play_in_sync_group", {}, -1},
      {"audio_create_buffer_sound", {7, 4}, -1},
      {"audio_queue_sound", {200000}, -1},
      {"audio_group_set_gain", {1}, 0},
      {"audio_group_load", {}, 0},
      {"audio_stop_recording", {}, -1},
  };
  for (const auto& c : cases) {
    SValue result = CallSound(c.name, c.args);
    EXPECT_EQ(result.val, c.result) << c.name;
    SValue_Clear(result);
  }
}

}  }  // namespace
