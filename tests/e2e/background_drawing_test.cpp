// Backgrounds drawn through the vantor program: the draw_background forms
// into a surface, the room's background slots and legacy tiles on the
// screen, the table's files, downloads and copies, the tile built-ins, and
// the refusals of the sprite and background drawing built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "code_builders.h"
#include "http_server.h"
#include "picture_server.h"
#include "image_compare.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

// These helpers return game code as text and do nothing by themselves. What they give is joined
// into one program, so the order of the pieces in the string is the order the game runs them.
std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }
std::string PixelExt(const std::string& surface, int x, int y) {
  return Show(Call("surface_getpixel_ext", {surface, N(x), N(y)}));
}
// Sets element slot of a built-in array variable of the room.
std::string SetSlot(const char* variable, int slot, double value) {
  // The value goes on the stack before the index: SetSlot("background_x", 1, 30) pushes 30, then
  // 1, and the pop stores 30 in self.background_x[1].
  return Num(value) + "    push.i " + std::to_string(slot) + "\n    pop.v.v self." + variable + "[]\n";
}

// Pixel words as surface_getpixel_ext gives them (alpha in the top byte, red low).
const std::string kNone = "0", kRed = std::to_string(0xFF0000FFu), kGreen = std::to_string(0xFF00FF00u),
                  kBlue = std::to_string(0xFFFF0000u), kHalfRed = std::to_string((64u << 24) | 128u);
// Colours passed to draw calls carry no alpha and keep red in the low byte, so 0xFF0000 is blue;
// read back opaque it becomes kBlue, 0xFFFF0000. kHalfRed is red drawn at alpha 0.5 on a cleared
// surface: 255 * 0.5 = 128 in red and 0.5 * 0.5 = 0.25, or 64, in alpha.
constexpr double kWhite = 0xFFFFFF, kBlueColour = 0xFF0000;

// Legacy content: a red 8 x 8 background, a green 4 x 4 one and a green one
// whose page keeps it at half size (4 x 4 stored, 8 x 8 drawn).
const std::string kBackgrounds =
    "major 1\n"
    "texture png 32 32 fill 0xFF0000FF\n"
    "texture png 32 32 fill 0xFF00FF00\n"
    "background red size 8 8 texture 0\n"
    "background green size 4 4 texture 1\n"
    "background half size 8 8 source 4 4 texture 1\n";

void CompareWithReference(const std::string& saved, const char* name) {
  ASSERT_FALSE(saved.empty());
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/" + name;
  const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
  // The copy comes before the comparison, so an updating run compares the picture with itself and
  // passes; look at the new picture before keeping it. Any value other than "1" leaves the
  // reference alone.
  if (update && std::string(update) == "1")
    std::filesystem::copy_file(saved, reference, std::filesystem::copy_options::overwrite_existing);
  std::string message;
  EXPECT_TRUE(Image_CompareFiles(saved, reference, 2, 4, message)) << message;
}

// Every form into a 64 x 64 surface: whole, scaled 2, stretched, parts,
// general at half alpha, a colour background of its own stretched, and the
// duplicate of the half-size page at its full size. A colour background
// tiled fills a second surface over the room. Pixels are printed and the
// first surface is compared with the reference picture.
TEST(BackgroundDrawing, FormsDrawIntoASurface) {
  const std::string s = Var("global.s"), t = Var("global.t"), c = Var("global.c"), h = Var("global.h");
  // The content's backgrounds are 0 red, 1 green and 2 half, so the colour background becomes 3
  // and the duplicate 4. Each surface is cleared to alpha 0 first, which makes a pixel no call
  // touched read as 0. The target is reset before any pixel is read.
  std::string code =
      Store("global.c", Call("background_create_colour", {N(6), N(6), N(kBlueColour)})) +
      Store("global.h", Call("background_duplicate", {N(2)})) +
      Print({Str("made"), c, h, Call("background_get_width", {c}), Call("background_get_width", {h}),
             Call("background_get_height", {h})}) +
      Store("global.s", Call("surface_create", {N(64), N(64)})) + Do("surface_set_target", {s}) +
      Do("draw_clear_alpha", {N(0), N(0)}) +
      Do("draw_background", {N(0), N(2), N(2)}) +
      Do("draw_background_ext", {N(1), N(20), N(2), N(2), N(2), N(0), N(kWhite), N(1)}) +
      Do("draw_background_stretched", {N(0), N(40), N(2), N(16), N(4)}) +
      Do("draw_background_part", {N(0), N(0), N(0), N(4), N(4), N(2), N(20)}) +
      Do("draw_background_part_ext", {N(1), N(0), N(0), N(2), N(2), N(20), N(20), N(3), N(3), N(kWhite), N(1)}) +
      Do("draw_background_general", {N(0), N(0), N(0), N(8), N(8), N(40), N(20), N(1), N(1), N(0), N(kWhite),
                                     N(kWhite), N(kWhite), N(kWhite), N(0.5)}) +
      Do("draw_background_stretched_ext", {c, N(2), N(40), N(12), N(12), N(kWhite), N(1)}) +
      Do("draw_background", {h, N(40), N(40)}) +
      Do("surface_reset_target") +
      Store("global.t", Call("surface_create", {N(64), N(64)})) + Do("surface_set_target", {t}) +
      Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_background_tiled", {c, N(3), N(3)}) +
      Do("surface_reset_target");
  // Most points come in pairs, one inside a shape and one just past its edge. The plain draw at 2
  // covers 2 to 9, so 5 is red and 10 empty; the 4 pixel green one scaled by 2 at 20 covers 20 to
  // 27; the 2 pixel part scaled by 3 at 20 ends at 25. The lone point (44, 24) lies in the
  // half-alpha draw. The expected lines below follow the same order.
  const std::vector<std::pair<int, int>> points = {{5, 5},   {10, 5},  {26, 8},  {28, 8},  {55, 5},
                                                   {55, 6},  {5, 23},  {6, 23},  {25, 25}, {26, 25},
                                                   {44, 24}, {13, 51}, {14, 51}, {47, 47}, {48, 47}};
  for (const auto& [x, y] : points) code += PixelExt(s, x, y);
  // Tiling starts at (3, 3) with 6 pixel steps, yet both opposite corners must be blue, so it has
  // to spread left and up as well as right and down.
  code += PixelExt(t, 0, 0) + PixelExt(t, 63, 63) + Do("surface_save", {s, Str("forms.png")});
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(
      folder, kBackgrounds + "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"made 3 4 6 8 8", kRed, kNone, kGreen, kNone, kRed, kNone, kRed, kNone,
                                        kGreen, kNone, kHalfRed, kBlue, kNone, kGreen, kNone, kBlue, kBlue},
                              missing))
      << missing << "\n" << run.out << run.err;
  CompareWithReference(FindFileUnder(folder.File("save"), "forms.png"), "background_forms.png");
}

// Copies of backgrounds whose page entry stores more pixels than it draws
// (a source wider than its target) or none at all never divide by zero: the
// first gets its own 8 x 8 bitmap, the second keeps its page entry.
TEST(BackgroundDrawing, DuplicatesOfOddPageEntries) {
  const std::string s = Var("global.s"), w = Var("global.w"), e = Var("global.e");
  // The wide background squeezes a 16 x 16 source into 8 x 8; the empty one has a source of 0 x 0,
  // so a scale worked out from it would divide by zero. Both copies must still report width 8. The
  // empty copy is drawn at 16, away from the pixels read, so its draw only has to leave the run
  // alive.
  std::string code = Store("global.w", Call("background_duplicate", {N(0)})) +
                     Store("global.e", Call("background_duplicate", {N(1)})) +
                     Print({Str("copies"), w, e, Call("background_get_width", {w}), Call("background_get_width", {e})}) +
                     Store("global.s", Call("surface_create", {N(32), N(16)})) + Do("surface_set_target", {s}) +
                     Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_background", {w, N(0), N(0)}) +
                     Do("draw_background", {e, N(16), N(0)}) + Do("surface_reset_target");
  // (7, 7) is the copy's last pixel and (8, 8) the first beyond it: a copy that kept the source's
  // 16 pixels would be red there.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 3}, {7, 7}, {8, 8}}) code += PixelExt(s, x, y);
  const std::string text =
      "major 1\ntexture png 32 32 fill 0xFF0000FF\n"
      "background wide size 8 8 source 16 16 texture 0\n"
      "background empty size 8 8 source 0 0 texture 0\n"
      "room r0 width 32 height 32\n  creation_code\n" + code + "  end\nend\n";
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(folder, text);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"copies 2 3 8 8", kRed, kRed, kNone}, missing))
      << missing << "\n" << run.out << run.err;
}

// The room draws its background slots (a page-backed one tiled over the
// view, a foreground one placed once) and its legacy tiles (hidden ones
// left out), read back from the screen.
TEST(BackgroundDrawing, RoomDrawsSlotsAndTiles) {
  // Slot 0 is red, tiled both ways; slot 1 is green in the foreground and placed at 30. Slot 1's
  // tiling is switched off so that a single 4 x 4 picture is left to find. The third tile sits at
  // depth 200, apart from the others at 100, so that hiding that layer takes it alone.
  const std::string code =
      Store("global.c", Call("background_create_colour", {N(6), N(6), N(kBlueColour)})) +
      SetSlot("background_visible", 0, 1) + SetSlot("background_index", 0, 0) +
      SetSlot("background_htiled", 0, 1) + SetSlot("background_vtiled", 0, 1) +
      SetSlot("background_visible", 1, 1) + SetSlot("background_foreground", 1, 1) +
      SetSlot("background_index", 1, 1) + SetSlot("background_htiled", 1, 0) + SetSlot("background_vtiled", 1, 0) +
      SetSlot("background_x", 1, 30) + SetSlot("background_y", 1, 30) +
      Do("tile_add", {N(1), N(0), N(0), N(4), N(4), N(10), N(10), N(100)}) +
      Do("tile_add", {Var("global.c"), N(0), N(0), N(6), N(6), N(50), N(50), N(100)}) +
      Do("tile_add", {Var("global.c"), N(0), N(0), N(6), N(6), N(20), N(50), N(200)}) +
      Do("tile_layer_hide", {N(200)});
  // The window is as large as the room, so a room coordinate is also a screenshot pixel, and the
  // black room colour shows wherever the red tiling fails to reach.
  const std::string text =
      kBackgrounds + "window 64 64\nroom main width 64 height 64 colour 0x000000\n  creation_code\n" + code +
      "  end\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, text, run, image));
  // (1, 1) and (62, 62) show the tiling reaching opposite corners. The foreground picture covers
  // 30 to 33, so 32 is green and 35 red again. (12, 12) and (53, 53) lie in the two visible tiles,
  // and (22, 52) in the hidden one, where the red background must show through.
  struct SPoint {
    int x, y;
    int r, g, b;
  } points[] = {{1, 1, 255, 0, 0},   {62, 62, 255, 0, 0}, {32, 32, 0, 255, 0}, {35, 35, 255, 0, 0},
                {12, 12, 0, 255, 0}, {53, 53, 0, 0, 255}, {22, 52, 255, 0, 0}};
  for (const SPoint& p : points) {
    const uint8_t* pixel = image.At(p.x, p.y);
    EXPECT_TRUE(std::abs(pixel[0] - p.r) < 8 && std::abs(pixel[1] - p.g) < 8 && std::abs(pixel[2] - p.b) < 8)
        << "at " << p.x << " " << p.y << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
  }
}

// Reads a key of the map in async_load, which belongs to the running event, so this text is used
// only inside the watcher's event code.
std::string Loaded(const std::string& key) {
  return Call("ds_map_find_value", {Var("self.async_load"), Str(key)});
}

// background_add from a bundle file (a missing one gives -1 and appends
// nothing), a deleted slot never reused, background_save of a copy, the
// alpha of file backgrounds refused, and URLs answered at once with the
// Image Loaded event: the picture decodes into its slot, a 404 and a body
// that is no image give their maps and leave the slot empty.
TEST(BackgroundDrawing, TableAddsFromFilesAndUrls) {
  CTempFolder folder;
  WritePicture(folder.File("pic.png"));
  // /text: a body that is no image.
  const std::string script = PictureServer(folder.File("pic.png"), "/text", "b'not a picture'");
  // The URLs need the server's port, so the game text can be put together only once the server
  // runs. The server object lives to the end of the test and so outlasts the game.
  CHttpTestServer server(folder.Path(), script.c_str());
  ASSERT_GT(server.Port(), 0) << "the test server did not start";
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string a = Var("global.a");
  // The table indices trace the rules. The content holds 0 to 2, so pic.png gets 3; the copy made
  // after its deletion gets 4, which shows that slot 3 is not reused and that missing.png took
  // none. The URLs get 5, 6 and 7 at once, with width 0 until their data arrives. global.done
  // starts at 0 for the event to count up.
  const std::string start =
      Store("global.a", Call("background_add", {Str("pic.png"), N(0), N(0)})) +
      Print({Str("file"), a, Call("background_get_width", {a}), Call("background_get_height", {a}),
             Call("background_get_name", {a}), Call("background_add", {Str("missing.png"), N(0), N(0)})}) +
      Do("background_delete", {a}) +
      Store("global.d", Call("background_duplicate", {N(0)})) +
      Print({Str("deleted"), Call("background_exists", {a}), Call("background_get_name", {a}), Var("global.d")}) +
      Do("background_save", {Var("global.d"), Str("copy.png")}) +
      Do("background_set_alpha_from_background", {N(0), N(1)}) +
      Store("global.u", Call("background_add", {Str(base + "/pic.png"), N(0), N(0)})) +
      Store("global.n", Call("background_add", {Str(base + "/none.png"), N(0), N(0)})) +
      Store("global.x", Call("background_add", {Str(base + "/text"), N(0), N(0)})) +
      Print({Str("urls"), Var("global.u"), Var("global.n"), Var("global.x"),
             Call("background_get_width", {Var("global.u")})}) +
      Store("global.done", N(0));
  std::string event = Print({Str("loaded"), Loaded("id"), Loaded("status"), Loaded("http_status"),
                             Call("background_get_width", {Loaded("id")})});
  event += Store("global.done", Var("global.done") + "    push.i 1\n    add.i.v\n");
  // While the count is not 3 the branch skips the jump. The third answer sends the game to room
  // 99, which does not exist, and that error ends the run; otherwise the game would go on to its
  // frame limit, a backstop for answers that do not come.
  event += Var("global.done") + "    push.i 3\n    cmp.i.v eq\n    bf out\n    push.i 99\n    pop.v.i self.room\nout:\n";
  const std::string game = kBackgrounds + "global_init\n" + start + "end\nobject watcher\n  event other 60\n" + event +
                           "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  // The environment is inherited by the game but belongs to the whole test program, so the
  // variable is set only around this run and removed for the tests after it.
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, {"--offscreen", "--save-dir", folder.File("save"), "--max-frames",
                                            "3000000", "--no-frame-limit", folder.File("game.ios")});
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  EXPECT_NE(run.err.find("Unexisting room number: 99"), std::string::npos) << run.err << run.out;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"file 3 12 4 __newbackground3 -1", "Both bitmaps need to be duplicated first",
                               "urls 5 6 7 0"},
                              missing))
      << missing << "\n" << run.out;
  EXPECT_NE(run.out.find("deleted 0 <undefined> 4"), std::string::npos) << run.out;
  // The answers may arrive in any order, so each line is looked for by itself: slot, status, HTTP
  // status, width. The text body has status 0 because the request worked, yet its width stays 0 as
  // nothing could be decoded; only the picture gives 12.
  for (const char* line : {"loaded 5 0 200 12", "loaded 6 -1 404 0", "loaded 7 0 200 0"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  EXPECT_NE(run.out.find("Failed to decode background data in " + base + "/text"), std::string::npos) << run.out;
  SImage copy;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(FindFileUnder(folder.File("save"), "copy.png"), copy, error)) << error;
  EXPECT_EQ(copy.width, 8);
  EXPECT_EQ(copy.At(3, 3)[0], 255);
  EXPECT_EQ(copy.At(3, 3)[3], 255);
}

// The legacy tile built-ins over the running room's tiles.
TEST(BackgroundDrawing, TileBuiltinsWorkOnTheRoomsTiles) {
  auto add = [](double background, double x, double y, double depth, double w = 8) {
    return Call("tile_add", {N(background), N(0), N(0), N(w), N(w), N(x), N(y), N(depth)});
  };
  const std::string a = Var("global.a"), b = Var("global.b"), c = Var("global.c");
  const std::string t1 = Var("global.t1"), t2 = Var("global.t2");
  // Leaves 1 or 0 for whether two pieces of code give the same value, so the test need not know
  // the tile ids' numbers. The bool is turned into a variable so that Print can take it like the
  // other values.
  auto same = [](const std::string& x, const std::string& y) { return x + y + "    cmp.v.v eq\n    conv.b.v\n"; };
  // Layer calls match a depth exactly: hiding 100 leaves the tile at 100.5 visible. In the find
  // step t1 covers x 0 to 8 and t2 4 to 12. Point 6 is 2 from both centres and goes to t1, the
  // first added; 9 lies only in t2; 40 in neither; and y 48 is just past the bottom edge of both.
  // After the shift by 100, x 103 lies only in t1, so t1 goes and t2 stays.
  const std::string code =
      Print({Str("empty"), Call("tile_get_ids"), Call("tile_get_ids_at_depth", {N(100)}), Call("tile_get_count")}) +
      Store("global.a", add(0, 10, 10, 100)) + Store("global.b", add(0, 20, 10, 100)) +
      Store("global.c", add(0, 30, 10, 100.5)) +
      Print({Str("ids"), same(a + N(1) + "    add.v.v\n", b), Call("tile_get_count")}) +
      Do("tile_layer_hide", {N(100)}) +
      Print({Str("hide"), Call("tile_get_visible", {a}), Call("tile_get_visible", {c})}) +
      Do("tile_layer_show", {N(100)}) + Print({Str("show"), Call("tile_get_visible", {a})}) +
      // Two overlapping tiles at depth 50: centres (4, 44) and (8, 44).
      Store("global.t1", add(1, 0, 40, 50)) + Store("global.t2", add(1, 4, 40, 50)) +
      Print({Str("find"), same(Call("tile_layer_find", {N(50), N(6), N(44)}), t1),
             same(Call("tile_layer_find", {N(50), N(9), N(44)}), t2), Call("tile_layer_find", {N(50), N(40), N(44)}),
             Call("tile_layer_find", {N(50), N(8), N(48)})}) +
      Do("tile_layer_shift", {N(50), N(100), N(0)}) + Do("tile_layer_depth", {N(50), N(60)}) +
      Print({Str("moved"), Call("tile_get_x", {t1}), Call("tile_get_depth", {t2})}) +
      Do("tile_layer_delete_at", {N(60), N(103), N(44)}) +
      Print({Str("at"), Call("tile_exists", {t1}), Call("tile_exists", {t2})}) +
      Do("tile_delete", {a}) +
      Print({Str("order"), same(Call("tile_get_id", {N(0)}), b), same(Call("tile_get_id", {N(1)}), c),
             Call("tile_get_id", {N(-1)}), Call("tile_get_id", {Call("tile_get_count")})}) +
      Do("tile_set_scale", {b, N(2), N(3)}) + Do("tile_set_blend", {b, N(255)}) + Do("tile_set_alpha", {b, N(0.5)}) +
      Do("tile_set_region", {b, N(1), N(2), N(3), N(4)}) + Do("tile_set_position", {b, N(7), N(9)}) +
      Do("tile_set_background", {b, N(2)}) + Do("tile_set_visible", {b, N(0)}) + Do("tile_set_depth", {b, N(5)}) +
      Print({Str("fields"), Call("tile_get_xscale", {b}), Call("tile_get_yscale", {b}), Call("tile_get_blend", {b}),
             Call("tile_get_alpha", {b}), Call("tile_get_left", {b}), Call("tile_get_top", {b}),
             Call("tile_get_width", {b}), Call("tile_get_height", {b}), Call("tile_get_x", {b}),
             Call("tile_get_y", {b}), Call("tile_get_background", {b}), Call("tile_get_visible", {b}),
             Call("tile_get_depth", {b})}) +
      // The depth changed but the order holds until the room is drawn.
      Print({Str("still"), same(Call("tile_get_id", {N(0)}), b), Call("array_length_1d", {Call("tile_get_ids")}),
             Call("array_length_1d", {Call("tile_get_ids_at_depth", {N(7)})})}) +
      Do("tile_layer_delete", {N(100.5)}) + Print({Str("left"), Call("tile_get_count")});
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(kBackgrounds + "room r0\n  creation_code\n" + code + "  end\nend\n"));
  EXPECT_EQ(run.status, 0) << run.err;
  std::string missing;
  // In the fields line each value differs from its neighbours, so swapped fields would show.
  // Deleting a leaves b, c and t2; b comes first and stays first after its depth becomes 5.
  // Deleting depth 100.5 then removes c alone, which leaves 2. Position -1 and the count itself
  // are outside the list and give -1.
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"empty 0 0 0", "ids 1 3", "hide 0 1", "show 1", "find 1 1 -1 -1", "moved 100 60",
                               "at 0 1", "order 1 1 -1 -1", "fields 2 3 255 0.50 1 2 3 4 7 9 2 0 5", "still 1 3 0",
                               "left 2"},
                              missing))
      << missing << "\n" << run.out << run.err;
  // A missing background or tile is reported (which ends this run).
  const std::pair<std::string, const char*> reports[] = {
      {Print({Str("added"), add(99, 0, 0, 0)}), "Background does not exist."},
      {Store("global.a", add(0, 0, 0, 0)) + Print({Str("visible"), Call("tile_get_visible", {N(12345)})}),
       "Tile does not exist."},
  };
  for (const auto& [call, message] : reports) {
    CTempFolder other;
    run = RunGame(other, Game(kBackgrounds + "room r0\n  creation_code\n" + call + "  end\nend\n"));
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

// The refusals and defaults of the drawing built-ins in one table: each
// call's message (or none) and the pixel it leaves in a surface.
TEST(BackgroundDrawing, DrawingBuiltinsRefuseAndDefault) {
  // The frames 0 1 0 2 show red, green, red and blue, so the pixel tells how image_index becomes a
  // frame: 2.7 gives frame 2, red, where rounding would give 3, blue; -0.5 goes down to -1 and
  // wraps to 3, blue, where cutting it to 0 would give red. The sprites are 0 frames4, 1 vector
  // and 2 skeleton.
  const std::string pages =
      "texture png 32 32 fill 0xFF0000FF\n"
      "texture png 32 32 fill 0xFF00FF00\n"
      "texture png 32 32 fill 0xFFFF0000\n"
      "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 0\n"
      "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 1\n"
      "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 2\n"
      "sprite frames4 size 8 8 frames 4 entries 0 1 0 2\n"
      "sprite vector size 8 8 form extended kind 1\n"
      "sprite skeleton size 8 8 form extended kind 2\n";
  struct SCase {
    const char* what;
    std::string content;  // "major 1" or "major 2"
    std::string call;     // draws at (0, 0) into the cleared surface
    const char* message;  // on standard error, or "" for none
    std::string pixel;    // at (4, 4)
  };
  // With major 2 the background calls take a sprite index, so index 0 draws frame 0, red. The
  // content declares no backgrounds, so under major 1 any index is missing. Shape calls on a
  // bitmap sprite draw nothing and report nothing.
  const std::vector<SCase> cases = {
      {"frame from image_index 2.7", "major 2", Store("self.image_index", N(2.7)) +
                                                    Do("draw_sprite", {N(0), N(-1), N(0), N(0)}),
       "", kRed},
      {"frame from image_index -0.5", "major 2", Store("self.image_index", N(-0.5)) +
                                                     Do("draw_sprite", {N(0), N(-1), N(0), N(0)}),
       "", kBlue},
      {"missing sprite", "major 2", Do("draw_sprite_ext", {N(9), N(0), N(0), N(0), N(1), N(1), N(0), N(kWhite), N(1)}),
       "Trying to draw non-existing sprite.", kNone},
      {"part of a vector sprite", "major 2",
       Do("draw_sprite_part", {N(1), N(0), N(0), N(0), N(8), N(8), N(0), N(0)}),
       "draw_sprite_part: not supported for vector sprites", kNone},
      {"general of a skeleton", "major 2",
       Do("draw_sprite_general", {N(2), N(0), N(0), N(0), N(8), N(8), N(0), N(0), N(1), N(1), N(0), N(kWhite),
                                  N(kWhite), N(kWhite), N(kWhite), N(1)}),
       "draw_sprite_general: not supported for skeleton based sprites", kNone},
      {"pos of a vector sprite", "major 2",
       Do("draw_sprite_pos", {N(1), N(0), N(0), N(0), N(8), N(0), N(8), N(8), N(0), N(8), N(1)}),
       "draw_sprite_pos: not supported for vector sprites", kNone},
      {"a background index names a sprite", "major 2", Do("draw_background", {N(0), N(0), N(0)}), "", kRed},
      {"a background index naming no sprite", "major 2", Do("draw_background", {N(7), N(0), N(0)}),
       "Trying to draw non-existing background.", kNone},
      {"no background", "major 1", Do("draw_background_stretched", {N(3), N(0), N(0), N(8), N(8)}),
       "Trying to draw non-existing background.", kNone},
      {"shape of no sprite", "major 2", Show(Call("collision_shape", {N(9), N(0), N(0), N(0), N(0), N(1), N(1), N(0),
                                                                     N(0)})),
       "Trying to draw non-existing sprite.", kNone},
      {"shape of a bitmap sprite", "major 2",
       Show(Call("collision_shape", {N(0), N(0), N(0), N(0), N(0), N(1), N(1), N(0), N(0)})) +
           Do("draw_shape", {N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1), N(0), N(kWhite), N(0)}) +
           Do("draw_shape_string", {N(0), N(0), Str("a"), N(0), N(0), N(0), N(0), N(0), N(0), N(0)}),
       "", kNone},
  };
  // Each case makes and clears its own surface, so cases sharing a game cannot see each other's
  // pixels, and an empty result means the call drew nothing.
  auto codeOf = [](const SCase& c) {
    return Store("global.s", Call("surface_create", {N(16), N(16)})) + Do("surface_set_target", {Var("global.s")}) +
           Do("draw_clear_alpha", {N(0), N(0)}) + c.call + Do("surface_reset_target") +
           PixelExt(Var("global.s"), 4, 4);
  };
  // The code runs in an object's create event, not the room's creation code, because the first
  // cases set image_index on the instance that draws.
  auto run = [&](const std::string& content, const std::string& code) {
    const std::string text = content + "\n" + pages + "object drawer\n  event create\n" + code +
                             "  end\nend\nroom r0 width 16 height 16\n  instance drawer 0 0\nend\n";
    CTempFolder folder;
    return RunOffscreenGame(folder, text, 1);
  };
  // Tells whether a run printed no ERROR; it has nothing to do with audio.
  auto sound = [](const SRunResult& run) { return run.err.find("ERROR") == std::string::npos; };
  // The text to search is passed apart from the run because a shared game hands over only the
  // case's own lines, while a lone game hands over all its output.
  auto expectDrawn = [&](const SCase& c, const SRunResult& run, const std::string& out) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sound(run)) << run.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(out, {c.pixel}, missing)) << out;
  };
  // The calls that draw without a report share one game of their content,
  // each printing its name before its pixel. A report ends the run before
  // anything is read back: those calls run alone.
  std::vector<const SCase*> drawn;
  std::vector<std::string> names;
  for (const SCase& c : cases) {
    if (*c.message || c.content != "major 2") continue;
    drawn.push_back(&c);
    names.push_back(c.what);
  }
  ExpectEachRowInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        std::string code;
        for (const size_t i : which) code += Show(Str(drawn[i]->what)) + codeOf(*drawn[i]);
        return run("major 2", code);
      },
      [&](size_t i, const std::string& lines, const SRunResult& run) { expectDrawn(*drawn[i], run, lines); }, sound);
  for (const SCase& c : cases) {
    // The pointer comparison works because c refers to the element in cases; looping by value
    // would give c another address and run the shared cases again alone.
    if (std::find(drawn.begin(), drawn.end(), &c) != drawn.end()) continue;
    SCOPED_TRACE(c.what);
    const SRunResult alone = run(c.content, codeOf(c));
    // A reported case is judged by its message alone, since the run is over before its pixel would
    // be printed.
    if (*c.message) {
      EXPECT_NE(alone.err.find(c.message), std::string::npos) << alone.err;
      continue;
    }
    expectDrawn(c, alone, alone.out);
  }
}

}  }  // namespace
