// The demo game as a user watches it: offscreen and in a window (under a
// virtual display) it plays through its rooms to the finale and stays there,
// saying that it is over, with no error. The guide, persistent, is drawn in
// every room it enters: its square and its Draw GUI bar of one more stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// The demo bundle in folder/demo.
std::string WriteDemo(const CTempFolder& folder) {
  // The demo's sound files are named relative to its folder, as vgame reads them.
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(std::string(VANTOR_SOURCE_DIR) + "/examples/demo");
  const std::vector<uint8_t> demo = Game(ReadText("game.txt"));
  std::filesystem::current_path(working);
  WriteBytes(folder.File("demo/games/game.ios"), demo);
  return folder.File("demo");
}

// The bundle played in a window on a virtual display without a frame limit,
// the last frame's screenshot in folder/shot.png; plain: on the plain runner.
SRunResult RunInWindow(const CTempFolder& folder, const std::string& bundle, int frames, bool plain = false) {
  const std::vector<std::string> command =
      UnderXvfb({VANTOR_BINARY, "--window", "--no-frame-limit", "--save-dir", folder.File("save"), "--max-frames",
                 std::to_string(frames), "--screenshot", folder.File("shot.png"), bundle});
  return RunProgram(folder, plain ? OnPlainRunner(command) : command, 0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
}

// The guide in the frame: its white square at (320, 240) and its bar of
// 40 pixels a stage (dark grey, from x 8 to stage x 40 + 8, y 8 to 24).
void ExpectGuide(const SImage& image, int stage) {
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(image.Rgb(320, 240), 0xFFFFFFu) << "the guide's square";
  EXPECT_EQ(image.Rgb(stage * 40 + 4, 16), 0x202020u) << "the guide's bar";
  EXPECT_NE(image.Rgb(stage * 40 + 12, 16), 0x202020u) << "past the guide's bar";
}

// Whether the line of text under the stage (y 50 to 58) has white pixels.
bool OverSaid(const SImage& image) {
  for (int y = 50; y < 58; ++y)
    for (int x = 8; x < 400; ++x)
      if (image.Rgb(x, y) == 0xFFFFFFu) return true;
  return false;
}

void ExpectPlayedWithoutError(const SRunResult& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"Stage 1: the guide enters room 0", "Stage 2: the guide enters room 1",
                               "Stage 3: the guide enters room 2", "Stage 4: the guide enters room 1",
                               "The guide is home after 4 stages. The demo is over.",
                               "Stage 5: the guide enters room 3"},
                              missing))
      << missing << "\n" << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

// The first frame in each room (the guide moves on every 45 frames), and
// the finale long after the demo ended: each a run of its own, and a case of
// its own so that the runs go side by side. The long one (400 frames) runs
// on the plain runner; the sanitizers check the same game up to its finale.
struct SFrameCase {
  int frames, stage;
  const char* room;
};
void PrintTo(const SFrameCase& c, std::ostream* out) { *out << c.room; }

class DemoOffscreen : public ::testing::TestWithParam<SFrameCase> {};

TEST_P(DemoOffscreen, TheGuideIsDrawnInEveryRoomAndTheFinaleStays) {
  const SFrameCase& c = GetParam();
  CTempFolder folder;
  const std::string demo = WriteDemo(folder);
  const std::vector<std::string> arguments = {"--offscreen", "--no-frame-limit", "--save-dir", folder.File("save"),
                                              "--max-frames", std::to_string(c.frames), "--screenshot",
                                              folder.File("shot.png"), demo};
  const std::vector<std::pair<std::string, std::string>> gles2 = {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}};
  const SRunResult run =
      c.frames == 400 ? RunPlainVantor(folder, arguments, 0, gles2) : RunVantor(folder, arguments, 0, gles2);
  ASSERT_EQ(run.status, 0) << run.err;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
  ExpectGuide(image, c.stage);
  EXPECT_EQ(OverSaid(image), c.stage == 5);
  if (c.frames == 400) ExpectPlayedWithoutError(run);
}

INSTANTIATE_TEST_SUITE_P(Frames, DemoOffscreen,
                         ::testing::Values(SFrameCase{1, 1, "meadow"}, SFrameCase{46, 2, "cave"},
                                           SFrameCase{91, 3, "hut"}, SFrameCase{136, 4, "cave again"},
                                           SFrameCase{181, 5, "finale"}, SFrameCase{400, 5, "finale, long after"}),
                         [](const ::testing::TestParamInfo<SFrameCase>& info) { return TestNameOf(info.param.room); });

// On the plain runner: the sanitizers check the game offscreen to its
// finale, and the window's start-up with the built bundle.
TEST(Demo, InAWindowItPlaysToItsEndAndStaysThere) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  const std::string demo = WriteDemo(folder);
  const SRunResult run = RunInWindow(folder, demo, 400, true);
  ExpectPlayedWithoutError(run);
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
  ExpectGuide(image, 5);
  EXPECT_TRUE(OverSaid(image));
}

// The demo bundle as the build makes it shows its splash over the window at
// start-up: no file is missing, and the frame before the game's first one is
// the splash (a night-blue corner, a pale "V" in the middle), not black.
TEST(Demo, InAWindowTheBuiltBundleShowsItsSplash) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  const SRunResult run = RunInWindow(folder, VANTOR_DEMO_BUNDLE, 0);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("Unable to open file"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("Unable to open file"), std::string::npos) << run.err;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  const uint8_t* corner = image.At(2, 2);
  EXPECT_NEAR(corner[0], 0x1A, 2);
  EXPECT_NEAR(corner[1], 0x24, 2);
  EXPECT_NEAR(corner[2], 0x48, 2);
  EXPECT_EQ(image.Rgb(320, 350), 0xF2E8C8u) << "the foot of the V";
}

}  }  // namespace
