// Sprites in written games run by the vantor program: precise masks decide
// collision events, and the draw_sprite built-ins draw frames from texture
// pages into a surface compared with a reference picture.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "test_python.h"
#include "http_server.h"
#include "picture_server.h"
#include "image_compare.h"
#include "one_value_png.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }

// Rows of a 10 x 10 triangle: solid where x <= y (lower left) or x >= y (upper right).
std::string TriangleRows(bool lowerLeft) {
  std::string rows;
  for (int y = 0; y < 10; ++y) {
    rows += ' ';
    for (int x = 0; x < 10; ++x) rows += (lowerLeft ? x <= y : x >= y) ? 'x' : '.';
  }
  return rows;
}

// A lower-left triangle stands at (0, y); an upper-right one moves left a
// pixel a step from x = 12. Their boxes overlap from x = 9, their pixels
// only at x = 0 (the diagonal): precise masks give the event there, boxes
// at 9. The same through the collision tree and without it: a game each,
// whose pairs (one of precise masks, one of boxes, 20 pixels apart) say
// their case and x at their event. Nothing is drawn (the
// instances are hidden), so the device never opens.
TEST(Sprites, PreciseMasksDecideCollisionEvents) {
  const char* const precision[] = {"0", "1"};  // the boxes' event comes first
  for (const char* tree : {"0", "1"}) {
    std::vector<STableRow> rows;
    for (const char* precise : precision)
      rows.push_back({std::string("precise ") + precise + " tree " + tree, std::string(precise) == "1" ? "0\n" : "9\n"});
    ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
      std::string sprites, objects, instances;
      for (size_t n = 0; n < which.size(); ++n) {
        const std::string precise = precision[which[n]], k = std::to_string(n), y = std::to_string(20 * n);
        sprites += "sprite lower" + k + " size 10 10 precise " + precise + " masks 1 mask_rows" + TriangleRows(true) +
                   "\n" + "sprite upper" + k + " size 10 10 precise " + precise + " masks 1 mask_rows" +
                   TriangleRows(false) + "\n";
        objects += "object still" + k + " sprite " + std::to_string(2 * n) + " visible 0\nend\n" + "object mover" + k +
                   " sprite " + std::to_string(2 * n + 1) + " visible 0\n  event create\n" +
                   Store("self.hspeed", N(-1)) + "  end\n  event collision still" + k + "\n" +
                   Show(Str(rows[which[n]].name)) + Show(Var("self.x")) +
                   Do("instance_destroy") + "  end\nend\n";
        instances += "  instance still" + k + " 0 " + y + "\n  instance mover" + k + " 12 " + y + "\n";
      }
      CTempFolder folder;
      return RunGame(folder,
                     Game(std::string("option collision_tree ") + tree + "\n" + sprites + objects +
                          "room r0 width 64 height 64\n" + instances + "end\n"),
                     {}, 16);
    });
  }
}

// collision_point, collision_line and collision_rectangle with precise set
// read the mask: the points beside the diagonal of the triangle miss.
TEST(Sprites, PreciseQueriesReadTheMask) {
  const std::string text =
      "sprite lower size 10 10 precise 1 masks 1 mask_rows" + TriangleRows(true) + "\n" +
      "object still sprite 0\nend\n"
      "object asker\n  event create\n" +
      Show(Call("collision_point", {N(12), N(18), N(0), N(1), N(0)})) +   // inside: 100001
      Show(Call("collision_point", {N(18), N(12), N(0), N(1), N(0)})) +   // above the diagonal: -4
      Show(Call("collision_point", {N(18), N(12), N(0), N(0), N(0)})) +   // the box: 100001
      Show(Call("collision_line", {N(10), N(10), N(15), N(15), N(0), N(1), N(0)})) +  // along it: 100001
      Show(Call("collision_line", {N(15), N(10), N(19), N(14), N(0), N(1), N(0)})) +  // above it: -4
      Show(Call("collision_rectangle", {N(16), N(10), N(19), N(12), N(0), N(1), N(0)})) +  // -4
      Show(Call("collision_rectangle", {N(10), N(17), N(12), N(19), N(0), N(1), N(0)})) +  // 100001
      "  end\nend\n"
      "room r0 width 64 height 32\n  instance still 10 10\n  instance asker 0 0\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 2);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "100001\n-4\n100001\n100001\n-4\n-4\n100001\n") << run.err;
}

// Three one-colour pages (red, green, blue); a 4-frame sprite on entries
// red, green, red, blue, and a 20 x 6 bar with its origin at its left middle.
const std::string kPages =
    "texture png 32 32 fill 0xFF0000FF\n"
    "texture png 32 32 fill 0xFF00FF00\n"
    "texture png 32 32 fill 0xFFFF0000\n"
    "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 0\n"
    "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 1\n"
    "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 2\n"
    "page_entry source 0 0 20 6 target 0 0 20 6 full 20 6 texture 0\n"
    "sprite frames4 size 8 8 frames 4 entries 0 1 0 2\n"
    "sprite bar size 20 6 origin 0 3 entries 3\n";

// Into a 64 x 64 surface: frame 9 of 4 (green) and frame -1 (blue, by
// draw_sprite_pos, which takes the number as it stands), the bar turned 30
// degrees (counter-clockwise on screen), a stretched frame 0 and two
// half-transparent frames. Pixels are printed and the surface is compared
// with the reference picture.
TEST(Sprites, DrawSpriteFormsIntoASurface) {
  CTempFolder folder;
  const std::string code =
      Store("global.s", Call("surface_create", {N(64), N(64)})) + Do("surface_set_target", {Var("global.s")}) +
      Do("draw_clear_alpha", {N(0), N(0)}) +
      Do("draw_sprite_ext", {N(0), N(9), N(2), N(2), N(1), N(1), N(0), N(0xFFFFFF), N(1)}) +
      Do("draw_sprite_pos", {N(0), N(-1), N(12), N(2), N(19), N(2), N(19), N(9), N(12), N(9), N(1)}) +
      Do("draw_sprite_ext", {N(1), N(0), N(10), N(40), N(1), N(1), N(30), N(0xFFFFFF), N(1)}) +
      Do("draw_sprite_stretched", {N(0), N(0), N(40), N(2), N(16), N(4)}) +
      Do("draw_sprite_ext", {N(0), N(0), N(2), N(54), N(1), N(1), N(0), N(0xFFFFFF), N(0.5)}) +
      Do("draw_sprite_general", {N(0), N(0), N(0), N(0), N(8), N(8), N(20), N(54), N(1), N(1), N(0), N(0xFFFFFF),
                                 N(0xFFFFFF), N(0xFFFFFF), N(0xFFFFFF), N(0.5)}) +
      Do("surface_reset_target") +
      Show(Call("surface_getpixel", {Var("global.s"), N(5), N(5)})) +     // green
      Show(Call("surface_getpixel", {Var("global.s"), N(15), N(5)})) +    // blue
      Show(Call("surface_getpixel", {Var("global.s"), N(50), N(4)})) +    // red
      Show(Call("surface_getpixel", {Var("global.s"), N(25), N(30)})) +   // the bar's far end: red
      Show(Call("surface_getpixel", {Var("global.s"), N(25), N(48)})) +   // below it: 0
      Show(Call("surface_getpixel_ext", {Var("global.s"), N(5), N(57)})) +
      Show(Call("surface_getpixel_ext", {Var("global.s"), N(23), N(57)})) +
      Do("surface_save", {Var("global.s"), Str("sprites.png")});
  const SRunResult run =
      RunOffscreenGame(folder, kPages + "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("Error attempting"), std::string::npos) << run.out;
  // Half alpha: 0.5 as a byte is 127 through draw_sprite_ext and 128
  // through draw_sprite_general; colour and alpha are both blended by it.
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"65280", "16711680", "255", "255", "0",
                                        std::to_string((63u << 24) | 127u), std::to_string((64u << 24) | 128u)},
                              missing))
      << missing << "\n" << run.out;
  const std::string saved = FindFileUnder(folder.File("save"), "sprites.png");
  ASSERT_FALSE(saved.empty());
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/sprite_forms.png";
  const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
  if (update && std::string(update) == "1")
    std::filesystem::copy_file(saved, reference, std::filesystem::copy_options::overwrite_existing);
  std::string message;
  EXPECT_TRUE(Image_CompareFiles(saved, reference, 2, 4, message)) << message;
}

// Pixel words as surface_getpixel_ext gives them (alpha in the top byte, red low).
const std::string kNone = "0", kRed = std::to_string(0xFF0000FFu), kGreen = std::to_string(0xFF00FF00u),
                  kBlue = std::to_string(0xFFFF0000u);

std::string PixelExt(const std::string& surface, int x, int y) {
  return Show(Call("surface_getpixel_ext", {surface, N(x), N(y)}));
}

// sprite_duplicate of sprites on the game file's pages reads their pixels
// back: a cropped frame keeps its place, one stored at half size draws at
// full size, one whose source is wider than its target and one without
// source pixels give no division by zero. The copies then merge (the
// half-size copy stretched to the frame) and draw into a surface.
TEST(Sprites, DuplicatesOfPageFramesMergeAndDraw) {
  const std::string pages =
      "texture png 32 32 fill 0xFF0000FF\n"
      "texture png 32 32 fill 0xFF00FF00\n"
      "texture png 32 32 fill 0xFFFF0000\n"
      "page_entry source 0 0 4 4 target 2 2 4 4 full 8 8 texture 0\n"
      "page_entry source 0 0 4 4 target 0 0 8 8 full 8 8 texture 1\n"
      "page_entry source 0 0 8 8 target 0 0 4 4 full 8 8 texture 2\n"
      "page_entry source 0 0 0 0 target 0 0 8 8 full 8 8 texture 0\n"
      "sprite mixed size 8 8 frames 4 entries 0 1 2 3\n"
      "sprite half size 8 8 entries 1\n";
  std::string code = Store("global.d", Call("sprite_duplicate", {N(0)})) +
                     Store("global.h", Call("sprite_duplicate", {N(1)})) +
                     Do("sprite_merge", {Var("global.d"), Var("global.h")}) +
                     Print({Str("dup"), Call("sprite_get_number", {Var("global.d")}),
                            Call("sprite_get_width", {Var("global.d")}), Call("sprite_get_number", {N(0)})}) +
                     Store("global.s", Call("surface_create", {N(64), N(16)})) +
                     Do("surface_set_target", {Var("global.s")}) + Do("draw_clear_alpha", {N(0), N(0)});
  for (int frame = 0; frame < 5; ++frame) code += Do("draw_sprite", {Var("global.d"), N(frame), N(10 * frame), N(0)});
  code += Do("draw_sprite", {N(1), N(0), N(50), N(0)}) + Do("surface_reset_target");
  const std::vector<std::pair<int, int>> points = {{1, 1},  {3, 3},  {5, 5},  {6, 6},  {17, 7},
                                                   {20, 0}, {33, 3}, {47, 7}, {57, 7}};
  for (const auto& [x, y] : points) code += PixelExt(Var("global.s"), x, y);
  CTempFolder folder;
  const SRunResult run =
      RunOffscreenGame(folder, pages + "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("Error attempting"), std::string::npos) << run.out;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(
      run.out, {"dup 5 8 4", kNone, kRed, kRed, kNone, kGreen, kBlue, kNone, kGreen, kGreen}, missing))
      << missing << "\n" << run.out;
}

// Copies made and deleted round after round, one alive at a time: each gets
// a new id and its name, draws the source's frame and goes with its name; a
// copy whose name a sprite of the game file has too takes the name over when
// that sprite goes; of two file sprites of one name, either may go first and
// the name is found until both are gone.
TEST(Sprites, DuplicatesDeletedRoundAfterRoundGoWithTheirNames) {
  const std::string game =
      "texture png 8 8 fill 0xFF0000FF\n"
      "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 0\n"
      "sprite s size 8 8 entries 0\nsprite twin size 4 4\nsprite twin size 4 4\nsprite __newsprite5 size 4 4\n";
  const auto index = [](const std::string& name) { return Call("asset_get_index", {Str(name)}); };
  const auto once = Store("global.d", Call("sprite_duplicate", {N(0)})) + Do("sprite_delete", {Var("global.d")});
  std::string code =
      once + Print({Str("first"), Var("global.d"), Call("sprite_exists", {Var("global.d")}), index("__newsprite4")}) +
      Store("global.d", Call("sprite_duplicate", {N(0)})) + Print({Str("shared"), Var("global.d"), index("__newsprite5")}) +
      Do("sprite_delete", {N(3)}) + Print({Str("taken over"), index("__newsprite5")}) +
      Do("sprite_delete", {Var("global.d")}) + Print({Str("both gone"), index("__newsprite5")}) +
      // 300 rounds more.
      "    push.i 0\n    pop.v.i global.j\nrounds:\n    push.v global.j\n    push.i 300\n    cmp.i.v lt\n    bf rounds_done\n" +
      once + "    push.v global.j\n    push.i 1\n    add.i.v\n    pop.v.v global.j\n    b rounds\nrounds_done:\n" +
      Store("global.d", Call("sprite_duplicate", {N(0)})) +
      Print({Str("copy"), Var("global.d"), Call("sprite_get_number", {Var("global.d")}),
             Call("sprite_get_width", {Var("global.d")}), Call("sprite_get_name", {Var("global.d")}),
             index("__newsprite306"), Call("sprite_get_name", {N(305)}), index("__newsprite305")}) +
      Store("global.s", Call("surface_create", {N(16), N(16)})) + Do("surface_set_target", {Var("global.s")}) +
      Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_sprite", {Var("global.d"), N(0), N(4), N(4)}) +
      Do("surface_reset_target") + PixelExt(Var("global.s"), 6, 6) + PixelExt(Var("global.s"), 13, 13) +
      Do("sprite_delete", {Var("global.d")}) +
      Print({Str("copy gone"), Call("sprite_exists", {Var("global.d")}), index("__newsprite306"), Call("sprite_exists", {N(0)})}) +
      // The second twin first: the first keeps the name; then the first.
      Print({Str("twin"), index("twin")}) + Do("sprite_delete", {N(2)}) + Print({Str("twin"), index("twin")}) +
      Do("sprite_delete", {N(1)}) + Print({Str("twin"), index("twin"), Call("sprite_get_name", {N(1)})});
  CTempFolder folder;
  const SRunResult run =
      RunOffscreenGame(folder, game + "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"first 4 0 -1", "shared 5 3", "taken over 5", "both gone -1",
                               "copy 306 1 8 __newsprite306 306 <undefined> -1", kRed, kNone, "copy gone 0 -1 1",
                               "twin 1", "twin 1", "twin -1 <undefined>"},
                              missing))
      << missing << "\n" << run.out << run.err;
}

// A surface drawn into becomes sprites (sprite_create_from_surface in both
// argument forms, with the capture's alpha kept), a frame is added from it
// (stretched to the sprite's size), and the sprites drawn into a second
// surface give back the pixels drawn.
TEST(Sprites, SpritesFromASurfaceDrawBack) {
  const std::string s = Var("global.s"), t = Var("global.t"), a = Var("global.a"), b = Var("global.b");
  std::string code =
      Store("global.s", Call("surface_create", {N(32), N(32)})) + Do("surface_set_target", {s}) +
      Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_sprite", {N(0), N(0), N(2), N(2)}) +  // red at 2..9
      Do("draw_sprite", {N(0), N(1), N(10), N(2)}) +                                      // green at 10..17
      Do("surface_reset_target") +
      Store("global.a", Call("sprite_create_from_surface", {s, N(0), N(0), N(20), N(12), N(0), N(0), N(0), N(0)})) +
      Store("global.b", Call("sprite_create_from_surface",
                             {s, N(2), N(2), N(16), N(8), N(0), N(0), N(0), N(1), N(3), N(4)})) +
      Do("sprite_add_from_surface", {a, s, N(10), N(2), N(8), N(8), N(0), N(0)}) +
      Store("global.e", Call("sprite_create_from_surface", {N(99), N(0), N(0), N(4), N(4), N(0), N(0), N(0), N(0)})) +
      Print({Str("made"), Call("sprite_get_width", {a}), Call("sprite_get_height", {a}),
             Call("sprite_get_number", {a}), Call("sprite_get_width", {b}), Call("sprite_get_xoffset", {b}),
             Call("sprite_get_bbox_left", {a}), Call("sprite_get_bbox_right", {a}),
             Call("sprite_get_number", {Var("global.e")})}) +
      Store("global.t", Call("surface_create", {N(64), N(32)})) + Do("surface_set_target", {t}) +
      Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_sprite", {a, N(0), N(0), N(0)}) +
      Do("draw_sprite", {a, N(1), N(30), N(0)}) + Do("draw_sprite", {b, N(0), N(3), N(20)}) +
      Do("surface_reset_target");
  const std::vector<std::pair<int, int>> points = {{1, 1},  {3, 3},   {12, 3},  {19, 11},
                                                   {30, 0}, {49, 11}, {0, 16}, {8, 16}, {15, 23}};
  for (const auto& [x, y] : points) code += PixelExt(t, x, y);
  CTempFolder folder;
  const SRunResult run =
      RunOffscreenGame(folder, kPages + "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("Error attempting"), std::string::npos) << run.out;
  std::string missing;
  // a: 20 x 12, not transparent, so its box is the whole frame; the id of
  // no surface gives an empty sprite.
  EXPECT_TRUE(HasLinesInOrder(run.out, {"made 20 12 2 16 3 0 19 0", kNone, kRed, kGreen, kNone, kGreen, kGreen, kRed,
                                        kGreen, kGreen},
                              missing))
      << missing << "\n" << run.out;
}

// After the GUI pass the window holds the frame: a blue room with a red
// frame drawn at (20, 20). sprite_create_from_screen captures around it,
// sprite_add_from_screen adds a red part stretched to the sprite's size, and
// the sprite drawn into a surface gives those pixels back.
TEST(Sprites, SpritesFromTheScreenDrawBack) {
  const std::string a = Var("global.a"), t = Var("global.t");
  std::string capture =
      Store("global.a", Call("sprite_create_from_screen", {N(16), N(16), N(16), N(16), N(0), N(0), N(0), N(0)})) +
      Do("sprite_add_from_screen", {a, N(20), N(20), N(8), N(8), N(0), N(0)}) +
      Print({Str("screen"), Call("sprite_get_width", {a}), Call("sprite_get_height", {a}),
             Call("sprite_get_number", {a})}) +
      Store("global.t", Call("surface_create", {N(64), N(32)})) + Do("surface_set_target", {t}) +
      Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_sprite", {a, N(0), N(0), N(0)}) +
      Do("draw_sprite", {a, N(1), N(20), N(0)}) + Do("surface_reset_target");
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 2}, {6, 6}, {11, 11}, {13, 13}, {20, 0}, {35, 15}})
    capture += PixelExt(t, x, y);
  const std::string text = kPages + "window 64 64\nobject drawer\n  event 8 0\n" +
                           Do("draw_sprite", {N(0), N(0), N(20), N(20)}) + "  end\n  event 8 75\n" + capture +
                           "  end\nend\nroom r0 width 64 height 64 colour 0xFF0000\n  instance drawer 0 0\nend\n";
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(folder, text, 1);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"screen 16 16 2", kBlue, kRed, kRed, kBlue, kRed, kRed}, missing))
      << missing << "\n" << run.out;
}

std::string Loaded(const std::string& key) {
  return Call("ds_map_find_value", {Var("self.async_load"), Str(key)});
}

// sprite_add from a bundle file cuts a strip (a missing or undecodable file
// gives -1 and leaves no slot and no name), sprite_save writes the frame read back here, and
// sprite_add of URLs answers the id at once and posts the Image Loaded
// event: the picture decodes into the sprite, a 404 and a corrupt body give
// their maps and leave the sprite empty.
TEST(Sprites, TableAddsFromFilesAndUrls) {
  CTempFolder folder;
  WritePicture(folder.File("pic.png"));
  WriteBytes(folder.File("bad.png"), {0x89, 'P', 'N', 'G', 0, 0, 0, 0});
  // /corrupt.png: a PNG signature and nothing sound after it.
  const std::string script =
      PictureServer(folder.File("pic.png"), "/corrupt.png", "b'\\x89PNG\\r\\n\\x1a\\n' + b'\\x00' * 40");
  CHttpTestServer server(folder.Path(), script.c_str());
  ASSERT_GT(server.Port(), 0) << "the test server did not start";
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string start =
      Store("global.a", Call("sprite_add", {Str("pic.png"), N(2), N(0), N(0), N(0), N(0)})) +
      Print({Str("file"), Var("global.a"), Call("sprite_get_number", {Var("global.a")}),
             Call("sprite_get_width", {Var("global.a")}), Call("sprite_get_name", {Var("global.a")}),
             Call("sprite_get_bbox_right", {Var("global.a")}),
             Call("sprite_add", {Str("missing.png"), N(1), N(0), N(0), N(0), N(0)}),
             Call("sprite_add", {Str("bad.png"), N(1), N(0), N(0), N(0), N(0)}),
             Call("asset_get_index", {Str("__newsprite2")})}) +
      Do("sprite_save", {Var("global.a"), N(0), Str("frame.png")}) +
      Do("sprite_save_strip", {Var("global.a"), Str("strip.png")}) +
      Store("global.u", Call("sprite_add", {Str(base + "/pic.png"), N(1), N(0), N(0), N(0), N(0)})) +
      Store("global.n", Call("sprite_add", {Str(base + "/none.png"), N(1), N(0), N(0), N(0), N(0)})) +
      Store("global.c", Call("sprite_add", {Str(base + "/corrupt.png"), N(1), N(0), N(0), N(0), N(0)})) +
      Print({Str("urls"), Var("global.u"), Var("global.n"), Var("global.c"),
             Call("sprite_get_name", {Var("global.u")}),
             Call("asset_get_index", {Str("__newsprite2")})}) +
      Store("global.done", N(0));
  std::string event = Print({Str("loaded"), Loaded("id"), Loaded("status"), Loaded("http_status"),
                             Call("sprite_get_width", {Loaded("id")}), Call("sprite_get_number", {Loaded("id")})});
  event += Store("global.done", Var("global.done") + "    push.i 1\n    add.i.v\n");
  event += Var("global.done") + "    push.i 3\n    cmp.i.v eq\n    bf out\n    push.i 99\n    pop.v.i self.room\nout:\n";
  const std::string game = "sprite first size 4 4\nglobal_init\n" + start +
                           "end\nobject watcher\n  event other 60\n" + event +
                           "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
  SRunResult run = RunGame(folder, Game(game), {}, 3000000);
  EXPECT_NE(run.err.find("Unexisting room number: 99"), std::string::npos) << run.err << run.out;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"file 1 2 6 __newsprite1 5 -1 -1 -1", "urls 2 3 4 __newsprite2 2"}, missing))
      << missing << "\n" << run.out;
  // The three completions in any order.
  for (const char* line : {"loaded 2 0 200 12 1", "loaded 3 -1 404 1 0", "loaded 4 0 200 1 0"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  EXPECT_NE(run.out.find("Failed to decode data in Sprite_Add " + base + "/corrupt.png"), std::string::npos)
      << run.out;

  SImage frame, strip;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(FindFileUnder(folder.File("save"), "frame.png"), frame, error)) << error;
  ASSERT_EQ(frame.width, 6);
  ASSERT_EQ(frame.height, 4);
  EXPECT_EQ(frame.At(0, 0)[0], 255);
  EXPECT_EQ(frame.At(5, 3)[3], 255);
  ASSERT_TRUE(Image_ReadPng(FindFileUnder(folder.File("save"), "strip.png"), strip, error)) << error;
  ASSERT_EQ(strip.width, 12);
  EXPECT_EQ(strip.At(2, 2)[3], 255);
  EXPECT_EQ(strip.At(8, 2)[3], 0);
}

// A one-row GIF of the width (every pixel red), written by the GIF writer
// of the decoder tests' fixtures.
bool WriteWideGif(const std::string& path, int width) {
  const std::string code = "import sys; sys.path.insert(0, '" VANTOR_SOURCE_DIR "/tests/rendering'); "
                           "import image_fixtures as f; f.gif('" + path + "', (" + std::to_string(width) +
                           ", 1), (0, 0, " + std::to_string(width) + ", 1), [0] * " + std::to_string(width) +
                           ", global_map=[(255, 0, 0), (0, 0, 255)])";
  return std::system((std::string(TestPython()) + " -c \"" + code + "\"").c_str()) == 0;
}

// A one-row grey JPEG of the width (ImageMagick refuses sides this long).
void WriteWideJpeg(const std::string& path, int width) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = 1;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width), 128);
  JSAMPROW rows[1] = {row.data()};
  jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// sprite_add takes images up to 16,384 pixels a side from every decoder.
TEST(Sprites, AddRefusesImagesWiderThanTheSideLimit) {
  CTempFolder folder;
  ASSERT_TRUE(WriteWideGif(folder.File("side.gif"), 16384));
  ASSERT_TRUE(WriteWideGif(folder.File("past.gif"), 16385));
  ASSERT_TRUE(WriteWideGif(folder.File("widest.gif"), 65535));
  WriteWideJpeg(folder.File("side.jpg"), 16384);
  WriteWideJpeg(folder.File("past.jpg"), 16385);
  const std::vector<std::pair<std::string, int>> cases = {
      {"side.gif", 16384}, {"past.gif", -1}, {"widest.gif", -1}, {"side.jpg", 16384}, {"past.jpg", -1}};
  std::string start;
  for (const auto& [file, width] : cases) {
    start += Store("global.s", Call("sprite_add", {Str(file), N(1), N(0), N(0), N(0), N(0)}));
    start += Print({Str(file), Call("sprite_get_width", {Var("global.s")})});
  }
  const SRunResult run = RunGame(folder, Game("global_init\n" + start + "end\nroom r0\nend\n"));
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& [file, width] : cases) {
    const std::string line = file + " " + std::to_string(width);
    EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << "\n" << run.out;
  }
}

// A grey PNG of side x side pixels, all one value, at zlib's fastest level
// (a 8192 x 8192 one is 300 KB, written in a tenth of the default level's time).
bool WriteGreyPng(const std::string& path, int side) { return WriteOneValuePng(path, side, side, {128}, 1); }

// sprite_add of an image at the decoders' pixel limit holds little more than
// the image and its frame at once (the largest resident size of the plain
// runner's process, against a run that adds a small image; the large one is
// made on the sanitized runner too, its quarantine of freed blocks off). With memory refused
// (the sanitizer's allocation limit) the call answers -1 and the game goes on.
TEST(Sprites, AddOfALargeImageHoldsLittleAndFailsWithoutMemory) {
  CTempFolder folder;
  constexpr int kSide = 8192;
  ASSERT_TRUE(WriteGreyPng(folder.File("large.png"), kSide));
  ASSERT_TRUE(WriteGreyPng(folder.File("small.png"), 16));
  const std::string options = SanitizerOptionsWith("quarantine_size_mb=0");
  auto run = [&](const std::string& file, const std::string& extra, bool plain = false) {
    const std::string start =
        Store("global.s", Call("sprite_add", {Str(file), N(1), N(0), N(0), N(0), N(0)})) +
        Print({Str("added"), Var("global.s"), Call("sprite_get_width", {Var("global.s")})}) +
        Store("global.t", Call("sprite_add", {Str("small.png"), N(1), N(0), N(0), N(0), N(0)})) +
        Print({Str("then"), Call("sprite_get_width", {Var("global.t")})});
    WriteBytes(folder.File("game.ios"), Game("global_init\n" + start + "end\nroom r0\nend\n"));
    const std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", "2",
                                                "--no-frame-limit", folder.File("game.ios")};
    return plain ? RunPlainVantor(folder, arguments) : RunVantor(folder, arguments, 0, {{"ASAN_OPTIONS", options + extra}});
  };
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "sanitized");
    const SRunResult large = run("large.png", "", plain);
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_NE(large.out.find("added 0 8192\n"), std::string::npos) << large.out;
    EXPECT_NE(large.out.find("then 16\n"), std::string::npos) << large.out;
    // The small image's run is the measure the large one's peak is held to
    // (the sanitized large run adds the small image too, after the large).
    if (!plain) continue;
    const SRunResult small = run("small.png", "", plain);
    ASSERT_EQ(small.status, 0) << small.err;
    const double bytesPerPixel = double(large.maxRssKb - small.maxRssKb) * 1024.0 / (double(kSide) * kSide);
    EXPECT_LT(bytesPerPixel, 12.0) << large.maxRssKb << " KB against " << small.maxRssKb << " KB";
  }
#if defined(__SANITIZE_ADDRESS__)
  const SRunResult refused = run("large.png", ":allocator_may_return_null=1:max_allocation_size_mb=64");
  ASSERT_EQ(refused.status, 0) << refused.err;
  EXPECT_NE(refused.out.find("added -1 -1\n"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("then 16\n"), std::string::npos) << refused.out;
#endif
}

std::string SetView(const char* variable, int slot, double value) {
  return Num(value) + "    push.i " + std::to_string(slot) + "\n    pop.v.v self." + variable + "[]\n";
}

// Two views side by side over a 1280 x 480 room, each port 320 x 480 of a
// 640 x 480 window: a sprite at room x 100 shows in the left port, one at
// 1200 in the right. The culling rectangle follows each view, so neither is
// culled by the rectangle of the view drawn before it.
TEST(Sprites, CullingFollowsEachView) {
  std::string views = "    push.i 1\n    pop.v.i self.view_enabled\n";
  for (int slot = 0; slot < 2; ++slot)
    views += SetView("view_visible", slot, 1) + SetView("view_xview", slot, 640 * slot) +
             SetView("view_yview", slot, 0) + SetView("view_wview", slot, 640) + SetView("view_hview", slot, 480) +
             SetView("view_xport", slot, 320 * slot) + SetView("view_yport", slot, 0) +
             SetView("view_wport", slot, 320) + SetView("view_hport", slot, 480);
  const std::string text = "major 1\nwindow 640 480\ntexture png 32 32 fill 0xFF0000FF\n"
                           "page_entry source 0 0 32 32 target 0 0 32 32 full 32 32 texture 0\n"
                           "sprite red size 32 32 entries 0\nobject thing sprite 0\nend\n"
                           "room main width 1280 height 480 colour 0x00FF00\n"
                           "  instance thing 100 100\n  instance thing 1200 100\n  creation_code\n" +
                           views + "  end\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, text, run, image, 3));
  ASSERT_EQ(image.width, 640);
  for (int x : {58, 608}) {  // ports halve the width only
    const uint8_t* p = image.At(x, 115);
    EXPECT_TRUE(p[0] > 200 && p[1] < 50 && p[2] < 50) << "at x " << x << ": " << int(p[0]) << " " << int(p[1]) << " "
                                                      << int(p[2]);
  }
}

}  }  // namespace
