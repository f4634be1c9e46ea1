// Instances entering a room of layers are drawn there, whichever way they
// came in: a persistent instance carried into the next room (the common
// player or controller), through a room restart, back into a kept room, an
// instance changed into another object, and the instances of a loaded game.
// Each is seen in the last frame, read back from the offscreen context:
// its Draw event's square in the room and its Draw GUI event's square.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

// A filled square of the colour (0xBBGGRR) with its corner at (x, y).
std::string Square(double colour, const std::string& x, const std::string& y, double size) {
  const std::string right = x + Num(size) + "    add.v.v\n", bottom = y + Num(size) + "    add.v.v\n";
  return Do("draw_set_colour", {Num(colour)}) + Do("draw_rectangle", {x, y, right, bottom, Num(0)});
}

// Code run in the step of the frame given (global.t counts the keeper's steps).
std::string AtStep(const std::vector<std::pair<int, std::string>>& steps) {
  std::string code;
  int label = 0;
  for (const auto& [step, body] : steps) {
    const std::string skip = "skip" + std::to_string(label++);
    code += "    push.v global.t\n    push.i " + std::to_string(step) + "\n    cmp.i.v eq\n    bf " + skip + "\n" + body +
            skip + ":\n";
  }
  return code;
}

// Rooms of 64 x 48, each with layers (a placed instance of "filler", which
// draws nothing). The persistent keeper (depth -10, above the filler's
// layer) draws a red square of 8 at its position and a blue square of 6 at
// (0, 0) of the GUI; the lamp draws a green square of 8 at its position.
// The keeper's step counts the steps and runs the case's actions; the
// filler's step runs the filler's.
std::string EnteringGame(const std::string& keeperSteps, const std::string& fillerSteps, bool firstPersistent,
                         bool lampInFirst) {
  const std::string self = "    push.v self.x\n", selfY = "    push.v self.y\n";
  return "major 2\nwindow 64 48\n"
         "global_init\n    push.i 0\n    pop.v.i global.t\nend\n"
         "object keeper depth -10 persistent 1\n"
         "  event step\n    push.v global.t\n    push.i 1\n    add.i.v\n    pop.v.v global.t\n" + keeperSteps +
         "  end\n"
         "  event draw\n" + Square(255, self, selfY, 8) + "  end\n"
         "  event 8 64\n" + Square(16711680, Num(0), Num(0), 6) + "  end\n"
         "end\n"
         "object filler\n  event step\n" + fillerSteps + "  end\nend\n"
         "object lamp\n  event draw\n" + Square(65280, self, selfY, 8) + "  end\nend\n"
         "room first width 64 height 48 colour 0x404040" + std::string(firstPersistent ? " persistent 1" : "") + "\n"
         "  instance keeper 20 20\n  instance filler 0 40\n" +
         std::string(lampInFirst ? "  instance lamp 40 8\n" : "") +
         "end\n"
         "room second width 64 height 48 colour 0x404040\n  instance filler 0 40\nend\n";
}

struct SEnterCase {
  const char* what;
  std::string keeperSteps, fillerSteps;
  bool firstPersistent, lampInFirst;
  int frames;
  bool keeperShown;  // the keeper's squares are in the last frame
  bool lampShown;    // a lamp's square at (40, 8)
};

TEST(EnteringRooms, InstancesThatEnterARoomOfLayersAreDrawnInItsDrawAndDrawGUIEvents) {
  const std::string toSecond = Do("room_goto", {Num(1)}), toFirst = Do("room_goto", {Num(0)});
  const std::vector<SEnterCase> cases = {
      {"a persistent instance carried into a room that places instances", AtStep({{2, toSecond}}), "", false, false,
       5, true, false},
      {"carried again by a room restart", AtStep({{2, toSecond}, {3, Do("room_restart")}}), "", false, false, 6, true,
       false},
      {"back into the room that placed it, merged into the instance placed again", AtStep({{2, toSecond}, {3, toFirst}}),
       "", false, false, 6, true, false},
      {"back into a kept room, beside the room's own instances", AtStep({{2, toSecond}, {3, toFirst}}), "", true, true,
       6, true, true},
      {"a filler changed into a lamp", "",
       "    push.v global.t\n    push.i 2\n    cmp.i.v eq\n    bf done\n" +
           Do("instance_change", {"    push.i 2\n    conv.i.v\n", Num(1)}) + "    push.d 40\n    pop.v.d self.x\n" +
           "    push.d 8\n    pop.v.d self.y\n  done:\n",
       false, false, 5, true, true},
      {"a loaded game, saved in the first room and loaded in the second",
       // The save holds a count past every action, so that the loaded game does none again.
       AtStep({{2, "    push.i 100\n    pop.v.i global.t\n" + Do("game_save", {Str("save.dat")}) +
                       "    push.i 2\n    pop.v.i global.t\n"},
               {3, toSecond},
               {5, Do("game_load", {Str("save.dat")})}}),
       "",
       false, true, 8, true, true},
  };
  for (const SEnterCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"),
               Game(EnteringGame(c.keeperSteps, c.fillerSteps, c.firstPersistent, c.lampInFirst)));
    const SRunResult run = RunVantor(
        folder, {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", std::to_string(c.frames),
                 "--no-frame-limit", "--screenshot", folder.File("shot.png"), folder.File("game.ios")},
        0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
    ASSERT_EQ(run.status, 0) << run.err;
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out;
    const uint32_t room = 0x404040;
    EXPECT_EQ(image.Rgb(24, 24), c.keeperShown ? 0xFF0000u : room) << "the keeper's Draw event\n" << run.out;
    EXPECT_EQ(image.Rgb(3, 3), c.keeperShown ? 0x0000FFu : room) << "the keeper's Draw GUI event\n" << run.out;
    EXPECT_EQ(image.Rgb(44, 12), c.lampShown ? 0x00FF00u : room) << "a lamp\n" << run.out;
    EXPECT_EQ(image.Rgb(50, 30), room);
  }
}

}  }  // namespace
