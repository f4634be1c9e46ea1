// The physics world through the vantor binary held to the library itself: a
// written room's bodies against the same scene stepped directly on Box2D, bit
// for bit; two runs of one game with many bodies giving the same positions;
// and the 32 collision categories, whose bits the library's 16-bit filter
// cannot hold, deciding which bodies touch.
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "error_rows.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Number(double d) { return "    push.d " + std::to_string(d) + "\n    conv.d.v\n"; }
std::string Show() { return "    call.i show_debug_message 1\n    popz.v\n"; }
// The variable's value with every decimal its double holds (a float's value
// is exact in 20 decimals' worth of text only up to rounding that cannot
// reach its own bits).
std::string ShowExact(const std::string& variable) {
  return Number(20) + Number(0) + "    push.v self." + variable + "\n    call.i string_format 3\n" + Show();
}
std::string ShowFloor(const std::string& variable) {
  return "    push.v self." + variable + "\n    call.i floor 1\n" + Show();
}
// Counts the frames in self.t and runs body in the frame numbered frame.
std::string AtFrame(int frame, const std::string& body) {
  const std::string skip = "skip" + std::to_string(frame);
  return "    push.v self.t\n    push.d 1\n    add.d.v\n    pop.v.v self.t\n"
         "    push.v self.t\n    push.d " + std::to_string(frame) + "\n    cmp.d.v eq\n    bf " + skip + "\n" + body +
         skip + ":\n";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A float as the runner printed it: the text gives back its exact value.
float Exact(const std::string& text) { return float(std::strtod(text.c_str(), nullptr)); }

// A 16 x 16 box turned 30 degrees through phy_rotation falls onto a static
// floor at 0.1 metres per pixel under gravity (0, 10); the game runs 60 frames
// a second (its own speed, not the room's) at the update speed the box's
// create event sets. Every frame the box prints x, y, image_angle and
// phy_rotation. A room an update speed, each with its own world: the box
// starts it with the row's marks (RowMarks) and after 60 frames goes to the
// next room, if any.
std::string TiltedBoxGame(const std::vector<std::pair<std::string, int>>& speeds) {
  std::string text = "format 14\n"
                     "sprite square size 16 16\n"
                     "object floor sprite 0 visible 0 physics 1 density 0 friction 0.5 restitution 0 "
                     "linear_damping 0 angular_damping 0 shape 1 points -200,-8,200,-8,200,8,-200,8\n"
                     "end\n";
  std::string rooms;
  for (size_t k = 0; k < speeds.size(); ++k) {
    const std::string box = "box" + std::to_string(k);
    const std::string next = k + 1 < speeds.size() ? AtFrame(60, "    call.i room_goto_next 0\n    popz.v\n") : "";
    text += "object " + box +
            " sprite 0 visible 0 physics 1 density 1 friction 0.5 restitution 0 linear_damping 0.1 "
            "angular_damping 0.1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
            "  event create\n" +
            RowMarks(speeds[k].first) + Number(0) + "    pop.v.v self.t\n" + Number(speeds[k].second) +
            "    call.i physics_world_update_speed 1\n    popz.v\n" + Number(30) +
            "    pop.v.v self.phy_rotation\n"
            "  end\n"
            "  event end_step\n" +
            ShowExact("x") + ShowExact("y") + ShowExact("image_angle") + ShowExact("phy_rotation") + next +
            "  end\n"
            "  event collision floor\n  end\n"
            "end\n";
    rooms += "room r" + std::to_string(k) + " width 400 height 300 speed 30 physics 1 gravity_x 0 gravity_y 10 "
             "scale 0.1\n  instance " + box + " 100 170\n  instance floor 200 208\nend\n";
  }
  return text + rooms;
}

struct SPose {
  float x, y, angle;
};

// A box of half sizes hw x hh pixels as the runner makes it from a shape's
// points (scaled by the image scale 1).
b2PolygonShape RunnerBox(float scale, float hw, float hh) {
  const b2Vec2 points[] = {{-hw * scale * 1.0f, -hh * scale * 1.0f},
                           {hw * scale * 1.0f, -hh * scale * 1.0f},
                           {hw * scale * 1.0f, hh * scale * 1.0f},
                           {-hw * scale * 1.0f, hh * scale * 1.0f}};
  b2PolygonShape shape;
  shape.Set(points, 4);
  return shape;
}

// The same scene on the library alone, in the runner's units: positions in
// metres are pixels times the scale, a body's angle is image_angle times
// -0.017453292 and phy_rotation's degrees times 0.017453292; written back,
// x = metres / scale and image_angle = radians times -57.295776. Each frame
// takes the library steps of dts, then the forces are cleared.
std::vector<SPose> DirectScene(const std::vector<float>& dts, int frames) {
  const float scale = 0.1f;
  b2World world(b2Vec2(0, 10));
  b2BodyDef boxDef;
  boxDef.type = b2_dynamicBody;
  boxDef.position.Set(100.0f * scale, 170.0f * scale);
  boxDef.angle = 0.0f * -0.017453292f;
  boxDef.linearDamping = 0.1f;
  boxDef.angularDamping = 0.1f;
  b2Body* box = world.CreateBody(&boxDef);
  b2PolygonShape boxShape = RunnerBox(scale, 8, 8);
  b2FixtureDef boxFixture;
  boxFixture.shape = &boxShape;
  boxFixture.density = 1;
  boxFixture.friction = 0.5f;
  boxFixture.restitution = 0;
  box->CreateFixture(&boxFixture);
  box->SetTransform(box->GetPosition(), 30.0f * 0.017453292f);
  box->SetAwake(true);
  b2BodyDef floorDef;
  floorDef.position.Set(200.0f * scale, 208.0f * scale);
  floorDef.angle = 0.0f * -0.017453292f;
  b2Body* floor = world.CreateBody(&floorDef);
  b2PolygonShape floorShape = RunnerBox(scale, 200, 8);
  b2FixtureDef floorFixture;
  floorFixture.shape = &floorShape;
  floorFixture.friction = 0.5f;
  floorFixture.restitution = 0;
  floor->CreateFixture(&floorFixture);

  std::vector<SPose> poses;
  for (int frame = 0; frame < frames; ++frame) {
    for (float dt : dts) world.Step(dt, 10, 10);
    world.ClearForces();
    poses.push_back({box->GetPosition().x / scale, box->GetPosition().y / scale, box->GetAngle() * -57.295776f});
  }
  return poses;
}

TEST(PhysicsExact, ABoxFallingOnAFloorMatchesTheLibraryBitForBit) {
  const struct {
    int updateSpeed;
    std::vector<float> dts;  // the library steps of one frame at 60 frames a second
  } kCases[] = {
      {30, {0.5f / 30}},                          // half a step of 1/30 s
      {60, {1.0f / 60}},
      {150, {1.0f / 150, 1.0f / 150, 0.5f / 150}},  // 1/150 s twice, then half of it
  };
  // A room a case, 60 frames each.
  std::vector<std::string> names;
  for (const auto& c : kCases) names.push_back("update speed " + std::to_string(c.updateSpeed));
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        std::vector<std::pair<std::string, int>> speeds;
        for (size_t k : which) speeds.emplace_back(names[k], kCases[k].updateSpeed);
        return RunRowsGame(TiltedBoxGame(speeds), 60 * int(which.size()));
      },
      [&](size_t row, const std::string& out, const std::string&) {
        const auto& c = kCases[row];
        const std::vector<std::string> lines = Lines(out.substr(out.find('\n') + 1));  // after the marks' line
        ASSERT_EQ(lines.size(), 240u) << out;
        const std::vector<SPose> direct = DirectScene(c.dts, 60);
        for (int frame : {15, 30, 45, 60}) {
          SCOPED_TRACE(frame);
          const size_t at = size_t(frame - 1) * 4;
          const SPose& want = direct[size_t(frame - 1)];
          EXPECT_EQ(Exact(lines[at]), want.x);
          EXPECT_EQ(Exact(lines[at + 1]), want.y);
          EXPECT_EQ(Exact(lines[at + 2]), want.angle);
          // phy_rotation reads the body's angle in degrees: image_angle turned round.
          EXPECT_EQ(Exact(lines[at + 3]), -want.angle);
        }
        // The box turned and came to rest on the floor: the frames compared are
        // not all of a body in free fall.
        EXPECT_NE(direct[59].angle, direct[0].angle);
        EXPECT_LT(direct[59].y, 192.0f);
        EXPECT_GT(direct[59].y, 180.0f);
      });
}

// The container scene below on the library alone: the 200 bodies' poses
// after frames steps of 1/60 s (10 iterations), in the runner's units, the
// boxes' first.
std::vector<SPose> DirectContainer(int frames) {
  const float scale = 0.1f;
  b2World world(b2Vec2(0, 10));
  std::vector<b2Body*> bodies;
  // Collision events pair boxes with balls and both with walls, and nothing else.
  enum : uint16 { kBox = 1, kBall = 2, kWall = 4 };
  auto add = [&](float x, float y, b2BodyType type, const b2Shape& shape, float density, float friction,
                 float restitution, uint16 category, uint16 mask) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(x * scale, y * scale);
    def.linearDamping = 0.1f;
    def.angularDamping = 0.1f;
    b2Body* body = world.CreateBody(&def);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = density;
    fixture.friction = friction;
    fixture.restitution = restitution;
    fixture.filter.categoryBits = category;
    fixture.filter.maskBits = mask;
    body->CreateFixture(&fixture);
    return body;
  };
  auto square = [&](float half) {
    const b2Vec2 points[] = {{-half * scale, -half * scale},
                             {half * scale, -half * scale},
                             {half * scale, half * scale},
                             {-half * scale, half * scale}};
    b2PolygonShape shape;
    shape.Set(points, 4);
    return shape;
  };
  const b2PolygonShape box = square(6), wall = square(8);
  b2CircleShape ball;
  ball.m_radius = 6 * scale;
  for (int i = 0; i < 200; ++i) {
    const int x = 40 + (i % 20) * 28 + (i / 20) % 2 * 7, y = 40 + (i / 20) * 30;
    if (i % 2)
      bodies.push_back(add(float(x), float(y), b2_dynamicBody, ball, 2, 0.1f, 0.5f, kBall, kBox | kWall));
    else
      bodies.push_back(add(float(x), float(y), b2_dynamicBody, box, 1, 0.3f, 0.2f, kBox, kBall | kWall));
  }
  for (int k = 0; k < 40; ++k) {
    const float at = float(8 + k * 16);
    add(at, 632, b2_staticBody, wall, 0, 0.2f, 0.1f, kWall, kBox | kBall);
    if (k > 0) {
      add(8, at, b2_staticBody, wall, 0, 0.2f, 0.1f, kWall, kBox | kBall);
      add(632, at, b2_staticBody, wall, 0, 0.2f, 0.1f, kWall, kBox | kBall);
    }
  }
  for (int frame = 0; frame < frames; ++frame) {
    world.Step(1.0f / 60, 10, 10);
    world.ClearForces();
  }
  // In the order the runner prints them: each object's instances in turn.
  std::vector<SPose> poses;
  for (int parity : {0, 1})
    for (size_t i = size_t(parity); i < bodies.size(); i += 2) {
      const b2Body* body = bodies[i];
      poses.push_back({body->GetPosition().x / scale, body->GetPosition().y / scale, body->GetAngle() * -57.295776f});
    }
  return poses;
}

// Sixty boxes dropped from up to 26 metres onto a floor, every fifth a
// bullet (phy_bullet set in its create event): the step's time-of-impact pass
// meets many events, against the floor and between bullets and boxes. Every
// box against the same scene on the library alone, bit for bit, at frames 60,
// 120 and 180 (one library step of 1/60 s a frame).
TEST(PhysicsExact, FastBoxesAndBulletsMatchTheLibraryBitForBit) {
  constexpr int kBoxes = 60;
  auto boxX = [](int i) { return 40.0f + float(i % 10) * 32; };
  auto boxY = [](int i) { return 20.0f + float(i / 10) * 24; };
  // Counts the frames in self.t; at frames 60, 120 and 180 prints x, y and image_angle.
  std::string report = "    push.v self.t\n    push.d 1\n    add.d.v\n    pop.v.v self.t\n";
  for (const char* frame : {"60", "120", "180"})
    report += std::string("    push.v self.t\n    push.d ") + frame + "\n    cmp.d.v eq\n    bf skip" + frame + "\n" +
              ShowExact("x") + ShowExact("y") + ShowExact("image_angle") + "skip" + frame + ":\n";
  // Boxes and bullets, each with a collision event with every other kind.
  auto object = [&](const std::string& name, const std::string& create) {
    return "object " + name + " sprite 0 visible 0 physics 1 density 1 friction 0.3 restitution 0.1 "
           "linear_damping 0 angular_damping 0 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
           "  event create\n" + Number(0) + "    pop.v.v self.t\n" + create + "  end\n"
           "  event end_step\n" + report + "  end\n"
           "  event collision box\n  end\n  event collision bullet\n  end\n  event collision floor\n  end\n"
           "end\n";
  };
  std::string text = "format 14\nsprite square size 16 16\n" + object("box", "") +
                     object("bullet", Number(1) + "    pop.v.v self.phy_bullet\n") +
                     "object floor sprite 0 visible 0 physics 1 density 0 friction 0.3 restitution 0 shape 1 "
                     "points -200,-8,200,-8,200,8,-200,8\n"
                     "end\n"
                     "room r0 width 400 height 300 speed 60 physics 1 gravity_y 10 scale 0.1\n"
                     "  instance floor 200 288\n";
  for (int i = 0; i < kBoxes; ++i)
    text += std::string("  instance ") + (i % 5 == 0 ? "bullet " : "box ") + std::to_string(int(boxX(i))) + " " +
            std::to_string(int(boxY(i))) + "\n";
  text += "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 180);
  ASSERT_EQ(run.status, 0) << run.err;
  // The figures, without the warnings of pairs met more often in a frame
  // than a contact keeps (the bullets' events).
  std::vector<std::string> lines;
  for (const std::string& line : Lines(run.out))
    if (line.rfind("WARNING: Too many manifolds", 0) != 0) lines.push_back(line);
  ASSERT_EQ(lines.size(), size_t(3 * kBoxes * 3)) << run.out;

  const float scale = 0.1f;
  b2World world(b2Vec2(0, 10));
  // Shapes, angles and positions made as the runner makes them.
  const b2PolygonShape floorShape = RunnerBox(scale, 200, 8), boxShape = RunnerBox(scale, 8, 8);
  b2BodyDef floorDef;
  floorDef.position.Set(200 * scale, 288 * scale);
  floorDef.angle = 0.0f * -0.017453292f;
  b2FixtureDef floorFixture;
  floorFixture.shape = &floorShape;
  floorFixture.friction = 0.3f;
  world.CreateBody(&floorDef)->CreateFixture(&floorFixture);
  std::vector<b2Body*> boxes;
  for (int i = 0; i < kBoxes; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(boxX(i) * scale, boxY(i) * scale);
    def.angle = 0.0f * -0.017453292f;
    b2FixtureDef fixture;
    fixture.shape = &boxShape;
    fixture.density = 1;
    fixture.friction = 0.3f;
    fixture.restitution = 0.1f;
    boxes.push_back(world.CreateBody(&def));
    boxes.back()->CreateFixture(&fixture);
  }
  // The runner's events run object by object: the boxes, then the bullets.
  std::vector<b2Body*> order;
  for (int i = 0; i < kBoxes; ++i)
    if (i % 5) order.push_back(boxes[size_t(i)]);
  for (int i = 0; i < kBoxes; i += 5) {
    boxes[size_t(i)]->SetBullet(true);
    order.push_back(boxes[size_t(i)]);
  }
  size_t at = 0;
  int landed = 0;
  for (int frame = 1; frame <= 180; ++frame) {
    world.Step(1.0f / 60, 10, 10);
    world.ClearForces();
    if (frame % 60) continue;
    SCOPED_TRACE(frame);
    for (b2Body* box : order) {
      EXPECT_EQ(Exact(lines[at++]), box->GetPosition().x / scale);
      EXPECT_EQ(Exact(lines[at++]), box->GetPosition().y / scale);
      EXPECT_EQ(Exact(lines[at++]), box->GetAngle() * -57.295776f);
      if (frame == 180) landed += box->GetPosition().y / scale > 200 ? 1 : 0;
    }
  }
  // The boxes fell onto the floor and lie on it or on each other.
  EXPECT_GT(landed, kBoxes / 2);
}

// 100 boxes and 100 circles dropped into a walled container, with collision
// events between boxes and circles: two runs print the same bits for every
// body at frame 500, those of the library alone (the world is far under the
// bound on pairs and contacts, and the library here is the library as it
// was: the runner's copy with its changes moves it as the library does).
TEST(PhysicsExact, TwoRunsOfTheSameGameGiveTheSameBodies) {
  const std::string report = AtFrame(500, ShowExact("x") + ShowExact("y") + ShowExact("image_angle"));
  std::string text =
      "format 14\n"
      "sprite square size 16 16\n"
      "object box sprite 0 visible 0 physics 1 density 1 friction 0.3 restitution 0.2 shape 1 "
      "points -6,-6,6,-6,6,6,-6,6\n"
      "  event create\n" + Number(0) + "    pop.v.v self.t\n  end\n"
      "  event end_step\n" + report + "  end\n"
      "  event collision ball\n" + Number(1) + "    pop.v.v self.hit\n  end\n"
      "end\n"
      "object ball sprite 0 visible 0 physics 1 density 2 friction 0.1 restitution 0.5 shape 0 points 0,0,6,0\n"
      "  event create\n" + Number(0) + "    pop.v.v self.t\n  end\n"
      "  event end_step\n" + report + "  end\n"
      "end\n"
      "object wall sprite 0 visible 0 physics 1 density 0 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
      "  event collision box\n  end\n"
      "  event collision ball\n  end\n"
      "end\n"
      "room r0 width 640 height 640 speed 60 physics 1 gravity_y 10 scale 0.1\n";
  for (int i = 0; i < 200; ++i) {
    const int x = 40 + (i % 20) * 28 + (i / 20) % 2 * 7, y = 40 + (i / 20) * 30;
    text += std::string("  instance ") + (i % 2 ? "ball " : "box ") + std::to_string(x) + " " + std::to_string(y) +
            "\n";
  }
  for (int k = 0; k < 40; ++k) {
    const int at = 8 + k * 16;
    text += "  instance wall " + std::to_string(at) + " 632\n";                                 // floor
    if (k > 0) text += "  instance wall 8 " + std::to_string(at) + "\n  instance wall 632 " + std::to_string(at) + "\n";
  }
  text += "end\n";
  const std::vector<uint8_t> game = Game(text);
  CTempFolder first, second;
  SRunResult a = RunGame(first, game, {}, 500);
  SRunResult b = RunGame(second, game, {}, 500);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const std::vector<std::string> lines = Lines(a.out);
  ASSERT_EQ(lines.size(), 600u) << a.out;
  EXPECT_EQ(a.out, b.out);
  const std::vector<SPose> direct = DirectContainer(500);
  for (size_t k = 0; k < direct.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Exact(lines[k * 3]), direct[k].x);
    EXPECT_EQ(Exact(lines[k * 3 + 1]), direct[k].y);
    EXPECT_EQ(Exact(lines[k * 3 + 2]), direct[k].angle);
  }
  // The bodies fell and piled up: none is where it started, none left the container.
  int below = 0;
  for (size_t i = 1; i < lines.size(); i += 3) {
    const float y = Exact(lines[i]);
    EXPECT_LT(y, 632.0f);
    below += y > 400 ? 1 : 0;
  }
  EXPECT_GT(below, 100);
}

// Thirty objects take the first thirty category slots; ball and ground, which
// have a collision event between them, take slots 30 and 31, whose bits lie
// above the library's 16-bit filter. The ball lands on the ground; a body of
// slot 29 with no event with the ground falls through it, and so does the
// 33rd object, which gets no slot (and says so). Two seconds at 60 frames a
// second.
TEST(PhysicsExact, TheThirtyTwoCategoriesDecideWhatTouches) {
  std::string text =
      "format 14\n"
      "sprite square size 16 16\n";
  const std::string square = " sprite 0 visible 0 physics 1 shape 1 points -8,-8,8,-8,8,8,-8,8";
  const std::string report = "  event end_step\n" + ShowFloor("y") + "  end\n";
  for (int k = 0; k < 30; ++k) {
    const std::string name = "f" + std::to_string(k);
    text += "object " + name + square + (k == 29 ? " density 1\n" + report : " density 0\n") + "  event collision " +
            name + "\n  end\nend\n";
  }
  text += "object ball" + square + " density 1\n" + report + "  event collision ground\n  end\nend\n";
  text += "object ground sprite 0 visible 0 physics 1 density 0 shape 1 points -200,-8,200,-8,200,8,-200,8\nend\n";
  text += "object ghost" + square + " density 1\n" + report + "  event collision ground\n  end\nend\n";
  text += "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n";
  for (int k = 0; k < 29; ++k) text += "  instance f" + std::to_string(k) + " " + std::to_string(20 + k * 12) + " 20\n";
  text += "  instance f29 100 150\n  instance ball 200 150\n  instance ground 200 208\n  instance ghost 300 150\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {"-headless"}, 120);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Unable to assign a collision category for object ghost."), std::string::npos) << run.err;
  // Each frame: f29, ball and ghost print y in the order they were made.
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 120u * 3) << run.out;
  const size_t last = lines.size() - 3;
  EXPECT_GT(std::stoi(lines[last]), 300) << "f29";
  EXPECT_NEAR(std::stoi(lines[last + 1]), 191, 1) << "ball";
  EXPECT_GT(std::stoi(lines[last + 2]), 300) << "ghost";
}

// Children of one parent with as many collision pairs as it has share the
// parent's slot: after 29 objects and the ground take 30 slots, three
// children of rock take one between them, so a last object still gets the
// 32nd. All of them land on the ground, and no object is refused.
TEST(PhysicsExact, ChildrenShareTheirParentsCategory) {
  std::string text =
      "format 14\n"
      "sprite square size 16 16\n";
  const std::string square = " sprite 0 visible 0 physics 1 shape 1 points -8,-8,8,-8,8,8,-8,8";
  const std::string report = "  event end_step\n" + ShowFloor("y") + "  end\n";
  for (int k = 0; k < 29; ++k) {
    const std::string name = "f" + std::to_string(k);
    text += "object " + name + square + " density 0\n  event collision " + name + "\n  end\nend\n";
  }
  text += "object ground sprite 0 visible 0 physics 1 density 0 shape 1 points -200,-8,200,-8,200,8,-200,8\nend\n";
  text += "object rock" + square + " density 1\n  event collision ground\n  end\nend\n";
  for (const char* child : {"c1", "c2", "c3"})
    text += std::string("object ") + child + square + " density 1 parent rock\n" + report + "end\n";
  text += "object late" + square + " density 1\n" + report + "  event collision ground\n  end\nend\n";
  text += "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n";
  for (int k = 0; k < 29; ++k) text += "  instance f" + std::to_string(k) + " " + std::to_string(20 + k * 12) + " 20\n";
  text += "  instance ground 200 208\n  instance c1 50 150\n  instance c2 120 150\n  instance c3 190 150\n"
          "  instance late 260 150\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 60);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("Unable to assign"), std::string::npos) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 60u * 4) << run.out;
  for (size_t i = lines.size() - 4; i < lines.size(); ++i) EXPECT_NEAR(std::stoi(lines[i]), 191, 1) << i;
}

}  }  // namespace
