// The game the player names on vantor's command line, through the vantor
// binary: a game file whose name holds capitals, blanks or letters beyond
// ASCII, given relative to the working directory or absolute, runs under the
// name given, as does a bundle folder whose own path holds them; the game
// named runs when a lower-case twin lies beside it; a name no file has is
// said with the path the player gave. The bundle's own files keep their
// lower-case lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_vantor.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

std::string Say(const std::string& text) {
  return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}

// A game whose room's creation code says text, then whether the bundle
// file "Level Data.TXT" is there: the bundle's files are named in lower case
// with '_' for blanks (level_data.txt), whatever the game file is called.
std::vector<uint8_t> SayingGame(const std::string& text) {
  return Game("room r0\n  creation_code\n" + Say(text) +
              "    push.s \"Level Data.TXT\"\n    conv.s.v\n    call.i file_exists 1\n"
              "    call.i show_debug_message 1\n    popz.v\n  end\nend\n");
}

// vantor run from the folder `from` (the working directory the player typed
// the name in) with its save area in folder/save, on the game named.
SRunResult RunNamed(const CTempFolder& folder, const std::string& from, const std::string& name) {
  return RunProgram(folder, {"env", "-C", from, VANTOR_BINARY, "--save-dir", folder.File("save"), "--max-frames", "1",
                             "--no-frame-limit", name});
}

struct SNameCase {
  const char* what;
  std::string written;  // the game file, below the test's folder
  std::string from;     // the working directory of the run, below the test's folder
  std::string named;    // as the player types it: relative to `from`, or below the test's folder when absolute
  bool absolute;
};

// Each game file under its own name, run by the name in both forms, a game
// file in a folder whose name holds capitals and blanks, and bundle folders
// (holding games/game.ios) named the same ways.
std::vector<SNameCase> NameCases() {
  std::vector<SNameCase> cases;
  for (const char* file : {"Map.ios", "MyGame.ios", "toString.ios", "my game.ios", "Spiel_Ä.ios", "abc.ios"}) {
    cases.push_back({file, file, "", file, false});
    cases.push_back({file, file, "", file, true});
  }
  cases.push_back({"in a folder of mixed case", "My Levels/Level Two.ios", "", "My Levels/Level Two.ios", false});
  cases.push_back({"from a folder below", "Level Two.ios", "Work Dir", "../Level Two.ios", false});
  cases.push_back({"a bundle folder", "My Bundle Ä/games/game.ios", "", "My Bundle Ä", false});
  cases.push_back({"a bundle folder absolute", "Games/My Bundle Ä/games/game.ios", "", "Games/My Bundle Ä/", true});
  return cases;
}

TEST(GameNames, TheGameNamedRunsUnderTheNameGiven) {
  for (const SNameCase& c : NameCases()) {
    SCOPED_TRACE(std::string(c.what) + (c.absolute ? " (absolute)" : " (relative)"));
    CTempFolder folder;
    WriteBytes(folder.File(c.written), SayingGame("ran " + c.written));
    WriteBytes(std::filesystem::path(folder.File(c.written)).replace_filename("level_data.txt"), {});
    const std::string from = folder.File(c.from);
    std::filesystem::create_directories(from);
    const SRunResult run = RunNamed(folder, from, c.absolute ? folder.File(c.named) : c.named);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ran " + c.written + "\n1\n") << run.err;
  }
}

// Abc.ios beside abc.ios (and the other way round): each name runs its own file.
TEST(GameNames, ALowerCaseTwinBesideTheGameIsNotRunInItsPlace) {
  for (const char* named : {"Abc.ios", "abc.ios", "My Game.ios", "my_game.ios"}) {
    SCOPED_TRACE(named);
    CTempFolder folder;
    for (const char* file : {"Abc.ios", "abc.ios", "My Game.ios", "my_game.ios"})
      WriteBytes(folder.File(file), SayingGame(std::string("ran ") + file));
    const SRunResult run = RunNamed(folder, folder.Path(), named);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("ran ") + named + "\n0\n") << run.err;
  }
}

// A name that no file has, even with a lower-case twin beside it, is said
// with the path given (and its absolute form), not a path of the save area.
TEST(GameNames, ANameNoFileHasIsSaidWithThePathGiven) {
  CTempFolder folder;
  WriteBytes(folder.File("map.ios"), SayingGame("ran map.ios"));
  WriteBytes(folder.File("my_game.ios"), SayingGame("ran my_game.ios"));
  for (const char* named : {"Map.ios", "my game.ios", "Spiel_Ä.ios"}) {
    SCOPED_TRACE(named);
    const SRunResult relative = RunNamed(folder, folder.Path(), named);
    EXPECT_EQ(relative.status, 1);
    EXPECT_EQ(relative.err, std::string("vantor: cannot find the game ") + named + " (" + folder.File(named) +
                                "): no such file or folder\n");
    EXPECT_EQ(relative.out, "");
    const SRunResult absolute = RunNamed(folder, folder.Path(), folder.File(named));
    EXPECT_EQ(absolute.status, 1);
    EXPECT_EQ(absolute.err, "vantor: cannot find the game " + folder.File(named) + ": no such file or folder\n");
    EXPECT_EQ(absolute.out, "");
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
