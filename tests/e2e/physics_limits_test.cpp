// Physics worlds a game asks too much of, through the vantor binary: more
// overlapping bodies than the broad phase may pair in a step (bound so,
// moved there by scripts or by their own velocities, or one chain's own
// edges), where the step goes on without new contacts past the bound, said
// once, in bounded memory; and an update speed no frame can step or
// iterations no step can take. The bounds are set to 4,096 pairs and
// contacts for the sanitized runs, or 65,536 (the crowds scaled with them);
// the runner as users build it meets the real 2^20 (as do the physics
// bench's crowds).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "run_vantor.h"
#include "test_limits.h"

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
      "object box sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n  event create\n" +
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

// The limits of a run whose pairs and contacts are bound to that many, and
// what it says when a step meets them.
std::string Limits(int bound) {
  return "physics_pairs=" + std::to_string(bound) + ",physics_contacts=" + std::to_string(bound);
}
std::string Crowded(int bound) {
  return "The physics world holds too many overlapping fixtures: a step makes no new contact past " +
         std::to_string(bound) + " pairs or " + std::to_string(bound) + " contacts, and every body moves on\n";
}
const std::string kLimits = Limits(4096);
const std::string kCrowded = Crowded(4096);

// Boxes on one spot would pair each with every other in the broad phase:
// every box is bound and falls, the step gathers pairs up to the bound and
// makes no more, said once; as many boxes apart fall without a word. On the
// sanitized runner 1,000 of them meet the bound of 4,096 (half a million
// pairs, 122 times it); on the runner as users build it 6,000 meet the real
// one (18 million pairs, 17 times it), which keeps the crowd's memory near
// that of the boxes apart (its pairs and contacts take some 4 to 14 MB
// more, and the pairs alone would take 144 MB without it): less than 32 MB
// above.
TEST(PhysicsLimits, OverlappingBodiesPastTheBroadPhaseLimitFallWithoutNewContacts) {
  struct SCase {
    const char* name;
    std::function<std::pair<int, int>(int)> place;
    size_t said;
  };
  const SCase cases[] = {
      {"on one spot", [](int) { return std::pair<int, int>(2000, 2000); }, 1},
      {"20 pixels apart", [](int i) { return std::pair<int, int>(20 + i % 190 * 20, 20 + i / 190 * 20); }, 0},
  };
  const CTestLimits limits(kLimits);  // the sanitized runs' (the plain runner reads no test settings)
  for (const bool plain : {false, true}) {
    const int boxes = plain ? 6000 : 1000;
    const std::string crowded = plain ? Crowded(1 << 20) : kCrowded;
    long peak[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const SCase& c = cases[k];
      SCOPED_TRACE(std::string(c.name) + (plain ? ", plain" : ", sanitized"));
      CTempFolder folder;
      // Runtime errors are reported without ending the run.
      const SRunResult run = RunGame(folder, Game(BoxesGame(boxes, c.place)), {"-headless"}, 3, 0, plain);
      EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
      EXPECT_EQ(run.err.find("physics"), std::string::npos) << run.err.substr(0, 2000);
      // Frames 2 and 3 report the fall of the frame before.
      const std::string fell = "bodies " + std::to_string(boxes) + " fell " + std::to_string(boxes) + "\n";
      EXPECT_EQ(Occurrences(run.out, fell), 2u) << run.out.substr(0, 2000);
      EXPECT_EQ(Occurrences(run.out, crowded), c.said) << run.out.substr(0, 2000);
      peak[k] = run.maxRssKb;
    }
    if (plain) {
      EXPECT_LT(peak[0] - peak[1], 32 * 1024) << "kB: on one spot " << peak[0] << ", apart " << peak[1];
    }
  }
}

// 200 boxes bound apart fall; on frame 3 a script moves them all onto one
// spot (19,900 pairs, past the 4,096 a step may gather): the step makes no
// contact past the bound, said once, and every box falls on; on frame 6
// they go back to their places and fall again. Each frame prints how many
// fell in the frame before (a move by a script counts as one).
TEST(PhysicsLimits, BodiesMovedOntoOneSpotFallOn) {
  const CTestLimits limits(kLimits);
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
      "object box sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n  event create\n" +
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
  for (int i = 0; i < 200; ++i) rows << "  instance box " << 20 + i % 40 * 20 << " " << 20 + i / 40 * 20 << "\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text + rows.str() + "end\n"), {"-headless"}, 9);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  const std::string& said = kCrowded;
  EXPECT_EQ(Occurrences(run.out, said), 1u) << run.out;
  std::string frames = run.out;
  if (frames.find(said) != std::string::npos) frames.erase(frames.find(said), said.size());
  EXPECT_EQ(frames,
            "frame 1 fell 0\nframe 2 fell 200\nframe 3 fell 200\nframe 4 fell 200\nframe 5 fell 200\n"
            "frame 6 fell 200\nframe 7 fell 200\nframe 8 fell 200\nframe 9 fell 200\n");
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

// One chain of 150 edges whose own edges would make 11,000 pairs: it is
// bound, the step that pairs them stops at the bound (said once) and the
// game goes on; a star of 40 is bound without a word.
TEST(PhysicsLimits, AChainWhoseOwnEdgesOverlapPastTheLimitIsSaidOnce) {
  const CTestLimits limits(kLimits);
  const std::string text =
      "format 14\nsprite square size 16 16\nobject big sprite 0 visible 0\n  event create\n" + StarChain(150, "big") +
      "  end\n  event step\n" + Print({Str("on")}) + "  end\nend\nobject small sprite 0 visible 0\n  event create\n" +
      StarChain(40, "small") +
      "  end\nend\n"
      "room r0 width 200 height 200 speed 30 physics 1 scale 0.1\n  instance big 50 100\n  instance small 150 100\n"
      "end\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, 3);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.out, "big 0\nsmall 0\non\n" + kCrowded + "on\non\n");
  EXPECT_EQ(run.err.find("physics"), std::string::npos) << run.err.substr(0, 2000);
}

// Bodies bound apart that their own velocities, set in their create events,
// would carry across each other in one step; a probe bar far from them spins
// 45 degrees a step (at 60 steps a second) and prints its rotation after each
// frame's step. No gravity.
struct SMovers {
  const char* name;
  std::string objects;  // the movers' objects
  std::string rows;     // their instances
  double scale;
};

// A room a scene, each with its own world and probe: the probe (made first)
// starts it with the scene's marks (RowMarks) and after frame 3 goes to the
// next room, if any.
std::string MoversGame(const std::vector<const SMovers*>& scenes) {
  const std::string spin = Store("self.phy_angular_velocity", Num(2700));
  std::string objects, rooms;
  for (size_t k = 0; k < scenes.size(); ++k) {
    const SMovers& c = *scenes[k];
    const std::string probe = "probe" + std::to_string(k);
    const std::string next = k + 1 < scenes.size()
                                 ? Store("self.t", Var("self.t") + Num(1) + "    add.v.v\n") + Var("self.t") +
                                       Num(3) + "    cmp.v.v eq\n    bf stay\n" + Drop(Call("room_goto_next")) +
                                       "stay:\n"
                                 : "";
    objects += c.objects + "object " + probe +
               " sprite 0 visible 0 physics 1 density 1 shape 1 points -10,-1,10,-1,10,1,-10,1\n  event create\n" +
               RowMarks(c.name) + Store("self.t", Num(0)) + spin + "  end\n  event end_step\n" +
               Print({Str("probe"), Call("round", {Var("self.phy_rotation")})}) + next + "  end\nend\n";
    rooms += "room r" + std::to_string(k) + " width 12000 height 12000 speed 60 physics 1 gravity_y 0 scale " +
             std::to_string(c.scale) + "\n  instance " + probe + " 11500 11500\n" + c.rows + "end\n";
  }
  return "format 14\nsprite square size 16 16\n" + objects + rooms;
}

// The scenes' game, each scene 3 frames, checked scene by scene against the
// probe's turns (and the crowded world's word, once, where said); a run that
// fails runs each scene alone.
void ExpectMoverRooms(const std::vector<SMovers>& scenes, const std::string& said) {
  const std::vector<std::string> names = RowNames(scenes);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        const auto games = RowsPicked(scenes, which);
        return RunRowsGame(MoversGame(games), 3 * int(which.size()));
      },
      [&](size_t, const std::string& out, const std::string&) {
        std::string rest = out.substr(out.find('\n') + 1);  // after the marks' line
        if (!said.empty()) {
          EXPECT_EQ(Occurrences(rest, said), 1u) << rest.substr(0, 2000);
          if (rest.find(said) != std::string::npos) rest.erase(rest.find(said), said.size());
        }
        EXPECT_EQ(rest, "probe 45\nprobe 90\nprobe 135\n");
      });
}

// Thin bars of a half length, spinning 45 degrees a step, with a collision
// event between them or none.
std::string SpinningBars(const std::string& bar, int halfLength, bool events) {
  const std::string l = std::to_string(halfLength);
  return "object " + bar + " sprite 0 visible 0 physics 1 density 1 shape 1 points -" + l + ",-0.5," + l + ",-0.5," + l + ",0.5,-" + l +
         ",0.5\n  event create\n" + Store("self.phy_angular_velocity", Num(2700)) + "  end\n" +
         (events ? "  event collision " + bar + "\n  end\n" : "") + "end\n";
}

// Circles of 2 pixels sent to a point, or all the same way, in one step.
std::string SentCircles(const std::string& ball, const std::string& speedX, const std::string& speedY) {
  return "object " + ball + " sprite 0 visible 0 physics 1 density 1 shape 0 points 0,0,2,0\n  event create\n" +
         Store("self.phy_speed_x", speedX) + Store("self.phy_speed_y", speedY) + "  end\nend\n";
}

// One open chain zig-zagging along n points 2 pixels apart (each edge
// touching only its neighbours) on a body spinning 45 degrees a step.
std::string SpinningChain(const std::string& zig, int points) {
  std::string code = Store("self.f", Call("physics_fixture_create")) +
                     Drop(Call("physics_fixture_set_chain_shape", {Var("self.f"), Num(0)})) +
                     Drop(Call("physics_fixture_set_density", {Var("self.f"), Num(1)}));
  for (int i = 0; i < points; ++i)
    code += Drop(Call("physics_fixture_add_point", {Var("self.f"), Num(2.0 * (i - points / 2)), Num(i % 2 * 3)}));
  return "object " + zig + " sprite 0 visible 0\n  event create\n" + code +
         Drop(Call("physics_fixture_bind", {Var("self.id"), Var("self.f")})) +
         Store("self.phy_angular_velocity", Num(2700)) + "  end\nend\n";
}

std::string Rows(const char* object, int count, const std::function<std::pair<int, int>(int)>& place) {
  std::ostringstream rows;
  for (int i = 0; i < count; ++i) {
    const auto [x, y] = place(i);
    rows << "  instance " << object << " " << x << " " << y << "\n";
  }
  return rows.str();
}

// Bodies that their own velocities or spin carry onto each other (11,000
// pairs and more, past the 4,096 a step may gather; a chain's own edges
// pairing with each other, which the library pairs and drops without a
// filter seeing them): the steps make no contact past the bound, said once,
// and the far probe spins on. Scenes that move as much without crowding
// step without a word.
TEST(PhysicsLimits, BodiesTheirOwnMotionCrowdsStepOn) {
  const CTestLimits limits(kLimits);
  const std::string& crowdedSaid = kCrowded;
  const auto column = [](int i) { return std::pair<int, int>(5000, 1000 + 2 * i); };
  const auto grid = [](int i) { return std::pair<int, int>(2000 + (i % 13 - 6) * 6, 2000 + (i / 13 - 6) * 6); };
  const auto apart = [](int i) { return std::pair<int, int>(100 + i % 20 * 60, 100 + i / 20 * 60); };
  const auto sparse = [](int i) { return std::pair<int, int>(200 + i % 10 * 40, 200 + i / 10 * 40); };
  const std::string toPoint = Num(2000) + Var("self.x") + "    sub.v.v\n";
  const std::string toPointY = Num(2000) + Var("self.y") + "    sub.v.v\n";
  const std::vector<SMovers> crowded = {
      // 150 bars 2 pixels apart, 1,800 long: each turn spans them all.
      {"spinning bars", SpinningBars("bar", 900, false), Rows("bar", 150, column), 0.1},
      {"spinning bars with a collision event", SpinningBars("eventbar", 900, true), Rows("eventbar", 150, column),
       0.1},
      // 169 circles 6 pixels apart sent to their middle (within the
      // library's 2 metres a step at 0.01 metres a pixel).
      {"circles sent to one point", SentCircles("ball", toPoint, toPointY), Rows("ball", 169, grid), 0.01},
      {"one chain on a spinning body", SpinningChain("zig", 225), "  instance zig 5000 5000\n", 0.1},
  };
  ExpectMoverRooms(crowded, crowdedSaid);
  const std::vector<SMovers> calm = {
      {"bars apart", SpinningBars("shortbar", 20, false), Rows("shortbar", 200, apart), 0.1},
      {"bars apart with a collision event", SpinningBars("shorteventbar", 20, true), Rows("shorteventbar", 200, apart),
       0.1},
      // (Each box the broad phase holds for them reaches four moves ahead:
      // a hundred stay within the bound, 169 would not.)
      {"circles sent the same way", SentCircles("sameway", Num(30), Num(-30)), Rows("sameway", 100, sparse), 0.01},
      {"a short chain on a spinning body", SpinningChain("shortzig", 40), "  instance shortzig 5000 5000\n", 0.1},
  };
  ExpectMoverRooms(calm, "");
}

// An update speed of a billion steps a second at 60 frames a second, or a
// billion iterations a step: the frame takes as many steps (each as many
// iterations) as it can, says so once, and the box falls as fast as at the
// room's own settings.
TEST(PhysicsLimits, AnUpdateSpeedOrIterationsNoFrameCanStepAreHeld) {
  const std::string game =
      "format 14\nsprite square size 16 16\n"
      "object box sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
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
