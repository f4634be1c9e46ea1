// The passes of a frame, seen in the window's last frame: the window's clear
// is paid only where it can show (a post-draw pass that draws, an
// application surface that is not drawn over it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }
std::string Rect(uint32_t colour, double x1, double y1, double x2, double y2) {
  return Do("draw_set_colour", {N(colour)}) + Do("draw_rectangle", {N(x1), N(y1), N(x2), N(y2), N(0)});
}

SImage Shoot(const CTempFolder& folder, const std::string& text) {
  WriteBytes(folder.File("game.ios"), Game(text));
  const SRunResult run = RunOffscreenFrames(folder, 3, {"--screenshot", folder.File("shot.png")});
  EXPECT_EQ(run.status, 0) << run.err;
  SImage image;
  std::string error;
  EXPECT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
  return image;
}


TEST(DrawPasses, TheWindowsClearShowsWhereverTheApplicationSurfaceDoesNotCoverIt) {
  // Window colour red, room colour green; the post-draw pass draws a blue
  // square onto the window, under the application surface when that is drawn.
  struct SCase {
    const char* name;
    bool drawSurface, postDraw;
    uint32_t atSquare, elsewhere;
  };
  const SCase cases[] = {
      {"surface drawn over a drawing post-draw pass", true, true, 0x00FF00, 0x00FF00},
      {"surface drawn, nothing in post-draw", true, false, 0x00FF00, 0x00FF00},
      {"surface not drawn, a drawing post-draw pass", false, true, 0x0000FF, 0xFF0000},
      {"surface not drawn, nothing in post-draw", false, false, 0xFF0000, 0xFF0000},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    std::string text = "window 160 120\noption window_colour 0x0000FF\nobject painter\n  event create\n" +
                       Do("application_surface_draw_enable", {N(c.drawSurface ? 1 : 0)}) + "  end\n";
    if (c.postDraw) text += "  event 8 77\n" + Rect(0xFF0000, 10, 10, 49, 49) + "  end\n";
    text += "end\nroom r0 width 160 height 120 colour 0x00FF00\n  instance painter 0 0\nend\n";
    const SImage shot = Shoot(folder, text);
    ASSERT_EQ(shot.width, 160);
    EXPECT_EQ(shot.Rgb(30, 30), c.atSquare);
    EXPECT_EQ(shot.Rgb(100, 80), c.elsewhere);
  }
}

}  }  // namespace
