/*
 * Checks the table of built-in sound functions that InitSoundFunctions fills: which names it
 * holds, in what order, with what argument count and flag, and what a few handlers answer. Each
 * test frees the table, registers the functions afresh, reads Code_Function_Table and frees it
 * again. The table is global, so that order keeps entries of one test from shifting the indices or
 * raising the count in another. No game is loaded and no device opened; handlers are called
 * straight from their table entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "foundation/builtins.h"
#include "foundation/value.h"

namespace { namespace VANTOR_UNITY_ID {

// Registers the area and returns its names in table order. They are copied into strings before the
// table is freed, so the result outlives the entries.
std::vector<std::string> SoundNames() {
  Code_Function_Free();
  InitSoundFunctions();
  std::vector<std::string> names;
  for (int32_t i = 0; i < Code_Function_Count; ++i) names.push_back(Code_Function_Table[i]->name);
  Code_Function_Free();
  return names;
}

// A coarse check of the order by landmarks: the total, both ends and twenty names between them.
// The full table below pins every place; this one shows more quickly which stretch has moved.
TEST(SoundFunctions, AreaInOrder) {
  const std::vector<std::string> names = SoundNames();
  // Stops the test on a wrong total, which also keeps front() and back() from being called on an
  // empty list.
  ASSERT_EQ(names.size(), 135u);
  EXPECT_EQ(names.front(), "sound_play");
  EXPECT_EQ(names.back(), "audio_debug");
  const char* order[] = {"sound_3d_set_sound_cone", "cd_init", "cd_close_door", "MCI_command",
                         "audio_listener_position", "audio_system", "audio_play_sound", "audio_channel_num",
                         "audio_play_music", "audio_sound_gain", "audio_sound_length", "audio_emitter_get_vz",
                         "audio_get_master_gain", "audio_sound_get_track_position", "audio_group_load",
                         "audio_get_recorder_info", "audio_sound_get_listener_mask", "audio_get_listener_count",
                         "audio_create_sync_group", "audio_create_stream"};
  // Starting at 0 works because place 0 belongs to sound_play, so every landmark must lie above
  // it: sound_3d_set_sound_cone is found at 22, then cd_init at 23, and so on upwards.
  size_t last = 0;
  for (const char* name : order) {
    size_t at = 0;
    while (at < names.size() && names[at] != name) ++at;
    // A name that is not found leaves at equal to the size; stopping here keeps that from becoming
    // the bound for the names after it.
    ASSERT_LT(at, names.size()) << name;
    // Strictly greater, since each search starts again from the front and would otherwise accept a
    // landmark that had moved before its predecessor.
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

// These answers are constants, so a game that asks for a disc gets the same reply on every
// machine: present, not playing, number 0.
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
    // Called with no instances, a count of 0 and null arguments, so these handlers must not touch
    // any of them.
    Code_Function_Table[index]->handler(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, c.result) << c.name;
  }
  // MCI_command is registered with one argument, so it gets one zeroed value. Only the kind of its
  // answer is checked, not the text.
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("MCI_command", index));
  SValue text{};
  SValue arg{};
  Code_Function_Table[index]->handler(text, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(text.kind, VALUE_STRING);
  // A string result has to be released by the caller; the real results above hold nothing to
  // release.
  SValue_Clear(text);
  Code_Function_Free();
}

// The whole area: every name in its place with its argument count and flag.
TEST(SoundFunctions, EveryNameWithItsCountAndFlag) {
  // The rows stand in registration order, and the row number is the expected table index, so a new
  // function needs its row at the same place. Flags do not follow the name prefix:
  // audio_play_music has 0 amid a long run of 1, and the group, buffer, queue, recording, sync
  // group and stream functions have 0 while the listener mask functions between them have 1.
  const struct {
    const char* name;
    int32_t count, flag;
  } expected[] = {
    {"sound_play", 1, 0}, {"sound_loop", 1, 0}, {"sound_stop", 1, 0}, {"sound_stop_all", 0, 0},
    {"sound_isplaying", 1, 0}, {"sound_volume", 2, 0}, {"sound_fade", 3, 0}, {"sound_pan", 2, 0},
    {"sound_background_tempo", 1, 0}, {"sound_global_volume", 1, 0}, {"sound_set_search_directory", 1, 0},
    {"sound_effect_set", 2, 1}, {"sound_effect_chorus", 8, 1}, {"sound_effect_compressor", 7, 1},
    {"sound_effect_echo", 6, 1}, {"sound_effect_flanger", 8, 1}, {"sound_effect_gargle", 3, 1},
    {"sound_effect_equalizer", 4, 1}, {"sound_effect_reverb", 5, 1}, {"sound_3d_set_sound_position", 4, 1},
    {"sound_3d_set_sound_velocity", 4, 1}, {"sound_3d_set_sound_distance", 3, 1}, {"sound_3d_set_sound_cone", 7, 1},
    {"cd_init", 0, 1}, {"cd_present", 0, 1}, {"cd_number", 0, 1}, {"cd_playing", 0, 1}, {"cd_paused", 0, 1},
    {"cd_track", 0, 1}, {"cd_length", 0, 1}, {"cd_track_length", 1, 1}, {"cd_position", 0, 1},
    {"cd_track_position", 0, 1}, {"cd_play", 2, 1}, {"cd_stop", 0, 1}, {"cd_pause", 0, 1}, {"cd_resume", 0, 1},
    {"cd_set_position", 1, 1}, {"cd_set_track_position", 1, 1}, {"cd_open_door", 0, 1}, {"cd_close_door", 0, 1},
    {"MCI_command", 1, 1}, {"audio_listener_position", 3, 1}, {"audio_listener_velocity", 3, 1},
    {"audio_listener_orientation", 6, 1}, {"audio_emitter_position", 4, 1}, {"audio_emitter_velocity", 4, 1},
    {"audio_system", 0, 1}, {"audio_emitter_create", 0, 1}, {"audio_emitter_free", 1, 1},
    {"audio_play_sound", 3, 1}, {"audio_play_sound_on", 4, 1}, {"audio_play_sound_at", 9, 1},
    {"audio_falloff_set_model", 1, 1}, {"audio_stop_sound", 1, 1}, {"audio_pause_sound", 1, 1},
    {"audio_resume_sound", 1, 1}, {"audio_pause_all", 0, 1}, {"audio_resume_all", 0, 1}, {"audio_is_playing", 1, 1},
    {"audio_is_paused", 1, 1}, {"audio_exists", 1, 1}, {"audio_master_gain", 1, 1}, {"audio_emitter_exists", 1, 1},
    {"audio_get_type", 1, 1}, {"audio_emitter_gain", 2, 1}, {"audio_emitter_pitch", 2, 1},
    {"audio_emitter_falloff", 4, 1}, {"audio_channel_num", 1, 1}, {"audio_play_music", 2, 0},
    {"audio_stop_music", 0, 1}, {"audio_pause_music", 0, 1}, {"audio_resume_music", 0, 1},
    {"audio_music_is_playing", 0, 1}, {"audio_music_gain", 2, 1}, {"audio_sound_gain", 3, 1},
    {"audio_sound_pitch", 2, 1}, {"audio_stop_all", 0, 1}, {"audio_sound_length", 1, 1},
    {"audio_emitter_get_gain", 1, 1}, {"audio_emitter_get_pitch", 1, 1}, {"audio_emitter_get_x", 1, 1},
    {"audio_emitter_get_y", 1, 1}, {"audio_emitter_get_z", 1, 1}, {"audio_emitter_get_vx", 1, 1},
    {"audio_emitter_get_vy", 1, 1}, {"audio_emitter_get_vz", 1, 1}, {"audio_listener_set_position", 4, 1},
    {"audio_listener_set_velocity", 4, 1}, {"audio_listener_set_orientation", 7, 1},
    {"audio_listener_get_data", 1, 1}, {"audio_set_master_gain", 2, 1}, {"audio_get_master_gain", 1, 1},
    {"audio_sound_get_gain", 1, 1}, {"audio_sound_get_pitch", 1, 1}, {"audio_get_name", 1, 1},
    {"audio_sound_set_track_position", 2, 1}, {"audio_sound_get_track_position", 1, 1}, {"audio_group_load", 1, 0},
    {"audio_group_unload", 1, 0}, {"audio_group_is_loaded", 1, 0}, {"audio_group_load_progress", 1, 0},
    {"audio_group_name", 1, 0}, {"audio_group_stop_all", 1, 0}, {"audio_group_set_gain", 3, 0},
    {"audio_create_buffer_sound", 6, 0}, {"audio_free_buffer_sound", 1, 0}, {"audio_create_play_queue", 3, 0},
    {"audio_free_play_queue", 0, 0}, {"audio_queue_sound", 4, 0}, {"audio_start_recording", 1, 0},
    {"audio_stop_recording", 1, 0}, {"audio_get_recorder_count", 0, 0}, {"audio_get_recorder_info", 1, 0},
    {"audio_sound_get_listener_mask", 1, 1}, {"audio_sound_set_listener_mask", 2, 1},
    {"audio_emitter_get_listener_mask", 1, 1}, {"audio_emitter_set_listener_mask", 2, 1},
    {"audio_get_listener_mask", 0, 1}, {"audio_set_listener_mask", 1, 1}, {"audio_get_listener_info", 0, 1},
    {"audio_get_listener_count", 0, 1}, {"audio_create_sync_group", 1, 0}, {"audio_destroy_sync_group", 1, 0},
    {"audio_play_in_sync_group", 4, 0}, {"audio_start_sync_group", 1, 0}, {"audio_pause_sync_group", 1, 0},
    {"audio_resume_sync_group", 1, 0}, {"audio_stop_sync_group", 1, 0}, {"audio_sync_group_get_track_pos", 1, 0},
    {"audio_sync_group_debug", 1, 0}, {"audio_sync_group_is_playing", 1, 0}, {"audio_create_stream", 1, 0},
    {"audio_destroy_stream", 1, 0}, {"audio_debug", 1, 0},
  };
  Code_Function_Free();
  InitSoundFunctions();
  // Must come before the loop and must stop the test: the loop runs to the registered count and
  // would read past the rows if there were more functions than rows.
  ASSERT_EQ(Code_Function_Count, int32_t(std::size(expected)));
  // One function inserted or dropped shifts all later rows, so the first index reported is the
  // place to look.
  for (int32_t i = 0; i < Code_Function_Count; ++i) {
    EXPECT_STREQ(Code_Function_Table[i]->name, expected[i].name) << i;
    // The count is the registered one, which says nothing of how many arguments the handler reads.
    EXPECT_EQ(Code_Function_Table[i]->argumentCount, expected[i].count) << expected[i].name;
    EXPECT_EQ(Code_Function_Table[i]->flag, expected[i].flag) << expected[i].name;
  }
  Code_Function_Free();
}

}  }  // namespace
