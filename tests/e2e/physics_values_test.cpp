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
      "object box sprite 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n  event create\n" +
      code + "  end\n  event step\n" + Print({Str("on")}) +
      "  end\nend\n"
      "object plain sprite 0\nend\n"
      "object anchor sprite 0 physics 1 density 0 shape 1 points -8,-8,8,-8,8,8,-8,8\nend\n"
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

}  }  // namespace
