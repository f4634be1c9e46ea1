// The names of games another game starts (ztw_player_run), through the
// vantor binary: whatever a name holds (double quotes with options between
// them, a stray quote, a backslash, blanks, control characters, letters
// beyond ASCII), the game of exactly that name starts, and nothing of the
// name is read as an option: no file outside the save area and the bundle
// is made or changed, and the started game's command line holds its own
// name and the name of the game to go back to, whole. The same holds for
// the starter's own file name, which is the game gone back to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

namespace fs = std::filesystem;

// text as a quoted text of the game description.
std::string Quoted(const std::string& text) {
  std::string quoted;
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\t') quoted += "\\t";
    else if (c == '\n') quoted += "\\n";
    else quoted += c;
  }
  return quoted;
}

// A starter: its first run starts the game of the name (a file in the save
// area marks that run); back, it says so.
std::string StarterGame(const std::string& name) {
  const std::string create =
      Call("file_exists", {Str("ran_a")}) + "    conv.v.b\n    bt again\n" +
      Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran_a")})})) +
      Drop(Call("ztw_player_run", {Str(Quoted(name)), Str("bsave")})) + "    b done\nagain:\n" + Print({Str("a back")}) +
      "done:\n";
  return "object a visible 0\n" + EventOf("create", create) + "end\nroom ra\n  instance a 0 0\nend\n";
}

// A started game: says the arguments of its command line, then ends through
// a fatal error, which goes back to the game that started it.
std::string StartedGame(const std::string& name) {
  std::string create = Print({Call("parameter_count")});
  for (int i = 0; i < 4; ++i) create += Print({Call("parameter_string", {Num(i)})});
  create += Drop(Call("show_error", {Str(name + " ends"), "    push.i 1\n    conv.i.v\n"}));
  return "object " + name + " visible 0\n" + EventOf("create", create) + "end\nroom r" + name + "\n  instance " + name +
         " 0 0\nend\n";
}

// Every file below root with its content.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    files[entry.path().string()] = entry.is_regular_file() ? ReadText(entry.path().string()) : "(not a file)";
  return files;
}

// $ stands for the test's folder.
std::string InFolder(std::string text, const CTempFolder& folder) {
  for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, folder.Path());
  return text;
}

// What quoting a name in a command line shows of it: all but its double quotes.
std::string Unquoted(std::string text) {
  std::erase(text, '"');
  return text;
}

struct SNameCase {
  const char* what;
  std::string starter;  // the starter's file, below the test's folder ($ its path)
  std::string name;     // the name it passes to ztw_player_run ($ the test's folder)
  std::string placed;   // where the save area places the name, when elsewhere ('\\' parts names too)
};

class StartedGameNames : public ::testing::TestWithParam<SNameCase> {};

// The game of the name is written at its place in the save area, a decoy
// at save/b.ios, and the files an option in a name would touch lie in
// folder/outside: a recording's target (not there), an input file to play
// back and a game a second -game would run. The starter and the game it
// starts run once each, and the starter again when that game ends.
TEST_P(StartedGameNames, TheNamedGameStartsAndNoOptionIsTakenFromAName) {
  const SNameCase& c = GetParam();
  CTempFolder folder;
  const std::string name = InFolder(c.name, folder);
  const std::string starter = folder.File(InFolder(c.starter, folder));
  const std::string started = folder.File("save/" + (c.placed.empty() ? name : InFolder(c.placed, folder)));
  WriteBytes(starter, Game(StarterGame(name)));
  WriteBytes(started, Game(StartedGame("b")));
  // Where a name cut at its first quote leads: a game that must not run.
  if (started != folder.File("save/b.ios")) WriteBytes(folder.File("save/b.ios"), Game(StartedGame("decoy")));
  WriteBytes(folder.File("outside/input"), {'k', 'e', 'e', 'p'});
  WriteBytes(folder.File("outside/c.ios"), Game(StartedGame("outside")));
  const std::map<std::string, std::string> before = FilesBelow(folder.File("outside"));

  const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir",
                                             folder.File("save"), "--max-frames", "3", "--no-frame-limit", starter});
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, "Launching game from ztw_player_run..\n-game \"" + Unquoted(started) + "\" -exit \"" + Unquoted(starter) + "\"\n4\n-game\n" + started +
                         "\n-exit\n" + starter + "\na back\n")
      << run.err.substr(0, 3000);
  EXPECT_EQ(Occurrences(run.err, "b ends"), 1u) << run.err.substr(0, 3000);
  EXPECT_EQ(FilesBelow(folder.File("outside")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StartedGameNames,
    ::testing::Values(
        SNameCase{"a record option between quotes", "bundle/game.ios", "b.ios\" -record \"$/outside/rec", ""},
        SNameCase{"a playback option between quotes", "bundle/game.ios", "b.ios\" -playback \"$/outside/input", ""},
        SNameCase{"a second game between quotes", "bundle/game.ios", "b.ios\" -game \"$/outside/c.ios", ""},
        SNameCase{"a stray quote", "bundle/game.ios", "my \"b.ios", ""},
        SNameCase{"a backslash before a quote", "bundle/game.ios", "b\\\" -record \\\"$/outside/rec",
                  "b/\" -record /\"$/outside/rec"},
        SNameCase{"blanks, controls and letters beyond ASCII", "bundle/game.ios", "b c\td\ne \xC3\x84.ios", ""},
        SNameCase{"the starter's own name", "a\" -record \"$/outside/rec\" -game \"$/outside/c.ios", "b.ios", ""}),
    [](const ::testing::TestParamInfo<SNameCase>& info) { return TestNameOf(info.param.what); });

}  // namespace VANTOR_UNITY_ID
}  // namespace
