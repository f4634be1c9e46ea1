// Bodies beside a crowd past the physics world's bound, through the vantor
// binary, held to the same bodies without the crowd on Box2D as it was: the
// survivors of a crowd that goes, or that filled the contact limit and thins,
// are pushed apart as without it within a frame or two; a box lands on a floor
// and a resting box stays on one while a crowd that collides with nothing is
// moved onto one spot every frame.
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

// A 16 x 16 box of the games below, in pixels.
struct SBox {
  float x, y;
  float density;  // 0: static
  int group;
};

// The boxes on the library alone, in the runner's units (0.1 metres a pixel,
// one step of 1/60 s a frame, 10 iterations; friction 0.2, restitution 0,
// damping 0.1 as the games set them): each frame's positions in pixels.
std::vector<std::vector<b2Vec2>> DirectBoxes(const std::vector<SBox>& boxes, float gravityY, int frames) {
  const float scale = 0.1f;
  b2World world(b2Vec2(0, gravityY));
  std::vector<b2Body*> bodies;
  for (const SBox& box : boxes) {
    b2BodyDef def;
    def.type = box.density > 0 ? b2_dynamicBody : b2_staticBody;
    def.position.Set(box.x * scale, box.y * scale);
    def.linearDamping = 0.1f;
    def.angularDamping = 0.1f;
    b2Body* body = world.CreateBody(&def);
    const float hw = 8 * scale, hh = 8 * scale;
    const b2Vec2 points[] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    b2PolygonShape shape;
    shape.Set(points, 4);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = box.density;
    fixture.friction = 0.2f;
    fixture.restitution = 0;
    fixture.filter.groupIndex = int16(box.group);
    body->CreateFixture(&fixture);
    bodies.push_back(body);
  }
  std::vector<std::vector<b2Vec2>> poses;
  for (int frame = 0; frame < frames; ++frame) {
    world.Step(1.0f / 60, 10, 10);
    world.ClearForces();
    std::vector<b2Vec2> at;
    for (b2Body* body : bodies) at.push_back(b2Vec2(body->GetPosition().x / scale, body->GetPosition().y / scale));
    poses.push_back(at);
  }
  return poses;
}

std::string ObjectLine(const std::string& name, const std::string& extra) {
  return "object " + name + " sprite 0 visible 0 physics 1 friction 0.2 restitution 0 linear_damping 0.1 "
         "angular_damping 0.1 shape 1 points -8,-8,8,-8,8,8,-8,8 " + extra + "\n";
}

// The frame number in global.frame, counted in the controller's begin step;
// the controller sets the update speed to a step a frame at 60 frames a second.
std::string Controller() {
  return "object controller\n  event create\n" + Drop(Call("physics_world_update_speed", {Num(60)})) +
         Store("global.frame", Num(0)) + "  end\n  event begin_step\n" +
         Store("global.frame", Var("global.frame") + Num(1) + "    add.v.v\n") + "  end\nend\n";
}

// x and y with every decimal their doubles hold.
std::string PrintPlace() {
  return Print({Call("string_format", {Var("self.x"), Num(0), Num(20)}),
                Call("string_format", {Var("self.y"), Num(0), Num(20)})});
}

std::vector<b2Vec2> Places(const std::string& out) {
  std::vector<b2Vec2> places;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    float x = 0, y = 0;
    if (std::sscanf(line.c_str(), "%f %f", &x, &y) == 2) places.push_back(b2Vec2(x, y));
  }
  return places;
}

// 2,000 boxes on one spot, and 300 pixels away four boxes overlapping each
// other (group 2: they collide), with no gravity; the crowd is made first.
// A crowd that collides with nothing goes after one step; a crowd of sensors
// of group 1, whose contacts fill the world's 2^20, is thinned to 100 after
// two. The four are pushed apart as without the crowd, at most a frame or two
// (the steps the search takes to come back to them) behind: each frame's
// places equal those of the library alone a few frames before.
TEST(PhysicsCrowds, SurvivorsOfACrowdArePushedApartAsWithoutIt) {
  const std::vector<SBox> survivors = {{1000, 1000, 1, 2}, {1006, 1002, 1, 2}, {1002, 1007, 1, 2}, {1008, 1005, 1, 2}};
  const int frames = 60;
  const auto direct = DirectBoxes(survivors, 0, frames);
  // Without the crowd the four end far apart.
  float spread = 0;
  for (const b2Vec2& a : direct.back())
    for (const b2Vec2& b : direct.back()) spread = std::max(spread, (a - b).Length());
  ASSERT_GT(spread, 20.0f);
  const struct {
    const char* name;
    const char* crowd;  // the crowd's object settings
    int thinAt;         // the frame whose end step thins the crowd
    int kept;           // the crowd's boxes left
    int lag;            // the most frames the four may be behind
  } kCases[] = {
      {"a crowd that collides with nothing goes", "density 1", 1, 0, 1},
      {"a crowd of sensors that fills the contact limit thins", "density 1 sensor 1 group 1", 2, 100, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = "format 14\nsprite square size 16 16\nglobal_init\n" + Store("global.made", Num(0)) + "end\n" +
                       Controller() + ObjectLine("crowd", c.crowd) + "  event create\n" +
                       Store("self.n", Var("global.made")) +
                       Store("global.made", Var("global.made") + Num(1) + "    add.v.v\n") +
                       "  end\n  event end_step\n" + Var("global.frame") + Num(c.thinAt) +
                       "    cmp.v.v eq\n    bf keep\n" + Var("self.n") + Num(c.kept) + "    cmp.v.v lt\n    bt keep\n" +
                       Drop(Call("instance_destroy")) + "keep:\n  end\nend\n" +
                       ObjectLine("survivor", "density 1 group 2") + "  event end_step\n" + PrintPlace() +
                       "  end\nend\n"
                       "room r0 width 2000 height 2000 speed 60 physics 1 gravity_x 0 gravity_y 0 scale 0.1\n"
                       "  instance controller 0 0\n";
    std::ostringstream rows;
    for (int i = 0; i < 2000; ++i) rows << "  instance crowd 700 1000\n";
    for (const SBox& s : survivors) rows << "  instance survivor " << s.x << " " << s.y << "\n";
    text += rows.str() + "end\n";
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(text), {"-headless"}, frames);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    const std::vector<b2Vec2> places = Places(run.out);
    ASSERT_EQ(places.size(), survivors.size() * frames) << run.out.substr(0, 2000);
    for (int frame : {10, 30, 60}) {
      SCOPED_TRACE(frame);
      float best = 1e9f;
      for (int lag = 0; lag <= c.lag && lag < frame; ++lag) {
        float worst = 0;
        for (size_t k = 0; k < survivors.size(); ++k) {
          const b2Vec2 d = places[size_t(frame - 1) * survivors.size() + k] - direct[size_t(frame - 1 - lag)][k];
          worst = std::max(worst, d.Length());
        }
        best = std::min(best, worst);
      }
      EXPECT_LT(best, 0.05f) << run.out.substr(size_t(frame - 1) * 4 * 20, 200);
    }
  }
}

// A box falls 4 pixels onto a static floor, and another rests on a floor of
// its own from the start, while a crowd of boxes that collide with nothing,
// made after them (so the library moves the crowd's bodies first), is put on
// one far spot on frame 3 and from then on sent 10 pixels to and fro each
// step (each move leaves the broad phase's box of each of them). Both boxes
// are where the library alone puts them without the crowd. The world's
// bounds of pairs and contacts are set to 4,096 for these runs and the
// crowds scaled with them: 125 and 1,250 boxes on one spot would pair 1.9
// and 190 times the bound, as 2,000 and 20,000 do at the real 2^20 (met
// by the physics bench's crowds).
TEST(PhysicsCrowds, BoxesLandAndRestOnFloorsBesideACrowdMovedEveryFrame) {
  const CTestLimits limits("physics_pairs=4096,physics_contacts=4096");
  const std::vector<SBox> boxes = {{200, 280, 1, 0}, {200, 300, 0, 0}, {400, 284, 1, 0}, {400, 300, 0, 0}};
  const int frames = 24;
  const auto direct = DirectBoxes(boxes, 10, frames);
  for (int count : {125, 1250}) {
    SCOPED_TRACE(count);
    const std::string frame = Var("global.frame");
    const std::string move = frame + Num(3) + "    cmp.v.v lt\n    bt away\n" + frame + Num(3) +
                             "    cmp.v.v gt\n    bt sent\n" + Store("self.phy_position_x", Num(5000)) +
                             Store("self.phy_position_y", Num(5000)) + "sent:\n" +
                             Store("self.phy_linear_velocity_x", frame + Num(2) + "    mod.v.v\n" + Num(1200) +
                                                                      "    mul.v.v\n" + Num(600) + "    sub.v.v\n") +
                             "away:\n";
    std::string text = "format 14\nsprite square size 16 16\n" + Controller() + ObjectLine("mover", "density 1") +
                       "  event step\n" + move + "  end\nend\n" + ObjectLine("box", "density 1") +
                       "  event end_step\n" + PrintPlace() + "  end\n  event collision floor\n  end\nend\n" +
                       "object floor sprite 0 visible 0 physics 1 density 0 friction 0.2 restitution 0 shape 1 "
                       "points -8,-8,8,-8,8,8,-8,8\nend\n"
                       "room r0 width 6000 height 6000 speed 60 physics 1 gravity_y 10 scale 0.1\n"
                       "  instance controller 0 0\n";
    std::ostringstream rows;
    for (const SBox& b : boxes) rows << "  instance " << (b.density > 0 ? "box " : "floor ") << b.x << " " << b.y << "\n";
    for (int i = 0; i < count; ++i)
      rows << "  instance mover " << 1000 + i % 200 * 20 << " " << 1000 + i / 200 * 20 << "\n";
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(text + rows.str() + "end\n"), {"-headless"}, frames);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    // The crowd went past the bound: said once.
    EXPECT_EQ(Occurrences(run.out, "The physics world holds too many overlapping fixtures: a step makes no new contact "
                                   "past 4096 pairs or 4096 contacts, and every body moves on\n"),
              1u)
        << run.out.substr(0, 2000);
    const std::vector<b2Vec2> places = Places(run.out);
    ASSERT_EQ(places.size(), size_t(2 * frames)) << run.out.substr(0, 2000);
    for (int at : {8, 16, 24}) {
      SCOPED_TRACE(at);
      EXPECT_NEAR(places[size_t(at - 1) * 2].y, direct[size_t(at - 1)][0].y, 0.05f) << "the falling box";
      EXPECT_NEAR(places[size_t(at - 1) * 2 + 1].y, direct[size_t(at - 1)][2].y, 0.05f) << "the resting box";
    }
    // The falling box met its floor.
    EXPECT_LT(places[size_t(frames - 1) * 2].y, 284.5f);
  }
}

}}  // namespace
