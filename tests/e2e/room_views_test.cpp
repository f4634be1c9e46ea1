// Rooms drawn through the vantor program's offscreen context: two views of
// one room side by side in the application surface, a layer's colour
// background, a tilemap, instances drawing shapes, and a GUI pass over
// everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }
std::string SetView(const char* variable, int slot, double value) {
  return Num(value) + "    push.i " + std::to_string(slot) + "\n    pop.v.v self." + variable + "[]\n";
}
std::string Rect(uint32_t colour, double x1, double y1, double x2, double y2) {
  return Do("draw_set_colour", {N(colour)}) + Do("draw_rectangle", {N(x1), N(y1), N(x2), N(y2), N(0)});
}

// The game of these tests: a 1280 x 480 room, red at its left end and blue
// at its right end, seen by view 0 (room 0..640) and view 1 (room
// 640..1280) side by side, ports of portWidth x portHeight; a GUI rectangle
// near the window's bottom right. With cameras each view gets a camera of
// its rectangle; with layers the painter sits on a layer in front of a
// tilemap (tiles at room x 160 and 1120) and a grey background element.
struct SGameOptions {
  int major = 2;
  bool cameras = true;
  bool layers = false;
  int windowWidth = 640, windowHeight = 480;
  int portWidth = 320, portHeight = 480;
};

std::string ViewsGame(const SGameOptions& o) {
  std::string views = "    push.i 1\n    pop.v.i self.view_enabled\n";
  for (int slot = 0; slot < 2; ++slot) {
    views += SetView("view_visible", slot, 1) + SetView("view_xview", slot, 640 * slot) +
             SetView("view_yview", slot, 0) + SetView("view_wview", slot, 640) + SetView("view_hview", slot, 480) +
             SetView("view_xport", slot, o.portWidth * slot) + SetView("view_yport", slot, 0) +
             SetView("view_wport", slot, o.portWidth) + SetView("view_hport", slot, o.portHeight);
    if (o.cameras)
      views += Call("camera_create_view", {N(640 * slot), N(0), N(640), N(480)}) + "    push.i " +
               std::to_string(slot) + "\n    pop.v.v self.view_camera[]\n";
  }
  std::string text = "major " + std::to_string(o.major) + "\nwindow " + std::to_string(o.windowWidth) + " " +
                     std::to_string(o.windowHeight) + "\n"
                     "texture png 32 32 fill 0xFFFF00FF\n"
                     "background tiles size 32 32 texture 0 tile 16 16 columns 2 tiles 4\n"
                     "object painter\n  event draw\n" + Rect(0x0000FF, 0, 0, 99, 99) +
                     Rect(0xFF0000, 1180, 0, 1279, 99) + "  end\n  event 8 64\n" +
                     Rect(0x00FFFF, 600, 440, 629, 469) + "  end\nend\n"
                     "room main width 1280 height 480 colour 0x00FF00\n  instance painter 10 10\n  creation_code\n" +
                     views + "  end\n";
  if (o.layers) {
    // A row of 80 cells of 16 x 16: tiles at columns 10 and 70 only.
    std::string cells;
    for (int c = 0; c < 80; ++c) cells += (c == 10 || c == 70) ? " 1" : " 0";
    text += "  layer Things 100 0 instances 100001\n  layer Back 101 100 background -1 0xFF808080\n"
            "  layer Tiles 102 50 tilemap 0 80 1" + cells + "\n";
  }
  return text + "end\n";
}

SImage RunAndShoot(const CTempFolder& folder, const std::string& text, const char* reference = nullptr) {
  WriteBytes(folder.File("game.ios"), Game(text));
  const SRunResult run = RunOffscreenFrames(folder, 3, {"--screenshot", folder.File("shot.png")});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string error;
  if (reference) {
    const std::string path = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/" + reference;
    EXPECT_TRUE(Image_CompareFiles(folder.File("shot.png"), path, 2, 4, error)) << error;
  }
  SImage image;
  EXPECT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
  return image;
}

struct SPixelCase {
  int x, y;
  uint32_t rgb;  // 0xRRGGBB
  const char* what;
};

void ExpectPixels(const SImage& image, int width, int height, const std::vector<SPixelCase>& cases) {
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  for (const SPixelCase& c : cases) {
    const uint8_t* p = image.At(c.x, c.y);
    const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    EXPECT_EQ(rgb, c.rgb) << c.what << " at " << c.x << "," << c.y;
  }
}

// Views without cameras (version-1 content): each 640 x 480 view at half
// width into its 320 x 480 port.
TEST(RoomViews, TwoViewsSideBySideWithTheGUIOnTop) {
  CTempFolder folder;
  SGameOptions options;
  options.major = 1;
  options.cameras = false;
  const SImage image = RunAndShoot(folder, ViewsGame(options));
  ExpectPixels(image, 640, 480,
               {
                   {20, 20, 0xFF0000, "the left end of the room in view 0"},
                   {20, 150, 0x00FF00, "the room colour in view 0"},
                   // Room x 1180..1279 is 540..639 in view 1, half width from port x 320.
                   {320 + 300, 20, 0x0000FF, "the right end of the room in view 1"},
                   {320 + 20, 20, 0x00FF00, "the room colour in view 1"},
                   {610, 450, 0xFFFF00, "the GUI rectangle in window pixels"},
               });
}

// Two 320 x 240 ports in a 1280 x 480 application surface: scales 2 and 2,
// the second view drawn at (640, 0, 640, 480).
TEST(RoomViews, PortsAreScaledToFillTheApplicationSurface) {
  CTempFolder folder;
  SGameOptions options;
  options.windowWidth = 1280;
  options.portHeight = 240;
  const SImage image = RunAndShoot(folder, ViewsGame(options));
  ExpectPixels(image, 1280, 480,
               {
                   {50, 50, 0xFF0000, "the left end of the room at full size"},
                   {50, 300, 0x00FF00, "view 0 fills the height"},
                   {1200, 50, 0x0000FF, "the right end of the room at full size"},
                   {700, 300, 0x00FF00, "view 1 from x 640"},
                   {610, 450, 0xFFFF00, "the GUI rectangle"},
               });
}

// After the GUI pass of the second frame: a part of the window saved past
// its left edge, and a room pixel read through view 0.
TEST(RoomViews, ScreenSavePartAndGetPixelReadTheDrawnFrame) {
  CTempFolder folder;
  const std::string readBack = "  event 8 75\n" + Do("screen_save_part", {Str("part.png"), N(-10), N(0), N(20), N(30)}) +
                               Do("screen_save_part", {Str("none.png"), N(-10), N(0), N(5), N(30)}) +
                               Show(Call("draw_getpixel", {N(20), N(20)})) +
                               Show(Call("draw_getpixel_ext", {N(20), N(20)})) + "  end\n";
  SGameOptions options;
  options.major = 1;
  options.cameras = false;
  std::string text = ViewsGame(options);
  text.replace(text.find("end\nroom main"), 4, readBack + "end\n");
  WriteBytes(folder.File("game.ios"), Game(text));
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", "2",
                                            "--no-frame-limit", folder.File("game.ios")});
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  EXPECT_EQ(run.status, 0) << run.err;
  // Red, opaque: room (20, 20) lies at window (10, 20) through view 0.
  EXPECT_NE(run.out.find("\n255\n4278190335\n"), std::string::npos) << run.out;
  std::string part, none;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.File("save"))) {
    if (entry.path().filename() == "part.png") part = entry.path().string();
    if (entry.path().filename() == "none.png") none = entry.path().string();
  }
  EXPECT_TRUE(none.empty());
  ASSERT_FALSE(part.empty()) << run.out << run.err;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(part, image, error)) << error;
  EXPECT_EQ(image.width, 10);
  EXPECT_EQ(image.height, 30);
  EXPECT_EQ(image.At(5, 5)[0], 255);
  EXPECT_EQ(image.At(5, 5)[1], 0);
  EXPECT_EQ(image.At(5, 5)[3], 255);
}

// Version-2 content: the views draw through their cameras, the room through
// its layers.
TEST(RoomViews, LayersDrawTheirColourBackgroundTilemapAndInstancesThroughCameras) {
  CTempFolder folder;
  SGameOptions options;
  options.layers = true;
  const SImage image = RunAndShoot(folder, ViewsGame(options), "room_views_layers.png");
  ExpectPixels(image, 640, 480,
               {
                   {20, 20, 0xFF0000, "the instance over the background"},
                   {100, 200, 0x808080, "the colour background element"},
                   // Room (160..176, 0..16) at half width; room (1120..1136, 0..16) in view 1.
                   {84, 8, 0xFF00FF, "the tile in view 0"},
                   {320 + 244, 8, 0xFF00FF, "the tile in view 1"},
                   {92, 8, 0x808080, "beside the tile"},
                   {320 + 300, 20, 0x0000FF, "the instance in view 1"},
                   {610, 450, 0xFFFF00, "the GUI rectangle"},
               });
}

// Views switched on with none visible draw nothing of the room, yet the
// pre-draw, post-draw and GUI passes run, each frame in that order.
TEST(RoomViews, WithViewsOnAndNoneVisibleOnlyThePassesRun) {
  std::string events;
  for (const auto& [subtype, name] : std::vector<std::pair<int, std::string>>{
           {0, "draw"}, {72, "begin"}, {73, "end"}, {76, "pre"}, {77, "post"}, {64, "gui"}, {74, "gui begin"}})
    events += "  event 8 " + std::to_string(subtype) + "\n" + Show(Str("pass " + name)) + "  end\n";
  const std::string game = "major 1\nwindow 320 240\nobject o\n" + events +
                           "end\nroom r width 320 height 240\n  instance o 0 0\n  creation_code\n"
                           "    push.i 1\n    pop.v.i self.view_enabled\n  end\nend\n";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunOffscreenFrames(folder, 2);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("pass ", 0) == 0) lines.push_back(line.substr(5));
  const std::vector<std::string> frame = {"pre", "post", "gui begin", "gui"};
  std::vector<std::string> expected = frame;
  expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(lines, expected) << run.out;
}

}  }  // namespace
