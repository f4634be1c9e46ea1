// A window that the desktop resizes (a tiling window manager, a maximise)
// draws the game over its whole new size, letterboxed as the game area is,
// and the mouse maps through the same picture: a window point over a room
// point gives that room point in mouse_x and mouse_y. Under a virtual
// display, resized from outside (x11_window.py, through the X library).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// A room of 320 x 240 (grey) with a red square of 20 at (100, 50); the
// caption "ready" tells that the game runs in its window. Once the
// display is no longer 320 wide the painter waits ten steps, prints the
// display's size and the mouse's room position, and goes to a room whose
// creation code ends the -headless run.
std::string PainterGame() {
  const std::string report = Print({Str("display"), Call("window_get_width"), Call("window_get_height"), Str("mouse"),
                                    Var("self.mouse_x"), Var("self.mouse_y")}) +
                             Drop(Call("room_goto", {Num(1)}));
  return "window 320 240\n"
         "object painter\n  event create\n    push.i 0\n    pop.v.i self.seen\n" +
         Drop(Call("window_set_caption", {Str("ready")})) + "  end\n"
         "  event step\n"
         "    push.v self.seen\n    push.i 0\n    cmp.i.v gt\n    bt counting\n" +
         Call("window_get_width") + "    push.i 320\n    cmp.i.v eq\n    bt done\n"
         "  counting:\n    push.v self.seen\n    push.i 1\n    add.i.v\n    pop.v.v self.seen\n"
         "    push.v self.seen\n    push.i 10\n    cmp.i.v eq\n    bf done\n" + report +
         "  done:\n  end\n"
         "  event draw\n" + Drop(Call("draw_set_colour", {Num(255)})) +
         Drop(Call("draw_rectangle", {Num(100), Num(50), Num(119), Num(69), Num(0)})) + "  end\nend\n"
         "room r0 width 320 height 240 colour 0x404040\n  instance painter 0 0\nend\n"
         "room r1 width 320 height 240 colour 0x404040\n  creation_code\n" +
         Drop(Call("show_debug_message", {Str("resized")})) + "  end\nend\n";
}

struct SResizeCase {
  const char* what;
  const char* windowFlags;  // 16 keeps the game's aspect: bars where the window's differs
  int width, height;        // the window's new size
  int left;                 // the game area's left edge in it
};

TEST(WindowResize, TheDrawingAndTheMouseFollowTheWindowsNewSize) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const SResizeCase cases[] = {{"twice the game's size", "0", 640, 480, 0},
                               {"wider, the aspect kept: bars left and right", "16", 800, 480, 80}};
  for (const SResizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    std::string game = PainterGame();
    game.replace(0, std::string("window 320 240").size(), std::string("window 320 240 ") + c.windowFlags);
    WriteBytes(folder.File("game.ios"), Game(game));
    // The window is resized and the pointer put on the square's window
    // position (room (110, 60) at twice the size); the run paces itself,
    // with a guard of 100 s (a loaded machine starts slowly).
    const std::string resize = "python3 \"$0\" resize ready " + std::to_string(c.width) + " " +
                               std::to_string(c.height) + " " + std::to_string(c.left + 220) + " 120 & exec \"$@\"";
    const SRunResult run = RunProgram(
        folder,
        UnderXvfb({"sh", "-c", resize, std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/x11_window.py", VANTOR_BINARY,
                   "--window", "--save-dir", folder.File("save"), "--max-frames", "6000", "--screenshot",
                   folder.File("shot.png"), folder.File("game.ios"), "-headless"}),
        0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
    EXPECT_NE(run.out.find("display " + size + " mouse 110 60\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("resized\n"), std::string::npos) << run.out;
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const int l = c.left;
    const struct {
      int x, y;
      bool room;  // else the square
      const char* what;
    } pixels[] = {{l + 220, 120, false, "the square, at twice its room position"},
                  {l + 237, 137, false, "the square's far corner"},
                  {l + 196, 96, true, "above and left of the square"},
                  {l + 600, 440, true, "the room's far corner"},
                  {l + 10, 470, true, "the room's bottom left"}};
    for (const auto& p : pixels) EXPECT_EQ(image.Rgb(p.x, p.y), p.room ? 0x404040u : 0xFF0000u) << p.what;
    // The bars, outside the game area.
    if (l > 0) {
      EXPECT_NE(image.Rgb(l / 2, 240), 0x404040u);
      EXPECT_NE(image.Rgb(c.width - l / 2, 240), 0x404040u);
    }
  }
}

}  }  // namespace
