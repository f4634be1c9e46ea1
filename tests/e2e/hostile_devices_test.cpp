// Scripts that ask the devices for what no game means to ask: surfaces and
// sprites larger than a texture may be, particle counts in the billions,
// thousands of audio sync groups, a billion audio channels, tens of
// thousands of dialogs at once, a font file that is not there. Each is
// refused in a way the game can see or simply works, in bounded time and
// memory; none ends the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// The body count times, counting in the variable counter; label names the loop.
std::string Repeat(const std::string& label, const std::string& counter, int count, const std::string& body) {
  return Store(counter, Num(0)) + label + ":\n" + Var(counter) + Num(count) + "  cmp.v.v lt\n  bf " + label + "_end\n" +
         body + Store(counter, Var(counter) + Num(1) + "  add.v.v\n") + "  b " + label + "\n" + label + "_end:\n";
}
std::string Global(const std::string& code) { return "global_init\n" + code + "end\nroom r\nend\n"; }
std::string Increment(const std::string& name) { return Store(name, Var(name) + Num(1) + "  add.v.v\n"); }

// Runs the game (its files in folder) and checks that it ends with status 0
// and that standard output holds the lines in order.
void RunExpecting(const CTempFolder& folder, const std::string& game, const std::vector<std::string>& lines,
                  int frames = 1) {
  const SRunResult run = RunGame(folder, Game(game), {}, frames);
  EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000) << run.err.substr(0, 2000);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, lines, missing)) << "missing " << missing << " in\n" << run.out.substr(0, 3000);
}

// A surface is made and drawn into; an id of -1 names none, so the drawing
// is refused ("Trying to use non-existing surface." is not fatal).
std::string UseSurface(double width, double height) {
  return Store("global.s", Call("surface_create", {Num(width), Num(height)})) +
         Drop(Call("surface_set_target", {Var("global.s")})) + Drop(Call("draw_clear", {Num(255)})) +
         Drop(Call("surface_reset_target")) +
         Print({Str("surface"), Var("global.s") + Num(0) + "  cmp.v.v ge\n  conv.b.v\n", Call("surface_exists", {Var("global.s")})});
}

// Sizes past what a texture may be (16384 here, and before the device is
// open) make no surface: surface_create answers -1 before GL sees the size.
// Sprites from images take the same limit.
TEST(HostileDevices, SurfacesAndSpritesLargerThanATextureAreRefused) {
  CTempFolder folder;
  for (int width : {16384, 16385}) {
    SImage wide;
    wide.width = width;
    wide.height = 1;
    wide.pixels.assign(size_t(width) * 4, 255);
    std::string error;
    ASSERT_TRUE(Image_WritePng(folder.File(std::to_string(width) + ".png"), wide, error)) << error;
  }
  auto sprite = [](const std::string& file) {
    return Call("sprite_get_width", {Call("sprite_add", {Str(file), Num(1), Num(0), Num(0), Num(0), Num(0)})});
  };
  const std::string code = UseSurface(1, 2147483647) + UseSurface(2147483647, 2147483647) + UseSurface(-64, 32) +
                           UseSurface(16385, 1) + UseSurface(16384, 1) + UseSurface(64, 32) +
                           Print({Str("sprites"), sprite("16384.png"), sprite("16385.png")});
  RunExpecting(folder, Global(code),
               {"surface 0 0", "surface 0 0", "surface 0 0", "surface 0 0", "surface 1 1", "surface 1 1",
                "sprites 16384 -1"});
}

// A particle system with drawing and updating left to the script, emptied
// before each case.
const std::string kSystem = Store("global.ps", Call("part_system_create")) +
                            Drop(Call("part_system_automatic_draw", {Var("global.ps"), Num(0)})) +
                            Drop(Call("part_system_automatic_update", {Var("global.ps"), Num(0)})) +
                            Store("global.pt", Call("part_type_create")) +
                            Store("global.em", Call("part_emitter_create", {Var("global.ps")}));
std::string Create(double count) {
  return Drop(Call("part_particles_create", {Var("global.ps"), Num(0), Num(0), Var("global.pt"), Num(count)}));
}
std::string Count(const std::string& label) {
  return Print({Str(label), Call("part_particles_count", {Var("global.ps")})}) +
         Drop(Call("part_particles_clear", {Var("global.ps")}));
}

// A system holds at most 100,000 live particles: creation, bursts and
// spawns past that make nothing more, and nothing is allocated for them.
TEST(HostileDevices, ParticleCountsAreHeldToTheLimit) {
  const std::string spawn = Store("global.a", Call("part_type_create")) +
                            Drop(Call("part_type_step", {Var("global.a"), Num(1e9), Var("global.pt")})) +
                            Drop(Call("part_particles_create",
                                      {Var("global.ps"), Num(0), Num(0), Var("global.a"), Num(10)})) +
                            Drop(Call("part_system_update", {Var("global.ps")}));
  const std::string burst =
      Drop(Call("part_emitter_burst", {Var("global.ps"), Var("global.em"), Var("global.pt"), Num(2147483647)}));
  const std::string code = kSystem + Create(1000) + Count("ordinary") + Create(1e9) + Count("billion") +
                           Create(2147483647) + Count("largest") + Create(1e7) + Count("ten million") +
                           Create(60000) + Create(60000) + Create(5) + Count("in parts") + spawn +
                           Count("spawned") + burst + Count("burst");
  CTempFolder folder;
  RunExpecting(folder, Global(code),
               {"ordinary 1000", "billion 100000", "largest 100000", "ten million 100000", "in parts 100000",
                "spawned 100000", "burst 100000"});
}

// Each sync group mixes on a thread of its own: past 64 live groups a new
// one is refused with -1, and a destroyed group's slot is made again.
TEST(HostileDevices, SyncGroupsPastTheLimitAreRefused) {
  const std::string make = Store("global.g", Call("audio_create_sync_group", {Num(0)})) + Var("global.g") + Num(0) +
                           "  cmp.v.v lt\n  bt refused\n" + Increment("global.made") + "  b counted\nrefused:\n" +
                           Increment("global.refused") + "counted:\n";
  const std::string code = Store("global.made", Num(0)) + Store("global.refused", Num(0)) +
                           Repeat("groups", "global.i", 10000, make) +
                           Print({Str("made"), Var("global.made"), Str("refused"), Var("global.refused")}) +
                           Drop(Call("audio_destroy_sync_group", {Num(5)})) +
                           Print({Str("again"), Call("audio_create_sync_group", {Num(0)})});
  CTempFolder folder;
  RunExpecting(folder, Global(code), {"made 64 refused 9936", "again 5"});
}

// A channel count past the device's sources (or past 32 bits, which would
// wrap) is held to what the device gives, said once a call; the sources are
// remade at that count in bounded memory and a sound still plays. Counts
// of 2 and below, NaN among them, give 4.
TEST(HostileDevices, ChannelCountsPastTheDeviceAreHeldToIt) {
  const std::string infinity = Num(1e300) + Num(1e300) + "    mul.v.v\n";
  const std::string nan = infinity + infinity + "    sub.v.v\n";
  const std::string code = Drop(Call("audio_channel_num", {Num(1e9)})) + Drop(Call("audio_channel_num", {infinity})) +
                           Drop(Call("audio_channel_num", {Num(5)})) + Drop(Call("audio_channel_num", {nan})) +
                           Drop(Call("audio_channel_num", {Num(5e9)})) +
                           Drop(Call("audio_channel_num", {Num(-1e10)})) +
                           Print({Str("played"), Call("audio_play_sound", {Num(0), Num(1), Num(0)}) + Num(0) +
                                                     "  cmp.v.v ge\n  conv.b.v\n"});
  const std::string game = "sound squeak image " + std::string(VANTOR_SOURCE_DIR) +
                           "/examples/demo/sounds/squeak.wav\nobject ctl\n  event create\n" + code +
                           "  end\nend\nroom r0\n  instance ctl 0 0\nend\n";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  // Sanitized (its checks) and plain (its peak).
  for (const bool plain : {false, true}) {
    const std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", "2",
                                                "--no-frame-limit", "--sound-wav", folder.File("out.wav"),
                                                folder.File("game.ios")};
    const SRunResult run = plain ? RunPlainVantor(folder, arguments) : RunVantor(folder, arguments);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    const std::string first = "Audio channel count 1000000000 is past the device's ";
    const size_t at = run.out.find(first);
    ASSERT_NE(at, std::string::npos) << run.out.substr(0, 3000);
    const int limit = std::atoi(run.out.c_str() + at + first.size());
    EXPECT_TRUE(limit >= 4 && limit <= 4096 && limit % 4 == 0) << limit;
    const std::string most = std::to_string(limit), past = " is past the device's " + most + " sources: using " + most;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out,
                                {"Audio channel count 1000000000" + past, "Audio setting channel count to " + most,
                                 "Audio channel count 2147483647" + past, "Audio setting channel count to 8",
                                 "Audio setting channel count to 4", "Audio channel count 2147483647" + past, "Audio setting channel count to " + most,
                                 "Audio setting channel count to 4", "played 1"},
                                missing))
        << missing << "\n" << run.out.substr(0, 3000);
    EXPECT_EQ(run.out.find("Error creating audio sources"), std::string::npos) << run.out.substr(0, 3000);
    if (plain) {
      EXPECT_LT(run.maxRssKb, 1500L * 1024) << "the sources were sized by the count asked for";
    }
  }
}

// Five thousand dialogs queued at once are all answered (unanswered here:
// cancelled) and delivered in order within the first steps.
TEST(HostileDevices, ManyDialogsAreDeliveredInOrder) {
  const int count = 5000;
  const std::string create = Store("global.n", Num(0)) + Store("global.inorder", Num(1)) +
                             Store("global.first", Call("show_message_async", {Str("first")})) +
                             Repeat("queue", "global.i", count - 1, Store("global.last", Call("show_message_async", {Str("")})));
  // Each answer's id is the one after the answer before.
  const std::string event = Loaded("id") + Var("global.first") + Var("global.n") + "  add.v.v\n" +
                            "  cmp.v.v eq\n  bt fine\n" + Store("global.inorder", Num(0)) + "fine:\n" +
                            Increment("global.n");
  const std::string step = Print({Str("delivered"), Var("global.n"), Var("global.inorder")});
  const std::string game = "object asker\n  event create\n" + create + "  end\n  event other 63\n" + event +
                           "  end\n  event step\n" + step + "  end\nend\nroom r0\n  instance asker 0 0\nend\n";
  CTempFolder folder;
  RunExpecting(folder, game, {"delivered 5000 1"}, 3);
}

// A dialog queued by the event of an answer is delivered in the next step's
// asynchronous phase, so a game whose every answer asks again still steps.
TEST(HostileDevices, DialogsQueuedByAnAnswerWaitForTheNextStep) {
  const std::string create = Store("global.n", Num(0)) + Drop(Call("show_question_async", {Str("again?")}));
  const std::string event = Increment("global.n") + Var("global.n") + Num(1000) + "  cmp.v.v ge\n  bt enough\n" +
                            Drop(Call("show_question_async", {Str("again?")})) + "enough:\n";
  const std::string step = Print({Str("delivered"), Var("global.n")});
  const std::string game = "object asker\n  event create\n" + create + "  end\n  event other 63\n" + event +
                           "  end\n  event step\n" + step + "  end\nend\nroom r0\n  instance asker 0 0\nend\n";
  CTempFolder folder;
  RunExpecting(folder, game, {"delivered 0", "delivered 1", "delivered 2"}, 3);
}

// font_add of a file that is missing or no font makes no font (-1); the
// text functions then measure and draw with the built-in font. A glyph cache
// asked larger than a texture may be is held to the largest texture (and cut
// to the cells its glyphs fill): the font measures and draws.
TEST(HostileDevices, FontsThatCannotBeMadeAreRefused) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  CTempFolder folder;
  WriteBytes(folder.File("junk.ttf"), {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  const bool haveFont = std::filesystem::exists(dejavu);
  if (haveFont) std::filesystem::copy_file(dejavu, folder.File("dejavu.ttf"));
  auto add = [](const std::string& file) {
    return Call("font_add", {Str(file), Num(24), Num(0), Num(0), Num(32), Num(127)});
  };
  const std::string create = Store("global.m", add("missing.ttf")) + Store("global.j", add("junk.ttf")) +
                             Drop(Call("font_set_dynamic_texture_size", {Num(100000)})) +
                             Store("global.h", haveFont ? add("dejavu.ttf") : Num(-1)) +
                             Print({Str("fonts"), Var("global.m"), Var("global.j")}) +
                             Drop(Call("draw_set_font", {Var("global.m")})) +
                             Print({Str("built-in measures"), Call("string_width", {Str("WW")}) + Num(0) + "  cmp.v.v gt\n  conv.b.v\n"});
  const std::string draw = Drop(Call("draw_set_font", {Var("global.h")})) +
                           Drop(Call("draw_text", {Num(4), Num(4), Str("WW")})) +
                           Drop(Call("draw_text_ext", {Num(4), Num(4), Str("W W W"), Num(-1), Num(1)})) +
                           Drop(Call("draw_set_font", {Var("global.m")})) +
                           Drop(Call("draw_text", {Num(4), Num(4), Str("WW")})) + Print({Str("drawn")});
  const std::string game = "object writer\n  event create\n" + create + "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0\n  instance writer 0 0\nend\n";
  RunExpecting(folder, game, {"fonts -1 -1", "built-in measures 1", "drawn", "drawn"}, 2);
}

}  }  // namespace
