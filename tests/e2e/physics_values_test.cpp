// Numbers a script hands to the physics world that the library's floats
// cannot hold, through the vantor binary: finite but huge sizes, densities,
// positions, velocities, forces, gravity and joint values, and a small shape
// far from its body's origin whose inertia about its centre the library's
// subtraction loses. Each is refused with a message and the game goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args) { return Drop(Call(name, args)); }

// A fixture of the shape made by the code (on global.f) bound to the plain
// instance, with the density given; prints the bind's result.
std::string Bound(const std::string& shape, double density) {
  return Store("global.f", Call("physics_fixture_create")) + shape +
         Do("physics_fixture_set_density", {Var("global.f"), Num(density)}) +
         Print({Str("bound"), Call("physics_fixture_bind", {Num(1), Var("global.f")})});
}

std::string Square(double left, double top, double size) {
  std::string code = Do("physics_fixture_set_polygon_shape", {Var("global.f")});
  const double xs[] = {left, left + size, left + size, left}, ys[] = {top, top, top + size, top + size};
  for (int i = 0; i < 4; ++i) code += Do("physics_fixture_add_point", {Var("global.f"), Num(xs[i]), Num(ys[i])});
  return code;
}

// Every case runs in one game, in order, each after its name; each message
// must come as often as the cases that expect it.
TEST(PhysicsValues, NumbersTheLibraryCannotHoldAreRefused) {
  const std::string circle = Do("physics_fixture_set_circle_shape", {Var("global.f"), Num(8)});
  const std::string tiny = Num(1) + Num(1e30) + "    div.v.v\n";
  const std::string metres = "within 1e+06 metres", values = "within 1e+12", mass = "mass or inertia";
  const struct {
    const char* name;
    std::string code;
    const char* out;
    std::string message;
  } kCases[] = {
      {"huge circle and density",
       Bound(Do("physics_fixture_set_circle_shape", {Var("global.f"), Num(1e30)}), 1e30), "bound -1\n", metres},
      {"huge density", Bound(circle, 1e30), "bound -1\n", values},
      {"density too small for a mass",
       Store("global.f", Call("physics_fixture_create")) + circle +
           Do("physics_fixture_set_density", {Var("global.f"), tiny}) +
           Print({Str("bound"), Call("physics_fixture_bind", {Num(1), Var("global.f")})}),
       "bound -1\n", mass},
      {"small square far from its origin", Bound(Square(1000, 1000, 1), 1), "bound -1\n", mass},
      {"fixture density set huge", Do("physics_set_density", {Num(0), Num(1e30)}), "", values},
      {"position", Store("self.phy_position_x", Num(1e30)), "", values},
      {"far position", Store("self.phy_position_x", Num(1e11)), "", metres},
      {"velocity", Store("self.phy_linear_velocity_x", Num(1e15)), "", values},
      {"force", Do("physics_apply_force", {Num(100), Num(100), Num(1e30), Num(0)}), "", values},
      {"gravity", Do("physics_world_gravity", {Num(0), Num(1e30)}), "", values},
      {"mass properties", Do("physics_mass_properties", {Num(1e30), Num(0), Num(0), Num(1e30)}), "", values},
      {"joint motor speed",
       Store("global.j", Call("physics_joint_revolute_create", {Num(0), Num(2), Num(100), Num(100), Num(0), Num(0),
                                                                Num(0), Num(0), Num(0), Num(0), Num(0)})) +
           Do("physics_joint_set_value", {Var("global.j"), Num(7), Num(1e30)}),
       "", values},
      {"joint anchor", Print({Str("made"), Call("physics_joint_revolute_create",
                                                {Num(0), Num(2), Num(1e12), Num(100), Num(0), Num(0), Num(0), Num(0),
                                                 Num(0), Num(0), Num(0)})}),
       "made -1\n", metres},
  };
  std::string code, expected;
  for (const auto& c : kCases) {
    code += Print({Str(c.name)}) + c.code;
    expected += std::string(c.name) + "\n" + c.out;
  }
  // The box's own code runs as the box (its body has fixture 0).
  const std::string text =
      "format 14\nsprite square size 16 16\n"
      "object box sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n  event create\n" +
      code + "  end\n  event step\n" + Print({Str("on")}) +
      "  end\nend\n"
      "object plain sprite 0 visible 0\nend\n"
      "object anchor sprite 0 visible 0 physics 1 density 0 shape 1 points -8,-8,8,-8,8,8,-8,8\nend\n"
      "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n"
      "  instance plain 200 200\n  instance anchor 300 300\n  instance box 100 100\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, 3);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, expected + "on\non\non\n");
  for (const std::string& message : {metres, values, mass}) {
    size_t expectedCount = 0;
    for (const auto& c : kCases) expectedCount += c.message == message ? 1 : 0;
    EXPECT_EQ(Occurrences(run.err, message), expectedCount) << message << "\n" << run.err.substr(0, 6000);
  }
}


// Shapes too small for the library's mass and hull (its failed check used to
// end the run), through every shape kind and both ways a size reaches metres:
// each is refused with a message and the bind gives -1, the game goes on;
// the controls beside them bind. The plain instance gets every fixture (density
// 0: the shape alone decides, not its mass far from the body's origin).
TEST(PhysicsValues, ShapesTooSmallForTheLibraryAreRefused) {
  const std::string f = Var("global.f");
  const std::string tiny = Num(1) + Num(1e30) + "    div.v.v\n";
  const auto points = [&](bool chain, bool loop, const std::vector<std::pair<double, double>>& xy) {
    std::string code = chain ? Do("physics_fixture_set_chain_shape", {f, Num(loop ? 1 : 0)})
                             : Do("physics_fixture_set_polygon_shape", {f});
    for (const auto& [x, y] : xy) code += Do("physics_fixture_add_point", {f, Num(x), Num(y)});
    return code;
  };
  const auto bind = [&](const std::string& name, const std::string& shape, double density) {
    return Print({Str(name)}) + Store("global.f", Call("physics_fixture_create")) + shape +
           Do("physics_fixture_set_density", {f, Num(density)}) +
           Print({Str("bound"), Call("physics_fixture_bind", {Num(1), f}) + Num(0) + "    cmp.v.v ge\n    conv.b.v\n"});
  };
  const auto scale = [](double metresPerPixel) {
    return Do("physics_world_create", {Num(1) + Num(1 / metresPerPixel) + "    div.v.v\n"});
  };
  const std::string box8 = Do("physics_fixture_set_box_shape", {f, Num(8), Num(8)});
  const struct {
    const char* name;
    std::string code;
    double density;
    int bound;  // 1 bound, 0 refused
    const char* message;
  } kCases[] = {
      {"box 1e-30 by 8", Do("physics_fixture_set_box_shape", {f, tiny, Num(8)}), 1, 0, "has no area"},
      {"static box 1e-30 by 8", Do("physics_fixture_set_box_shape", {f, tiny, Num(8)}), 0, 0, "has no area"},
      {"box 0.01 by 0.01", Do("physics_fixture_set_box_shape", {f, Num(0.01), Num(0.01)}), 1, 0, "has no area"},
      {"box 8 by 8", box8, 1, 1, nullptr},
      {"circle 1e-30", Do("physics_fixture_set_circle_shape", {f, tiny}), 1, 1, nullptr},
      {"edge of no length", Do("physics_fixture_set_edge_shape", {f, Num(5), Num(5), Num(5), Num(5.001)}), 1, 0,
       "has no length"},
      {"chain with one point twice", points(true, false, {{0, 0}, {10, 0}, {10, 0.01}, {20, 0}}), 0, 0,
       "neighbouring points closer"},
      {"loop closing on its start", points(true, true, {{0, 0}, {10, 0}, {10, 10}, {0.01, 0}}), 0, 0,
       "neighbouring points closer"},
      {"polygon of close points", points(false, false, {{0, 0}, {0.01, 0}, {0.01, 0.01}}), 1, 0, "has no area"},
      {"polygon on a line far out", points(false, false, {{1e6, 1e6}, {1e6 + 10, 1e6}, {1e6 + 5, 1e6 + 0.001}}), 0, 0,
       "has no area"},
      {"polygon far out", points(false, false, {{1e5, 1e5}, {1e5 + 10, 1e5}, {1e5 + 10, 1e5 + 10}}), 0, 1, nullptr},
      // A fixture keeps the metres of the scale it was shaped at.
      {"box of 8 shaped at 1e-6 metres a pixel", scale(1e-6) + box8 + scale(0.1), 1, 0, "has no area"},
      {"box of 8 bound at 1e-6 metres a pixel", box8 + scale(1e-6), 1, 1, nullptr},
      {"box of 8 at 1e-6 metres a pixel", scale(1e-6) + box8, 1, 0, "has no area"},
  };
  std::string code = Do("physics_world_create", {Num(0.1)});
  std::string expected;
  for (const auto& c : kCases) {
    code += bind(c.name, c.code, c.density) + scale(0.1);
    expected += std::string(c.name) + "\nbound " + std::to_string(c.bound) + "\n";
  }
  const std::string text =
      "format 14\nsprite square size 16 16\nobject maker\n  event create\n" + code + "  end\n  event step\n" +
      Print({Str("on")}) +
      "  end\nend\n"
      "object plain sprite 0 visible 0\nend\n"
      "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n  instance plain 200 200\n  instance maker 0 0\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, 3);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, expected + "on\non\non\n");
  for (const char* message : {"has no area", "has no length", "neighbouring points closer"}) {
    size_t count = 0;
    for (const auto& c : kCases) count += c.message && std::string(c.message) == message ? 1 : 0;
    EXPECT_EQ(Occurrences(run.err, message), count) << message << "\n" << run.err.substr(0, 3000);
  }
}

}  }  // namespace
