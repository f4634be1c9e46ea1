// vantor --screenshot FILE writes the last frame drawn however the run ends:
// -headless after a room's creation code, --max-frames, a fatal error, a
// run that went on into another game; offscreen and in a window. A run that
// drew no frame says so on standard error and fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const std::pair<std::string, std::string> kGles2 = {"MESA_GLES_VERSION_OVERRIDE", "2.0"};

// Rooms of 32 x 24: "one" (grey 0x40) with the ticker, whose step runs the
// action at its third step; "two" (grey 0x80) with a creation code. With
// firstCode room one has a creation code too; firstColour is room one's.
std::string TickerGame(const std::string& action, bool firstCode = false, const std::string& firstColour = "0x404040") {
  const std::string code = "  creation_code\n" + Drop(Call("show_debug_message", {Str("room code")})) + "  end\n";
  return "window 32 24\n"
         "global_init\n    push.i 0\n    pop.v.i global.t\nend\n"
         "object ticker\n  event step\n"
         "    push.v global.t\n    push.i 1\n    add.i.v\n    pop.v.v global.t\n"
         "    push.v global.t\n    push.i 3\n    cmp.i.v eq\n    bf done\n" + action + "  done:\n  end\nend\n"
         "room one width 32 height 24 colour " + firstColour + "\n  instance ticker 0 0\n" + (firstCode ? code : "") + "end\n"
         "room two width 32 height 24 colour 0x808080\n" + code + "end\n";
}

struct SEndCase {
  const char* what;
  std::string game;
  std::vector<std::string> options;  // before the game; "-headless" goes after it
  bool headless;
  int status;
  uint32_t shown;   // the grey level of the frame written; 0: none written
};

std::vector<SEndCase> EndCases() {
  const std::string toTwo = Drop(Call("room_goto", {Num(1)}));
  const std::string fatal = "    push.v self.never_set\n    popz.v\n";
  const std::string otherGame = Drop(Call("ztw_player_run", {Str("b.ios"), Str(""), Num(0), Num(0)}));
  return {
      {"-headless after the second room's creation code", TickerGame(toTwo), {"--max-frames", "100"}, true, 0, 0x40},
      {"--max-frames", TickerGame(""), {"--max-frames", "5"}, false, 0, 0x40},
      {"a fatal error", TickerGame(fatal), {"--max-frames", "100"}, false, 255, 0x40},
      {"another game run to its --max-frames", TickerGame(otherGame), {"--max-frames", "5"}, false, 0, 0x80},
      {"-headless before the first frame", TickerGame("", true), {"--max-frames", "100"}, true, 1, 0},
      {"--max-frames 0", TickerGame(""), {"--max-frames", "0"}, false, 1, 0},
  };
}

void CheckShot(const CTempFolder& folder, const SEndCase& c, const SRunResult& run) {
  EXPECT_EQ(run.status, c.status) << run.err << run.out;
  if (c.shown == 0) {
    EXPECT_FALSE(std::filesystem::exists(folder.File("shot.png")));
    EXPECT_NE(run.err.find("vantor: no screenshot written to " + folder.File("shot.png") + ": no frame was drawn\n"),
              std::string::npos)
        << run.err;
    return;
  }
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << "\n" << run.err << run.out;
  ASSERT_EQ(image.width, 32);
  const uint8_t* p = image.At(16, 12);
  EXPECT_EQ(p[0], c.shown);
  EXPECT_EQ(p[1], c.shown);
  EXPECT_EQ(p[2], c.shown);
}

std::vector<std::string> Arguments(const CTempFolder& folder, const SEndCase& c, std::vector<std::string> host) {
  WriteBytes(folder.File("game.ios"), Game(c.game));
  // The other game, where ztw_player_run looks for it.
  WriteBytes(folder.File("save/b.ios"), Game(TickerGame("", false, "0x808080")));
  for (const std::string& o : c.options) host.push_back(o);
  for (const std::string& o : {std::string("--no-frame-limit"), std::string("--save-dir"), folder.File("save"),
                               std::string("--screenshot"), folder.File("shot.png"), folder.File("game.ios")})
    host.push_back(o);
  if (c.headless) host.push_back("-headless");
  return host;
}

TEST(Screenshot, TheLastFrameDrawnIsWrittenHoweverAnOffscreenRunEnds) {
  for (const SEndCase& c : EndCases()) {
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    CheckShot(folder, c, RunVantor(folder, Arguments(folder, c, {"--offscreen"}), 0, {kGles2}));
  }
}

TEST(Screenshot, TheLastFrameDrawnIsWrittenHoweverARunInAWindowEnds) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  for (const SEndCase& c : EndCases()) {
    // A window shows its start-up frames before the game runs: a frame is always drawn.
    if (c.shown == 0) continue;
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    // The error's message box is answered at once.
    WriteBytes(folder.File("answers.txt"), std::vector<uint8_t>{'o', 'k', '\n'});
    std::vector<std::string> command = UnderXvfb({VANTOR_BINARY});
    for (const std::string& a : Arguments(folder, c, {"--window", "--answers", folder.File("answers.txt")}))
      command.push_back(a);
    CheckShot(folder, c, RunProgram(folder, command, 0, {kGles2}));
  }
}

// Closed as its close button does, once the game has drawn a few frames
// (its caption says so).
TEST(Screenshot, TheLastFrameDrawnIsWrittenWhenTheWindowIsClosed) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  // The game's end says how many steps it ran: far fewer than the guard's.
  std::string game = TickerGame(Drop(Call("window_set_caption", {Str("drawn")})));
  game.insert(game.find("  event step\n"),
              "  event other 3\n" + Print({Str("steps"), Var("global.t")}) + "  end\n");
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunProgram(
      folder,
      UnderXvfb({"sh", "-c", "python3 \"$0\" close drawn & exec \"$@\"",
                 std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/x11_window.py", VANTOR_BINARY, "--window", "--max-frames",
                 "1200", "--save-dir", folder.File("save"), "--screenshot", folder.File("shot.png"),
                 folder.File("game.ios")}),
      0, {kGles2});
  CheckShot(folder, {"closed", "", {}, false, 0, 0x40}, run);
  const size_t steps = run.out.find("steps ");
  ASSERT_NE(steps, std::string::npos) << run.out;
  EXPECT_LT(std::stoi(run.out.substr(steps + 6)), 600) << run.out << run.err;
}

}  }  // namespace
