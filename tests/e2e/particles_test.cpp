// Particles through the vantor program: a type's life counted in updates,
// the effect types taking the first 35 slots, a square particle drawn into a
// surface, the particle actions with a slot outside their 16 refused, and a
// version-2 system made on a layer found by name in any case, and the
// systems that a version-2 room end keeps; the quad of a shape drawn from
// the game's own shape image; systems drawn at their depths among the
// instances of a written room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }

TEST(Particles, LifeEffectsDrawingAndActionsInAGame) {
  const std::string s = Var("global.s"), t = Var("global.t"), q = Var("global.q"), f = Var("global.f");
  std::string code = Store("global.s", Call("part_system_create")) + Store("global.t", Call("part_type_create")) +
                     Do("part_system_automatic_update", {s, N(0)}) + Do("part_type_life", {t, N(10), N(10)}) +
                     Do("part_particles_create", {s, N(10), N(10), t, N(3)});
  for (int i = 0; i < 9; ++i) code += Do("part_system_update", {s});
  code += Show(Call("part_particles_count", {s}));  // 3
  code += Do("part_system_update", {s}) + Show(Call("part_particles_count", {s}));  // 0
  // The first effect makes the systems 1 (below) and 2 (above) and the types 1..35.
  code += Do("effect_create_above", {N(0), N(50), N(50), N(1), N(255)}) +
          Show(Call("part_particles_count", {N(2)})) +  // 21
          Show(Call("part_type_create")) +             // 36
          Do("effect_clear") + Show(Call("part_particles_count", {N(2)}));  // 0
  // A red square of a quarter size (16 x 16) at the centre of a surface.
  code += Store("global.q", Call("part_type_create")) + Do("part_type_shape", {q, N(2)}) +
          Do("part_type_size", {q, N(0.25), N(0.25), N(0), N(0)}) + Do("part_type_colour1", {q, N(255)}) +
          Do("part_type_life", {q, N(100), N(100)}) + Do("part_particles_clear", {s}) +
          Do("part_particles_create", {s, N(32), N(32), q, N(1)}) +
          Store("global.f", Call("surface_create", {N(64), N(64)})) + Do("surface_set_target", {f}) +
          Do("draw_clear_alpha", {N(0), N(0)}) + Do("part_system_drawit", {s}) + Do("surface_reset_target");
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{32, 32}, {30, 34}, {20, 32}, {45, 45}})
    code += Show(Call("surface_getpixel_ext", {f, N(x), N(y)}));
  // The actions: their own system, then a slot outside 0..15 refused.
  code += Do("action_partsyst_create", {N(0)}) + Do("action_parttype_life", {N(1), N(5), N(5)}) +
          Do("action_partemit_create", {N(0), N(0), N(0), N(10), N(0), N(10)}) +
          Do("action_partemit_burst", {N(0), N(1), N(4)}) + Show(Call("part_particles_count", {N(3)})) +  // 4
          Do("action_parttype_life", {N(16), N(5), N(5)});
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(folder, "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  // The refused slot is the last call: the headless run ends at its report.
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"3", "0", "21", "36", "0", "4278190335", "4278190335", "0", "0", "4"}, missing))
      << missing << "\n" << run.out << run.err;
  EXPECT_NE(run.err.find("slot out of range"), std::string::npos) << run.err;
}

TEST(Particles, Version2SystemsLiveOnLayers) {
  const std::string a = Var("global.a"), b = Var("global.b");
  const std::string code =
      Store("global.a", Call("part_system_create_layer", {Str("eFFects")})) + Show(a) +
      Show(Call("part_system_get_layer", {a})) +                                   // 7
      Show(Call("part_system_create_layer", {N(99)})) +                            // -1
      Store("global.b", Call("part_system_create")) + Show(Call("part_system_get_layer", {b})) +  // -1
      Show(Call("layer_get_depth", {Call("layer_get_id", {Str("effects")})}));     // 300
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(
      folder, "major 2\nobject o\nend\nroom r0 width 64 height 64\n  layer effects 7 300 instances\n  creation_code\n" +
                  code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"0", "7", "-1", "-1", "300"}, missing)) << missing << "\n" << run.out << run.err;
}

// Leaving a version-2 room ends the systems made for its layers unless made
// persistent; the others live on into the next room.
TEST(Particles, Version2RoomEndKeepsOnlyPersistentSystems) {
  const std::string made = Store("global.a", Call("part_system_create_layer", {Str("effects")})) +
                           Store("global.b", Call("part_system_create_layer", {Str("effects"), N(1)})) +
                           Store("global.c", Call("part_system_create")) + Do("room_goto_next");
  const std::string check = Show(Call("part_system_exists", {Var("global.a")})) +
                            Show(Call("part_system_exists", {Var("global.b")})) +
                            Show(Call("part_system_exists", {Var("global.c")})) + Do("game_end");
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(
      folder,
      "major 2\nobject checker\n  event step\n" + check + "  end\nend\n"
      "room r0 width 64 height 64\n  layer effects 7 300 instances\n  creation_code\n" + made + "  end\nend\n"
      "room r1 width 64 height 64\n  instance checker 0 0 id 100001\n  layer things 8 0 instances 100001\nend\n",
      5);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"0", "1", "1"}, missing)) << missing << "\n" << run.out << run.err;
}

// A disk particle a quarter of its size drawn from the game's own EMBI image
// "pt_shape_disk" (a red 64 x 64 square): a 16 x 16 red square centred on the
// particle, its corners filled where the runner's own disk is round.
TEST(Particles, GamesOwnShapeImageGivesTheQuad) {
  const std::string q = Var("global.q"), s = Var("global.s"), f = Var("global.f");
  std::string code = Store("global.s", Call("part_system_create")) + Store("global.q", Call("part_type_create")) +
                     Do("part_type_shape", {q, N(1)}) + Do("part_type_size", {q, N(0.25), N(0.25), N(0), N(0)}) +
                     Do("part_type_life", {q, N(100), N(100)}) + Do("part_particles_create", {s, N(32), N(32), q, N(1)}) +
                     Store("global.f", Call("surface_create", {N(64), N(64)})) + Do("surface_set_target", {f}) +
                     Do("draw_clear_alpha", {N(0), N(0)}) + Do("part_system_drawit", {s}) + Do("surface_reset_target");
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{24, 24}, {39, 39}, {24, 39}, {23, 32}, {40, 32}, {32, 23}})
    code += Show(Call("surface_getpixel_ext", {f, N(x), N(y)}));
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(
      folder, "texture png 64 64 fill 0xFF0000FF\n"
              "page_entry source 0 0 64 64 target 0 0 64 64 full 64 64 texture 0\n"
              "embedded pt_shape_disk 0\n"
              "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"4278190335", "4278190335", "4278190335", "0", "0", "0"}, missing))
      << missing << "\n" << run.out << run.err;
}

// A green wall at depth 0 over the whole room; a red square particle in a
// system at depth -10 (drawn over the wall) and a blue one at depth 10
// (under it); a probe at depth -1000 reads the pixels after both.
std::string DepthRoom(bool version2) {
  auto square = [](const std::string& system, const std::string& type, double depth, double colour, double x) {
    return Store(system, Call("part_system_create")) + Do("part_system_depth", {Var(system), N(depth)}) +
           Store(type, Call("part_type_create")) + Do("part_type_shape", {Var(type), N(2)}) +
           Do("part_type_size", {Var(type), N(0.25), N(0.25), N(0), N(0)}) +
           Do("part_type_colour1", {Var(type), N(colour)}) + Do("part_type_life", {Var(type), N(100), N(100)}) +
           Do("part_particles_create", {Var(system), N(x), N(32), Var(type), N(1)});
  };
  return std::string(version2 ? "major 2\n" : "") +
         "object wall depth 0\n  event draw\n" + Do("draw_set_colour", {N(65280)}) +
         Do("draw_rectangle", {N(0), N(0), N(64), N(64), N(0)}) + "  end\nend\n"
         "object probe depth -1000\n  event draw\n" +
         Show(Call("draw_getpixel", {N(16), N(32)})) + Show(Call("draw_getpixel", {N(48), N(32)})) +
         "  end\nend\n"
         "room r0 width 64 height 64\n"
         "  instance wall 0 0 id 100001\n  instance probe 0 0 id 100002\n" +
         (version2 ? "  layer walls 1 0 instances 100001\n  layer probes 2 -1000 instances 100002\n" : "") +
         "  creation_code\n" + square("global.above", "global.red", -10, 255, 16) +
         square("global.below", "global.blue", 10, 0xFF0000, 48) + "  end\nend\n";
}

TEST(Particles, SystemsDrawAtTheirDepthsAmongInstances) {
  for (const bool version2 : {false, true}) {
    SCOPED_TRACE(version2 ? "version 2" : "version 1");
    CTempFolder folder;
    const SRunResult run = RunOffscreenGame(folder, DepthRoom(version2));
    ASSERT_EQ(run.status, 0) << run.err;
    // The red particle over the wall; the blue one hidden under it.
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, {"255", "65280"}, missing)) << missing << "\n" << run.out << run.err;
  }
}

}  }  // namespace
