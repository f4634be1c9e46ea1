// game_restart through the vantor binary: each game starts as the first one
// did. The persistent instances of the game that ended stay behind, the draw
// and render state go back to their start, and a run that ends headless
// after restarts frees what its games made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

std::string Event(const std::string& name, const std::string& body) { return "  event " + name + "\n" + body + "  end\n"; }

// global.runs counts the games; the step restarts the game until runs games
// have started, then runs last (a room change, a print) in every step.
std::string CountedRestarts(int runs, const std::string& last = "") {
  return Event("step", Var("global.runs") + "    push.i " + std::to_string(runs) +
                           "\n    cmp.i.v lt\n    bf last\n" + Drop(Call("game_restart")) + "    b done\n  last:\n" +
                           last + "  done:\n");
}

std::string CountRun() { return Store("global.runs", Var("global.runs") + Num(1) + "    add.v.v\n"); }

const char* kCountFromZero = "global_init\n    push.i 0\n    pop.v.i global.runs\nend\n";

// A persistent object's instances live as long as the game that made them:
// after 1 to 3 restarts each new game starts without them, and the keeper it
// places or makes is a new one that gets its create event.
TEST(GameRestart, PersistentInstancesEndWithTheirGame) {
  struct SCase {
    const char* name;
    int restarts;
    std::string shapes;
    std::string placed;  // keeper's place in the room; none: the counter makes it
  };
  const std::string made = Drop(Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(0)}));
  const SCase cases[] = {
      {"made by a create event", 3, "", ""},
      {"made by a create event, other shapes", 2, "shapes other\n", ""},
      {"placed in the room", 1, "", "  instance keeper 0 0\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // keeper is object 0; counter prints how many keepers its game finds
    // before it makes one (a placed keeper is made before the counter).
    const std::string keeper = "object keeper persistent 1\n" + Event("create", Print({Str("keeper create")})) + "end\n";
    const std::string counter =
        "object counter\n" +
        Event("create", CountRun() +
                            Print({Str("run"), Var("global.runs"), Str("keepers"), Call("instance_number", {Num(0)})}) +
                            (c.placed.empty() ? made : "")) +
        CountedRestarts(c.restarts + 1, Print({Str("last"), Call("instance_number", {Num(0)})})) + "end\n";
    const std::string game =
        c.shapes + kCountFromZero + keeper + counter + "room r0\n" + c.placed + "  instance counter 0 0\nend\n";
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(game), {}, c.restarts + 1);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    std::string expected;
    for (int r = 1; r <= c.restarts + 1; ++r) {
      const std::string create = "keeper create\n";
      const std::string line = "run " + std::to_string(r) + " keepers " + (c.placed.empty() ? "0" : "1") + "\n";
      expected += c.placed.empty() ? line + create : create + line;
    }
    EXPECT_EQ(run.out, expected + "last 1\n");
  }
}

// The draw colour, alpha and the render states a game set do not reach the
// next one: each game starts in the colour the first started in (black for
// version-1 content, the options' draw colour for version-2 content, white
// without it) with alpha 1, the normal blend mode and the window flags' texture
// filtering.
TEST(GameRestart, DrawAndRenderStateStartAgain) {
  struct SCase {
    const char* name;
    std::string header;
    bool version2;
    const char* start;  // what every game prints first
  };
  const SCase cases[] = {
      {"version 1", "major 1\n", false, "0 1"},
      {"version 2", "", true, "16777215 1 0 0"},
      {"version 2, the options' colour", "constant \"@@DrawColour\" \"0xFF00FF00\"\n", true, "65280 1 0 0"},
      {"version 2, a window that filters textures", "window 640 480 8\n", true, "16777215 1 0 1"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> state = {Call("draw_get_colour"), Call("draw_get_alpha")};
    std::string change = Drop(Call("draw_set_colour", {Num(255)})) + Drop(Call("draw_set_alpha", {Num(0.5)}));
    if (c.version2) {
      state.push_back(Call("gpu_get_blendmode"));
      state.push_back(Call("gpu_get_texfilter"));
      change += Drop(Call("gpu_set_blendmode", {Num(1)})) + Drop(Call("gpu_set_texfilter", {Num(1)}));
    }
    const std::string game = c.header + kCountFromZero + "object c\n" +
                             Event("create", CountRun() + Print(state) + change + Print(state)) +
                             CountedRestarts(3) + "end\nroom r0\n  instance c 0 0\nend\n";
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(game), {}, 4);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    const std::string changed = c.version2 ? "255 0.50 1 1\n" : "255 0.50\n";
    const std::string each = std::string(c.start) + "\n" + changed;
    EXPECT_EQ(run.out, each + each + each);
  }
}

// A run that ends headless (a room with creation code) after restarts frees
// what its games made at run time: under the sanitizer's leak check the run
// ends with status 0.
TEST(GameRestart, AHeadlessEndAfterRestartsFreesWhatTheGamesMade) {
  const std::string make =
      Store("global.p", Call("path_add")) + Store("global.pd", Call("path_duplicate", {Var("global.p")})) +
      Store("global.ps", Call("part_system_create")) + Store("global.pt", Call("part_type_create")) +
      Store("global.pe", Call("part_emitter_create", {Var("global.ps")})) +
      Store("global.l", Call("ds_list_create")) + Drop(Call("ds_list_add", {Var("global.l"), Str("text")})) +
      Store("global.m", Call("ds_map_create")) + Drop(Call("ds_map_add", {Var("global.m"), Str("k"), Str("v")})) +
      Store("global.b", Call("buffer_create", {Num(64), Num(1), Num(1)})) +
      Store("global.s", Call("surface_create", {Num(8), Num(8)})) +
      Store("global.spr", Call("sprite_create_from_surface",
                               {Var("global.s"), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)})) +
      Store("global.f", Call("font_add_sprite", {Var("global.spr"), Num(32), Num(0), Num(1)})) +
      Store("global.tl", Call("timeline_add")) + Drop(Call("vertex_format_begin")) +
      Drop(Call("vertex_format_add_position")) + Store("global.vf", Call("vertex_format_end")) +
      Store("global.mp", Call("mp_grid_create", {Num(0), Num(0), Num(4), Num(4), Num(16), Num(16)})) +
      Store("global.cam", Call("camera_create")) + Store("global.ly", Call("layer_create", {Num(0)}));
  // The last game goes to a room whose creation code ends a headless run.
  const std::string game = std::string(kCountFromZero) + "object maker\n" +
                           Event("create", CountRun() + make + Print({Str("made"), Var("global.runs")})) +
                           CountedRestarts(3, Drop(Call("room_goto", {Num(1)}))) +
                           "end\n"
                           "room r0\n  instance maker 0 0\nend\n"
                           "room r1\n  creation_code\n" +
                           Print({Str("room code")}) + "  end\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {"-headless"}, 8);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"made 1", "made 2", "made 3", "room code"}, missing)) << missing << "\n"
                                                                                               << run.out;
}

}  // namespace

}  // namespace VANTOR_UNITY_ID
}  // namespace
