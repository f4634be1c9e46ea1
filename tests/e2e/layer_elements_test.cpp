// Layer elements drawn by the vantor program's offscreen context: a sprite
// background tiled across the room, a tilemap, a tile element and a sprite
// element, each on its own layer, and the cursor sprite over everything,
// compared with a reference picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }

// Pages: red, blue, green, yellow (one colour each). Sprites: "back" 16 x 16
// red with its origin at its middle (a background draws it from its corner),
// "dot" 8 x 8 blue, "sheet" 32 x 32 green. The tile set: 16 x 16 tiles of
// the yellow page, two a row.
// Layers, deepest first: Back (depth 300, the background tiled across only,
// moved to y 40 by the layer's offset), Tiles (200, a tilemap of 8 x 6 cells
// with tiles at cells (2, 2), (6, 1) and (1, 5) and frame-table entry 0 for
// tile 3 at (4, 4)), Assets (100, moved 4 right: a 12 x 12 part of "sheet"
// at (10, 70) and "dot" at (60, 44)); the room grey. The cursor sprite is
// "dot", drawn where the mouse is (the input file moves it to (100, 80)).
std::string ElementsGame() {
  std::vector<uint32_t> cells(48, 0);
  cells[2 * 8 + 2] = 1;
  cells[1 * 8 + 6] = 2;
  cells[5 * 8 + 1] = 1;
  cells[4 * 8 + 4] = 3;
  std::string cellText;
  for (uint32_t c : cells) cellText += " " + std::to_string(c);
  const std::string setUp =
      Do("layer_background_htiled", {Call("layer_background_get_id", {N(101)}), N(1)}) +
      Do("layer_y", {N(101), N(40)}) + Do("layer_x", {N(101), N(5)}) + Do("layer_x", {N(103), N(4)}) +
      "    push.i 1\n    pop.v.i self.cursor_sprite\n";
  return "major 2\nwindow 128 96\n"
         "texture png 32 32 fill 0xFF0000FF\n"
         "texture png 32 32 fill 0xFFFF0000\n"
         "texture png 32 32 fill 0xFF00FF00\n"
         "texture png 32 32 fill 0xFF00FFFF\n"
         "page_entry source 0 0 16 16 target 0 0 16 16 full 16 16 texture 0\n"
         "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 1\n"
         "page_entry source 0 0 32 32 target 0 0 32 32 full 32 32 texture 2\n"
         "sprite back size 16 16 origin 8 8 entries 0\n"
         "sprite dot size 8 8 entries 1\n"
         "sprite sheet size 32 32 entries 2\n"
         "background tiles size 32 32 texture 3 tile 16 16 columns 2 tiles 4 ids 0 1 2 0\n"
         "room main width 128 height 96 colour 0x404040\n  creation_code\n" + setUp + "  end\n"
         "  layer Back 101 300 background 0 0xFFFFFFFF\n"
         "  layer Tiles 102 200 tilemap 0 8 6" + cellText + "\n"
         "  layer Assets 103 100 assets\n"
         "  layer_tile 10 70 2 0 0 12 12 0xFFFFFFFF\n"
         "  layer_sprite s 1 60 44 0xFFFFFFFF\n"
         "end\n";
}

struct SPixelCase {
  int x, y;
  uint32_t rgb;  // 0xRRGGBB
  const char* what;
};

TEST(LayerElements, BackgroundTilemapTileAndSpriteElementsDrawInLayerOrder) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(ElementsGame()));
  const std::string input = "move 0 100 80\n";
  WriteBytes(folder.File("input.txt"), std::vector<uint8_t>(input.begin(), input.end()));
  const SRunResult run = RunOffscreenFrames(folder, 2, {"--input", folder.File("input.txt"),
                                      "--screenshot", folder.File("shot.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("Error attempting"), std::string::npos) << run.out;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
  ASSERT_EQ(image.width, 128);
  ASSERT_EQ(image.height, 96);
  const std::vector<SPixelCase> cases = {
      {2, 41, 0xFF0000, "the background band at the window's left edge"},
      {125, 54, 0xFF0000, "the background band at its right edge"},
      {64, 38, 0x404040, "above the band: the room colour"},
      {64, 57, 0x404040, "below the band"},
      {36, 36, 0xFFFF00, "tile cell (2, 2) over the band's row"},
      {40, 44, 0xFFFF00, "tile cell (2, 2) in front of the background"},
      {100, 20, 0xFFFF00, "tile cell (6, 1)"},
      {20, 88, 0xFFFF00, "tile cell (1, 5)"},
      {72, 72, 0x404040, "cell (4, 4): frame-table entry 0 draws nothing"},
      {15, 75, 0x00FF00, "the tile element, 4 right of its position"},
      {11, 75, 0x404040, "left of the moved tile element"},
      {25, 81, 0x00FF00, "the tile element's last column"},
      {27, 75, 0x404040, "right of its 12 columns"},
      {66, 47, 0x0000FF, "the sprite element over the band"},
      {63, 47, 0xFF0000, "the band left of the moved sprite"},
      {101, 81, 0x0000FF, "the cursor sprite at the mouse"},
      {107, 87, 0x0000FF, "the cursor sprite's last pixel"},
      {99, 84, 0x404040, "left of the cursor sprite"},
  };
  for (const SPixelCase& c : cases) {
    const uint8_t* p = image.At(c.x, c.y);
    const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    EXPECT_EQ(rgb, c.rgb) << c.what << " at " << c.x << "," << c.y;
  }
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/layer_elements.png";
  const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
  if (update && std::string(update) == "1")
    std::filesystem::copy_file(folder.File("shot.png"), reference, std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(Image_CompareFiles(folder.File("shot.png"), reference, 2, 4, error)) << error;
}

}  }  // namespace
