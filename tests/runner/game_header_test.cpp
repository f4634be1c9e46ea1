/*
 * Checks what loading a game leaves in the runner's globals: header fields, options, constants,
 * language tables and the registry of built-ins. A test writes a small game from text, puts it in
 * memory as the loaded file, runs both passes over it and compares the globals. These outlive a
 * single load, so the fixture first gives several of them values unlike those in the files, and
 * tests with several loads either call SetUp again or check that a later load replaces what an
 * earlier one left.
 */
#include <gtest/gtest.h>

#include "foundation/builtins.h"
#include "foundation/run_globals.h"
#include "game_file_support.h"
#include "rendering/graphics_device.h"
#include "runner/command_line.h"
#include "runner/game_header.h"
#include "runner/game_loop.h"

namespace { namespace VANTOR_UNITY_ID {

class HeaderTest : public ::testing::Test {
 protected:
  // The starting values differ from what the tests write (port 6502 against 6600, "unset" against
  // "Shown"), so a field that the loader does not read shows up as unchanged.
  void SetUp() override {
    Game_Speed = 0;
    Game_DebuggerPort = 6502;
    Run_DisplayName = "unset";
    Game_WindowWidth = Game_WindowHeight = 0;
    Game_Options = SGameOptions{};
  }
  void TearDown() override { FreeGameData(); }
};

// One format level and the header fields that are expected to reach the globals at that level; a
// false flag means the value from SetUp must survive the load.
struct SLevelCase {
  int level;
  bool window, display, port, speed;
};

TEST_F(HeaderTest, GeneralHeaderAtEveryFormatLevel) {
  // The display name arrives at level 10, the debugger port and game speed at 14. The text sets
  // them all at each level, so only the level decides which are loaded.
  const SLevelCase cases[] = {
      {8, true, false, false, false},  {9, true, false, false, false},  {10, true, true, false, false},
      {11, true, true, false, false},  {12, true, true, false, false},  {13, true, true, false, false},
      {14, true, true, true, true},    {16, true, true, true, true},    {17, true, true, true, true},
  };
  for (const SLevelCase& c : cases) {
    // The fixture runs SetUp once per test, not once per case. Without this call the width 320
    // loaded at level 8 could make level 9 pass even if nothing was read there.
    SetUp();
    UseGameFile(WriteGame("format " + std::to_string(c.level) +
                          "\nmajor 2\nproject \"Proj\"\ndisplay \"Shown\"\nconfig \"Cfg\"\ngame_id 77\n"
                          "window 320 200 0\nspeed 30\ndebugger on\ndebugger_port 6600\nroom_order 3 1 2\n"));
    SCOPED_TRACE(c.level);
    ASSERT_TRUE(LoadBothPasses());
    EXPECT_EQ(Game_FormatLevel, c.level);
    // Level 14 itself still counts as the old layout; 16 and 17 are the new one.
    EXPECT_EQ(Game_NewLayout, c.level > 14);
    EXPECT_TRUE(Run_Version2);
    EXPECT_EQ(Run_GameId, 77);
    EXPECT_EQ(Run_ProjectName, "Proj");
    EXPECT_EQ(Run_ConfigName, "Cfg");
    EXPECT_FALSE(Game_DebuggerDisabled);
    EXPECT_EQ(Game_RoomOrder, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(Game_WindowWidth, c.window ? 320 : 0);
    EXPECT_EQ(Run_DisplayName, c.display ? "Shown" : "unset");
    EXPECT_EQ(Game_DebuggerPort, c.port ? 6600 : 6502);
    EXPECT_EQ(Game_Speed, c.speed ? 30.0f : 0.0f);
    // A loaded speed must reach the frame timer too, not just the global.
    if (c.speed) { EXPECT_EQ(Run_FrameTimer.GetFPS(), 30.0); }
  }
}

TEST_F(HeaderTest, OldLevelsShareTheMajorWordWithTheRoomCount) {
  UseGameFile(WriteGame("format 7\nroom_order 4 5 6\n"));
  ASSERT_TRUE(LoadBothPasses());
  EXPECT_TRUE(Run_Version2) << "three rooms read as major version 3";
  EXPECT_EQ(Game_RoomOrder, (std::vector<int32_t>{4, 5, 6}));
  // One room reads as major version 1. The flag is still true from the load before, so false here
  // shows that each of these loads sets it anew.
  UseGameFile(WriteGame("format 7\nroom_order 4\n"));
  ASSERT_TRUE(LoadBothPasses());
  EXPECT_FALSE(Run_Version2);
}

// Level 17 has the speed field, as the level test shows with major 2. With major 1 the 30 in the
// text is not taken over and the 0 from SetUp stays.
TEST_F(HeaderTest, NoGameSpeedWithoutVersionTwoContent) {
  UseGameFile(WriteGame("format 17\nmajor 1\nspeed 30\n"));
  ASSERT_TRUE(LoadBothPasses());
  EXPECT_FALSE(Run_Version2);
  EXPECT_EQ(Game_Speed, 0.0f);
}

struct SOptionsCase {
  const char* text;
  SGameOptions expected;
};

// The old layout does not carry collision_tree and bbox_rounding. The same text sets all eight
// options in both layouts, but for the old one those two are expected to keep their SGameOptions
// defaults.
TEST_F(HeaderTest, OptionsInBothLayouts) {
  SGameOptions allOn;
  allOn.everyErrorFatal = allOn.windowMode = allOn.newAudioEngine = allOn.displayReset = true;
  allOn.showCursor = false;
  allOn.windowColour = 0x123456;
  SGameOptions allOnNew = allOn;
  allOnNew.collisionTree = allOnNew.bboxRounding = true;
  const char* kAll =
      "option window_mode 1\noption new_audio 1\noption show_cursor 0\noption window_colour 0x123456\n"
      "option display_reset 1\noption every_error_fatal 1\noption collision_tree 1\noption bbox_rounding 1\n";
  // A file with an options line but no new_audio line loads with the new audio engine on, unlike a
  // plain SGameOptions; the third case has to write 0 to get it off.
  SGameOptions defaultsNewAudio;
  defaultsNewAudio.newAudioEngine = true;
  const SOptionsCase cases[] = {
      {"options new\n", defaultsNewAudio},
      {"options old\n", defaultsNewAudio},
      {"options new\noption new_audio 0\n", SGameOptions{}},
  };
  for (const SOptionsCase& c : cases) {
    SetUp();
    UseGameFile(WriteGame(c.text));
    ASSERT_TRUE(LoadBothPasses()) << c.text;
    EXPECT_EQ(Game_Options.newAudioEngine, c.expected.newAudioEngine) << c.text;
    EXPECT_EQ(Game_Options.showCursor, c.expected.showCursor) << c.text;
    EXPECT_EQ(Game_Options.windowColour, c.expected.windowColour) << c.text;
  }
  for (const char* layout : {"options new\n", "options old\n"}) {
    SetUp();
    UseGameFile(WriteGame(std::string(layout) + kAll));
    ASSERT_TRUE(LoadBothPasses());
    // Compared as std::string because layout is a char pointer, and == on two pointers would
    // compare addresses instead of text.
    const SGameOptions& expected = std::string(layout) == "options new\n" ? allOnNew : allOn;
    EXPECT_EQ(Game_Options.windowMode, expected.windowMode) << layout;
    EXPECT_EQ(Game_Options.newAudioEngine, expected.newAudioEngine) << layout;
    EXPECT_EQ(Game_Options.showCursor, expected.showCursor) << layout;
    EXPECT_EQ(Game_Options.windowColour, expected.windowColour) << layout;
    EXPECT_EQ(Game_Options.displayReset, expected.displayReset) << layout;
    EXPECT_EQ(Game_Options.everyErrorFatal, expected.everyErrorFatal) << layout;
    EXPECT_EQ(Game_Options.collisionTree, expected.collisionTree) << layout;
    EXPECT_EQ(Game_Options.bboxRounding, expected.bboxRounding) << layout;
  }
}

TEST_F(HeaderTest, OptionsOfAnotherVersionAreNotRead) {
  UseGameFile(WriteGame("options new\noptions_version 3\noption window_colour 0x00FF00\nconstant \"A\" \"1\"\n"));
  // Planted before the load: if the loader cleared the list or added "A" to it, the last check
  // would fail. The colour likewise stays at its default, not 0x00FF00.
  Option_ConstantNames = {"before"};
  EXPECT_TRUE(LoadBothPasses()) << "the options result is not examined";
  EXPECT_EQ(Game_Options.windowColour, 0xFFFFFFu);
  EXPECT_EQ(Option_ConstantNames, std::vector<std::string>{"before"});
}

// The two names starting with @@ set a runner value and are left out of the constant lists.
// VersionMajor is applied as well but stays in the lists, next to the ordinary constant Speed.
TEST_F(HeaderTest, SpecialConstantsAreAppliedNotKept) {
  struct SColourCase {
    const char* text;
    uint32_t colour;
  };
  // The prefix selects the number base: 0x is hexadecimal, a leading 0 octal, so "010" gives 8 and
  // not 10.
  const SColourCase colours[] = {{"0xFF0000", 0xFF0000}, {"255", 255}, {"010", 8}};
  for (const SColourCase& c : colours) {
    UseGameFile(WriteGame(std::string("constant \"@@DrawColour\" \"") + c.text +
                          "\"\nconstant \"@@SleepMargin\" \"25\"\nconstant \"VersionMajor\" \"4\"\n"
                          "constant \"Speed\" \"fast\"\n"));
    ASSERT_TRUE(LoadBothPasses());
    EXPECT_EQ(Run_DrawColour, c.colour) << c.text;
    EXPECT_EQ(GR_GetColour() & 0xFFFFFF, c.colour) << "the draw colour from the options on";
    EXPECT_EQ(Run_SleepMargin, 25);
    EXPECT_EQ(Game_VersionMajor, 4);
    EXPECT_EQ(Option_ConstantNames, (std::vector<std::string>{"VersionMajor", "Speed"}));
    EXPECT_EQ(Option_ConstantValues, (std::vector<std::string>{"4", "fast"}));
  }
  // A game without the colour's constant draws in white from its start.
  UseGameFile(WriteGame("constant \"A\" \"1\"\n"));
  ASSERT_TRUE(LoadBothPasses());
  // The last pass of the loop left 8 here, so this also shows that a load without the constant
  // puts the colour back.
  EXPECT_EQ(Run_DrawColour, 0xFFFFFFFFu);
  // SetUp does not touch the margin, so the 25 loaded above is replaced by hand before other tests
  // run.
  Run_SleepMargin = 10;
}

// Entry names and the texts of a language run in parallel: index 1 is "bye" among the names and
// "Au revoir" in the French table. After loading, the first language is the selected one.
TEST_F(HeaderTest, LanguageTables) {
  UseGameFile(WriteGame("language_entries \"hi\" \"bye\"\nlanguage \"English\" \"en\" \"Hello\" \"Goodbye\"\n"
                        "language \"French\" \"fr\" \"Bonjour\" \"Au revoir\"\n"));
  ASSERT_TRUE(LoadBothPasses());
  ASSERT_EQ(Language_Table.size(), 2u);
  EXPECT_EQ(Language_Index, 0);
  EXPECT_STREQ(Language_EntryNames[1], "bye");
  EXPECT_STREQ(Language_Table[1].name, "French");
  EXPECT_STREQ(Language_Table[1].region, "fr");
  EXPECT_STREQ(Language_Table[1].texts[1], "Au revoir");

  // Entry names without a language give no table and index -1, and the two languages of the
  // previous load must be gone.
  UseGameFile(WriteGame("language_entries \"hi\"\n"));
  ASSERT_TRUE(LoadBothPasses());
  EXPECT_TRUE(Language_Table.empty());
  EXPECT_EQ(Language_Index, -1);
}

// The pre-scan registers the built-ins of a kind of game once in a process:
// a later game of that kind finds them as they were, a game of the other kind
// its own names.
TEST_F(HeaderTest, BuiltInsAreRegisteredOnceForEachKindOfGame) {
  // Starts from an empty registry, because earlier tests in the same process may already have
  // filled it.
  Code_Function_Free();
  struct SLoad {
    const char* major;
    bool version2;
  };
  // The kinds alternate so that each is loaded a second time after the other has been in use.
  const SLoad loads[] = {{"2", true}, {"1", false}, {"2", true}, {"1", false}};
  int32_t counts[2] = {0, 0};
  const SBuiltinEntry** tables[2] = {nullptr, nullptr};
  for (const SLoad& load : loads) {
    SCOPED_TRACE(load.major);
    UseGameFile(WriteGame(std::string("format 17\nmajor ") + load.major + "\n"));
    ASSERT_TRUE(LoadBothPasses());
    ASSERT_EQ(Run_Version2, load.version2);
    int32_t index = -1;
    EXPECT_EQ(Code_Function_Find("sprite_get_speed", index), load.version2);
    EXPECT_EQ(Code_Function_Find("instance_create", index), !load.version2);
    int32_t& count = counts[load.version2];
    // Zero means this kind has not been loaded yet: its first load records the count and the
    // table's address. On the second load both must match, and an equal address shows that the
    // same table came back instead of a new one. The bool is the array index, 1 for version 2.
    if (count == 0) {
      count = Code_Function_Count;
      tables[load.version2] = Code_Function_Table;
    }
    EXPECT_EQ(Code_Function_Count, count);
    EXPECT_EQ(Code_Function_Table, tables[load.version2]);
  }
  EXPECT_NE(counts[0], counts[1]);
  Code_Function_Free();
}

}  }  // namespace
