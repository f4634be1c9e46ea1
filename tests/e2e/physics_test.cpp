// The physics world of a room through the vantor binary: bodies of object
// types falling under the room's gravity, collision events from contacts with
// their points, fixtures bound by scripts, and values the library would
// refuse reported without ending the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "error_rows.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Number(double d) { return "    push.d " + std::to_string(d) + "\n    conv.d.v\n"; }
// f(args...): the last argument is pushed first.
std::string Call(const std::string& name, const std::vector<double>& args) {
  std::string code;
  for (size_t i = args.size(); i-- > 0;) code += Number(args[i]);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Show() { return "    call.i show_debug_message 1\n    popz.v\n"; }
std::string Drop() { return "    popz.v\n"; }
std::string Print(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n" + Show(); }
// floor(self.variable) on the console.
std::string ShowFloor(const std::string& variable) {
  return "    push.v self." + variable + "\n    call.i floor 1\n" + Show();
}
std::string ShowSelf(const std::string& variable) { return "    push.v self." + variable + "\n" + Show(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A 16 x 16 box falling from y 100 onto a static floor whose top is at y 200,
// at 0.1 metres per pixel under the room's gravity (0, 10), 60 frames a
// second; the box prints its floored y after every frame's physics. Only
// objects with a collision event between them touch.
std::string FallingGame(const std::string& roomSettings, const std::string& boxEvents = "") {
  return "sprite square size 16 16\n"
         "object box sprite 0 visible 0 physics 1 density 1 friction 0.5 restitution 0 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
         "  event end_step\n" +
         ShowFloor("y") + "  end\n" + (boxEvents.empty() ? "  event collision floor\n  end\n" : boxEvents) +
         "end\n"
         "object floor sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points -200,-8,200,-8,200,8,-200,8\n"
         "end\n"
         "room r0 width 400 height 300 speed 30 physics 1 " +
         roomSettings +
         "\n"
         "  instance box 100 100\n"
         "  instance floor 200 208\n"
         "end\n";
}

TEST(Physics, ABodyFallsUnderTheRoomGravityAndComesToRestOnTheFloor) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("format 14\n" + FallingGame("gravity_x 0 gravity_y 10 scale 0.1")), {}, 120);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> y = Lines(run.out);
  ASSERT_EQ(y.size(), 120u) << run.out;
  // 5 metres (50 pixels) in the first second, then the floor stops it with
  // the box's centre 8 pixels above the floor's top (less the library's skin).
  EXPECT_EQ(y[0], "100");
  EXPECT_NEAR(std::stoi(y[59]), 150, 1);
  EXPECT_LT(std::stoi(y[20]), std::stoi(y[40]));
  EXPECT_NEAR(std::stoi(y[119]), 191, 1);
  // No gravity: nothing moves.
  CTempFolder still;
  run = RunGame(still, Game("format 14\n" + FallingGame("gravity_x 0 gravity_y 0 scale 0.1")), {}, 10);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& line : Lines(run.out)) EXPECT_EQ(line, "100");
}

// phy_position_yprevious is where the body was when the frame's steps began:
// where the last frame's steps left it, or where a script put it since (an
// alarm puts the falling box at y 50 before one frame's steps).
TEST(Physics, ThePreviousPositionIsWhereTheFrameStepsBegan) {
  const std::string text =
      "format 14\nsprite square size 16 16\n"
      "object box sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
      "  event create\n" +
      Call("alarm_set", {0, 3}) + Drop() + "  end\n  event alarm 0\n" +
      "    push.d 50\n    conv.d.v\n    pop.v.v self.phy_position_y\n" + Print("moved") +
      "  end\n  event end_step\n" + ShowSelf("phy_position_yprevious") + ShowSelf("phy_position_y") +
      "  end\nend\n"
      "room r0 width 400 height 300 speed 30 physics 1 gravity_y 10 scale 0.1\n  instance box 100 100\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {}, 6);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 13u) << run.out;
  EXPECT_EQ(lines[0], "100") << run.out;
  size_t at = 0;  // the frame's first line
  bool moved = false;
  std::string last = "100";
  for (int frame = 0; frame < 6; ++frame) {
    if (lines[at] == "moved") {
      moved = true;
      ++at;
      EXPECT_EQ(lines[at], "50") << run.out;
      EXPECT_GT(std::stod(lines[at + 1]), 50) << run.out;
    } else {
      EXPECT_EQ(lines[at], last) << "frame " << frame << "\n" << run.out;
      EXPECT_GT(std::stod(lines[at + 1]), std::stod(lines[at])) << run.out;
    }
    last = lines[at + 1];
    at += 2;
  }
  EXPECT_TRUE(moved) << run.out;
}

// The room's gravity is kept truncated to integers: 0.9 is no gravity at all.
TEST(Physics, TheRoomGravityIsTruncated) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("format 14\n" + FallingGame("gravity_y 0.9 scale 0.1")), {}, 5);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& line : Lines(run.out)) EXPECT_EQ(line, "100");
}

// A box resting on the floor: one pair of collision events per frame however
// many library steps the frame takes, with the contact's two points and the
// normal from the box (fixture A or B) read in the event.
TEST(Physics, RestingContactsRaiseOnePairOfCollisionEventsAFrame) {
  const std::string events = "  event collision floor\n" + Print("hit") + ShowSelf("phy_collision_points") +
                             "  end\n";
  // 1, 2 and 3 library steps a frame at the game's 60 frames a second: one
  // manifold of 2 points from each step.
  const struct {
    int updateSpeed;
    const char* points;
  } kCases[] = {{60, "2"}, {120, "4"}, {180, "6"}};
  for (const auto& [updateSpeed, points] : kCases) {
    SCOPED_TRACE(updateSpeed);
    const std::string game =
        FallingGame("scale 0.1", events) + "object setup\n  event create\n" +
        Call("physics_world_update_speed", {double(updateSpeed)}) + Drop() + "  end\nend\n";
    // The setup instance goes in the room through its creation code.
    std::string text = "format 14\n" + game;
    text.replace(text.find("  instance floor"), 0, "  instance setup 0 0\n");
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(text), {}, 150);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    // From its landing until it falls asleep, each frame's y line follows
    // exactly one "hit" with the contact's points.
    const size_t landing = size_t(std::find(lines.begin(), lines.end(), "hit") - lines.begin());
    ASSERT_LE(landing + 30, lines.size()) << run.out;
    for (size_t i = landing + 3; i < landing + 30; i += 3) {
      EXPECT_EQ(lines[i], "hit") << run.out;
      EXPECT_EQ(lines[i + 1], points) << run.out;
      EXPECT_EQ(lines[i + 2], "191") << run.out;
    }
  }
}

// A sensor raises its pair once, when the touching starts.
TEST(Physics, ASensorRaisesItsPairWhenTouchingStarts) {
  const std::string text =
      "format 14\n"
      "sprite square size 16 16\n"
      "object ball sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
      "  event collision zone\n" + Print("enter") + "  end\n"
      "end\n"
      "object zone sprite 0 visible 0 physics 1 density 0 sensor 1 shape 1 points -100,-50,100,-50,100,50,-100,50\n"
      "end\n"
      "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n"
      "  instance ball 100 0\n"
      "  instance zone 100 150\n"
      "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 150);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "enter\n");
}

// Fixtures made and bound by a script: the body is made on demand, two binds
// give fixture ids 0 and 1, a density-0 kinematic template makes a kinematic
// body, velocities and the body's angle against image_angle.
TEST(Physics, FixturesBoundByScripts) {
  const std::string create =
      Call("physics_fixture_create", {}) + "    pop.v.v self.f\n" +
      "    push.v self.f\n    call.i show_debug_message 1\n    popz.v\n" +                          // 1
      "    push.d 8\n    conv.d.v\n    push.v self.f\n    call.i physics_fixture_set_circle_shape 2\n    popz.v\n"
      "    push.v self.f\n    call.i physics_fixture_set_kinematic 1\n    popz.v\n"
      "    push.v self.f\n    push.d -1\n    conv.d.v\n    call.i physics_fixture_bind 2\n" + Show() +  // 0
      "    push.v self.f\n    push.d -1\n    conv.d.v\n    call.i physics_fixture_bind 2\n" + Show() +  // 1
      ShowSelf("phy_kinematic") +                                                                   // 1
      ShowSelf("phy_dynamic") +                                                                     // 0
      "    push.d 30\n    conv.d.v\n    pop.v.v self.phy_linear_velocity_x\n"
      "    push.d 90\n    conv.d.v\n    pop.v.v self.phy_angular_velocity\n";
  const std::string text =
      "format 14\n"
      "object mover\n"
      "  event create\n" + create + "  end\n"
      "  event end_step\n" + ShowFloor("x") + ShowSelf("phy_rotation") + ShowSelf("image_angle") + "  end\n"
      "end\n"
      "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n"
      "  instance mover 100 50\n"
      "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 2);
  ASSERT_EQ(run.status, 0) << run.err;
  // 30 pixels a second at the game's 60 frames a second: half a pixel a
  // frame; 1.5 degrees a frame, image_angle turning the other way.
  EXPECT_EQ(run.out, "1\n0\n1\n1\n0\n100\n1.50\n-1.50\n101\n3.00\n-3.00\n");
}

// A world made by a script in a room whose settings ask for none: the
// built-ins and the phy_ variables reach it as in a room with a world.
TEST(Physics, AWorldMadeByAScriptInARoomWithoutOne) {
  const std::string create =
      Call("physics_world_create", {0.1}) + Drop() +
      Call("physics_fixture_create", {}) + "    pop.v.v self.f\n" +
      "    push.d 8\n    conv.d.v\n    push.v self.f\n    call.i physics_fixture_set_circle_shape 2\n    popz.v\n"
      "    push.v self.f\n    call.i physics_fixture_set_kinematic 1\n    popz.v\n"
      "    push.v self.f\n    push.d -1\n    conv.d.v\n    call.i physics_fixture_bind 2\n" + Drop() +
      ShowSelf("phy_kinematic") +
      "    push.d 30\n    conv.d.v\n    pop.v.v self.phy_linear_velocity_x\n";
  const std::string text =
      "format 14\n"
      "object mover\n"
      "  event create\n" + create + "  end\n"
      "  event end_step\n" + ShowFloor("x") + "  end\n"
      "end\n"
      "room r0 width 400 height 400 speed 30\n"
      "  instance mover 100 50\n"
      "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 2);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1\n100\n101\n");
}

// Values the library would stop the process on are refused with a message
// and the game runs on to its next line.
TEST(Physics, ValuesTheLibraryWouldRefuseAreNonFatalErrors) {
  auto fixture = [](const std::string& shape) {
    return Call("physics_fixture_create", {}) + "    pop.v.v self.f\n" + shape +
           "    push.v self.f\n    push.d -1\n    conv.d.v\n    call.i physics_fixture_bind 2\n" + Show();
  };
  auto withF = [](const std::string& name, const std::vector<double>& args) {
    std::string code;
    for (size_t i = args.size(); i-- > 0;) code += Number(args[i]);
    return code + "    push.v self.f\n    call.i " + name + " " + std::to_string(args.size() + 1) + "\n" + Drop();
  };
  struct SCase {
    const char* name;
    std::string code;
    const char* message;
  };
  const std::vector<SCase> cases = {
      {"collinear polygon",
       fixture(withF("physics_fixture_set_polygon_shape", {}) + withF("physics_fixture_add_point", {0, 0}) +
               withF("physics_fixture_add_point", {10, 0}) + withF("physics_fixture_add_point", {20, 0})),
       "has no area"},
      {"zero box", fixture(withF("physics_fixture_set_box_shape", {0, 5})), "half sizes above 0"},
      {"duplicate chain points",
       fixture(withF("physics_fixture_set_chain_shape", {0}) + withF("physics_fixture_add_point", {0, 0}) +
               withF("physics_fixture_add_point", {0, 0})),
       "closer than 0.005 m"},
      {"chain of one point",
       fixture(withF("physics_fixture_set_chain_shape", {0}) + withF("physics_fixture_add_point", {0, 0})),
       "at least 2 points"},
      {"no shape", fixture(""), "No fixture shape data present for thing"},
      {"negative damping",
       fixture(withF("physics_fixture_set_circle_shape", {5}) + withF("physics_fixture_set_linear_damping", {-1})),
       "must not be negative"},
      {"NaN position",
       "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    call.i arctan2 2\n    popz.v\n" +
           fixture(withF("physics_fixture_set_circle_shape", {5})) +
           "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    div.v.v\n    pop.v.v self.phy_position_x\n",
       "finite number"},
  };
  // A room a case, each with its own world and its own thing, two frames a room.
  const std::vector<std::string> names = RowNames(cases);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        std::string text = "format 14\nobject turner\n"
                           "  event create\n    push.d 0\n    conv.d.v\n    pop.v.v self.t\n  end\n"
                           "  event step\n"
                           "    push.v self.t\n    push.d 1\n    add.d.v\n    pop.v.v self.t\n"
                           "    push.v self.t\n    push.d 2\n    cmp.d.v eq\n    bf stay\n"
                           "    call.i room_goto_next 0\n    popz.v\nstay:\n  end\nend\n";
        std::string rooms;
        for (size_t k = 0; k < which.size(); ++k) {
          const std::string thing = "thing" + std::to_string(k);
          text += "object " + thing + "\n  event create\n" + RowMarks(cases[which[k]].name) + cases[which[k]].code +
                  Print("on") + "  end\nend\n";
          rooms += "room r" + std::to_string(k) + " width 400 height 400 speed 30 physics 1 scale 0.1\n"
                   "  instance " + thing + " 100 50\n" + (k + 1 < which.size() ? "  instance turner 0 0\n" : "") +
                   "end\n";
        }
        return RunRowsGame(text + rooms, 2 * int(which.size()));
      },
      [&](size_t row, const std::string& out, const std::string& err) {
        EXPECT_NE(err.find(cases[row].message), std::string::npos) << err;
        EXPECT_NE(out.find("on"), std::string::npos) << out;
      });
}

// An instance destroyed and another changing object inside their collision
// events: their bodies go with their waiting contacts, and the run goes on.
TEST(Physics, DestroyAndObjectChangeInsideCollisionEvents) {
  const std::string text =
      "format 14\n"
      "sprite square size 16 16\n"
      "object box sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
      "  event collision floor\n" + Print("box hit") + "    call.i instance_destroy 0\n    popz.v\n  end\n"
      "end\n"
      "object crate sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
      "  event collision floor\n" + Print("crate hit") + Call("instance_change", {0, 0}) + Drop() + "  end\n"
      "end\n"
      "object floor sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points -200,-8,200,-8,200,8,-200,8\n"
      "  event collision box\n" + Print("floor hit") + "  end\n"
      "end\n"
      "room r0 width 400 height 300 speed 30 physics 1 scale 0.1\n"
      "  instance box 100 150\n"
      "  instance crate 300 150\n"
      "  instance floor 200 208\n"
      "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 60);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("crate hit"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("box hit"), std::string::npos) << run.out;
}

// The first instance of a pair loses its fixture inside its collision event
// (removed, or gone with its body on an object change): the other instance's
// event still runs, and the contact it reads names no fixture of it any more,
// so it has no points rather than points read through a destroyed fixture.
TEST(Physics, AContactWhoseFixtureWentInTheFirstEventHasNoPoints) {
  const struct {
    const char* name;
    std::string change;
  } kCases[] = {
      {"fixture removed", Call("physics_remove_fixture", {-1, 0}) + Drop()},
      {"object changed", Call("instance_change", {2, 0}) + Drop()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        "format 14\n"
        "sprite square size 16 16\n"
        "object box sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
        "  event collision floor\n" + Print("box") + c.change + "  end\n"
        "end\n"
        "object floor sprite 0 visible 0 physics 1 density 0 restitution 0 shape 1 points -200,-8,200,-8,200,8,-200,8\n"
        "  event collision box\n" + ShowSelf("phy_collision_points") + "  end\n"
        "  event collision crate\n" + ShowSelf("phy_collision_points") + "  end\n"
        "end\n"
        "object crate sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
        "end\n"
        "room r0 width 400 height 300 speed 30 physics 1 scale 0.1\n"
        "  instance box 100 150\n"
        "  instance floor 200 208\n"
        "end\n";
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(text), {}, 60);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    const auto box = std::find(lines.begin(), lines.end(), "box");
    ASSERT_EQ(std::count(lines.begin(), lines.end(), "box"), 1) << run.out;
    ASSERT_NE(box + 1, lines.end()) << run.out;
    EXPECT_EQ(box[1], "0") << run.out;
  }
}

}  }  // namespace
