// The game the player names on vantor's command line, through the vantor
// binary: a game file whose name holds capitals, blanks or letters beyond
// ASCII, given relative to the working directory or absolute, runs under the
// name given, as does a bundle folder whose own path holds them; the game
// named runs when a lower-case twin lies beside it; a name no file has is
// said with the path the player gave. The bundle's own files keep their
// lower-case lookup.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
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

// A path through a link: L leads to real/deep, and L/../MyGame.ios is
// real/MyGame.ios as the kernel finds it, not MyGame.ios beside L (a decoy
// lies there in half the runs); the bundle's files are real's. A bundle
// folder named through the link the same way; a name no file has through
// the link is said as typed.
TEST(GameNames, APathThroughALinkRunsWhatTheKernelFinds) {
  for (const bool decoy : {false, true}) {
    for (const char* named : {"L/../MyGame.ios", "L/../Bundle", "L/../Bundle/"}) {
      for (const bool absolute : {false, true}) {
        SCOPED_TRACE(std::string(named) + (decoy ? " beside a decoy" : "") + (absolute ? " (absolute)" : ""));
        CTempFolder folder;
        std::filesystem::create_directories(folder.File("real/deep"));
        std::filesystem::create_directory_symlink("real/deep", folder.File("L"));
        WriteBytes(folder.File("real/MyGame.ios"), SayingGame("ran real"));
        WriteBytes(folder.File("real/level_data.txt"), {});
        WriteBytes(folder.File("real/Bundle/games/game.ios"), SayingGame("ran real"));
        WriteBytes(folder.File("real/Bundle/games/level_data.txt"), {});
        if (decoy) {
          WriteBytes(folder.File("MyGame.ios"), SayingGame("ran the decoy"));
          WriteBytes(folder.File("Bundle/games/game.ios"), SayingGame("ran the decoy"));
        }
        const SRunResult run = RunNamed(folder, folder.Path(), absolute ? folder.File(named) : named);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "ran real\n1\n") << run.err;
      }
    }
  }
  CTempFolder folder;
  std::filesystem::create_directories(folder.File("real/deep"));
  std::filesystem::create_directory_symlink("real/deep", folder.File("L"));
  const SRunResult missing = RunNamed(folder, folder.Path(), "L/../Missing.ios");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "vantor: cannot find the game L/../Missing.ios (" + folder.File("L/../Missing.ios") +
                             "): no such file or folder\n");
  // A damaged game found through the link, and a bundle folder's, are said as typed.
  const std::vector<uint8_t> damaged = {'F', 'O', 'R', 'M', 'x', 'x', 'x', 'x'};
  WriteBytes(folder.File("real/Bad.ios"), damaged);
  WriteBytes(folder.File("real/Bad Bundle/games/game.ios"), damaged);
  for (const std::string named : {"L/../Bad.ios", "L/../Bad Bundle/games/game.ios"}) {
    const std::string typed = named == "L/../Bad.ios" ? named : "L/../Bad Bundle";
    const SRunResult bad = RunNamed(folder, folder.Path(), typed);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Error on load\nThe game file " + named + " is damaged: "), std::string::npos) << bad.err;
  }
}

// A game that is neither a file nor a folder (a fifo, a link to one, a
// socket, a device, or one of them as a bundle folder's game) is refused at
// once, said with the path typed; nothing waits on a fifo. Beside a game, an
// options file or a debug side file that is a fifo is passed over and the
// game runs. A run that waited would be ended by the timeout and fail.
TEST(GameNames, AGameThatIsNeitherAFileNorAFolderIsRefusedAtOnce) {
  struct SSpecialCase {
    const char* what;
    std::string named;  // relative to the test's folder
    std::string error;  // after "vantor: "; $ stands for the test's folder
  };
  const std::vector<SSpecialCase> cases = {
      {"a fifo", "Game.ios", "cannot run the game Game.ios ($/Game.ios): it is a fifo, not a game file or a bundle folder"},
      {"a link to a fifo", "Link.ios",
       "cannot run the game Link.ios ($/Link.ios): it is a fifo, not a game file or a bundle folder"},
      {"a socket", "Socket.ios",
       "cannot run the game Socket.ios ($/Socket.ios): it is a socket, not a game file or a bundle folder"},
      {"a device", "/dev/null", "cannot run the game /dev/null: it is a device, not a game file or a bundle folder"},
      {"a bundle folder's game", "Bundle",
       "the folder Bundle ($/Bundle) holds no game: $/Bundle/games/game.ios is a fifo, not a file"},
  };
  CTempFolder folder;
  ASSERT_EQ(mkfifo(folder.File("Game.ios").c_str(), 0644), 0);
  std::filesystem::create_symlink("Game.ios", folder.File("Link.ios"));
  std::filesystem::create_directories(folder.File("Bundle/games"));
  ASSERT_EQ(mkfifo(folder.File("Bundle/games/game.ios").c_str(), 0644), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder.File("Socket.ios");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listener);
  for (const SSpecialCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "120", "env", "-C", folder.Path(),
                                               VANTOR_BINARY, "--max-frames", "1", "--no-frame-limit", c.named});
    std::string error = "vantor: " + c.error + "\n";
    for (size_t at; (at = error.find('$')) != std::string::npos;) error.replace(at, 1, folder.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.out, "");
  }
  for (const char* beside : {"options.ini", "MyGame.ztdebug", "mygame.ztdebug"}) {
    SCOPED_TRACE(std::string("a fifo as ") + beside);
    CTempFolder game;
    WriteBytes(game.File("MyGame.ios"), SayingGame("ran MyGame.ios"));
    ASSERT_EQ(mkfifo(game.File(beside).c_str(), 0644), 0);
    const SRunResult run = RunProgram(game, {"timeout", "-s", "KILL", "120", "env", "-C", game.Path(), VANTOR_BINARY,
                                             "--save-dir", game.File("save"), "--max-frames", "1", "--no-frame-limit",
                                             "MyGame.ios"});
    // The side file named like the game is opened and refused at once, and says so.
    const std::string refused = beside == std::string("MyGame.ztdebug")
                                    ? "Unable to open file " + game.File(beside) + " (not a regular file)\n"
                                    : "";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, refused + "ran MyGame.ios\n0\n") << run.err;
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
