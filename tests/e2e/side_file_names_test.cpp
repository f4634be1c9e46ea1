// The debug side file a game runs with, through the vantor binary and the
// IDE debugger's upload of it: the file named like the game file first
// (MyGame.ztdebug for MyGame.ios), then the bundle's lower-cased name
// (mygame.ztdebug); a lower-case twin game beside it (Abc.ios and abc.ios)
// keeps its own, and its side file never goes to the other game.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ide_client.h"
#include "ide_upload.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// A side file that says whose it is: a FORM holding one chunk the runner
// passes over, with the text in it.
std::vector<uint8_t> SideFileOf(const std::string& owner) {
  std::string text = owner;
  while (text.size() % 4 != 0) text += '\0';
  std::vector<uint8_t> f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'N', 'A', 'M', 'E', 0, 0, 0, 0};
  f.insert(f.end(), text.begin(), text.end());
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(12, uint32_t(text.size()));
  put(4, uint32_t(f.size() - 8));
  return f;
}

// A game that waits for the debugger on port.
std::vector<uint8_t> DebuggedGame(int port) {
  return Game("debugger on\ndebugger_port " + std::to_string(port) +
              "\nobject ctl\n  event step\n  end\nend\nroom r0 width 32 height 32\n  instance ctl 0 0\nend\n");
}

// Runs the game named from folder while an IDE reads the side file's
// upload; the side file's bytes it was sent, or "none" for the empty answer.
std::string SideFileSent(const CTempFolder& folder, const std::string& named, int port) {
  std::vector<uint8_t> reply;
  bool asked = false;
  std::thread ide([&] {
    CIdeClient client;
    if (!client.Connect(port)) return;
    std::vector<uint8_t> structure;
    asked = client.Ask(2, {}, structure) && client.Ask(21, {}, reply);
    FinishUnpaced(client);
  });
  const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "300", "env", "-C", folder.Path(), VANTOR_BINARY,
                                             "--save-dir", folder.File("save"), "--max-frames", "3000", named});
  ide.join();
  EXPECT_EQ(run.status, 0) << run.err;
  if (!asked || reply.size() < 12) return "no answer";
  if (reply.size() == 12 && NetProtocol::GetWord(reply.data() + 8) == 0) return "none";
  // The side file's text, after its FORM header and chunk header.
  if (reply.size() < 8 + 16) return "short";
  return std::string(reply.begin() + 8 + 16, reply.end()).c_str();
}

struct SSideCase {
  const char* what;
  std::vector<std::string> games, sideFiles;  // written beside each other; each side file says its own name
  std::string named;
  std::string expected;  // the side file sent, or "none"
};

TEST(SideFileNames, TheGameRunsWithTheSideFileNamedLikeIt) {
  const std::vector<SSideCase> cases = {
      {"its own name first", {"MyGame.ios"}, {"MyGame.ztdebug", "mygame.ztdebug"}, "MyGame.ios", "MyGame.ztdebug"},
      {"else the bundle's lower-case name", {"MyGame.ios"}, {"mygame.ztdebug"}, "MyGame.ios", "mygame.ztdebug"},
      {"a name in lower case", {"mygame.ios"}, {"mygame.ztdebug"}, "mygame.ios", "mygame.ztdebug"},
      {"a twin beside it", {"Abc.ios", "abc.ios"}, {"Abc.ztdebug", "abc.ztdebug"}, "Abc.ios", "Abc.ztdebug"},
      {"the twin itself", {"Abc.ios", "abc.ios"}, {"Abc.ztdebug", "abc.ztdebug"}, "abc.ios", "abc.ztdebug"},
      {"never the twin's", {"Abc.ios", "abc.ios"}, {"abc.ztdebug"}, "Abc.ios", "none"},
      {"the twin with its own", {"Abc.ios", "abc.ios"}, {"abc.ztdebug"}, "abc.ios", "abc.ztdebug"},
      {"the twin without one", {"Abc.ios", "abc.ios"}, {"Abc.ztdebug"}, "abc.ios", "none"},
  };
  for (const SSideCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    const int port = FreeLoopbackPort();
    for (const std::string& game : c.games) WriteBytes(folder.File(game), DebuggedGame(port));
    for (const std::string& side : c.sideFiles) WriteBytes(folder.File(side), SideFileOf(side));
    const std::string options = "[iOS]\nNewDebugger=1\n";
    WriteBytes(folder.File("options.ini"), std::vector<uint8_t>(options.begin(), options.end()));
    EXPECT_EQ(SideFileSent(folder, c.named, port), c.expected);
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
