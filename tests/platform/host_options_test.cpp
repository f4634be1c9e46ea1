// The vantor command's own options: what Host_ParseOptions makes of an
// argument list, and the runner's command line Host_RunnerCommandLine makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_options.h"

namespace { namespace VANTOR_UNITY_ID {

// Gives argument lists to the option parser and compares the action, the filled options and the
// error text, then checks how a game path and the runner's options become one command line. The
// helper puts a program name in front, as main receives it, so the lists hold just what a user
// would type. Parsing runs from left to right and ends at the game, the first argument that is not
// an option.
EHostAction Parse(std::vector<const char*> arguments, SHostOptions& options) {
  arguments.insert(arguments.begin(), "vantor");
  return Host_ParseOptions(int(arguments.size()), arguments.data(), options);
}

TEST(HostOptions, OptionsBeforeTheGameAndRunnerOptionsAfterIt) {
  SHostOptions o;
  ASSERT_EQ(Parse({"--max-frames", "12", "--no-frame-limit", "--fake-clock", "--stream-cpu", "--input", "keys.txt",
                   "--save-dir", "/saves", "game.ios", "--help", "-noaudio", ""},
                  o),
            EHostAction::kRun);
  EXPECT_EQ(o.maxFrames, 12);
  EXPECT_FALSE(o.frameLimit);
  EXPECT_TRUE(o.fakeClock);
  EXPECT_TRUE(o.streamCpu);
  EXPECT_EQ(o.inputFile, "keys.txt");
  EXPECT_EQ(o.saveDirectory, "/saves");
  EXPECT_EQ(o.game, "game.ios");
  // After the game every argument is the runner's, --help included.
  EXPECT_EQ(o.runnerOptions, (std::vector<std::string>{"--help", "-noaudio", ""}));
  // The same object is parsed into again: maxFrames is back at -1 below, not at the earlier 12, so
  // a parse starts from the defaults.
  ASSERT_EQ(Parse({"--save-dir", "rel", "g"}, o), EHostAction::kRun);
  EXPECT_EQ(o.saveDirectory, Host_AbsolutePath("rel"));
  EXPECT_EQ(o.saveDirectory.front(), '/');
  EXPECT_EQ(o.maxFrames, -1);
  EXPECT_TRUE(o.frameLimit);
  EXPECT_FALSE(o.window);
  EXPECT_FALSE(o.offscreen);
  EXPECT_FALSE(o.launchNotification);
  EXPECT_FALSE(o.streamCpu);
  ASSERT_EQ(Parse({"--window", "--screenshot", "shot.png", "--launch-notification", "", "--launch-url", "app://x", "g"}, o),
            EHostAction::kRun);
  EXPECT_TRUE(o.window);
  EXPECT_EQ(o.screenshot, Host_AbsolutePath("shot.png"));
  EXPECT_TRUE(o.launchNotification);  // an empty notification data is still a launch from one
  EXPECT_EQ(o.notificationData, "");
  EXPECT_EQ(o.launchUrl, "app://x");
}

TEST(HostOptions, RefusalsAndTheFirstHelpOrVersion) {
  struct SCase {
    std::vector<const char*> arguments;
    EHostAction action;
    const char* error;
  };
  // The first argument that settles the outcome wins: an unknown option before --help is an error,
  // while --version before an unknown option still answers with the version. A frame count of -1
  // is refused although it is the value maxFrames has without the option.
  const SCase cases[] = {
      {{}, EHostAction::kUsage, "no game given"},
      {{"--max-frames", "2"}, EHostAction::kUsage, "no game given"},
      {{"--max-frames"}, EHostAction::kUsage, "--max-frames needs a value"},
      {{"--max-frames", "soon", "g"}, EHostAction::kUsage, "bad frame count soon"},
      {{"--max-frames", "-1", "g"}, EHostAction::kUsage, "bad frame count -1"},
      {{"--max-frames", "", "g"}, EHostAction::kUsage, "bad frame count "},
      {{"--frobnicate", "g"}, EHostAction::kUsage, "unknown option --frobnicate"},
      {{"-noaudio", "g"}, EHostAction::kUsage, "unknown option -noaudio"},
      {{"--frobnicate", "--help"}, EHostAction::kUsage, "unknown option --frobnicate"},
      {{"--window", "--offscreen", "g"}, EHostAction::kUsage, "--window and --offscreen exclude each other"},
      {{"--screenshot", "", "g"}, EHostAction::kUsage, "--screenshot needs a file name"},
      {{"--screenshot"}, EHostAction::kUsage, "--screenshot needs a value"},
      {{"--fake-clock", "--version", "--frobnicate"}, EHostAction::kVersion, ""},
      {{"--help", "--version"}, EHostAction::kHelp, ""},
      {{"", "--help"}, EHostAction::kRun, ""},  // an empty argument is the game
  };
  for (const SCase& c : cases) {
    SHostOptions o;
    std::string trace;
    // The brackets make an empty argument visible in the failure text, as [].
    for (const char* a : c.arguments) trace += std::string(" [") + a + "]";
    SCOPED_TRACE(trace);
    EXPECT_EQ(Parse(c.arguments, o), c.action);
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(HostOptions, TheRunnersCommandLineQuotesBlankAndEmptyOptions) {
  SCommandText line;
  std::string error;
  // Quotes go around an option that is empty or holds a blank or a tab, and also around the two
  // bytes \xC3\xA9, which hold neither. Plain -debug stays bare, and the game's path is quoted in
  // the text but stored unquoted in names.
  ASSERT_TRUE(Host_RunnerCommandLine("/g/my game.ios", {"-debug", "a b", "", "tab\there", "\xC3\xA9"}, line, error));
  EXPECT_EQ(line.text, "-game \"/g/my game.ios\" -debug \"a b\" \"\" \"tab\there\" \"\xC3\xA9\"");
  EXPECT_EQ(line.names, std::vector<std::string>{"/g/my game.ios"});
  // The game's path is carried whole, whatever it holds; an option cannot hold a quote.
  ASSERT_TRUE(Host_RunnerCommandLine("/g/x\" -record \"y.ios", {"-dir"}, line, error));
  // The quotes inside the path are left out of the text, so the -record between them stays part of
  // the quoted path and does not become an option. The exact path is still in names.
  EXPECT_EQ(line.text, "-game \"/g/x -record y.ios\" -dir");
  EXPECT_EQ(line.names, std::vector<std::string>{"/g/x\" -record \"y.ios"});
  EXPECT_FALSE(Host_RunnerCommandLine("/g/x.ios", {"-dir", "a\"b"}, line, error));
  EXPECT_EQ(error, "runner options cannot hold a double quote: a\"b");
}

}  }  // namespace
