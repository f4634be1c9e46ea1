// Rooms drawn through the vantor program's offscreen context: two views of
// one room side by side in the application surface, a layer's colour
// background, a tilemap, instances drawing shapes, and a GUI pass over
// everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

// A 1280 x 480 room: red at its left end, blue at its right end, seen by
// view 0 (room 0..640) in the left half of the window and view 1 (room
// 640..1280) in the right half, each at half size in the top half.
std::string ViewsGame(bool layers) {
  std::string views = "    push.i 1\n    pop.v.i self.view_enabled\n";
  for (int slot = 0; slot < 2; ++slot) {
    views += SetView("view_visible", slot, 1) + SetView("view_xview", slot, 640 * slot) + SetView("view_yview", slot, 0) +
             SetView("view_wview", slot, 640) + SetView("view_hview", slot, 480) +
             SetView("view_xport", slot, 320 * slot) + SetView("view_yport", slot, 0) +
             SetView("view_wport", slot, 320) + SetView("view_hport", slot, 240);
  }
  std::string text =
      "object painter\n  event draw\n" + Rect(0x0000FF, 0, 0, 99, 99) + Rect(0xFF0000, 1180, 0, 1279, 99) +
      "  end\n  event 8 64\n" + Rect(0x00FFFF, 600, 440, 629, 469) + "  end\nend\n"
      "room main width 1280 height 480 colour 0x00FF00\n  instance painter 10 10\n  creation_code\n" + views +
      "  end\n";
  if (layers) {
    // A row of 80 cells of 16 x 16: tiles at columns 10 and 70 only.
    std::string cells;
    for (int c = 0; c < 80; ++c) cells += (c == 10 || c == 70) ? " 1" : " 0";
    text += "  layer Things 100 0 instances 100001\n  layer Back 101 100 background -1 0xFF808080\n"
            "  layer Tiles 102 50 tilemap 0 80 1" + cells + "\n";
  }
  return "texture png 32 32 fill 0xFFFF00FF\n"
         "background tiles size 32 32 texture 0 tile 16 16 columns 2 tiles 4\n" + text + "end\n";
}

SImage RunAndShoot(const CTempFolder& folder, const std::string& text, const char* reference = nullptr) {
  WriteBytes(folder.File("game.ios"), Game(text));
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, {"--offscreen", "--max-frames", "3", "--no-frame-limit", "--screenshot",
                                            folder.File("shot.png"), folder.File("game.ios")});
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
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

void ExpectPixels(const SImage& image, const std::vector<SPixelCase>& cases) {
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  for (const SPixelCase& c : cases) {
    const uint8_t* p = image.At(c.x, c.y);
    const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    EXPECT_EQ(rgb, c.rgb) << c.what << " at " << c.x << "," << c.y;
  }
}

TEST(RoomViews, TwoViewsSideBySideWithTheGUIOnTop) {
  CTempFolder folder;
  const SImage image = RunAndShoot(folder, ViewsGame(false));
  ExpectPixels(image, {
                          {20, 20, 0xFF0000, "the left end of the room in view 0"},
                          {100, 100, 0x00FF00, "the room colour in view 0"},
                          // Room x 1180..1279 is 540..639 in view 1, half size from port x 320.
                          {320 + 280, 20, 0x0000FF, "the right end of the room in view 1"},
                          {320 + 20, 20, 0x00FF00, "the room colour in view 1"},
                          {610, 450, 0xFFFF00, "the GUI rectangle in window pixels"},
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
  std::string text = ViewsGame(false);
  text.replace(text.find("end\nroom main"), 4, readBack + "end\n");
  WriteBytes(folder.File("game.ios"), Game(text));
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", "2",
                                            "--no-frame-limit", folder.File("game.ios")});
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  EXPECT_EQ(run.status, 0) << run.err;
  // Red, opaque: room (20, 20) lies at window (10, 10) through view 0.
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

TEST(RoomViews, LayersDrawTheirColourBackgroundBehindInstances) {
  CTempFolder folder;
  const SImage image = RunAndShoot(folder, ViewsGame(true), "room_views_layers.png");
  ExpectPixels(image, {
                          {20, 20, 0xFF0000, "the instance over the background"},
                          {100, 100, 0x808080, "the colour background element"},
                          // Room (160..176, 0..16) at half size; room (1120..1136, 0..16) in view 1.
                          {84, 4, 0xFF00FF, "the tile in view 0"},
                          {320 + 244, 4, 0xFF00FF, "the tile in view 1"},
                          {92, 4, 0x808080, "beside the tile"},
                          {320 + 280, 20, 0x0000FF, "the instance in view 1"},
                          {610, 450, 0xFFFF00, "the GUI rectangle"},
                      });
}

}  }  // namespace
