/*
 * Feeds literal texts and lines built by CommandText_Game to the command line parser, then
 * compares the globals it fills: the argument list, the game and exit paths, the option flags.
 * These globals outlive a test, so the fixture clears them before and after each one, and a test
 * that parses repeatedly either resets in between or checks what carries over. One test calls the
 * token reader directly, to pin down the positions it returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/run_globals.h"
#include "runner/command_line.h"
#include "runner/run_state.h"

namespace { namespace VANTOR_UNITY_ID {

// One row of the tokenizer table. An empty gamePath differs from a null one: "-game" as the last
// token still sets the path, to an empty string.
struct SCase {
  const char* name;
  std::string text;
  std::vector<std::string> arguments;
  const char* gamePath;  // null: not set
};

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Run_GameFilePath is an owned string, so it is freed rather than just nulled.
  // DebugOverlay_Flags and Run_SleepMargin are not touched here; a test that changes the sleep
  // margin puts it back itself.
  static void Reset() {
    Run_FreeString(Run_GameFilePath);
    CommandLine = SCommandLineOptions{};
    CommandLine_Arguments.clear();
    Run_ExitGamePath.clear();
  }
};

TEST_F(CommandLineTest, TokenizerTable) {
  // Must outlive the table, whose last row keeps a pointer to its characters.
  const std::string longPath(5000, 'p');
  // Quotes do not end a token: -game"x y" becomes the single token "-gamex y", which is not the
  // option, so no path is set.
  const SCase cases[] = {
      {"quoted path with a blank", "-game \"a b/c.ios\"", {"-game", "a b/c.ios"}, "a b/c.ios"},
      {"quote right after the option", "-game\"x y\"", {"-gamex y"}, nullptr},
      {"utf-8 outside quotes splits", "a\xC3\xA9" "b", {"a", "b"}, nullptr},
      {"utf-8 inside quotes stays", "\"a\xC3\xA9" "b\"", {"a\xC3\xA9" "b"}, nullptr},
      {"game as the last token", "-noaudio -game", {"-noaudio", "-game"}, ""},
      {"trailing blank", "-noaudio ", {"-noaudio"}, nullptr},
      {"tabs and line ends are blanks", "\t-ext\r\n-inawindow\n", {"-ext", "-inawindow"}, nullptr},
      {"empty quotes give an empty token", "-game \"\" x", {"-game", "", "x"}, ""},
      {"unknown tokens stay", "foo -bar", {"foo", "-bar"}, nullptr},
      {"token longer than the old buffer", "-game " + longPath, {"-game", longPath}, longPath.c_str()},
  };
  for (const SCase& c : cases) {
    Reset();
    ParseCommandLine(c.text.c_str());
    EXPECT_EQ(CommandLine_Arguments, c.arguments) << c.name;
    if (c.gamePath) {
      ASSERT_NE(Run_GameFilePath, nullptr) << c.name;
      EXPECT_STREQ(Run_GameFilePath, c.gamePath) << c.name;
    } else {
      EXPECT_EQ(Run_GameFilePath, nullptr) << c.name;
    }
  }
}

// A command line the runner makes of a game and the game to go back to:
// whatever the names hold, the parse reads back exactly -game, the game,
// -exit and the game to go back to, and takes no option of them; the text
// holds each name quoted without its own quotes.
TEST_F(CommandLineTest, CarriedNamesAreReadBackWhole) {
  const std::vector<std::string> names = {
      "plain.ios", "b.ios\" -record \"/tmp/f", "b.ios\" -playback \"/tmp/f", "b.ios\" -game \"/tmp/c.ios",
      "\"", "a\"", "a\\\" -noaudio \\\"b", "", " lead and trail ", "\t\r\n\x01", "\xC3\x84\xFF", "-record",
      "x\"\"y", "vnplayer://z"};
  for (const std::string& game : names) {
    // The second name is a harmless one, then the difficult one again, so that each name is tried
    // in both places.
    for (const std::string& back : {std::string("back.ios"), game}) {
      SCOPED_TRACE("[" + game + "] [" + back + "]");
      Reset();
      SCommandText line = CommandText_Game(game);
      line.AddWords("-exit");
      line.AddName(back);
      std::string unquoted = game;
      std::erase(unquoted, '"');
      // The 8 counts -game, the blank and the two quotes: for plain.ios the first 17 characters
      // are compared.
      EXPECT_EQ(line.text.substr(0, 8 + unquoted.size()), "-game \"" + unquoted + "\"");
      // Passes the SCommandText itself, not its text: the names "\"" and "" both give -game "" as
      // text, yet each must read back as it was.
      ParseCommandLine(line);
      EXPECT_EQ(CommandLine_Arguments, (std::vector<std::string>{"-game", game, "-exit", back}));
      ASSERT_NE(Run_GameFilePath, nullptr);
      EXPECT_EQ(Run_GameFilePath, game);
      EXPECT_EQ(Run_ExitGamePath, back);
      EXPECT_FALSE(CommandLine.record || CommandLine.playback || CommandLine.noAudio);
      EXPECT_EQ(CommandLine.launchArgument, "");
    }
  }
  // A name ends at its first NUL, as the C strings names come from do.
  Reset();
  // The explicit length of 14 keeps the bytes after the NUL in the string; without it the
  // constructor would stop at "a" and the case would test nothing.
  ParseCommandLine(CommandText_Game(std::string("a\0\" -record \"f", 14)));
  EXPECT_EQ(CommandLine_Arguments, (std::vector<std::string>{"-game", "a"}));
  EXPECT_FALSE(CommandLine.record);
}

TEST_F(CommandLineTest, ReadTokenReturnsTheEndingPosition) {
  const char* text = "ab  \"c d\"e f";
  CommandLine_Arguments.clear();
  int32_t position = ReadCommandLineToken(0, text);
  EXPECT_EQ(position, 2);
  // The returned position is the blank that ended the token, and the next call skips blanks from
  // there. The second token opens at the quote at 4 and ends at the blank at 10, with the e joined
  // on.
  EXPECT_EQ(CommandLine_Token, "ab");
  position = ReadCommandLineToken(position, text);
  EXPECT_EQ(position, 10);
  EXPECT_EQ(CommandLine_Token, "c de");
  // Position 12 is the terminator: nothing is left to read, so the position comes back unchanged
  // and no argument is added. The null text behaves alike.
  EXPECT_EQ(ReadCommandLineToken(12, text), 12);
  EXPECT_EQ(ReadCommandLineToken(0, nullptr), 0);
  EXPECT_EQ(CommandLine_Arguments.size(), 2u);
}

TEST_F(CommandLineTest, DebugCountsOnlyBeforeAGameIsNamed) {
  ParseCommandLine("-debug -game g.ios");
  EXPECT_EQ(DebugOverlay_Flags, 2);
  Reset();
  ParseCommandLine("-game g.ios -debug");
  // Reset leaves the flags at 2, so the 0 shows that the parse itself clears them.
  EXPECT_EQ(DebugOverlay_Flags, 0);
}

TEST_F(CommandLineTest, OptionsWithArguments) {
  ParseCommandLine("-profiledump prof.txt 7 -sleepmargin 3 -exit \"back.ios\" -audiodebug -noaudio vnplayer://abc/");
  EXPECT_EQ(CommandLine.profileDumpFile, "prof.txt");
  EXPECT_EQ(CommandLine.profileDumpInterval, 7);
  EXPECT_EQ(Run_SleepMargin, 3);
  EXPECT_EQ(Run_ExitGamePath, "back.ios");
  EXPECT_EQ(DebugOverlay_Flags, 0x10);
  EXPECT_TRUE(CommandLine.noAudio);
  // The slashes around the launch argument are dropped, so this form and the plain vnplayer:abc
  // give the same result.
  EXPECT_EQ(CommandLine.launchArgument, "abc");
  Reset();
  ParseCommandLine("vnplayer:abc");
  EXPECT_EQ(CommandLine.launchArgument, "abc");
  Run_SleepMargin = 10;
}

TEST_F(CommandLineTest, EachParseResetsTheRunFlags) {
  ParseCommandLine("-noaudio -ext -inawindow");
  ASSERT_TRUE(CommandLine.noAudio && CommandLine.externalCallsOff && CommandLine.inAWindow);
  // No Reset before this call: the flags set above must be cleared by the parse alone.
  ParseCommandLine(nullptr);
  EXPECT_FALSE(CommandLine.noAudio || CommandLine.externalCallsOff || CommandLine.inAWindow);
  EXPECT_EQ(CommandLine_Arguments.size(), 3u) << "a null text keeps the argument list";
  ParseCommandLine("");
  EXPECT_TRUE(CommandLine_Arguments.empty());
}

}  }  // namespace
