// Liquid particles a game asks too much of, through the vantor binary: tens
// of thousands of particles on one point or in a crowd (each within a
// diameter of thousands of others), a radius too small for the grid the
// neighbours are found on, group shapes whose lattice no walk could cover,
// and thousands of fixtures piled over the liquid. A step makes the
// particles' contacts, and their pairs with fixtures, up to a bound (said
// once) and every particle moves; the radius is refused with a message, and
// the run goes on; the same numbers of particles spread as water, and liquid
// among thousands of fixtures spread out, make every pair, and liquid in a
// cup of many pieces stays in it as in a cup of one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

// 1 / d, for numbers the writer's decimal form would round to 0.
std::string Reciprocal(double d) { return Num(1) + Num(d) + "    div.v.v\n"; }

// body run with self.k from 0 to n - 1; labels start with the name.
std::string Repeat(const std::string& name, const std::string& n, const std::string& body) {
  return Store("self.k", Num(0)) + name + ":\n" + Var("self.k") + n + "    cmp.v.v lt\n    bf " + name + "_end\n" +
         body + Store("self.k", Var("self.k") + Num(1) + "    add.v.v\n") + "    b " + name + "\n" + name + "_end:\n";
}

// A box group of particles of radius 2 pixels, spaced 4 apart, centred on (c, c).
std::string Lattice(double halfSide, double c = 200) {
  return Do("physics_particle_set_radius", {Num(2)}) +
         Do("physics_particle_group_begin", {Num(0), Num(0), Num(c), Num(c), Num(0), Num(0), Num(0), Num(0),
                                             Num(0xFFFFFF), Num(1), Num(1), Num(0)}) +
         Do("physics_particle_group_box", {Num(halfSide), Num(halfSide)}) + Do("physics_particle_group_end");
}

// The pour object: it runs the code at its creation; from then on each
// frame prints the particle count, whether particle 0 moved since the frame
// before, and on frame 4 deletes every particle from index 100 on.
std::string PourObject(const std::string& create) {
  const std::string readY = Do("buffer_seek", {Var("global.buffer"), Num(0), Num(0)}) +
                            Do("physics_particle_get_data_particle", {Num(0), Var("global.buffer"), Num(2)}) +
                            Do("buffer_read", {Var("global.buffer"), Num(8)}) +
                            Store("self.y", Call("buffer_read", {Var("global.buffer"), Num(8)}));
  const std::string frame = Var("global.frame");
  return "object pour\n  event create\n" + Store("global.frame", Num(0)) +
         Store("global.buffer", Call("buffer_create", {Num(16), Num(1), Num(1)})) + create + readY +
         Store("self.lastY", Var("self.y")) + "  end\n  event step\n" +
         Store("global.frame", frame + Num(1) + "    add.v.v\n") + readY +
         Print({Str("frame"), frame, Str("count"), Call("physics_particle_count"), Str("moved"),
                Var("self.y") + Var("self.lastY") + "    cmp.v.v ne\n    conv.b.v\n"}) +
         Store("self.lastY", Var("self.y")) + frame + Num(4) + "    cmp.v.v eq\n    bf kept\n" +
         Repeat("cut", Call("physics_particle_count") + Num(100) + "    sub.v.v\n",
                Do("physics_particle_delete", {Var("self.k") + Num(100) + "    add.v.v\n"})) +
         "kept:\n  end\nend\n";
}

// A room at 0.1 metres a pixel under gravity with the pour object.
std::string PourGame(const std::string& create) {
  return "format 14\n" + PourObject(create) +
         "room r0 width 400 height 400 speed 30 physics 1 gravity_y 10 scale 0.1\n  instance pour 0 0\nend\n";
}

const char* const kCrowded =
    "The physics particles overlap too much to pair them all: a step makes their contacts up to its bound and no "
    "more\n";

// The frames' lines the pour object prints: count particles until frame 4,
// then 100; moved gives frames 2 to 6 (frame 1 moves nothing).
std::string PourFrames(const std::string& count, const char* moved) {
  std::string lines;
  for (int frame = 1; frame <= 6; ++frame)
    lines += "frame " + std::to_string(frame) + " count " + (frame <= 4 ? count : "100") + " moved " +
             (frame == 1 ? '0' : moved[frame - 2]) + "\n";
  return lines;
}

// The run's output with the first line of the message taken out.
std::string Without(std::string out, const std::string& message) {
  if (out.find(message) != std::string::npos) out.erase(out.find(message), message.size());
  return out;
}

// 3,000 particles on one point would make 4.5 million contacts (before the
// step held them still, and before that the run ended on a failed
// allocation), and 3,025 in a square of 5.5 pixels, radius 2, 4.6 million:
// a step makes them up to the bound, said once, and the particles move from
// the first step. 3,025 particles spread 4 pixels apart, and 1,849 whose
// radius then grows past their spacing, make every contact. These run on
// the sanitized runner with the floor of the contacts a step makes set to
// 2^19 (an eighth of the real one; the crowds scaled with it). On the
// runner as users build it, at the real floor, 10,000 on one point (50
// million contacts, eleven times the bound) are said once and move too; the
// bound keeps their memory near that of as many particles spread: the
// crowd's run peaks some 165 MB above theirs (50 million contacts would take
// gigabytes): less than 256 MB above.
TEST(LiquidParticleLimits, ParticlesInACrowdStepWithTheirContactsBounded) {
  struct SCase {
    const char* name;
    std::string create;
    int count;  // the particles made
    size_t said;
  };
  auto onOnePoint = [](int count) {
    return Do("physics_particle_set_radius", {Num(2)}) +
           Repeat("make", Num(count),
                  Do("physics_particle_create",
                     {Num(0), Num(200), Num(100), Num(0), Num(0), Num(0xFFFFFF), Num(1), Num(0)}));
  };
  const SCase sanitized[] = {
      {"on one point", onOnePoint(3000), 3000, 1},
      {"in a square of 5.5 pixels",
       Do("physics_particle_set_radius", {Num(0.05)}) +
           Do("physics_particle_group_begin", {Num(0), Num(0), Num(200), Num(200), Num(0), Num(0), Num(0), Num(0),
                                               Num(0xFFFFFF), Num(1), Num(1), Num(0)}) +
           Do("physics_particle_group_box", {Num(2.75), Num(2.75)}) + Do("physics_particle_group_end") +
           Do("physics_particle_set_radius", {Num(2)}),
       3025, 1},
      {"on a lattice", Lattice(110), 3025, 0},
      // Cells of 60 pixels hold 225 particles each, while up to about 700
      // lie within a diameter of each: most of the 640,000 the bound allows.
      {"on a lattice, the radius grown 15-fold", Lattice(84) + Do("physics_particle_set_radius", {Num(30)}), 1849, 0},
  };
  const SCase plain[] = {
      {"10,000 on one point", onOnePoint(10000), 10000, 1},
      {"9,801 on a lattice", Lattice(200), 9801, 0},
  };
  auto expectRun = [](const SCase& c, bool onPlain) {
    SCOPED_TRACE(std::string(c.name) + (onPlain ? ", plain" : ", sanitized"));
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(PourGame(c.create)), {"-headless"}, 6, 0, onPlain);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(Occurrences(run.out, kCrowded), c.said) << run.out.substr(0, 3000);
    EXPECT_EQ(Without(run.out, kCrowded), PourFrames(std::to_string(c.count), "11111"));
    return run.maxRssKb;
  };
  {
    const CTestLimits limits("particle_contacts=524288");
    for (const SCase& c : sanitized) expectRun(c, false);
  }
  const long crowd = expectRun(plain[0], true);
  const long spread = expectRun(plain[1], true);
  EXPECT_LT(crowd - spread, 256L * 1024) << "kB: " << crowd << " on one point against " << spread;
}

// A radius the neighbour grid cannot hold (every particle of the group would
// share one cell, and the step would pair each with every other), 0 or
// negative is refused with a message and the old one kept; the least radius
// taken is 0.001 metres (0.01 pixels here).
TEST(LiquidParticleLimits, ARadiusTooSmallForTheGridIsRefused) {
  const struct {
    const char* name;
    std::string radius;
    const char* reads;
  } kCases[] = {
      {"1e-30", Reciprocal(1e30), "2"},
      {"0", Num(0), "2"},
      {"negative", Num(-3), "2"},
      {"the least", Num(0.01), "0.01"},
      {"huge", Num(1e30), "2"},
  };
  std::string create = Lattice(100);
  std::string expected;
  size_t refused = 0;
  for (const auto& c : kCases) {
    create += Do("physics_particle_set_radius", {c.radius}) +
              Print({Str(c.name), Call("physics_particle_get_radius")}) + Do("physics_particle_set_radius", {Num(2)});
    expected += std::string(c.name) + " " + c.reads + "\n";
    refused += std::string(c.reads) == "2" ? 1 : 0;
  }
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(PourGame(create)), {"-headless"}, 3);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, expected + "frame 1 count 2401 moved 0\nframe 2 count 2401 moved 1\nframe 3 count 2401 moved 1\n");
  EXPECT_EQ(Occurrences(run.err, "A physics particle radius must be"), refused) << run.err.substr(0, 3000);
}


// A group of particles 4 pixels apart in a circle of 1e20 pixels, or in a
// triangle a billion pixels tall and at most one wide, would walk a lattice
// of 1e39 or 1e17 points (before, the run never ended): the walk is bounded
// and the run goes on. The system holds at most 1,000 particles here; a box
// beside them gets its 9 x 9 (the lattice inside its edges).
TEST(LiquidParticleLimits, GroupShapesNoLatticeWalkCouldCoverEnd) {
  const auto group = [](const std::string& name, const std::string& shape) {
    return Do("physics_particle_group_begin", {Num(0), Num(0), Num(200), Num(200), Num(0), Num(0), Num(0), Num(0),
                                               Num(0xFFFFFF), Num(1), Num(1), Num(0)}) +
           shape + Store("self.g", Call("physics_particle_group_end")) +
           Print({Str(name), Call("physics_particle_group_count", {Var("self.g")}) + Num(1000) +
                                 "    cmp.v.v le\n    conv.b.v\n"});
  };
  const std::string create =
      Do("physics_particle_set_max_count", {Num(1000)}) + Do("physics_particle_set_radius", {Num(2)}) +
      group("box", Do("physics_particle_group_box", {Num(20), Num(20)})) +
      Print({Str("count"), Call("physics_particle_count")}) +
      group("circle", Do("physics_particle_group_circle", {Num(1e20)})) +
      group("sliver", Do("physics_particle_group_polygon") +
                          Do("physics_particle_group_add_point", {Num(0), Num(0)}) +
                          Do("physics_particle_group_add_point", {Num(1e9), Num(1e9)}) +
                          Do("physics_particle_group_add_point", {Num(1e9), Num(1e9 + 1)}));
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(PourGame(create)));
  // Killed if it outlasts a generous limit.
  const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "600", VANTOR_BINARY, "--save-dir",
                                             folder.File("save"), "--max-frames", "2", "--no-frame-limit",
                                             folder.File("game.ios"), "-headless"});
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out.substr(0, run.out.find("frame 1")), "box 1\ncount 81\ncircle 1\nsliver 1\n");
  EXPECT_NE(run.out.find("frame 2 count"), std::string::npos) << run.out;
}

// A room of 800 x 800 pixels at 0.1 metres a pixel with the instances given:
// a square of water (radius 2, spaced 4) of the half side centred in it,
// its radius then set as given, and static slabs of 200 x 200 pixels or
// pegs of 4 x 4. Each frame prints the particle count and whether particle
// 0 (a corner of the square) moved since the frame before; on frame 4
// every particle from index 100 on is deleted.
std::string FieldGame(double halfSide, double radius, const std::string& instances) {
  return "format 14\nsprite square size 4 4\n"
         "object slab sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points "
         "-100,-100,100,-100,100,100,-100,100\nend\n"
         "object peg sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points -2,-2,2,-2,2,2,-2,2\nend\n" +
         PourObject(Lattice(halfSide, 400) + Do("physics_particle_set_radius", {Num(radius)})) +
         "room r0 width 800 height 800 speed 30 physics 1 gravity_y 10 scale 0.1\n  instance pour 0 0\n" +
         instances + "end\n";
}

// n instances of the object at (x, y), or on a lattice from (x, y) with the
// stride given, rows of the width.
std::string Instances(const std::string& object, int n, int x, int y, int stride = 0, int width = 1) {
  std::string lines;
  for (int i = 0; i < n; ++i)
    lines += "  instance " + object + " " + std::to_string(x + stride * (i % width)) + " " +
             std::to_string(y + stride * (i / width)) + "\n";
  return lines;
}

const char* const kAmongFixtures =
    "The physics particles lie among too many fixtures to meet them all: a step makes their pairs up to its bound "
    "and no more\n";

// 1,200 static slabs of 200 pixels piled in the middle of 22,201 particles
// would meet 3,000 particles each, 3.6 million pairs a step; 20,000 pegs 7
// pixels apart (their boxes apart), under 9,801 particles whose radius
// grew to 20 pixels, would meet 3,000 or more each where the liquid lies
// (before, both held the particles still until the game deleted most of
// them). A step makes the pairs up to the bound, said once, and the
// particles move from the first step. 100 such slabs, and 2,025 pegs
// spread among the particles, make every pair. The floor of the bound is
// set to 2^17 for these runs (an eighth of the real one, met by the liquid
// particle bench's piles): 841,000 pairs for the slabs, 445,000 for the pegs.
TEST(LiquidParticleLimits, ParticlesUnderThousandsOfFixturesStepWithTheirPairsBounded) {
  const CTestLimits limits("particle_fixture_pairs=131072");
  const struct {
    const char* name;
    double halfSide, radius;
    std::string instances;
    const char* count;
    size_t said;
  } kCases[] = {
      {"1,200 slabs on one spot", 300, 2, Instances("slab", 1200, 400, 400), "22201", 1},
      {"20,000 pegs under a grown radius", 200, 20, Instances("peg", 20000, -100, -100, 7, 142), "9801", 1},
      {"100 slabs on one spot", 300, 2, Instances("slab", 100, 400, 400), "22201", 0},
      {"2,025 pegs spread", 300, 2, Instances("peg", 2025, 106, 106, 13, 45), "22201", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(FieldGame(c.halfSide, c.radius, c.instances)), {"-headless"}, 6);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 3000);
    EXPECT_EQ(Occurrences(run.out, kAmongFixtures), c.said) << run.out.substr(0, 3000);
    EXPECT_EQ(Without(run.out, kAmongFixtures), PourFrames(c.count, "11111"));
  }
}

// A cup 200 pixels wide inside and 120 deep (a floor with its top at y 200,
// walls with their inner sides at x 100 and 300), as three static pieces or
// as 57 tiles of 8 pixels (past the few fixtures every particle meets, so
// the particles are looked up by cell): liquid of radius 2 poured in stays
// in it, while without a cup it falls past the floor's line. On frame 90 the
// game prints the count and how many particles lie below the floor's top or
// beyond a wall.
TEST(LiquidParticleLimits, LiquidInACupOfManyPiecesStaysInItAsInACupOfOne) {
  std::string tiles;
  for (int x = 96; x <= 304; x += 8) tiles += "  instance tile " + std::to_string(x) + " 204\n";
  for (int y = 84; y <= 196; y += 8)
    tiles += "  instance tile 96 " + std::to_string(y) + "\n  instance tile 304 " + std::to_string(y) + "\n";
  const struct {
    const char* name;
    std::string instances;
    const char* out;
  } kCases[] = {
      {"three pieces", "  instance floor 200 204\n  instance wall 96 140\n  instance wall 304 140\n",
       "count 855 outside 0\n"},
      {"57 tiles", tiles, "count 855 outside 0\n"},
      {"no cup", "", "count 855 outside 855\n"},
  };
  const std::string readXY = Do("buffer_seek", {Var("global.buffer"), Num(0), Num(0)}) +
                             Do("physics_particle_get_data_particle", {Var("self.k"), Var("global.buffer"), Num(2)}) +
                             Store("self.x", Call("buffer_read", {Var("global.buffer"), Num(8)})) +
                             Store("self.y", Call("buffer_read", {Var("global.buffer"), Num(8)}));
  const std::string outside = Var("self.y") + Num(200) + "    cmp.v.v gt\n" + Var("self.x") + Num(100) +
                              "    cmp.v.v lt\n    or.b.b\n" + Var("self.x") + Num(300) +
                              "    cmp.v.v gt\n    or.b.b\n    bf inside\n" +
                              Store("self.out", Var("self.out") + Num(1) + "    add.v.v\n") + "inside:\n";
  const std::string game =
      "format 14\nsprite square size 4 4\n"
      "object floor sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points -108,-4,108,-4,108,4,-108,4\nend\n"
      "object wall sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points -4,-60,4,-60,4,60,-4,60\nend\n"
      "object tile sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points -4,-4,4,-4,4,4,-4,4\nend\n"
      "object pour\n  event create\n" +
      Store("global.frame", Num(0)) + Store("global.buffer", Call("buffer_create", {Num(16), Num(1), Num(1)})) +
      Do("physics_particle_set_radius", {Num(2)}) +
      Do("physics_particle_group_begin", {Num(0), Num(0), Num(200), Num(130), Num(0), Num(0), Num(0), Num(0),
                                          Num(0xFFFFFF), Num(1), Num(1), Num(0)}) +
      Do("physics_particle_group_box", {Num(90), Num(40)}) + Do("physics_particle_group_end") +
      "  end\n  event step\n" + Store("global.frame", Var("global.frame") + Num(1) + "    add.v.v\n") +
      Var("global.frame") + Num(90) + "    cmp.v.v eq\n    bf done\n" + Store("self.out", Num(0)) +
      Repeat("count", Call("physics_particle_count"), readXY + outside) +
      Print({Str("count"), Call("physics_particle_count"), Str("outside"), Var("self.out")}) +
      "done:\n  end\nend\n"
      "room r0 width 400 height 300 speed 30 physics 1 gravity_y 10 scale 0.1\n  instance pour 0 0\n";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(game + c.instances + "end\n"), {"-headless"}, 90);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 3000);
    EXPECT_EQ(run.out, c.out);
  }
}

}  }  // namespace
