// Physics worlds a game asks too much of, through the vantor binary: more
// overlapping bodies than the broad phase can pair (bound so, moved there by
// scripts, or one chain's own edges), and an update speed no frame can step
// or iterations no step can take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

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
    EXPECT_EQ(Occurrences(run.out, c.bodies), 2u) << c.name << "\n" << run.out.substr(0, 2000);
    EXPECT_EQ(Occurrences(run.err, "the physics world holds too many overlapping fixtures"), c.errors)
        << c.name << "\n" << run.err.substr(0, 2000);
  }
}

// 1,600 boxes bound apart fall; on frame 3 a script moves them all onto one
// spot (1.3 million pairs, past the 2^20 the broad phase may hold), and the
// world holds still, said once; on frame 6 they go back to their places and
// fall again. Each frame prints how many fell in the frame before (a move by
// a script counts as one).
TEST(PhysicsLimits, BodiesMovedOntoOneSpotHoldTheWorldStill) {
  const std::string frame = Var("global.frame");
  const auto when = [&](int k, const std::string& label, const std::string& body) {
    return frame + Num(k) + "    cmp.v.v eq\n    bf " + label + "\n" + body + label + ":\n";
  };
  const auto moveTo = [](const std::string& x, const std::string& y) {
    return Store("self.phy_position_x", x) + Store("self.phy_position_y", y);
  };
  const std::string text =
      "format 14\nsprite square size 16 16\nglobal_init\n" + Store("global.moved", Num(0)) +
      Store("global.frame", Num(0)) +
      "end\n"
      "object box sprite 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n  event create\n" +
      Store("self.startY", Var("self.y")) + Store("self.homeX", Var("self.x")) + Store("self.homeY", Var("self.y")) +
      "  end\n  event step\n" + when(3, "gather", moveTo(Num(1000), Num(1000))) +
      when(6, "spread", moveTo(Var("self.homeX"), Var("self.homeY"))) + "  end\n  event end_step\n" +
      Var("self.y") + Var("self.startY") + "    cmp.v.v eq\n    bt still\n" +
      Store("global.moved", Var("global.moved") + Num(1) + "    add.v.v\n") + "still:\n" +
      Store("self.startY", Var("self.y")) +
      "  end\nend\n"
      "object counter\n  event begin_step\n" +
      Store("global.frame", frame + Num(1) + "    add.v.v\n") + "  end\n  event step\n" +
      Print({Str("frame"), frame, Str("fell"), Var("global.moved")}) + Store("global.moved", Num(0)) +
      "  end\nend\n"
      "room r0 width 2000 height 2000 speed 30 physics 1 gravity_y 10 scale 0.1\n  instance counter 0 0\n";
  std::ostringstream rows;
  for (int i = 0; i < 1600; ++i) rows << "  instance box " << 20 + i % 40 * 20 << " " << 20 + i / 40 * 20 << "\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text + rows.str() + "end\n"), {"-headless"}, 9);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  const std::string said = "The physics world holds too many overlapping fixtures to step: it does not move until "
                           "fewer overlap\n";
  EXPECT_EQ(Occurrences(run.out, said), 1u) << run.out;
  std::string frames = run.out;
  if (frames.find(said) != std::string::npos) frames.erase(frames.find(said), said.size());
  EXPECT_EQ(frames,
            "frame 1 fell 0\nframe 2 fell 1600\nframe 3 fell 1600\nframe 4 fell 1600\nframe 5 fell 0\n"
            "frame 6 fell 0\nframe 7 fell 1600\nframe 8 fell 1600\nframe 9 fell 1600\n");
}

// A looped chain of n points on a star 8 pixels wide, every edge crossing
// the middle, bound to the instance whose create event it is; prints the tag
// and the bind's result.
std::string StarChain(int points, const std::string& tag) {
  std::string code = Store("self.f", Call("physics_fixture_create")) +
                     Drop(Call("physics_fixture_set_chain_shape", {Var("self.f"), Num(1)}));
  for (int i = 0; i < points; ++i) {
    const double angle = 6.283185307179586 * i / points, radius = i % 2 ? 0.3 : 4.0;
    code += Drop(Call("physics_fixture_add_point",
                      {Var("self.f"), Num(radius * std::cos(angle)), Num(radius * std::sin(angle))}));
  }
  return code + Print({Str(tag), Call("physics_fixture_bind", {Var("self.id"), Var("self.f")})});
}

// One chain of 1,500 edges whose own edges would make 1.1 million pairs: the
// bind is refused (said once) and the game goes on; a star of 40 is bound.
TEST(PhysicsLimits, AChainWhoseOwnEdgesOverlapPastTheLimitIsRefused) {
  const std::string text =
      "format 14\nsprite square size 16 16\nobject big sprite 0\n  event create\n" + StarChain(1500, "big") +
      "  end\n  event step\n" + Print({Str("on")}) + "  end\nend\nobject small sprite 0\n  event create\n" +
      StarChain(40, "small") +
      "  end\nend\n"
      "room r0 width 200 height 200 speed 30 physics 1 scale 0.1\n  instance big 50 100\n  instance small 150 100\n"
      "end\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, 3);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.out, "big -1\nsmall 0\non\non\non\n");
  EXPECT_EQ(Occurrences(run.err, "the physics world holds too many overlapping fixtures"), 1u) << run.err.substr(0, 2000);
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
    EXPECT_EQ(Occurrences(fast.out, said), 1u) << fast.out;
    EXPECT_EQ(Occurrences(normal.out, said), 0u) << normal.out;
    EXPECT_NEAR(lastY(fast.out), lastY(normal.out), 3) << fast.out;
  }
}

}  }  // namespace
