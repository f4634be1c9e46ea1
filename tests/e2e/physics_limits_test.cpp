// Physics worlds a game asks too much of, through the vantor binary: more
// overlapping bodies than the broad phase can pair, and an update speed no
// frame can step or iterations no step can take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Boxes of 16 pixels that collide with nothing (no collision events) at 0.1
// metres a pixel, falling under the room's gravity; the placement of
// instance i is given. Each frame prints the instances and how many boxes
// fell in the frame before (those with a body).
std::string BoxesGame(int count, const std::function<std::pair<int, int>(int)>& place) {
  std::string fell = Store("self.startY", Var("self.y"));
  std::string moved = Var("self.y") + Var("self.startY") + "    cmp.v.v gt\n    bf still\n" +
                      Store("global.moved", Var("global.moved") + Num(1) + "    add.v.v\n") + "still:\n" +
                      Store("self.startY", Var("self.y"));
  std::string report = Print({Str("bodies"), Call("instance_number", {"    push.i 0\n    conv.i.v\n"}), Str("fell"),
                              Var("global.moved")}) +
                       Store("global.moved", Num(0));
  std::string text =
      "format 14\nsprite square size 16 16\nglobal_init\n" + Store("global.moved", Num(0)) +
      "end\n"
      "object box sprite 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n  event create\n" +
      fell + "  end\n  event end_step\n" + moved +
      "  end\nend\n"
      "object counter\n  event step\n" +
      report +
      "  end\nend\n"
      "room r0 width 4000 height 4000 speed 30 physics 1 gravity_y 10 scale 0.1\n  instance counter 0 0\n";
  std::ostringstream rows;
  for (int i = 0; i < count; ++i) {
    const auto [x, y] = place(i);
    rows << "  instance box " << x << " " << y << "\n";
  }
  return text + rows.str() + "end\n";
}

// 30,000 boxes on one spot would pair each with every other in the broad
// phase (450 million pairs, past what the library's pair buffer can hold):
// the world binds the first 1,448 (2^20 pairs between them), refuses the
// rest with one runtime error and runs on; as many boxes apart are all bound.
TEST(PhysicsLimits, OverlappingBodiesPastTheBroadPhaseLimitAreRefused) {
  struct SCase {
    const char* name;
    std::function<std::pair<int, int>(int)> place;
    const char* bodies;
    size_t errors;
  };
  const SCase cases[] = {
      {"on one spot", [](int) { return std::pair<int, int>(2000, 2000); }, "bodies 30000 fell 1448\n", 1},
      {"20 pixels apart", [](int i) { return std::pair<int, int>(20 + i % 190 * 20, 20 + i / 190 * 20); },
       "bodies 30000 fell 30000\n", 0},
  };
  for (const SCase& c : cases) {
    CTempFolder folder;
    // Runtime errors are reported without ending the run.
    const SRunResult run = RunGame(folder, Game(BoxesGame(30000, c.place)), {"-headless"}, 3);
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err.substr(0, 2000);
    // Frames 2 and 3 report the fall of the frame before.
    EXPECT_EQ(Count(run.out, c.bodies), 2u) << c.name << "\n" << run.out.substr(0, 2000);
    EXPECT_EQ(Count(run.err, "the physics world holds too many overlapping fixtures"), c.errors)
        << c.name << "\n" << run.err.substr(0, 2000);
  }
}

// An update speed of a billion steps a second at 60 frames a second, or a
// billion iterations a step: the frame takes as many steps (each as many
// iterations) as it can, says so once, and the box falls as fast as at the
// room's own settings.
TEST(PhysicsLimits, AnUpdateSpeedOrIterationsNoFrameCanStepAreHeld) {
  const std::string game =
      "format 14\nsprite square size 16 16\n"
      "object box sprite 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
      "  event end_step\n" +
      Print({Str("y"), Var("self.y")}) +
      "  end\nend\n"
      "object setter\n  event create\n";
  const std::string rest =
      "  end\nend\n"
      "room r0 width 400 height 4000 speed 60 physics 1 gravity_y 10 scale 0.1\n"
      "  instance setter 0 0\n  instance box 100 100\nend\n";
  // One second (60 frames of the game's speed) of fall: about 5 metres, 50
  // pixels, either way (the finer steps a little less).
  const auto lastY = [](const std::string& out) {
    const size_t at = out.rfind("\ny ");
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 3);
  };
  CTempFolder plain;
  const SRunResult normal = RunGame(plain, Game(game + rest), {}, 60);
  ASSERT_EQ(normal.status, 0) << normal.err;
  EXPECT_NEAR(lastY(normal.out), 150, 2) << normal.out;
  const struct {
    const char* function;
    const char* said;
  } kCases[] = {
      {"physics_world_update_speed", "asks for more steps than a frame can take"},
      {"physics_world_update_iterations", "are more than a step can take: 1000 iterations a step"},
  };
  for (const auto& [function, said] : kCases) {
    SCOPED_TRACE(function);
    CTempFolder held;
    const std::string create = Drop(Call(function, {Num(1e9)}));
    const SRunResult fast = RunGame(held, Game(game + create + rest), {}, 60);
    ASSERT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(Count(fast.out, said), 1u) << fast.out;
    EXPECT_EQ(Count(normal.out, said), 0u) << normal.out;
    EXPECT_NEAR(lastY(fast.out), lastY(normal.out), 3) << fast.out;
  }
}

}  }  // namespace
