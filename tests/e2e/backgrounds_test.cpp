// Backgrounds of the game file through the vantor binary: the table's
// queries, asset lookups, a record without a texture-page entry, and the
// tile sets that tilemaps check their tiles against.
#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show() { return "  call.i show_debug_message 1\n  popz.v\n"; }
std::string Text(const char* text) { return std::string("  push.s \"") + text + "\"\n  conv.s.v\n"; }
std::string Number(int n) { return "  push.d " + std::to_string(n) + "\n  conv.d.v\n"; }

const char* const kBackgrounds =
    "background bg_sky size 320 200 tile 16 16 tiles 4\n"
    "background bg_bare page 0\n";

TEST(Backgrounds, TableAnswersFromTheFileAtEveryFormatLevel) {
  const std::string code = Number(0) + "  call.i background_exists 1\n" + Show() +       //
                           Number(2) + "  call.i background_exists 1\n" + Show() +       //
                           Number(1) + "  call.i background_get_name 1\n" + Show() +     //
                           Number(0) + "  call.i background_get_width 1\n" + Show() +    //
                           Number(0) + "  call.i background_get_height 1\n" + Show() +   //
                           Number(1) + "  call.i background_exists 1\n" + Show() +       //
                           Number(1) + "  call.i background_get_width 1\n" + Show() +    //
                           Number(1) + "  call.i background_get_height 1\n" + Show() +   //
                           Text("bg_bare") + "  call.i asset_get_index 1\n" + Show() +   //
                           Text("bg_sky") + "  call.i asset_get_type 1\n" + Show();
  for (const char* level : {"format 17\nmajor 2\n", "format 17\nmajor 1\n", "format 14\n", "format 10\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) + kBackgrounds + "global_init\n" + code + "end\n"));
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    EXPECT_EQ(run.out, "1\n0\nbg_bare\n320\n200\n1\n0\n0\n1\n4\n") << level << run.err;
    // The texture-page entries lie on a page of the file.
    EXPECT_EQ(run.err.find("what!!!!"), std::string::npos) << level << run.err;
  }
}

// A tilemap on bg_sky (four 16 x 16 tiles) refuses tile 4, takes tile 3 and
// finds the tile under a pixel; one on bg_bare (no tile set) refuses even
// the empty tile.
TEST(Backgrounds, TilemapsCheckTilesAgainstTheirTileSet) {
  auto tilemap = [](int tileset, const char* name) {
    return Number(4) + Number(4) + Number(tileset) + Number(0) + Number(0) + "  push.v global.layer\n" +
           "  call.i layer_tilemap_create 6\n  pop.v.v global." + name + "\n";
  };
  auto set = [](const char* map, int tile, int x, int y) {
    return Number(y) + Number(x) + Number(tile) + "  push.v global." + map + "\n  call.i tilemap_set 4\n" + Show();
  };
  const std::string code =
      Number(0) + "  call.i layer_create 1\n  pop.v.v global.layer\n" + tilemap(0, "sky") + tilemap(1, "bare") +
      set("sky", 4, 1, 1) + set("sky", 3, 1, 1) +
      Number(20) + Number(20) + "  push.v global.sky\n  call.i tilemap_get_at_pixel 3\n" + Show() +
      "  push.v global.sky\n  call.i tilemap_get_tile_width 1\n" + Show() + set("bare", 0, 0, 0);
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(std::string(kBackgrounds) + "room first\n  creation_code\n" + code +
                                        "  end\nend\n"));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "tilemap_set() - tile index outside tile set size\n0\n"
            "1\n"
            "3\n"
            "16\n"
            "tilemap_set() - tile index outside tile set size\n0\n")
      << run.err;
}

}  }  // namespace
