#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio_game.h"
#include "run_vantor.h"
#include "image_compare.h"

namespace { namespace VANTOR_UNITY_ID {

// The longest run of white pixels in row y, and where it starts.
std::pair<int, int> WhiteRun(const SImage& image, int y) {
  int best = 0, bestAt = -1, run = 0;
  for (int x = 0; x < image.width; ++x) {
    const uint8_t* p = image.At(x, y);
    run = (p[0] == 255 && p[1] == 255 && p[2] == 255) ? run + 1 : 0;
    if (run > best) best = run, bestAt = x - run + 1;
  }
  return {best, bestAt};
}

SImage Shot(const CTempFolder& folder, const std::string& frameTen) {
  const std::string sounds = "sound a image " + folder.File("a.wav") + "\nsound b image " + folder.File("b.wav") +
                             "\nsound c kind 102 image " + folder.File("c.ogg") + "\n";
  const std::string text = AudioGame_Text(
      sounds, {{0, AudioGame_Call("audio_play_sound", {"0", "1", "1"}) +
                       AudioGame_Call("audio_play_sound", {"1", "1", "1"}) +
                       AudioGame_Set("global.g", "audio_create_sync_group", {"1"}) +
                       AudioGame_Call("audio_play_in_sync_group", {"global.g", "2"}) +
                       AudioGame_Call("audio_start_sync_group", {"global.g"})},
               {10, frameTen}});
  std::string room = text.substr(0, text.find("room r speed 60")) + "room r width 640 height 240 speed 60\n" +
                     text.substr(text.find("room r speed 60") + 16);
  WriteBytes(folder.File("game.ios"), Game(room));
  const SRunResult run = RunOffscreenFrames(folder, 14, {"--sound-wav", folder.File("out.wav"),
                                      "--screenshot", folder.File("shot.png")});
  EXPECT_EQ(run.status, 0) << run.err;
  SImage image;
  std::string error;
  EXPECT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
  return image;
}

// Two playing sources give two lines of the sources display, each with the
// white box of its one queued buffer; the sync-group display replaces it
// (the flags word is replaced whole) and shows the group's two queued buffers.
TEST(AudioOverlay, SourcesAndSyncGroupDisplays) {
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps";
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("a.wav"), 440, 2));
  ASSERT_TRUE(MakeTone(folder.File("b.wav"), 660, 2));
  ASSERT_TRUE(MakeTone(folder.File("c.ogg"), 550, 2));

  const SImage none = Shot(folder, "");
  ASSERT_GT(none.width, 0);
  for (int y : {106, 120, 134}) EXPECT_LT(WhiteRun(none, y).first, 50) << y;

  const SImage sources = Shot(folder, AudioGame_Call("audio_debug", {"1"}));
  ASSERT_GT(sources.width, 0);
  const auto first = WhiteRun(sources, 102), second = WhiteRun(sources, 116);
  EXPECT_GE(first.first, 38);  // the box left of its red index
  EXPECT_GT(first.second, 100);
  EXPECT_EQ(second.second, first.second);
  EXPECT_LT(WhiteRun(sources, 130).first, 38);  // the group's own source is not in the pool

  const SImage group = Shot(folder, AudioGame_Call("audio_debug", {"1"}) +
                                        AudioGame_Call("audio_sync_group_debug", {"global.g"}));
  ASSERT_GT(group.width, 0);
  EXPECT_LT(WhiteRun(group, 116).first, 38);
  int boxes = 0;
  for (int x = 10; x < 330; x += 105) {
    const uint8_t* p = group.At(x + 80, 139);
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++boxes;
  }
  EXPECT_EQ(boxes, 2);
}

}  }  // namespace
