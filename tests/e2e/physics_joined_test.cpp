// Joined bodies and far worlds through the vantor binary, where nothing
// crowds: nets of circles on distance joints (rigid, springs, a motor at a
// corner; beside far statics; over a floor), chains of ten and rigid pairs, a
// rope made longer, piles of boxes near the far edge of the world and gears
// of large ratios. Each steps as the library steps it, with no word of a
// crowded world, and a free body elsewhere falls.
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const char kCrowded[] = "too many overlapping fixtures";

std::string If(const std::string& a, const std::string& b, const char* compare, const std::string& label,
               const std::string& body) {
  return a + b + "    cmp.v.v " + compare + "\n    bf " + label + "\n" + body + label + ":\n";
}
std::string Mul(const std::string& a, double k) { return a + Num(k) + "    mul.v.v\n"; }
std::string Add(const std::string& a, double k) { return a + Num(k) + "    add.v.v\n"; }

// Every frame, the moves of an instance's body in the frame before are
// counted in global.moved; the counter prints and clears the count.
const std::string kCountMove = If(Var("self.y"), Var("self.lastY"), "ne", "same",
                                  Store("global.moved", Add(Var("global.moved"), 1))) +
                               Store("self.lastY", Var("self.y"));
const std::string kCounter = "object counter\n  event step\n" + Print({Str("moved"), Var("global.moved")}) +
                             Store("global.moved", Num(0)) + "  end\nend\n";
const std::string kHeader = "format 14\nsprite dot size 2 2\nsprite square size 16 16\nglobal_init\n" +
                            Store("global.moved", Num(0)) + Store("global.q", Call("ds_queue_create")) +
                            Store("global.last", Num(-1)) + "end\n";

// The object line of a body: a circle of a radius or a box of a half size,
// with every value given (as the library is given them in DirectNet).
std::string BodyLine(const std::string& name, double density, bool circle, int size) {
  const std::string s = std::to_string(size);
  return "object " + name + " sprite " + (circle ? "0" : "1") + " visible 0 physics 1 density " + std::to_string(density) +
         " restitution 0 linear_damping 0 angular_damping 0 friction 0.2 shape " + (circle ? "0" : "1") +
         " points " + (circle ? "0,0," + s + ",0" : "-" + s + ",-" + s + "," + s + ",-" + s + "," + s + "," + s + ",-" + s + "," + s) +
         "\n";
}

// A net of n x n circles 2 pixels across, 5 apart, at 0.1 metres a pixel,
// the top row static: each knot is joined by a distance joint to its left
// neighbour and to the one above (the queue's head). The knot at the bottom
// of the middle column prints its y each frame, and so does a free circle
// far to the right.
struct SNet {
  const char* name;
  int n;
  std::string eachJoint;  // run on self.j after each distance joint is made
  std::string corner;     // the create event of the knot below the top left anchor, after its joints
  std::string extras;     // more instances
};

constexpr int kNetX = 100, kNetY = 100, kGap = 5;

// A room a net, each with its own world: the net's starter (made first)
// starts it with the net's marks (RowMarks) and a queue of its own; its
// turner (the last object, so that every other end step of the frame has
// run) goes to the next room, if any, after frame frames.
std::string NetGame(const std::vector<const SNet*>& nets, int frames) {
  const std::string printY = "  event end_step\n" + Print({Str("y"), Call("round", {Mul(Var("self.y"), 100)})}) +
                             "  end\n";
  const std::string queued = Drop(Call("ds_queue_enqueue", {Var("global.q"), Var("self.id")})) +
                             Store("global.last", Var("self.id"));
  std::string objects = kHeader + BodyLine("anchor", 0, true, 1) + "  event create\n" + queued + "  end\nend\n" +
                        BodyLine("free", 1, true, 1) + "  event end_step\n" +
                        Print({Str("free"), Call("round", {Mul(Var("self.y"), 100)})}) + "  end\nend\n" +
                        BodyLine("still", 0, true, 1) + "end\n";
  std::string rooms, turners;
  for (size_t k = 0; k < nets.size(); ++k) {
    const SNet& net = *nets[k];
    const std::string knotName = "knot" + std::to_string(k), probeName = "probe" + std::to_string(k),
                      starter = "starter" + std::to_string(k), turner = "turner" + std::to_string(k);
    const int middle = kNetX + net.n / 2 * kGap;
    const std::string joinLeft = Store("self.j", Call("physics_joint_distance_create",
                                                      {Var("global.last"), Var("self.id"), Add(Var("self.x"), -kGap),
                                                       Var("self.y"), Var("self.x"), Var("self.y"), Num(0)})) +
                                 net.eachJoint;
    const std::string joinUp =
        Store("self.up", Call("ds_queue_dequeue", {Var("global.q")})) +
        Store("self.j", Call("physics_joint_distance_create", {Var("self.up"), Var("self.id"), Var("self.x"),
                                                               Add(Var("self.y"), -kGap), Var("self.x"), Var("self.y"),
                                                               Num(0)})) +
        net.eachJoint;
    const std::string knot = If(Var("self.x"), Num(kNetX), "ne", "first", joinLeft) + joinUp + queued;
    const std::string corner =
        If(Var("self.x"), Num(kNetX), "eq", "right", If(Var("self.y"), Num(kNetY + kGap), "eq", "lower", net.corner));
    const std::string next = k + 1 < nets.size()
                                 ? Store("self.t", Add(Var("self.t"), 1)) +
                                       If(Var("self.t"), Num(frames), "eq", "stay", Drop(Call("room_goto_next")))
                                 : "";
    objects += "object " + starter + "\n  event create\n" + RowMarks(net.name) +
               Store("global.q", Call("ds_queue_create")) + Store("global.last", Num(-1)) + "  end\nend\n" +
               BodyLine(knotName, 1, true, 1) +
               "  event create\n" + knot + corner + "  end\nend\n" + BodyLine(probeName, 1, true, 1) +
               "  event create\n" + knot + "  end\n" + printY + "end\n";
    turners += "object " + turner + "\n  event create\n" + Store("self.t", Num(0)) + "  end\n  event end_step\n" +
               next + "  end\nend\n";
    std::ostringstream rows;
    for (int row = 0; row < net.n; ++row)
      for (int col = 0; col < net.n; ++col) {
        const int x = kNetX + col * kGap, y = kNetY + row * kGap;
        const std::string object = row == 0 ? "anchor" : (row == net.n - 1 && x == middle) ? probeName : knotName;
        rows << "  instance " << object << " " << x << " " << y << "\n";
      }
    rooms += "room r" + std::to_string(k) + " width 8000 height 8000 speed 30 physics 1 gravity_y 10 scale 0.1\n"
             "  instance " + starter + " 0 0\n" + rows.str() + "  instance free 6000 100\n" + net.extras + "  instance " + turner + " 0 0\nend\n";
  }
  return objects + turners + rooms;
}

std::vector<double> Tagged(const std::string& out, const std::string& tag) {
  std::vector<double> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(tag + " ", 0) == 0) values.push_back(std::atof(line.c_str() + tag.size() + 1));
  return values;
}

// The rigid net on the library alone, made in the runner's order, stepped
// as the runner steps it (the game's own 60 frames a second): the bottom
// middle knot's y in hundredths of a pixel after each frame.
std::vector<double> DirectNet(int n, int frames) {
  const float scale = 0.1f;
  b2World world(b2Vec2(0, 10));
  std::vector<b2Body*> bodies;
  b2Body* probe = nullptr;
  b2CircleShape circle;
  circle.m_radius = 1 * scale;
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) {
      b2BodyDef def;
      def.type = row == 0 ? b2_staticBody : b2_dynamicBody;
      def.position.Set(float(kNetX + col * kGap) * scale, float(kNetY + row * kGap) * scale);
      def.linearDamping = 0;
      def.angularDamping = 0;
      b2Body* body = world.CreateBody(&def);
      b2FixtureDef fixture;
      fixture.shape = &circle;
      fixture.density = row == 0 ? 0.0f : 1.0f;
      fixture.friction = 0.2f;
      fixture.restitution = 0;
      body->CreateFixture(&fixture);
      const auto join = [&](b2Body* other) {
        b2DistanceJointDef joint;
        joint.Initialize(other, body, other->GetPosition(), body->GetPosition());
        joint.minLength = joint.maxLength = joint.length;
        world.CreateJoint(&joint);
      };
      if (row > 0 && col > 0) join(bodies.back());
      if (row > 0) join(bodies[bodies.size() - size_t(n)]);
      bodies.push_back(body);
      if (row == n - 1 && col == n / 2) probe = body;
    }
  std::vector<double> ys;
  for (int frame = 0; frame < frames; ++frame) {
    world.Step(1.0f / 60, 10, 10);
    world.ClearForces();
    ys.push_back(std::round(double(probe->GetPosition().y / scale) * 100));
  }
  return ys;
}

// A net of 1,600 circles on 3,120 distance joints held every step before;
// stepped now, it sags as the library alone makes it sag (the rigid one
// within a pixel of it), and the free circle falls every frame.
TEST(PhysicsJoined, NetsSagAndAFreeBodyFalls) {
  const std::string spring = Drop(Call("physics_joint_set_value", {Var("self.j"), Num(18), Num(4)})) +
                             Drop(Call("physics_joint_set_value", {Var("self.j"), Num(17), Num(0.5)}));
  // A revolute joint from the top left anchor (the first instance of object
  // 0) to the knot below it, at the anchor, its motor on at speed 0.
  const std::string motor = Drop(Call("physics_joint_revolute_create",
                                      {Num(0), Var("self.id"), Num(kNetX), Num(kNetY), Num(0), Num(0), Num(0),
                                       Num(1000), Num(0), Num(1), Num(0)}));
  std::ostringstream far, floor;
  for (int i = 0; i < 400; ++i) far << "  instance still " << 4000 + i % 20 * 5 << " " << 4000 + i / 20 * 5 << "\n";
  // 1,200 circles in two rows, 3 pixels apart, 10 below the net.
  for (int i = 0; i < 1200; ++i)
    floor << "  instance still " << kNetX - 800 + i % 600 * 3 << " " << kNetY + 27 * kGap + 10 + i / 600 * 3 << "\n";
  const SNet nets[] = {
      {"rigid", 40, "", "", ""},
      {"springs", 40, spring, "", ""},
      {"a motor at a corner", 40, "", motor, ""},
      {"beside far statics", 33, "", "", far.str()},
      {"over a floor", 28, "", "", floor.str()},
  };
  constexpr int kFrames = 6;
  const std::vector<std::string> names = RowNames(nets);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        const auto games = RowsPicked(nets, which);
        return RunRowsGame(NetGame(games, kFrames), kFrames * int(which.size()), "physics");
      },
      [&](size_t row, const std::string& out, const std::string& err) {
        const SNet& net = nets[row];
        EXPECT_EQ(out.find(kCrowded), std::string::npos) << out.substr(0, 2000);
        EXPECT_EQ(err.find("physics"), std::string::npos) << err.substr(0, 2000);
        const std::vector<double> ys = Tagged(out, "y"), free = Tagged(out, "free");
        ASSERT_EQ(ys.size(), size_t(kFrames)) << out.substr(0, 2000);
        ASSERT_EQ(free.size(), size_t(kFrames)) << out.substr(0, 2000);
        for (int f = 1; f < kFrames; ++f) EXPECT_GT(free[size_t(f)], free[size_t(f - 1)]) << f;
        // The bottom knot starts at its row's place and goes down.
        EXPECT_GT(ys.back(), (kNetY + (net.n - 1) * kGap) * 100.0) << out.substr(0, 2000);
        if (std::string(net.name) == "rigid") {
          const std::vector<double> direct = DirectNet(net.n, kFrames);
          for (int f = 0; f < kFrames; ++f) EXPECT_NEAR(ys[size_t(f)], direct[size_t(f)], 100) << "frame " << f;
        }
      });
}

// 160 chains of ten boxes on revolute joints and 800 boxes welded in pairs,
// apart and falling: every box moves every frame, no word of a crowd.
TEST(PhysicsJoined, ChainsAndRigidPairsFallWithoutAWord) {
  // Each link joins the one before it unless it is the first of its chain
  // (its x at the chain's left end); a pair's second box joins its first.
  const std::string chainLink =
      If(Call("round", {Var("self.x") + Num(200) + "    mod.v.v\n"}), Num(20), "ne", "first",
         Drop(Call("physics_joint_revolute_create", {Var("global.last"), Var("self.id"), Add(Var("self.x"), -10),
                                                      Var("self.y"), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0),
                                                      Num(0)}))) +
      Store("global.last", Var("self.id"));
  const std::string pairBox =
      If(Call("round", {Var("self.x") + Num(40) + "    mod.v.v\n"}), Num(30), "eq", "first",
         Drop(Call("physics_joint_weld_create",
                   {Var("global.last"), Var("self.id"), Add(Var("self.x"), -10), Var("self.y"), Num(0), Num(0),
                    Num(0), Num(0)}))) +
      Store("global.last", Var("self.id"));
  const struct {
    const char* name;
    std::string create;
    int count;
    std::string rows;
  } kCases[] = {
      // Links 20 pixels apart (boxes of 8), chains 200 apart, 16 chains a row.
      {"chains", chainLink, 1600, [] {
         std::ostringstream rows;
         for (int i = 0; i < 1600; ++i)
           rows << "  instance box " << 20 + i % 10 * 20 + (i / 10) % 16 * 200 << " " << 100 + i / 160 * 40 << "\n";
         return rows.str();
       }()},
      // Pairs 40 pixels apart, their boxes 10 apart.
      {"rigid pairs", pairBox, 1600, [] {
         std::ostringstream rows;
         for (int i = 0; i < 1600; ++i)
           rows << "  instance box " << 20 + i % 2 * 10 + (i / 2) % 40 * 40 << " " << 100 + i / 80 * 40 << "\n";
         return rows.str();
       }()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string game = kHeader + BodyLine("box", 1, false, 4) + "  event create\n" +
                             Store("self.lastY", Var("self.y")) + c.create + "  end\n  event end_step\n" +
                             kCountMove + "  end\nend\n" + kCounter +
                             "room r0 width 4000 height 4000 speed 30 physics 1 gravity_y 10 scale 0.1\n"
                             "  instance counter 0 0\n" + c.rows + "end\n";
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(game), {"-headless"}, 4);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("physics"), std::string::npos) << run.err.substr(0, 2000);
    // Frames 2 to 4 count the moves of frames 1 to 3.
    EXPECT_EQ(run.out, "moved 0\nmoved 1600\nmoved 1600\nmoved 1600\n");
  }
}

// Worlds the bound once held whole: a rope whose links a script makes 10%
// longer beside boxes falling onto a floor; two piles of boxes 999,000
// metres either side of the origin; pendulums coupled by gears of ratio 10,
// 100 and 1e12 beside free boxes. Every free box moves every frame.
TEST(PhysicsJoined, RopesFarPilesAndGearsMove) {
  // A rope of 200 circles 5 pixels apart hanging from a static one; on frame
  // 3 each link's joint is set 10% longer (read in pixels, set in metres).
  const std::string link =
      Store("self.j", Call("physics_joint_distance_create",
                           {Var("global.last"), Var("self.id"), Var("self.x"), Add(Var("self.y"), -5), Var("self.x"),
                            Var("self.y"), Num(0)})) +
      Store("global.last", Var("self.id")) + Store("self.t", Num(0));
  const std::string lengthen =
      Store("self.t", Add(Var("self.t"), 1)) +
      If(Var("self.t"), Num(3), "eq", "later",
         Drop(Call("physics_joint_set_value",
                   {Var("self.j"), Num(15), Mul(Call("physics_joint_get_value", {Var("self.j"), Num(15)}), 0.11)})));
  std::ostringstream rope;
  rope << "  instance top 3000 100\n";
  for (int i = 1; i <= 200; ++i) rope << "  instance link 3000 " << 100 + i * 5 << "\n";
  for (int i = 0; i < 1980; ++i) rope << "  instance box " << 100 + i % 90 * 20 << " " << 200 + i / 90 * 20 << "\n";
  const std::string ropeObjects = BodyLine("top", 0, true, 1) + "  event create\n" +
                                  Store("global.last", Var("self.id")) + "  end\nend\n" +
                                  BodyLine("link", 1, true, 1) + "  event create\n" + link +
                                  "  end\n  event step\n" + lengthen + "  end\nend\n" + BodyLine("floor", 0, false, 8) + "end\n";
  std::string ropeRows = rope.str() + "  instance free 7000 100\n";
  for (int i = 0; i < 120; ++i) ropeRows += "  instance floor " + std::to_string(100 + i * 16) + " 800\n";

  // Piles of 1,000 boxes of 16 pixels, touching, at 0.1 metres a pixel.
  std::ostringstream piles;
  for (int side : {-1, 1})
    for (int i = 0; i < 1000; ++i)
      piles << "  instance box " << side * 9990000 + i % 20 * 16 << " " << 100 + i / 20 * 16 << "\n";

  // 100 gears a ratio: two boxes on revolute joints to the hub 20 pixels to
  // their left (pendulums starting level), the gear between the joints.
  const auto gears = [](double ratio, const std::string& a, const std::string& b) {
    return BodyLine(a, 1, false, 4) + "  event create\n" +
           Store("global.ja", Call("physics_joint_revolute_create",
                                   {Num(0), Var("self.id"), Add(Var("self.x"), -20), Var("self.y"), Num(0), Num(0),
                                    Num(0), Num(0), Num(0), Num(0), Num(0)})) +
           Store("global.a", Var("self.id")) + "  end\nend\n" + BodyLine(b, 1, false, 4) +
           "  event create\n" +
           Store("self.jb", Call("physics_joint_revolute_create",
                                 {Num(0), Var("self.id"), Add(Var("self.x"), -20), Var("self.y"), Num(0), Num(0),
                                  Num(0), Num(0), Num(0), Num(0), Num(0)})) +
           Drop(Call("physics_joint_gear_create",
                     {Var("global.a"), Var("self.id"), Var("global.ja"), Var("self.jb"), Num(ratio)})) +
           "  end\nend\n";
  };
  const auto gearRows = [](const std::string& a, const std::string& b) {
    std::ostringstream rows;
    for (int i = 0; i < 100; ++i)
      rows << "  instance " << a << " " << 100 + i % 10 * 80 << " " << 100 + i / 10 * 80 << "\n  instance " << b
           << " " << 140 + i % 10 * 80 << " " << 100 + i / 10 * 80 << "\n";
    for (int i = 0; i < 200; ++i) rows << "  instance box " << 2000 + i % 20 * 20 << " " << 100 + i / 20 * 20 << "\n";
    return rows.str();
  };

  struct SScene {
    const char* name;
    std::string objects, rows;
    int frames;
    std::string out;  // each frame's count of moved boxes
  };
  const std::vector<SScene> kCases = {
      {"a rope made longer", ropeObjects, ropeRows, 8, ""},
      {"far piles", "", piles.str(), 3, "moved 0\nmoved 2000\nmoved 2000\n"},
      {"gears of ratio 10", gears(10, "wheelA10", "wheelB10"), gearRows("wheelA10", "wheelB10"), 3,
       "moved 0\nmoved 200\nmoved 200\n"},
      {"gears of ratio 100", gears(100, "wheelA100", "wheelB100"), gearRows("wheelA100", "wheelB100"), 3,
       "moved 0\nmoved 200\nmoved 200\n"},
      {"gears of ratio 1e12", gears(1e12, "wheelA1e12", "wheelB1e12"), gearRows("wheelA1e12", "wheelB1e12"), 3,
       "moved 0\nmoved 200\nmoved 200\n"},
  };
  // A room a scene, each with its own world: its starter (made first) starts
  // it with the scene's marks (RowMarks) and no moves counted; its turner
  // (the last object, so that every other end step of the frame has run)
  // goes to the next room, if any, after the scene's frames. The hub (object
  // 0) is static, far from everything.
  const auto game = [&](const std::vector<size_t>& which) {
    std::string objects = kHeader + BodyLine("hub", 0, false, 1) + "end\n" + BodyLine("box", 1, false, 8) +
                          "  event create\n" + Store("self.lastY", Var("self.y")) + "  end\n  event end_step\n" +
                          kCountMove + "  end\nend\n" + BodyLine("free", 1, true, 1) + "  event end_step\n" +
                          Print({Str("free"), Call("round", {Mul(Var("self.y"), 100)})}) + "  end\nend\n" +
                          kCounter;
    std::string turners, rooms;
    for (size_t k = 0; k < which.size(); ++k) {
      const SScene& c = kCases[which[k]];
      const std::string starter = "starter" + std::to_string(k), turner = "turner" + std::to_string(k);
      const std::string next = k + 1 < which.size()
                                   ? Store("self.t", Add(Var("self.t"), 1)) +
                                         If(Var("self.t"), Num(c.frames), "eq", "stay", Drop(Call("room_goto_next")))
                                   : "";
      objects += "object " + starter + "\n  event create\n" + RowMarks(c.name) + Store("global.moved", Num(0)) +
                 "  end\nend\n" + c.objects;
      turners += "object " + turner + "\n  event create\n" + Store("self.t", Num(0)) + "  end\n  event end_step\n" +
                 next + "  end\nend\n";
      rooms += "room r" + std::to_string(k) + " width 8000 height 8000 speed 30 physics 1 gravity_y 10 scale 0.1\n"
               "  instance " + starter + " 0 0\n  instance hub 7900 7900\n  instance counter 0 0\n" + c.rows +
               "  instance " + turner + " 0 0\nend\n";
    }
    return objects + turners + rooms;
  };
  const std::vector<std::string> names = RowNames(kCases);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        int frames = 0;
        for (size_t k : which) frames += kCases[k].frames;
        return RunRowsGame(game(which), frames, "physics");
      },
      [&](size_t row, const std::string& out, const std::string& err) {
        const SScene& c = kCases[row];
        EXPECT_EQ(out.find(kCrowded), std::string::npos) << out.substr(0, 2000);
        EXPECT_EQ(err.find("physics"), std::string::npos) << err.substr(0, 2000);
        const std::string lines = out.substr(out.find('\n') + 1);  // after the marks' line
        const std::vector<double> moved = Tagged(lines, "moved"), free = Tagged(lines, "free");
        if (!c.out.empty()) {
          EXPECT_EQ(lines, c.out);
          return;
        }
        // The boxes fall onto the floor: every one moves until it lands, and
        // the free circle falls every frame.
        ASSERT_EQ(moved.size(), size_t(c.frames)) << lines.substr(0, 2000);
        EXPECT_EQ(moved[1], 1980) << lines.substr(0, 2000);
        for (size_t f = 1; f < moved.size(); ++f) EXPECT_GT(moved[f], 0) << f;
        ASSERT_EQ(free.size(), size_t(c.frames)) << lines.substr(0, 2000);
        for (size_t f = 1; f < free.size(); ++f) EXPECT_GT(free[f], free[f - 1]) << f;
      });
}

// A box joined to a far static hub by a wheel joint whose axis runs across
// the line between them: the library's solver leaves its place not a finite
// number in the first step (as it does on its own). The box stops where it
// was, disabled, said once; a free circle falls on, and a second such box
// made on frame 3 stops too without a second word.
TEST(PhysicsJoined, ABodyTheLibraryMakesNotFiniteStopsAlone) {
  const std::string wheel = Drop(Call("physics_joint_wheel_create",
                                      {Num(0), Var("self.id"), Num(2000), Num(2000), Num(780), Num(-780), Num(0),
                                       Num(0), Num(0), Num(0), Num(0), Num(0)}));
  const std::string joined = Store("self.hx", Var("self.x")) + Store("self.hy", Var("self.y")) +
                             Store("self.phy_position_x", Num(2000)) + Store("self.phy_position_y", Num(2000)) +
                             wheel + Store("self.phy_position_x", Var("self.hx")) +
                             Store("self.phy_position_y", Var("self.hy"));
  const std::string game =
      kHeader + BodyLine("hub", 0, false, 4) + "end\n" + BodyLine("box", 1, false, 8) + "  event create\n" + joined +
      "  end\n  event end_step\n" + Print({Str("box"), Call("round", {Var("self.x")}), Call("round", {Var("self.y")})}) +
      "  end\nend\n" + BodyLine("free", 1, true, 1) + "  event end_step\n" +
      Print({Str("free"), Call("round", {Mul(Var("self.y"), 100)})}) + "  end\nend\n" +
      "object maker\n  event create\n" + Store("self.t", Num(0)) + "  end\n  event step\n" +
      Store("self.t", Add(Var("self.t"), 1)) +
      If(Var("self.t"), Num(3), "eq", "later", Drop(Call("instance_create_depth", {Num(1300), Num(1220), Num(0), Num(1)}))) +
      "  end\nend\n"
      "room r0 width 4000 height 4000 speed 30 physics 1 gravity_y 10 scale 0.1\n"
      "  instance hub 2000 2000\n  instance box 1220 1220\n  instance free 3000 100\n  instance maker 0 0\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(game), {"-headless"}, 6);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(Occurrences(run.out, "The physics world made the place or speed of a body of box not a finite number: "
                                 "that body stops (and any other that comes to it)\n"),
            1u)
      << run.out;
  EXPECT_EQ(Occurrences(run.out, "box 1220 1220\n"), 6u) << run.out;
  EXPECT_EQ(Occurrences(run.out, "box 1300 1220\n"), 4u) << run.out;
  const std::vector<double> free = Tagged(run.out, "free");
  ASSERT_EQ(free.size(), 6u) << run.out;
  for (size_t f = 1; f < free.size(); ++f) EXPECT_GT(free[f], free[f - 1]) << f;
}

}  }  // namespace
