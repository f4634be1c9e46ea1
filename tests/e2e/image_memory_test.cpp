// Images added from files, made from sizes and copied, fonts' glyph pages
// and skeletons' atlas pages, until memory runs out, through the vantor
// program. The room images may take is set by VANTOR_IMAGE_MEMORY_MB (an
// address-space limit cannot be set under the sanitizer): the image that
// does not fit is refused as out of memory (sprite_add -1, background_add a
// new empty background), the console says so once, images given back make
// room again, and the device, opened at the first draw, draws the frame
// with what was accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "one_value_png.h"
#include "run_vantor.h"
#include "table_rows.h"
#include "vector_writer.h"

namespace { namespace VANTOR_UNITY_ID {

// An image of one colour; 1024 x 1024 is 4 MB decoded, each such image 12
// MB of room (its bitmap, the texture's copy and GL's texture).
void WriteLargePng(const std::string& path, int32_t width = 1024, int32_t height = 1024) {
  SImage image;
  image.width = width, image.height = height;
  image.pixels.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 0x20, image.pixels[i + 1] = 0x40, image.pixels[i + 2] = 0x80, image.pixels[i + 3] = 0xFF;
  }
  std::string error;
  ASSERT_TRUE(Image_WritePng(path, image, error)) << error;
}

// An image of one colour, however large, in a few kilobytes of file.
void WriteOneColourPng(const std::string& path, int32_t width, int32_t height) {
  ASSERT_TRUE(WriteOneValuePng(path, width, height, {0x20, 0x40, 0x80, 0xff}, 9));
}

// A skeleton sprite, name.json with name.atlas, whose atlas names the page
// image four times (a page each, a region on each).
void WriteSkeleton(const CTempFolder& folder, const std::string& name, const std::string& page, int32_t side) {
  std::string atlas;
  for (const char* region : {"body", "arm", "leg", "head"})
    atlas += page + "\nsize: " + std::to_string(side) + ", " + std::to_string(side) + "\n" + region +
             "\n  xy: 0, 0\n  size: 4, 8\n\n";
  const std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "body", "bone": "root",
    "attachment": "body"}], "skins": {"default": {"body": {"body": {"width": 4, "height": 8}}}}})";
  WriteBytes(folder.File(name + ".atlas"), {atlas.begin(), atlas.end()});
  WriteBytes(folder.File(name + ".json"), {json.begin(), json.end()});
}

// A vector sprite (".zts") with a red square and, for each image given, a
// bitmap item holding that PNG file.
void WriteVectorWithBitmaps(const std::string& path, const std::vector<std::string>& images) {
  SVectorWriterSprite sprite = VectorWriter_Sprite({VectorWriter_Rectangle(1, 0, 0, 8, 8, 0xFF0000FFu)}, 8, 8);
  sprite.version = 7;
  int32_t id = 2;
  for (const std::string& image : images) {
    SVectorWriterItem bitmap;
    bitmap.type = 2, bitmap.id = id++, bitmap.bitmapKind = 3, bitmap.width = 1, bitmap.height = 1;
    const std::string bytes = ReadText(image);
    bitmap.block1.assign(bytes.begin(), bytes.end());
    sprite.items.push_back(bitmap);
  }
  WriteBytes(path, VectorWriter_Write(sprite));
}

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string AddSkeleton(const char* name = "skeleton") {
  return Call("sprite_add", {Str(std::string(name) + ".json"), Num(1), Num(0), Num(0), Num(0), Num(0)});
}
std::string AddFont(double size) {
  return Call("font_add", {Str("face.ttf"), Num(size), Num(0), Num(0), Num(32), Num(127)});
}
std::string AddSprite() { return Call("sprite_add", {Str("big.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}); }
std::string AddBackground() { return Call("background_add", {Str("big.png"), Num(0), Num(0)}); }

SRunResult RunWithRoom(const CTempFolder& folder, const std::string& text, const char* megabytes) {
  WriteBytes(folder.File("game.ios"), Game(text));
  setenv("VANTOR_IMAGE_MEMORY_MB", megabytes, 1);
  setenv("VANTOR_DEVICE_LOG", "1", 1);
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "2", "--no-frame-limit",
                                      folder.File("game.ios")});
  unsetenv("VANTOR_DEVICE_LOG");
  unsetenv("VANTOR_IMAGE_MEMORY_MB");
  return run;
}

// Room for two: the third and fourth sprites are refused, a deleted one's
// room takes another, a background past the room is made empty. The draw
// event draws the second sprite into a surface and reads it back.
TEST(ImageMemory, ImagesPastTheRoomAreRefusedAndTheGameDraws) {
  CTempFolder folder;
  WriteLargePng(folder.File("big.png"));
  const std::string create =
      Show(Str("adding")) + Store("global.a", AddSprite()) + Show(Var("global.a")) + Show(AddSprite()) +
      Show(AddSprite()) + Show(AddSprite()) + Store("global.b", AddBackground()) +
      Show(Call("background_get_width", {Var("global.b")})) + Show(Call("background_exists", {Var("global.b")})) +
      Drop(Call("sprite_delete", {Var("global.a")})) + Show(Call("sprite_get_width", {AddSprite()})) +
      Store("global.drawn", Num(0));
  const std::string draw =
      "    push.v global.drawn\n    push.i 0\n    cmp.i.v eq\n    bf done\n" + Store("global.drawn", Num(1)) +
      Store("global.s", Call("surface_create", {Num(8), Num(8)})) +
      Drop(Call("surface_set_target", {Var("global.s")})) + Drop(Call("draw_clear_alpha", {Num(0), Num(0)})) +
      Drop(Call("draw_sprite", {Num(1), Num(0), Num(0), Num(0)})) + Drop(Call("surface_reset_target")) +
      Show(Call("surface_getpixel", {Var("global.s"), Num(4), Num(4)})) + "  done:\n";
  const std::string text = "object adder\n  event create\n" + create + "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 32 height 32\n  instance adder 0 0\nend\n";
  const SRunResult run = RunWithRoom(folder, text, "30");
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"adding", "0", "1", "-1", "-1", "0", "1", "1024", "OpenGL: device opened on demand",
                               std::to_string(0x804020)},
                              missing))
      << missing << "\n" << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "Out of memory for a sprite of 1024 x 1024\n"), 2u) << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "Out of memory for a background of 1024 x 1024\n"), 1u) << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "OpenGL: device opened on demand\n"), 1u);
}

// A texture GL has no memory for is said once and draws as the default
// texture; the frame goes on. The sanitizer's allocation limit (4 MB) lets
// every block of the program's own for a 1020 x 1028 image through (4 MB
// less 64 bytes, and a few bytes of header) but not GL's texture of it,
// which is aligned past 4 MB: the texture of the sprite added before the
// device opened fails at its first draw, that of one added after it as it
// is made, and that sprite is refused.
TEST(ImageMemory, ATextureGLHasNoMemoryForIsSaidOnceAndTheFrameGoesOn) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "GL's memory is refused through the address sanitizer's allocation limit";
#else
  CTempFolder folder;
  WriteLargePng(folder.File("big.png"), 1020, 1028);
  const std::string create = Store("global.a", AddSprite()) + Show(Var("global.a")) + Store("global.drawn", Num(0));
  const std::string draw = Drop(Call("draw_sprite", {Var("global.a"), Num(0), Num(0), Num(0)})) +
                           "    push.v global.drawn\n    push.i 0\n    cmp.i.v eq\n    bf done\n" +
                           Store("global.drawn", Num(1)) + Show(AddSprite()) + "  done:\n" + Show(Str("drawn"));
  const std::string text = "object adder\n  event create\n" + create + "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 32 height 32\n  instance adder 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(text));
  // GL's own paths that fail for want of memory are not the program's to
  // check for leaks.
  const std::string options =
      SanitizerOptionsWith("detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=4");
  const SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3",
                                            "--no-frame-limit", folder.File("game.ios")},
                                   0, {{"ASAN_OPTIONS", options}});
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  const std::string texture = "Out of memory for a texture of 1020 x 1028";
  std::string missing;
  // The first draw is batched: the second sprite's texture fails as it is
  // made, the first one's when the batch is drawn.
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"0", texture, "Out of memory for a sprite of 1020 x 1028", "-1", "drawn", texture,
                               "drawn", "drawn"},
                              missing))
      << missing << "\n" << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, texture + "\n"), 2u) << run.out.substr(0, 4000);
#endif
}

// A game of one object whose create event runs code, run under a room of
// megabytes for a few frames (through the environment of the run).
SRunResult RunCreate(const CTempFolder& folder, const std::string& create, const char* megabytes,
                     const std::string& more = "", int frames = 2) {
  const std::string text = "object maker\n  event create\n" + create + "  end\n" + more +
                           "end\nroom r0 width 32 height 32\n  instance maker 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(text));
  return RunVantor(folder,
                   {"--save-dir", folder.File("save"), "--max-frames", std::to_string(frames), "--no-frame-limit",
                    folder.File("game.ios")},
                   0, {{"VANTOR_IMAGE_MEMORY_MB", megabytes}});
}

// How many lines of text are line.
size_t LinesOf(const std::string& text, const std::string& line) { return Occurrences("\n" + text, "\n" + line + "\n"); }

std::string Surface8() { return Store("global.surface", Call("surface_create", {Num(8), Num(8)})); }
std::string Delete(const char* function, const std::string& variable) { return Drop(Call(function, {Var(variable)})); }

// Every owner of image room gives it back when it lets its image go: under
// room for two 256 x 256 images (768 KB each), twelve rounds of making one
// (from a file, a copy, a colour, a gradient, a surface, a replacement, a
// font's glyph page, a skeleton's atlas pages) and freeing it each make an
// image of full size. The owners run one after another in one game, each
// giving back what it kept once its rounds are over; those that make a
// surface (which opens the device) run last, as a second game, so that the
// others run without the device as a game of their own would.
TEST(ImageMemory, EveryOwnerGivesItsRoomBackRoundAfterRound) {
  struct SCase {
    const char* name;
    std::string setup;     // run once before the rounds
    std::string round;     // shows one line per round
    std::string expected;
    std::string teardown;  // gives back what the setup and the rounds kept
  };
  const std::string sprite = Call("sprite_add", {Str("big.png"), Num(1), Num(0), Num(0), Num(0), Num(0)});
  const std::string background = Call("background_add", {Str("big.png"), Num(0), Num(0)});
  auto width = [](const char* kind, const std::string& variable) {
    return Show(Call(std::string(kind) + "_get_width", {Var(variable)}));
  };
  const std::string fromSurface =
      Call("sprite_create_from_surface", {Var("global.surface"), Num(0), Num(0), Num(256), Num(256), Num(0), Num(0),
                                          Num(0), Num(0)});
  const std::string freeSurface = Delete("surface_free", "global.surface");
  const std::vector<SCase> owners = {
      {"sprite_add", "", Store("global.x", sprite) + width("sprite", "global.x") + Delete("sprite_delete", "global.x"),
       "256", ""},
      {"background_add", "",
       Store("global.x", background) + width("background", "global.x") + Delete("background_delete", "global.x"),
       "256", ""},
      {"sprite_replace", Store("global.x", sprite),
       Drop(Call("sprite_replace", {Var("global.x"), Str("big.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
           width("sprite", "global.x"),
       "256", Delete("sprite_delete", "global.x")},
      {"background_replace", Store("global.x", background),
       Drop(Call("background_replace", {Var("global.x"), Str("big.png"), Num(0), Num(0)})) +
           width("background", "global.x"),
       "256", Delete("background_delete", "global.x")},
      {"sprite_duplicate", Store("global.a", sprite),
       Store("global.x", Call("sprite_duplicate", {Var("global.a")})) + width("sprite", "global.x") +
           Delete("sprite_delete", "global.x"),
       "256", Delete("sprite_delete", "global.a")},
      {"background_duplicate", Store("global.a", background),
       Store("global.x", Call("background_duplicate", {Var("global.a")})) + width("background", "global.x") +
           Delete("background_delete", "global.x"),
       "256", Delete("background_delete", "global.a")},
      {"sprite_assign", Store("global.a", sprite) + Store("global.x", sprite),
       Drop(Call("sprite_assign", {Var("global.x"), Var("global.a")})) + width("sprite", "global.x"), "256",
       Delete("sprite_delete", "global.a") + Delete("sprite_delete", "global.x")},
      {"background_assign", Store("global.a", background) + Store("global.x", background),
       Drop(Call("background_assign", {Var("global.x"), Var("global.a")})) + width("background", "global.x"), "256",
       Delete("background_delete", "global.a") + Delete("background_delete", "global.x")},
      {"background_create_colour", "",
       Store("global.x", Call("background_create_colour", {Num(256), Num(256), Num(255)})) +
           width("background", "global.x") + Delete("background_delete", "global.x"),
       "256", ""},
      {"background_create_gradient", "",
       Store("global.x", Call("background_create_gradient", {Num(256), Num(256), Num(0), Num(255), Num(1)})) +
           width("background", "global.x") + Delete("background_delete", "global.x"),
       "256", ""},
      // A skeleton whose four pages are one image of 256 x 256.
      {"sprite_add (skeleton)", "",
       Store("global.x", AddSkeleton()) + Show(Call("sprite_exists", {Var("global.x")})) +
           Delete("sprite_delete", "global.x"),
       "1", ""},
      // A vector sprite whose bitmap item is an image of 256 x 256.
      {"sprite_add (vector bitmap)", "",
       Store("global.x", Call("sprite_add", {Str("bitmap.zts"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
           Show(Call("sprite_exists", {Var("global.x")})) + Delete("sprite_delete", "global.x"),
       "1", ""},
      {"sprite_replace (skeleton)", Store("global.x", AddSkeleton()),
       Drop(Call("sprite_replace", {Var("global.x"), Str("skeleton.json"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
           Show(Call("sprite_exists", {Var("global.x")})),
       "1", Delete("sprite_delete", "global.x")},
      // A font's glyph pages of 256 x 256 (a 24-point face fills them).
      {"font_add", Drop(Call("font_set_dynamic_texture_size", {Num(256)})),
       Store("global.x", AddFont(24)) + Show(Call("font_exists", {Var("global.x")})) +
           Delete("font_delete", "global.x"),
       "1", ""},
      // Last of its game: the fonts it leaves draw from the sprite it keeps.
      {"font_replace_sprite (of a font_add)",
       Drop(Call("font_set_dynamic_texture_size", {Num(256)})) + Store("global.a", sprite),
       Store("global.x", AddFont(24)) +
           Drop(Call("font_replace_sprite", {Var("global.x"), Var("global.a"), Num(32), Num(1), Num(0)})) +
           Show(Call("font_exists", {Var("global.x")})),
       "1", ""},
  };
  const std::vector<SCase> surfaceOwners = {
      {"sprite_create_from_surface", Surface8(),
       Store("global.x", fromSurface) + width("sprite", "global.x") + Delete("sprite_delete", "global.x"), "256",
       freeSurface},
      {"sprite_add_from_surface (two frames in room for two)", Surface8(),
       Store("global.x", fromSurface) +
           Drop(Call("sprite_add_from_surface",
                     {Var("global.x"), Var("global.surface"), Num(0), Num(0), Num(256), Num(256), Num(0), Num(0)})) +
           Show(Call("sprite_get_number", {Var("global.x")})) + Delete("sprite_delete", "global.x"),
       "2", freeSurface},
      {"background_create_from_surface", Surface8(),
       Store("global.x", Call("background_create_from_surface",
                              {Var("global.surface"), Num(0), Num(0), Num(256), Num(256), Num(0), Num(0)})) +
           width("background", "global.x") + Delete("background_delete", "global.x"),
       "256", freeSurface},
  };
  constexpr int kRounds = 12;
  const bool haveFont = std::filesystem::exists(kDejaVu);  // else the font owners are left out
  for (const std::vector<SCase>* game : {&owners, &surfaceOwners}) {
    std::vector<const SCase*> cases;
    std::vector<std::string> names;
    for (const SCase& c : *game) {
      if (!haveFont && std::string(c.name).rfind("font_", 0) == 0) continue;
      cases.push_back(&c);
      names.push_back(c.name);
    }
    ExpectEachRowInOneRun(
        names,
        [&](const std::vector<size_t>& which) {
          CTempFolder folder;
          WriteLargePng(folder.File("big.png"), 256, 256);
          WriteSkeleton(folder, "skeleton", "big.png", 256);
          WriteVectorWithBitmaps(folder.File("bitmap.zts"), {folder.File("big.png")});
          if (haveFont) std::filesystem::copy_file(kDejaVu, folder.File("face.ttf"));
          std::string create;
          for (const size_t i : which) {
            create += Show(Str(cases[i]->name)) + cases[i]->setup;
            for (int r = 0; r < kRounds; ++r) create += cases[i]->round;
            create += cases[i]->teardown;
          }
          // Room for two images (1.5 MB) and a little more.
          return RunCreate(folder, create, "2");
        },
        [&](size_t i, const std::string& lines, const SRunResult& run) {
          EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
          EXPECT_EQ(LinesOf(lines, cases[i]->expected), size_t(kRounds)) << lines.substr(0, 4000);
          EXPECT_EQ(Occurrences(lines, "Out of memory"), 0u) << lines.substr(0, 4000);
        });
  }
}

// The room images hold is given back when a restarted game deletes what the
// game before it added: each of eight games deletes the background the one
// before added and adds one of its own, at full size.
TEST(ImageMemory, RestartedGamesGiveBackTheRoomOfWhatTheyDelete) {
  CTempFolder folder;
  WriteLargePng(folder.File("big.png"), 512, 512);
  const std::string create =
      "    push.v global.b\n    push.i 0\n    cmp.i.v ge\n    bf fresh\n" + Delete("background_delete", "global.b") +
      "  fresh:\n" + Store("global.b", AddBackground()) + Show(Call("background_get_width", {Var("global.b")})) +
      Store("global.runs", Var("global.runs") + Num(1) + "    add.v.v\n") + Var("global.runs") +
      "    push.i 8\n    cmp.i.v lt\n    bf last\n" + Drop(Call("game_restart")) + "  last:\n";
  const std::string text = "global_init\n    push.i 0\n    pop.v.i global.runs\n    push.i -1\n    pop.v.i global.b\nend\n"
                           "object maker\n  event create\n" + create +
                           "  end\nend\nroom r0 width 32 height 32\n  instance maker 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(text));
  const SRunResult run = RunVantor(
      folder, {"--save-dir", folder.File("save"), "--max-frames", "12", "--no-frame-limit", folder.File("game.ios")},
      0, {{"VANTOR_IMAGE_MEMORY_MB", "7"}});
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(LinesOf(run.out, "512"), 8u) << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "Out of memory"), 0u) << run.out.substr(0, 4000);
}

// Copies and images made from sizes take room as images from files do:
// past it a sprite copy or capture answers -1 and a background one is a new
// empty background, with the console's line; the game goes on and what is
// freed makes room again.
TEST(ImageMemory, CopiesAndMadeImagesPastTheRoomAreRefused) {
  struct SCase {
    const char* name;
    std::string made;     // the new image's index
    const char* kind;     // sprite or background
    std::string refused;  // the width shown of a refused one
  };
  const SCase cases[] = {
      {"sprite_duplicate", Call("sprite_duplicate", {Var("global.a")}), "sprite", "-1"},
      {"background_duplicate", Call("background_duplicate", {Var("global.b")}), "background", "0"},
      {"background_create_colour", Call("background_create_colour", {Num(512), Num(512), Num(255)}), "background",
       "0"},
      {"background_create_gradient", Call("background_create_gradient", {Num(512), Num(512), Num(0), Num(255), Num(3)}),
       "background", "0"},
      {"sprite_create_from_surface",
       Call("sprite_create_from_surface",
            {Var("global.surface"), Num(0), Num(0), Num(512), Num(512), Num(0), Num(0), Num(0), Num(0)}),
       "sprite", "-1"},
      {"background_create_from_surface",
       Call("background_create_from_surface",
            {Var("global.surface"), Num(0), Num(0), Num(512), Num(512), Num(0), Num(0)}),
       "background", "0"},
  };
  // One game: each case in turn, giving back what it kept before the next.
  const std::vector<std::string> names = RowNames(cases);
  ExpectEachRowInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        CTempFolder folder;
        WriteLargePng(folder.File("big.png"), 512, 512);
        std::string create;
        for (const size_t i : which) {
          const SCase& c = cases[i];
          const std::string kind = c.kind;
          // A sprite and a background fill the room; the third image is
          // refused; once one of them is deleted, it is made.
          const std::string width =
              Store("global.made", c.made) + Show(Call(kind + "_get_width", {Var("global.made")}));
          // The sprite copied stays; the background goes instead.
          const bool copy = std::string(c.name) == "sprite_duplicate";
          const std::string free = copy ? Delete("background_delete", "global.b") : Delete("sprite_delete", "global.a");
          create += Show(Str(c.name)) + Surface8() + Store("global.a", AddSprite()) +
                    Store("global.b", AddBackground()) + Show(Str("full")) + width + free + Show(Str("freed")) + width +
                    Delete((kind + "_delete").c_str(), "global.made") +
                    (copy ? Delete("sprite_delete", "global.a") : Delete("background_delete", "global.b")) +
                    Delete("surface_free", "global.surface");
        }
        return RunCreate(folder, create, "7");
      },
      [&](size_t i, const std::string& lines, const SRunResult& run) {
        const SCase& c = cases[i];
        ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
        const std::string said = "Out of memory for a " + std::string(c.kind) + " of 512 x 512";
        std::string missing;
        EXPECT_TRUE(HasLinesInOrder(lines, {"full", said, c.refused, "freed", "512"}, missing))
            << missing << "\n" << lines.substr(0, 4000);
        EXPECT_EQ(Occurrences(lines, "Out of memory"), 1u) << lines.substr(0, 4000);
      });
}

// Colours and gradients of any size: a side past the largest texture (or
// none the sizes can give) makes an empty background with the console line
// of an image file past it; a size in bounds past the room, one with the
// out-of-memory line; the game goes on and makes the next one. The sizes
// come as doubles and as integers.
TEST(ImageMemory, ColoursAndGradientsPastTheLimitsAreEmptyBackgrounds) {
  // The largest texture assumed while no device is open.
  const std::string limit = "Error creating background: image width or height exceeds maximum texture size of 16384";
  struct SCase {
    const char* name;
    std::string width, height;
    std::string said;
  };
  const std::string largest = "    push.i 2147483647\n    conv.i.v\n";
  const SCase cases[] = {
      {"(2^31 - 1) squared as integers", largest, largest, limit},
      {"(2^31 - 1) squared as doubles", Num(2147483647.0), Num(2147483647.0), limit},
      {"100000 squared", Num(100000), Num(100000), limit},
      {"a side past the largest texture", Num(16385), Num(8), limit},
      {"16129 x 11782, past the room", Num(16129), Num(11782), "Out of memory for a background of 16129 x 11782"},
  };
  // One game: each case through each function, by name (what they leave
  // takes no room).
  struct SRow {
    const SCase* c;
    const char* function;
  };
  std::vector<SRow> rows;
  std::vector<std::string> names;
  for (const SCase& c : cases)
    for (const char* function : {"background_create_colour", "background_create_gradient"}) {
      rows.push_back({&c, function});
      names.push_back(std::string(c.name) + " by " + function);
    }
  ExpectEachRowInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        std::string create;
        for (const size_t i : which) {
          const SCase& c = *rows[i].c;
          const std::string function = rows[i].function;
          const bool gradient = function == "background_create_gradient";
          std::vector<std::string> args = {c.width, c.height, Num(255)};
          if (gradient) args.insert(args.end(), {Num(0), Num(1)});
          std::vector<std::string> small = {Num(4), Num(2), Num(255)};
          if (gradient) small.insert(small.end(), {Num(0), Num(1)});
          create += Show(Str(names[i])) + Store("global.x", Call(function, args)) +
                    Show(Call("background_exists", {Var("global.x")})) +
                    Show(Call("background_get_width", {Var("global.x")})) + Show(Str("next")) +
                    Show(Call("background_get_width", {Call(function, small)}));
        }
        CTempFolder folder;
        return RunCreate(folder, create, "64");
      },
      [&](size_t i, const std::string& lines, const SRunResult& run) {
        ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
        std::string missing;
        EXPECT_TRUE(HasLinesInOrder(lines, {rows[i].c->said, "1", "0", "next", "4"}, missing))
            << missing << "\n" << lines.substr(0, 4000);
      });
}

// A font's glyph page takes room as an image does: a page past the room is
// refused (font_add -1) with the console's line, never an abort, and the
// next font is made; a page is no larger than a texture can be (a size of
// 100000 is held to 16384, the largest texture assumed before the device
// opens) and no larger than its face's glyphs fill (a face of 1 point on a
// page of 16384 takes a strip of it). The fonts made draw.
TEST(ImageMemory, FontPagesPastTheRoomAreRefusedAndFontsWithinItDraw) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct SCase {
    const char* name;
    double page, size;
    int count;
    std::vector<std::string> shown;
    bool refused;  // each font, with the console's line
  };
  const SCase cases[] = {
      {"200 points on a page of 16384, past the room", 16384, 200, 1, {"-1"}, true},
      {"200 points on a page of 100000, held to 16384", 100000, 200, 2, {"-1", "-1"}, true},
      {"1 point on pages of 16384, three times", 16384, 1, 3, {"0", "1", "2"}, false},
      {"12 points on the default page, three times", 1024, 12, 3, {"0", "1", "2"}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    std::filesystem::copy_file(kDejaVu, folder.File("face.ttf"));
    std::string create = Drop(Call("font_set_dynamic_texture_size", {Num(c.page)}));
    std::string draw = Drop(Call("draw_set_colour", {Num(0xFFFFFF)}));
    for (int i = 0; i < c.count; ++i) {
      const std::string font = "global.f" + std::to_string(i);
      create += Store(font, AddFont(c.size)) + Show(Var(font));
      draw += Drop(Call("draw_set_font", {Var(font)})) + Drop(Call("draw_text", {Num(4), Num(4), Str("W")}));
    }
    // The game goes on: a font of 12 points on a page of 256 is made and drawn.
    create += Drop(Call("font_set_dynamic_texture_size", {Num(256)})) + Store("global.n", AddFont(12)) +
              Show(Str("next")) + Show(Call("font_exists", {Var("global.n")}));
    draw += Drop(Call("draw_set_font", {Var("global.n")})) + Drop(Call("draw_text", {Num(40), Num(4), Str("W")}));
    const std::string text = "window 64 32\nobject writer\n  event create\n" + create + "  end\n  event draw\n" + draw +
                             "  end\nend\nroom r0 width 64 height 32 colour 0x000000\n  instance writer 0 0\nend\n";
    WriteBytes(folder.File("game.ios"), Game(text));
    const SRunResult run = RunVantor(folder,
                                     {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", "2",
                                      "--no-frame-limit", "--screenshot", folder.File("shot.png"),
                                      folder.File("game.ios")},
                                     0, {{"VANTOR_IMAGE_MEMORY_MB", "64"}, {"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
    std::vector<std::string> expected = c.shown;
    expected.insert(expected.end(), {"next", "1"});
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, expected, missing)) << missing << "\n" << run.out.substr(0, 4000);
    EXPECT_EQ(Occurrences(run.out, "Out of memory"), c.refused ? size_t(c.count) : 0u) << run.out.substr(0, 4000);
    // The page refused: its sides as the cells cut them, held to 16384.
    const std::string said = "\nOut of memory for a font page of ";
    size_t pages = 0;
    for (size_t at = run.out.find(said); at != std::string::npos; at = run.out.find(said, at + 1), ++pages) {
      int width = 0, height = 0;
      ASSERT_EQ(std::sscanf(run.out.c_str() + at + said.size(), "%d x %d", &width, &height), 2);
      EXPECT_TRUE(width > 8192 && width <= 16384 && height > 8192 && height <= 16384) << width << " x " << height;
    }
    EXPECT_EQ(pages, c.refused ? size_t(c.count) : 0u) << run.out.substr(0, 4000);
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
    // Each W: ink at the left (the fonts made) and at the right (the next one).
    int left = 0, right = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.At(x, y)[0] > 128) ++(x < 36 ? left : right);
    EXPECT_GT(right, 10);
    if (!c.refused && c.size >= 12) {
      EXPECT_GT(left, 10);
    }
  }
}

// A skeleton's atlas pages take room as the images they are: an atlas that
// names one page image four times reads it once and takes its room once;
// a skeleton past the room is refused (sprite_add -1) with one line for its
// image, before anything is decoded; the sprites it leaves room for are
// made, and deleting a skeleton gives its room back.
TEST(ImageMemory, SkeletonPagesTakeTheRoomOfTheirImagesOnce) {
  CTempFolder folder;
  // 2048 x 2048: 48 MB of room in 64, once; four times it would not fit.
  WriteOneColourPng(folder.File("page.png"), 2048, 2048);
  WriteSkeleton(folder, "skeleton", "page.png", 2048);
  // 8192 x 8192: 768 MB, past the room before it is decoded.
  WriteOneColourPng(folder.File("huge.png"), 8192, 8192);
  WriteSkeleton(folder, "huge", "huge.png", 8192);
  WriteLargePng(folder.File("big.png"), 1200, 1200);  // 17 MB of room
  const std::string create =
      Show(Str("huge")) + Show(AddSkeleton("huge")) + Show(AddSkeleton("huge")) + Show(Str("pages")) +
      Store("global.a", AddSkeleton()) + Show(Var("global.a")) + Show(AddSkeleton()) + Show(AddSprite()) +
      Delete("sprite_delete", "global.a") + Store("global.c", AddSprite()) +
      Show(Call("sprite_get_width", {Var("global.c")})) + Show(AddSkeleton()) + Delete("sprite_delete", "global.c") +
      Store("global.a", AddSkeleton()) + Show(Call("sprite_exists", {Var("global.a")}));
  const std::string draw = Drop(Call("draw_sprite", {Var("global.a"), Num(0), Num(16), Num(16)})) + Show(Str("drawn"));
  const SRunResult run = RunCreate(folder, create, "64", "  event draw\n" + draw + "  end\n");
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  const std::string huge = "Out of memory for a skeleton page of 8192 x 8192";
  const std::string page = "Out of memory for a skeleton page of 2048 x 2048";
  const std::string sprite = "Out of memory for a sprite of 1200 x 1200";
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"huge", huge, "-1", huge, "-1", "pages", "0", page, "-1", sprite, "-1", "1200", page,
                               "-1", "1", "drawn", "drawn"},
                              missing))
      << missing << "\n" << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, huge + "\n"), 2u) << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, page + "\n"), 2u) << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "Out of memory"), 5u) << run.out.substr(0, 4000);
}

// A vector sprite's bitmaps take the image room of their images: with room
// for one image of 2048 x 2048 (48 MB in 64), a sprite of one is added, one
// of two is refused while it stands, and added once it is deleted.
TEST(ImageMemory, VectorBitmapsPastTheRoomAreRefused) {
  CTempFolder folder;
  WriteOneColourPng(folder.File("page.png"), 2048, 2048);
  WriteVectorWithBitmaps(folder.File("one.zts"), {folder.File("page.png")});
  WriteVectorWithBitmaps(folder.File("two.zts"), {folder.File("page.png"), folder.File("page.png")});
  auto add = [](const char* file) { return Call("sprite_add", {Str(file), Num(1), Num(0), Num(0), Num(0), Num(0)}); };
  const std::string create = Store("global.a", add("one.zts")) + Show(Call("sprite_exists", {Var("global.a")})) +
                             Show(add("two.zts")) + Delete("sprite_delete", "global.a") +
                             Show(Call("sprite_exists", {add("one.zts")})) + Show(Call("sprite_exists", {add("two.zts")}));
  const SRunResult run = RunCreate(folder, create, "64");
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  const std::string refused = "Out of memory for a vector bitmap of 2048 x 2048";
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"1", "-1", "1", "0"}, missing)) << missing << "\n" << run.out.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, refused), 2u) << run.out.substr(0, 4000);
}


// A vector sprite (".zts") of one 8 x 8 square filled by the first of count
// linear gradients, each of two stops of the colour (red in the low byte).
void WriteVectorWithGradients(const std::string& path, int32_t count, uint32_t colour) {
  SVectorWriterItem square = VectorWriter_Rectangle(1, 0, 0, 8, 8, 0xFFFFFFFFu);
  SVectorWriterFill gradient;
  gradient.type = 2, gradient.kind = 0;
  gradient.matrix[0] = gradient.matrix[4] = 0.01f;
  gradient.stops = {{0, colour}, {255, colour}};
  square.subShapes[0].fills.assign(size_t(count), gradient);
  WriteBytes(path, VectorWriter_Write(VectorWriter_Sprite({square}, 8, 8)));
}

// A vector sprite whose gradients together pass the room is refused at the
// gradient that passes it, before any gradient texture is made (the file
// costs what the room accepted of it: nothing drawn, nothing to give back),
// with the console's line once; the game goes on, and a sprite of gradients
// within the room is added and draws its gradient's colour.
TEST(ImageMemory, VectorGradientsPastTheRoomAreRefusedBeforeTheirTexturesAreMade) {
  CTempFolder folder;
  // 3 KB of room a gradient of 256 x 1: room of 8 MB holds 2,730.
  WriteVectorWithGradients(folder.File("many.zts"), 20000, 0xFF00FF00u);
  WriteVectorWithGradients(folder.File("few.zts"), 64, 0xFF00FF00u);
  auto add = [](const char* file) { return Call("sprite_add", {Str(file), Num(1), Num(0), Num(0), Num(0), Num(0)}); };
  const std::string create =
      Show(Str("adding many")) + Show(add("many.zts")) + Show(Str("adding few")) + Store("global.a", add("few.zts")) +
      Show(Call("sprite_exists", {Var("global.a")})) + Surface8() +
      Drop(Call("surface_set_target", {Var("global.surface")})) + Drop(Call("draw_clear_alpha", {Num(0), Num(0)})) +
      Drop(Call("draw_sprite", {Var("global.a"), Num(0), Num(0), Num(0)})) + Drop(Call("surface_reset_target")) +
      Show(Call("surface_getpixel", {Var("global.surface"), Num(4), Num(4)}));
  const SRunResult run = RunCreate(folder, create, "8");
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  // Opaque green through a white draw colour, blended over a clear surface.
  const std::string kGreen = std::to_string(0x00FD00);
  std::string said;  // the output without the texture lines
  for (size_t at = 0, end; at < run.out.size(); at = end + 1) {
    end = std::min(run.out.find('\n', at), run.out.size());
    if (run.out.compare(at, end - at, "finished(2)!!") != 0) said += run.out.substr(at, end - at) + "\n";
  }
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"adding many", "-1", "adding few", "1", kGreen}, missing))
      << missing << "\n" << said.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.out, "Out of memory for a vector gradient of 256 x 1"), 1u) << said.substr(0, 4000);
  // Every texture made logs a line: none between the refused file's start and its refusal.
  const size_t start = run.out.find("adding many\n"), end = run.out.find("adding few\n");
  ASSERT_LT(start, end);
  EXPECT_EQ(Occurrences(run.out.substr(start, end - start), "finished(2)!!"), 0u);
}

}  }  // namespace
