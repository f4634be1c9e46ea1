// Bodies inside a crowd past the physics world's bound, through the vantor
// binary, held to the same bodies without the crowd on Box2D as it was:
// bullets and boxes sent from inside a crowd stop at a static wall where they
// stop without it; a sensor laid over more boxes than a step pairs begins
// contact with every one of them within a few frames.
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

// Pixels to metres, as the rooms below set it.
constexpr float kScale = 0.1f;

// A box of half width hw and half height hh, in pixels, as an object's points.
std::string BoxPoints(int hw, int hh) {
  const std::string w = std::to_string(hw), h = std::to_string(hh);
  return "points -" + w + ",-" + h + "," + w + ",-" + h + "," + w + "," + h + ",-" + w + "," + h;
}

// The frame number in global.frame, counted in the controller's begin step;
// the controller sets the update speed to a step a frame at 60 frames a second.
std::string Controller() {
  return "object controller\n  event create\n" + Drop(Call("physics_world_update_speed", {Num(60)})) +
         Store("global.frame", Num(0)) + "  end\n  event begin_step\n" +
         Store("global.frame", Var("global.frame") + Num(1) + "    add.v.v\n") + "  end\nend\n";
}

// The wall: a static box 16 pixels wide and 400 high whose middle is at
// (kWallX, 1000); the bodies start at (1000, 1000), all on one spot, and are
// sent at it at 6,000 pixels a second (the library moves a body at most 2
// metres, 20 pixels, a step), 24 pixels from its face.
constexpr float kWallX = 1040;
constexpr float kSpeed = 6000;

// A box fixture of the given half sizes in pixels, friction 0.2 and no
// restitution, as the runner's games make them.
void AddBox(b2Body* body, float halfWidth, float halfHeight, float density, int16 group) {
  b2PolygonShape shape;
  shape.SetAsBox(halfWidth * kScale, halfHeight * kScale);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.density = density;
  fixture.friction = 0.2f;
  fixture.restitution = 0;
  fixture.filter.groupIndex = group;
  body->CreateFixture(&fixture);
}

// The bodies' x on the library alone, without a crowd: 12 bullets and 12
// boxes of one group that does not collide with itself, each frame.
std::vector<std::vector<float>> DirectXs(int frames) {
  b2World world(b2Vec2(0, 0));
  b2BodyDef wallDef;
  wallDef.position.Set(kWallX * kScale, 1000 * kScale);
  AddBox(world.CreateBody(&wallDef), 8, 200, 0, 0);
  std::vector<b2Body*> bodies;
  for (int i = 0; i < 24; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(1000 * kScale, 1000 * kScale);
    def.bullet = i < 12;
    def.linearVelocity.Set(kSpeed * kScale, 0);
    b2Body* body = world.CreateBody(&def);
    AddBox(body, 8, 8, 1, -1);
    bodies.push_back(body);
  }
  std::vector<std::vector<float>> xs;
  for (int frame = 0; frame < frames; ++frame) {
    world.Step(1.0f / 60, 10, 10);
    std::vector<float> at;
    for (b2Body* body : bodies) at.push_back(body->GetPosition().x / kScale);
    xs.push_back(at);
  }
  return xs;
}

// The same 24 bodies through the runner inside a crowd of kinematic boxes on
// their spot that collide with nothing, sent 10 pixels to and fro each step
// (so every one of them is searched again each step): each frame's x of each
// body, in the order of DirectXs.
std::vector<std::vector<float>> RunnerXs(int crowd, bool kinematicWall, int frames, std::string* out) {
  const std::string frame = Var("global.frame");
  const std::string body = "physics 1 density 1 group -1 friction 0.2 restitution 0 linear_damping 0 "
                           "angular_damping 0 shape 1 " + BoxPoints(8, 8) + "\n";
  // Each body sends itself in the first frame's step, before the world steps.
  const std::string send = frame + Num(1) + "    cmp.v.v eq\n    bf sent\n" +
                           Store("self.phy_linear_velocity_x", Num(kSpeed)) + "sent:\n";
  std::string text =
      "format 14\nsprite square size 16 16\n" + Controller() +
      "object crowd sprite 0 visible 0 physics 1 density 0 kinematic 1 shape 1 " + BoxPoints(8, 8) +
      "\n  event step\n" +
      Store("self.phy_linear_velocity_x",
            frame + Num(2) + "    mod.v.v\n" + Num(1200) + "    mul.v.v\n" + Num(600) + "    sub.v.v\n") +
      "  end\nend\n"
      "object bullet sprite 0 visible 0 " + body + "  event create\n" + Store("self.phy_bullet", Num(1)) +
      "  end\n  event step\n" + send + "  end\n  event end_step\n" +
      Print({Str("bullet"), Call("string_format", {Var("self.x"), Num(0), Num(20)})}) +
      "  end\n  event collision wall\n  end\nend\n"
      "object box sprite 0 visible 0 " + body + "  event step\n" + send + "  end\n  event end_step\n" +
      Print({Str("box"), Call("string_format", {Var("self.x"), Num(0), Num(20)})}) +
      "  end\n  event collision wall\n  end\nend\n"
      "object wall sprite 0 visible 0 physics 1 density 0 kinematic " + (kinematicWall ? "1" : "0") +
      " friction 0.2 restitution 0 shape 1 " + BoxPoints(8, 200) +
      "\nend\n"
      "room r0 width 3000 height 2000 speed 60 physics 1 gravity_x 0 gravity_y 0 scale 0.1\n"
      "  instance controller 0 0\n";
  std::ostringstream rows;
  for (int i = 0; i < crowd; ++i) rows << "  instance crowd 1000 1000\n";
  rows << "  instance wall " << kWallX << " 1000\n";
  for (int i = 0; i < 12; ++i) rows << "  instance bullet 1000 1000\n";
  for (int i = 0; i < 12; ++i) rows << "  instance box 1000 1000\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text + rows.str() + "end\n"), {"-headless"}, frames);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
  *out = run.out;
  // Bullets print before boxes each frame (they were made first).
  std::vector<std::vector<float>> xs(static_cast<size_t>(frames));
  std::istringstream in(run.out);
  size_t line = 0;
  for (std::string text; std::getline(in, text);) {
    char kind[8] = {};
    float x = 0;
    if (std::sscanf(text.c_str(), "%7s %f", kind, &x) != 2) continue;
    if (line / 24 < size_t(frames)) xs[line / 24].push_back(x);
    ++line;
  }
  EXPECT_EQ(line, size_t(24 * frames)) << run.out.substr(0, 2000);
  return xs;
}

// Bullets (and boxes) inside a crowd that fills the step's pairs wait for
// their search behind it; each still meets the wall in the step it reaches
// it, so none goes through it, and each stops where the library alone stops
// it (a frame later at most). The crowd alone passes the bound: 2,000 boxes
// at the default limits, 300 at a limit of 1,000 pairs (there the wall is
// static, or kinematic and still); without a crowd the runner's bodies are
// the library's.
TEST(PhysicsWalls, BulletsAndBoxesInsideACrowdStopAtAWallAsWithoutIt) {
  const int frames = 6;
  const auto direct = DirectXs(frames);
  // Without the crowd every body stops at the wall's face.
  for (float x : direct.back()) ASSERT_NEAR(x, kWallX - 16, 0.5f);
  const struct {
    const char* name;
    int crowd;
    const char* limits;
    bool kinematicWall;
  } kCases[] = {
      {"no crowd", 0, "", false},
      {"a crowd of 2,000 at the default limits", 2000, "", false},
      {"a crowd of 300 at 1,000 pairs", 300, "physics_pairs=1000", false},
      {"a crowd of 300 at 1,000 pairs, a kinematic wall", 300, "physics_pairs=1000", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CTestLimits limits(c.limits);
    std::string out;
    const auto xs = RunnerXs(c.crowd, c.kinematicWall, frames, &out);
    ASSERT_EQ(xs.back().size(), 24u);
    EXPECT_EQ(out.find("too many overlapping fixtures") == std::string::npos, c.crowd == 0) << out.substr(0, 2000);
    for (size_t k = 0; k < 24; ++k) {
      SCOPED_TRACE(k < 12 ? "bullet" : "box");
      EXPECT_LT(xs.back()[k], kWallX - 8) << "through the wall";
      // Each frame's x is the library's of that frame or of the one before.
      for (int f = 1; f < frames; ++f) {
        const float x = xs[size_t(f)][k];
        const float best = std::min(std::abs(x - direct[size_t(f)][k]), std::abs(x - direct[size_t(f - 1)][k]));
        EXPECT_LT(best, 0.05f) << "frame " << f + 1 << ": " << x << ", the library " << direct[size_t(f)][k];
      }
    }
  }
}

// The frame (counted from 1) in which a sensor laid over n resting boxes
// begins contact with the last of them, on the library alone.
int DirectLastBegin(int n) {
  struct SListener : b2ContactListener {
    int step = 0, last = 0, begun = 0;
    void BeginContact(b2Contact*) override {
      ++begun;
      last = step;
    }
  } listener;
  b2World world(b2Vec2(0, 0));
  world.SetContactListener(&listener);
  for (int i = 0; i < n; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set((100 + i % 50 * 20) * kScale, (100 + i / 50 * 20) * kScale);
    b2PolygonShape shape;
    shape.SetAsBox(8 * kScale, 8 * kScale);
    world.CreateBody(&def)->CreateFixture(&shape, 1);
  }
  b2BodyDef def;
  def.position.Set(590 * kScale, (90 + (n + 49) / 50 * 10) * kScale);
  b2PolygonShape shape;
  shape.SetAsBox(500 * kScale, float((n + 49) / 50 * 10) * kScale);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.isSensor = true;
  world.CreateBody(&def)->CreateFixture(&fixture);
  while (listener.begun < n && listener.step < 60) {
    ++listener.step;
    world.Step(1.0f / 60, 10, 10);
  }
  EXPECT_EQ(listener.begun, n);
  return listener.last;
}

// A static sensor over 1,400 and 3,000 boxes in rows of 50, made after them,
// at a limit of 1,000 pairs: its own query meets more boxes than the pair
// buffer holds (1,314), so it keeps the pairs of the 1,314 smallest proxy ids
// and resumes past them in the next step (its first query may wait a step
// behind the boxes' own, whose proxies met pass the bound). Every box raises
// its collision event with the sensor, once, by frame 2 + ceil(n / 1,314) (4
// and 5); the library alone begins every contact in the first step. Said
// once, with the one fixture that waits.
TEST(PhysicsWalls, ASensorOverMoreBoxesThanAStepPairsMeetsEveryOneWithinFrames) {
  const CTestLimits limits("physics_pairs=1000");
  for (int n : {1400, 3000}) {
    SCOPED_TRACE(n);
    const int rows = (n + 49) / 50;
    EXPECT_EQ(DirectLastBegin(n), 1);
    const std::string text =
        "format 14\nsprite square size 16 16\n" + Controller() +
        "object box sprite 0 visible 0 physics 1 density 1 shape 1 " + BoxPoints(8, 8) + "\n  event create\n" +
        Store("self.met", Num(0)) + "  end\n  event collision sensor\n" + Var("self.met") + "    bt seen\n" + Store("self.met", Num(1)) +
        Print({Str("met"), Var("global.frame")}) + "seen:\n  end\nend\n"
        "object sensor sprite 0 visible 0 physics 1 density 0 sensor 1 shape 1 " + BoxPoints(500, rows * 10) +
        "\nend\n"
        "room r0 width 1200 height 1400 speed 60 physics 1 gravity_x 0 gravity_y 0 scale 0.1\n"
        "  instance controller 0 0\n";
    std::ostringstream instances;
    for (int i = 0; i < n; ++i) instances << "  instance box " << 100 + i % 50 * 20 << " " << 100 + i / 50 * 20 << "\n";
    instances << "  instance sensor 590 " << 90 + rows * 10 << "\n";
    CTempFolder folder;
    const int bound = 2 + (n + 1313) / 1314;
    const SRunResult run = RunGame(folder, Game(text + instances.str() + "end\n"), {"-headless"}, bound + 2);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    std::map<int, int> metIn;  // frame: boxes
    int said = 0;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
      int frame = 0;
      if (std::sscanf(line.c_str(), "met %d", &frame) == 1) ++metIn[frame];
      if (line == "A physics fixture overlaps more fixtures than a step pairs: its contacts begin over the next "
                  "steps; fixtures waiting for their pairs: 1")
        ++said;
    }
    int met = 0, last = 0;
    for (const auto& [frame, count] : metIn) {
      met += count;
      last = frame;
    }
    EXPECT_EQ(met, n) << run.out.substr(0, 2000);
    EXPECT_LE(last, bound) << ::testing::PrintToString(metIn);
    EXPECT_EQ(said, 1) << run.out.substr(0, 2000);
  }
}

}}  // namespace
