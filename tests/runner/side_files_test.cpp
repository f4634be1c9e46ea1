/*
 * Checks how text and bytes given to the runner end up in its process-wide globals. The options
 * tests parse ini text, hand it to ReadOptionsIni and look at the option variables. The side file
 * test writes a small chunked container to a temporary folder and reads it twice, first with a
 * correct length and then with length 0. The restart test sends one command line through three
 * restarts, with a parse in between to load the game to return to. Because the state is global,
 * the order of calls inside a test matters: later steps rely on what earlier ones left behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/file_layer.h"
#include "foundation/game_file.h"
#include "foundation/ini_file.h"
#include "foundation/run_globals.h"
#include "process_temp.h"
#include "runner/command_line.h"
#include "runner/run_state.h"
#include "runner/runner_startup.h"
#include "runner/side_files.h"

namespace { namespace VANTOR_UNITY_ID {

class OptionsIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The orientations start true, so a key that reads as false shows up and a missing key can be
    // seen to change nothing.
    Options_OrientLandscape = Options_OrientLandscapeFlipped = Options_OrientPortrait = Options_OrientPortraitFlipped =
        true;
    Options_DebugHost.clear();
    Options_DebugPort = 0;
    // -1 differs from both results the tests expect, 0 and 500000, so a splash time that was never
    // written fails them.
    Options_SplashTime = -1;
    Run_DebuggerRequested = false;
    Run_TraceScripts = false;
    DebugOverlay_Flags = 0;
  }
  void TearDown() override { SetUp(); }
  static void Read(const char* text) {
    IniFile options;
    options.LoadFromString(text);
    ::testing::internal::CaptureStderr();
    // Standard error is captured around the call and the text dropped, which keeps the reader's
    // messages out of the test log.
    ReadOptionsIni(&options);
    ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(OptionsIniTest, IosSectionKeys) {
  Read("[iOS]\nOrientPortrait=\"False\"\nOrientLandscape=1\nOrientPortraitFlipped=yes\niosSplashTime=\"0.5\"\n"
       "debugIP=\"host.example:6510\"\nTrace=1\nDebug=3\n");
  EXPECT_FALSE(Options_OrientPortrait);
  EXPECT_TRUE(Options_OrientLandscape);
  EXPECT_FALSE(Options_OrientPortraitFlipped) << "yes reads as 0";
  EXPECT_TRUE(Options_OrientLandscapeFlipped) << "a missing key keeps its value";
  // The fraction is lost: "0.5" ends as 0.
  EXPECT_EQ(Options_SplashTime, 0);
  EXPECT_EQ(Options_DebugHost, "host.example");
  EXPECT_EQ(Options_DebugPort, 6510);
  EXPECT_TRUE(Run_DebuggerRequested);
  EXPECT_TRUE(Run_TraceScripts);
  // Debug=3 does not arrive as 3; the flags hold 2.
  EXPECT_EQ(DebugOverlay_Flags, 2);

  // No reset happens between the two reads, so the port 6510 and the debugger request seen next
  // are those of the first text.
  Read("[iOS]\ndebugIP=\"other\"\nNewDebugger=0\nTrace=0\n");
  EXPECT_EQ(Options_DebugHost, "other");
  EXPECT_EQ(Options_DebugPort, 6510) << "a value without a port keeps the earlier port";
  EXPECT_FALSE(Run_DebuggerRequested) << "an address without its port does not ask for the debugger";
  EXPECT_FALSE(Run_TraceScripts);
}

TEST_F(OptionsIniTest, FileWithoutTheSectionSetsOnlyTheSplashTime) {
  Read("[Other]\nOrientPortrait=False\n");
  EXPECT_EQ(Options_SplashTime, 500000);
  EXPECT_TRUE(Options_OrientPortrait);
  EXPECT_FALSE(Run_DebuggerRequested);
}

TEST(DebugSideFile, ChunksAreRecordedWhenTheContainerIsWhole) {
  std::filesystem::path folder = ProcessTempPath("vantor-side-file-test");
  std::filesystem::create_directories(folder);
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder / "game.ztdebug", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  // Appends the lowest byte first: 12 becomes 0C 00 00 00.
  auto u32 = [](std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
  };
  std::vector<uint8_t> side = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  for (const char* id : {"DBGI", "INST", "SCPT", "XTRA"}) {
    side.insert(side.end(), id, id + 4);
    // The chunk size counts the three words that follow, not the id or the size itself.
    u32(side, 12);
    u32(side, 2);  // first word: the INST entry count
    u32(side, 100);
    u32(side, 200);
  }
  std::vector<uint8_t> whole = side;
  // The length leaves out the 8 header bytes. Four chunks of 20 bytes make 88 in all, so the field
  // holds 80.
  uint32_t length = uint32_t(whole.size() - 8);
  std::memcpy(&whole[4], &length, 4);
  Platform_SetBundleDirectory(folder.string());
  std::string gamePath = (folder / "game.ios").string();

  write(whole);
  // No game.ios is ever written; the reader gets the game's path and finds game.ztdebug in the
  // same folder.
  ReadDebugSideFile(gamePath);
  ASSERT_NE(DebugSide_Data, nullptr);
  EXPECT_EQ(DebugSide_LineTableCount, 2u);
  EXPECT_EQ(DebugSide_InstanceCount, 2u);
  EXPECT_EQ(DebugSide_SourceCount, 2u);
  ASSERT_NE(DebugSide_Sources, nullptr);
  uint32_t first;
  std::memcpy(&first, DebugSide_Sources, 4);
  // The sources pointer stands after the count word, so the first value there is 100 and not 2.
  EXPECT_EQ(first, 100u);

  write(side);  // length field 0
  // Read again without a free in between: the chunk pointers of the first read must become null,
  // not stay behind.
  ReadDebugSideFile(gamePath);
  EXPECT_NE(DebugSide_Data, nullptr) << "kept in memory";
  EXPECT_EQ(DebugSide_LineTables, nullptr);
  EXPECT_EQ(DebugSide_Sources, nullptr);
  FreeDebugSideFile();
  std::filesystem::remove_all(folder);
  Platform_ResetPrefixes();
}

TEST(RestartCommandLine, NextRunOfALaunchedGameAndItsReturn) {
  Run_CommandLine = CommandText_Game("first.ios");
  Run_SetString(Run_PendingGamePath, "second.ios");
  Run_RequestedExitGame = "first.ios";
  ::testing::internal::CaptureStdout();
  RunnerRestartCommandLine();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "-game \"second.ios\" -exit \"first.ios\"\n");
  EXPECT_EQ(Run_CommandLine.text, "-game \"second.ios\" -exit \"first.ios\"");
  EXPECT_TRUE(Run_HasExitGame);
  EXPECT_EQ(Run_PendingGamePath, nullptr);

  // The restart emptied nothing but the pending path; parsing its new text is what fills
  // Run_ExitGamePath for the way back.
  ParseCommandLine(Run_CommandLine);
  EXPECT_EQ(Run_ExitGamePath, "first.ios");
  RunnerRestartCommandLine();
  EXPECT_EQ(Run_CommandLine.text, "-game \"first.ios\"");
  EXPECT_FALSE(Run_HasExitGame);
  EXPECT_TRUE(Run_ExitGamePath.empty());

  // With neither a pending game nor an exit game left, the current game is kept.
  RunnerRestartCommandLine();
  EXPECT_EQ(Run_CommandLine.text, "-game \"first.ios\"") << "the same game again";
  Run_FreeString(Run_GameFilePath);
  Run_CommandLine = {};
  Platform_ResetPrefixes();
}

}  }  // namespace
