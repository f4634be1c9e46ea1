#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "foundation/builtins.h"
#include "foundation/value.h"

namespace { namespace VANTOR_UNITY_ID {

std::vector<std::string> SoundNames() {
  Code_Function_Free();
  InitSoundFunctions();
  std::vector<std::string> names;
  for (int32_t i = 0; i < Code_Function_Count; ++i) names.push_back(Code_Function_Table[i].name);
  Code_Function_Free();
  return names;
}

TEST(SoundFunctions, AreaInOrder) {
  const std::vector<std::string> names = SoundNames();
  ASSERT_EQ(names.size(), 135u);
  EXPECT_EQ(names.front(), "sound_play");
  EXPECT_EQ(names.back(), "audio_debug");
  const char* order[] = {"sound_3d_set_sound_cone", "cd_init", "cd_close_door", "MCI_command",
                         "audio_listener_position", "audio_system", "audio_play_sound", "audio_channel_num",
                         "audio_play_music", "audio_sound_gain", "audio_sound_length", "audio_emitter_get_vz",
                         "audio_get_master_gain", "audio_sound_get_track_position", "audio_group_load",
                         "audio_get_recorder_info", "audio_sound_get_listener_mask", "audio_get_listener_count",
                         "audio_create_sync_group", "audio_create_stream"};
  size_t last = 0;
  for (const char* name : order) {
    size_t at = 0;
    while (at < names.size() && names[at] != name) ++at;
    ASSERT_LT(at, names.size()) << name;
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

TEST(SoundFunctions, FixedAnswersOfTheCdFunctions) {
  Code_Function_Free();
  InitSoundFunctions();
  struct {
    const char* name;
    double result;
  } cases[] = {{"cd_present", 1}, {"cd_playing", 0}, {"cd_number", 0}};
  for (const auto& c : cases) {
    int32_t index = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, index)) << c.name;
    SValue result{};
    Code_Function_Table[index].handler(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, c.result) << c.name;
  }
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("MCI_command", index));
  SValue text{};
  SValue arg{};
  Code_Function_Table[index].handler(text, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(text.kind, VALUE_STRING);
  SValue_Clear(text);
  Code_Function_Free();
}

}  }  // namespace
