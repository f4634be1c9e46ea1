// Joints and debug drawing through the vantor binary: pendulums on a
// revolute and a distance joint keeping their lengths, a rope holding a body
// at most its length away, the value codes of every joint kind read back,
// joints going with their bodies, refused joints, and the debug drawing of a
// world and of an instance into a surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "image_compare.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

std::string N(double v) { return Num(v); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string Round(const std::string& e) { return Call("round", {e}); }
std::string Value(const std::string& joint, int code) { return Call("physics_joint_get_value", {Var(joint), N(code)}); }
std::string SetValue(const std::string& joint, int code, double v) {
  return Do("physics_joint_set_value", {Var(joint), N(code), N(v)});
}
// The rounded distance of the calling instance from (x, y).
std::string DistanceFrom(double x, double y) {
  return Round(Call("point_distance", {N(x), N(y), Var("self.x"), Var("self.y")}));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Body(const std::string& name, double density, const std::string& events = "") {
  return "object " + name + " sprite 0 visible 0 physics 1 density " + std::to_string(density) +
         " shape 1 points -4,-4,4,-4,4,4,-4,4\n" + events + "end\n";
}

// Two pendulums 100 and 80 pixels long (a revolute and a distance joint) and
// a body on a 50-pixel rope starting 30 pixels below its anchor, at 0.1
// metres a pixel under gravity (0, 10): every frame each prints its distance
// from its anchor.
TEST(PhysicsJoints, PendulumsAndARopeKeepTheirLengths) {
  const std::string text =
      "format 14\nsprite square size 8 8\n" + Body("pivot", 0) +
      Body("bob", 1, "  event end_step\n" + Print({Str("p"), DistanceFrom(200, 100), Call("floor", {Var("self.y")})}) +
                         "  end\n") +
      Body("pivot2", 0) +
      Body("bob2", 1, "  event end_step\n" + Print({Str("d"), DistanceFrom(50, 250)}) + "  end\n") + Body("hook", 0) +
      Body("weight", 1, "  event end_step\n" + Print({Str("r"), DistanceFrom(350, 50)}) + "  end\n") +
      "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n"
      "  instance pivot 200 100\n  instance bob 300 100\n"
      "  instance pivot2 50 250\n  instance bob2 130 250\n"
      "  instance hook 350 50\n  instance weight 350 80\n"
      "  creation_code\n" +
      Store("global.j1", Call("physics_joint_revolute_create",
                              {N(0), N(1), N(200), N(100), N(0), N(0), N(0), N(0), N(0), N(0), N(0)})) +
      Store("global.j2", Call("physics_joint_distance_create", {N(2), N(3), N(50), N(250), N(130), N(250), N(0)})) +
      Store("global.j3",
            Call("physics_joint_rope_create", {N(4), N(5), N(350), N(50), N(350), N(80), N(50), N(0)})) +
      Print({Str("ids"), Var("global.j1"), Var("global.j2"), Var("global.j3")}) + "  end\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {}, 90);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ids 1 2 3");
  int lowest = 0, frames = 0, ropeLongest = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string tag;
    int distance = 0, y = 0;
    in >> tag >> distance >> y;
    if (tag == "p") {
      ++frames;
      EXPECT_NEAR(distance, 100, 1) << line;
      lowest = std::max(lowest, y);
    } else if (tag == "d") {
      EXPECT_NEAR(distance, 80, 1) << line;
    } else if (tag == "r") {
      EXPECT_LE(distance, 51) << line;
      ropeLongest = std::max(ropeLongest, distance);
    }
  }
  EXPECT_EQ(frames, 90);
  EXPECT_GT(lowest, 180);  // the bob swung down
  EXPECT_GE(ropeLongest, 49);
}

// Every joint kind between two bodies, its values read back through the
// codes as the units of each code give them, at 0.1 metres a pixel.
TEST(PhysicsJoints, ValueCodesOfEveryKind) {
  struct SCase {
    const char* name;
    std::string create;     // leaves the joint id
    std::string code;       // after the joint is global.j: values printed on one line
    const char* expected;
  };
  const std::string a = N(0), b = N(1);
  const std::string j = "global.j";
  const std::vector<SCase> cases = {
      {"distance", Call("physics_joint_distance_create", {a, b, N(100), N(100), N(200), N(100), N(0)}),
       Print({Round(Value(j, 0)), Round(Value(j, 1)), Round(Value(j, 2)), Round(Value(j, 3)), Round(Value(j, 15))}) +
           SetValue(j, 18, 4) + SetValue(j, 17, 0.5) + Print({Value(j, 18), Value(j, 17)}) + SetValue(j, 15, 100) +
           Print({Round(Value(j, 15)), Value(j, 7), Value(j, 22)}),
       "100 100 200 100 100\n4 0.50\n1000 0 0\n"},
      {"rope", Call("physics_joint_rope_create", {a, b, N(100), N(100), N(200), N(100), N(150), N(0)}),
       Print({Round(Value(j, 22)), Value(j, 15)}) + SetValue(j, 22, 5) + Print({Round(Value(j, 22))}),
       "150 0\n50\n"},
      {"revolute",
       Call("physics_joint_revolute_create", {a, b, N(100), N(100), N(-45), N(45), N(1), N(5), N(2), N(0), N(0)}),
       Print({Round(Value(j, 19)), Round(Value(j, 20)), Value(j, 21), Value(j, 10), Value(j, 7), Value(j, 8)}) +
           SetValue(j, 19, -30) + SetValue(j, 21, 0) + SetValue(j, 7, 3) +
           Print({Round(Value(j, 19)), Round(Value(j, 20)), Value(j, 21), Value(j, 7)}),
       "-45 45 1 5 2 0\n-30 45 0 3\n"},
      {"prismatic",
       Call("physics_joint_prismatic_create",
            {a, b, N(100), N(100), N(1), N(0), N(-10), N(10), N(1), N(7), N(1.5), N(0), N(0)}),
       Print({Value(j, 14), Value(j, 7), Value(j, 11), Value(j, 12)}) + SetValue(j, 14, 9) + Print({Value(j, 14)}),
       "7 1.50 0 0\n9\n"},
      {"pulley",
       Call("physics_joint_pulley_create",
            {a, b, N(100), N(0), N(200), N(0), N(0), N(0), N(0), N(0), N(1), N(0)}),
       Print({Round(Value(j, 15)), Round(Value(j, 16))}), "100 100\n"},
      {"wheel",
       Call("physics_joint_wheel_create",
            {a, b, N(200), N(100), N(0), N(1), N(1), N(6), N(2), N(3), N(0.25), N(0)}),
       Print({Value(j, 18), Value(j, 17), Value(j, 10), Value(j, 7)}) + SetValue(j, 18, 5) + Print({Value(j, 18)}),
       "3 0.25 6 2\n5\n"},
      {"weld", Call("physics_joint_weld_create", {a, b, N(150), N(100), N(0), N(1), N(0.5), N(0)}),
       Print({Value(j, 18), Value(j, 17), Value(j, 8)}), "1 0.50 0\n"},
      {"friction", Call("physics_joint_friction_create", {a, b, N(150), N(100), N(3), N(4), N(0)}),
       Print({Value(j, 24), Value(j, 23)}) + SetValue(j, 24, 8) + SetValue(j, 23, 9) +
           Print({Value(j, 24), Value(j, 23)}),
       "3 4\n8 9\n"},
  };
  // A room a case, each with its own world and bodies, the next room a frame later.
  std::vector<STableRow> rows;
  for (const SCase& c : cases) rows.push_back({c.name, c.expected});
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::string text = "format 14\nsprite square size 8 8\n" + Body("one", 0) + Body("two", 1);
    for (size_t k = 0; k < which.size(); ++k) {
      const SCase& c = cases[which[k]];
      text += "room r" + std::to_string(k) + " width 400 height 400 speed 30 physics 1 scale 0.1\n"
              "  instance one 100 100\n  instance two 200 100\n  creation_code\n" + Print({Str(c.name)}) +
              Store(j, c.create) + c.code + (k + 1 < which.size() ? Do("room_goto_next") : "") + "  end\nend\n";
    }
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(text), {}, int(which.size()));
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    return run;
  });
}

// A gear over two revolute joints; deleting a joint takes the gear over it
// first, and a destroyed body takes its joints (and the gear) with it.
TEST(PhysicsJoints, JointsGoWithTheirBodiesAndGearsWithTheirJoints) {
  const std::string step = "  event step\n    call.i instance_destroy 0\n    popz.v\n  end\n";
  const std::string text =
      "format 14\nsprite square size 8 8\n" + Body("pivot", 0) + Body("one", 1) + Body("two", 1, step) +
      Body("pivot2", 0,
           "  event end_step\n" + Print({Str("left"), Round(Value("global.j1", 0))}) +
               Do("physics_joint_get_value", {Var("global.j2"), N(0)}) +
               Do("physics_joint_get_value", {Var("global.g"), N(0)}) + "  end\n") +
      "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n"
      "  instance pivot 100 100\n  instance one 150 100\n  instance two 250 100\n  instance pivot2 200 100\n"
      "  creation_code\n" +
      Store("global.j1", Call("physics_joint_revolute_create",
                              {N(0), N(1), N(100), N(100), N(0), N(0), N(0), N(0), N(0), N(0), N(0)})) +
      Store("global.j2", Call("physics_joint_revolute_create",
                              {N(3), N(2), N(200), N(100), N(0), N(0), N(0), N(0), N(0), N(0), N(0)})) +
      Store("global.g", Call("physics_joint_gear_create", {N(1), N(2), Var("global.j1"), Var("global.j2"), N(2)})) +
      // a second gear, deleted with the joint under it
      Store("global.k", Call("physics_joint_revolute_create",
                             {N(3), N(1), N(200), N(100), N(0), N(0), N(0), N(0), N(0), N(0), N(0)})) +
      Store("global.h", Call("physics_joint_gear_create", {N(1), N(2), Var("global.k"), Var("global.j2"), N(1)})) +
      Print({Str("ids"), Var("global.j1"), Var("global.j2"), Var("global.g"), Var("global.k"), Var("global.h")}) +
      Do("physics_joint_delete", {Var("global.k")}) + Print({Str("deleted")}) +
      Do("physics_joint_get_value", {Var("global.h"), N(0)}) + "  end\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, 1);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("ids 1 2 3 4 5\ndeleted\n"), std::string::npos) << run.out;
  // the deleted joint's gear
  const size_t count = Occurrences(run.err, "A joint does not exist");
  EXPECT_EQ(count, 1u) << run.err;
}

// Joints the library would stop the process on, and the creators' own
// refusals: a message each, and the game goes on.
TEST(PhysicsJoints, RefusedJointsAreNonFatalErrors) {
  const std::string z = N(0), a = N(0), b = N(1);
  const std::string nan = N(0) + N(0) + "    div.v.v\n";
  auto revolute = [&](const std::string& first, const std::string& second, double lower, double upper,
                      double torque) {
    return Call("physics_joint_revolute_create",
                {first, second, N(100), N(100), N(lower), N(upper), N(1), N(torque), z, z, z});
  };
  struct SCase {
    const char* name;
    std::string code;
    const char* message;
  };
  const std::vector<SCase> cases = {
      {"same body", Drop(revolute(b, b, 0, 0, 0)), "two different instances"},
      {"limits reversed", Drop(revolute(a, b, 45, -45, 0)), "must not be above its upper limit"},
      {"prismatic limits reversed",
       Do("physics_joint_prismatic_create", {a, b, N(100), N(100), N(1), z, N(10), N(-10), N(1), z, z, z, z}),
       "must not be above its upper limit"},
      {"negative torque", Drop(revolute(a, b, 0, 0, -1)), "must not be negative"},
      {"friction force", Do("physics_joint_friction_create", {a, b, N(100), N(100), N(-1), z, z}),
       "must not be negative"},
      {"pulley ratio",
       Do("physics_joint_pulley_create", {a, b, N(100), z, N(200), z, z, z, z, z, z, z}), "ratio of a pulley"},
      {"NaN anchor", Do("physics_joint_distance_create", {a, b, nan, N(100), N(200), N(100), z}),
       "finite numbers"},
      {"gear ratio",
       Store("global.j", revolute(a, b, 0, 0, 0)) +
           Do("physics_joint_gear_create", {a, b, Var("global.j"), Var("global.j"), z}),
       "ratio of a gear"},
      {"gear over a deleted joint",
       Store("global.j", revolute(a, b, 0, 0, 0)) + Do("physics_joint_delete", {Var("global.j")}) +
           Do("physics_joint_gear_create", {a, b, Var("global.j"), Var("global.j"), N(1)}),
       "A joint does not exist"},
      {"lower limit set above the upper",
       Store("global.j", revolute(a, b, -10, 10, 0)) + SetValue("global.j", 19, 20),
       "lower angle limit of a revolute joint"},
      {"no instance", Drop(revolute(N(7), b, 0, 0, 0)), "Unable to find instance: 7"},
      {"no body", Drop(revolute(N(2), b, 0, 0, 0)),
       "physics_joint_revolute_create: An instance does not have an associated physics representation"},
      {"rope without a body", Do("physics_joint_rope_create", {N(2), b, z, z, z, z, N(10), z}),
       "physics_rope_distance_create: An instance does not have an associated physics representation"},
      {"unknown joint", Do("physics_joint_enable_motor", {N(99), N(1)}), "A joint does not exist"},
  };
  // A room a case, each with its own world and bodies, the next room a frame later.
  const std::vector<std::string> names = RowNames(cases);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        std::string text = "format 14\nsprite square size 8 8\n" + Body("one", 0) + Body("two", 1) +
                           "object plain sprite 0 visible 0\nend\n";
        std::string rooms;
        for (size_t k = 0; k < which.size(); ++k) {
          const SCase& c = cases[which[k]];
          text += "object row" + std::to_string(k) + "\n  event create\n" + RowMarks(c.name) + c.code +
                  Print({Str("on")}) + (k + 1 < which.size() ? Do("room_goto_next") : "") + "  end\nend\n";
          rooms += "room r" + std::to_string(k) + " width 400 height 400 speed 30 physics 1 scale 0.1\n"
                   "  instance one 100 100\n  instance two 200 100\n  instance plain 0 0\n  instance row" +
                   std::to_string(k) + " 0 0\nend\n";
        }
        return RunRowsGame(text + rooms, int(which.size()));
      },
      [&](size_t row, const std::string& out, const std::string& err) {
        EXPECT_NE(err.find(cases[row].message), std::string::npos) << err;
        EXPECT_NE(out.find("on\n"), std::string::npos) << out;
      });
}

// Instances destroyed in the same event keep their bodies and joints until
// they are freed, but nothing new is joined to them: a gear over joints of
// destroyed pivots and a joint on a destroyed instance are refused (-1, a
// message each), and the game goes on.
TEST(PhysicsJoints, NothingIsJoinedToDestroyedInstances) {
  const auto revolute = [](const std::string& first, const std::string& second, double x) {
    return Call("physics_joint_revolute_create",
                {first, second, N(x), N(100), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
  };
  const std::string code =
      Store("global.j1", revolute(N(0), N(1), 100)) + Store("global.j2", revolute(N(2), N(3), 200)) +
      Store("global.pivot", Call("instance_find", {N(0), N(0)})) + Do("instance_destroy", {N(0)}) +
      Do("instance_destroy", {N(2)}) +
      Print({Str("gear"), Call("physics_joint_gear_create", {N(1), N(3), Var("global.j1"), Var("global.j2"), N(1)})}) +
      Print({Str("joint"), revolute(Var("global.pivot"), N(1), 100)});
  const std::string text = "format 14\nsprite square size 8 8\n" + Body("p1", 0) + Body("a", 1) + Body("p2", 0) +
                           Body("b", 1) +
                           "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n"
                           "  instance p1 100 100\n  instance a 150 100\n  instance p2 200 100\n"
                           "  instance b 250 100\n  creation_code\n" +
                           code + "  end\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, 3);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "gear -1\njoint -1\n");
  EXPECT_NE(run.err.find("A joint does not exist"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("physics_joint_revolute_create: The instance 100001 has been destroyed"), std::string::npos)
      << run.err;
}

// Reading a value of a joint that is not there answers -1 with the message:
// an id never made and a joint deleted.
TEST(PhysicsJoints, AValueOfAMissingJointIsMinusOne) {
  const std::string joint = Call("physics_joint_distance_create",
                                 {N(0), N(1), N(100), N(100), N(200), N(100), N(0)});
  const struct {
    const char* name;
    std::string code;
  } cases[] = {
      {"never made", Print({Str("value"), Value("global.j", 0)})},
      {"deleted", Store("global.j", joint) + Do("physics_joint_delete", {Var("global.j")}) +
                      Print({Str("value"), Value("global.j", 0)})},
  };
  // A room a case, each with its own world and bodies, the next room a frame later.
  ExpectErrorRowsInOneRun(
      {cases[0].name, cases[1].name},
      [&](const std::vector<size_t>& which) {
        std::string text = "format 14\nsprite square size 8 8\n" + Body("one", 0) + Body("two", 1), rooms;
        for (size_t k = 0; k < which.size(); ++k) {
          text += "object row" + std::to_string(k) + "\n  event create\n" + RowMarks(cases[which[k]].name) +
                  Store("global.j", N(99)) + cases[which[k]].code +
                  (k + 1 < which.size() ? Do("room_goto_next") : "") + "  end\nend\n";
          rooms += "room r" + std::to_string(k) + " width 400 height 400 speed 30 physics 1 scale 0.1\n"
                   "  instance one 100 100\n  instance two 200 100\n  instance row" + std::to_string(k) +
                   " 0 0\nend\n";
        }
        return RunRowsGame(text + rooms, int(which.size()));
      },
      [&](size_t, const std::string& out, const std::string& err) {
        EXPECT_NE(err.find("A joint does not exist"), std::string::npos) << err;
        EXPECT_NE(out.find("value -1\n"), std::string::npos) << out;
      });
}

// Without a world: the joint, debug and particle calls report it with their
// prefixes, and a particle query answers -1.
TEST(PhysicsJoints, CallsWithoutAWorld) {
  const struct {
    const char* name;
    std::string code;
    const char* message;
    const char* printed;
  } kCases[] = {
      {"joint delete", Do("physics_joint_delete", {N(1)}),
       "The current room does not have a physics world representation", ""},
      {"world debug drawing", Do("physics_world_draw_debug", {N(1)}),
       "The current room does not have a physics world representation", ""},
      {"particle flags", Do("physics_particle_set_flags", {N(0), N(0)}),
       "physics_particle_set_flags() The current room does not have a physics world representation", ""},
      {"particle radius", Print({Str("radius"), Call("physics_particle_get_radius")}),
       "physics_particle_radius() The current room does not have a physics world representation", "radius -1\n"},
  };
  // A room a case, none with a world, the next room a frame later.
  const std::vector<std::string> names = RowNames(kCases);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        std::string text = "format 14\n", rooms;
        for (size_t k = 0; k < which.size(); ++k) {
          text += "object row" + std::to_string(k) + "\n  event create\n" + RowMarks(kCases[which[k]].name) +
                  kCases[which[k]].code + (k + 1 < which.size() ? Do("room_goto_next") : "") + "  end\nend\n";
          rooms += "room r" + std::to_string(k) + " width 64 height 64\n  instance row" + std::to_string(k) +
                   " 0 0\nend\n";
        }
        return RunRowsGame(text + rooms, int(which.size()));
      },
      [&](size_t row, const std::string& out, const std::string& err) {
        EXPECT_NE(err.find(kCases[row].message), std::string::npos) << err;
        EXPECT_NE(out.find(kCases[row].printed), std::string::npos) << out;
      });
}

// Debug drawing into a 64 x 64 surface at 0.1 metres a pixel: a static 16 x
// 16 box at (20, 20), a dynamic one at (44, 44) joined to it by a distance
// joint. The world's shapes are filled in the library's colours, its centres
// of mass show red and blue axes, the flags of nothing draw nothing; the
// dynamic box's own drawing outlines it in the draw colour.
TEST(PhysicsJoints, DebugDrawingIntoASurface) {
  const std::string s = Var("global.s");
  auto pixel = [&](int x, int y) { return Call("surface_getpixel_ext", {s, N(x), N(y)}); };
  auto pass = [&](const std::string& draw) {
    return Do("surface_set_target", {s}) + Do("draw_clear_alpha", {N(0), N(0)}) + draw + Do("surface_reset_target");
  };
  const std::string box = "shape 1 points -8,-8,8,-8,8,8,-8,8\n";
  const std::string self =
      "  event end_step\n" + pass(Do("draw_set_colour", {N(0xFFFFFF)}) + Do("physics_draw_debug")) +
      Print({Str("own"), pixel(44, 36), pixel(36, 44), pixel(44, 44)}) + "  end\n";
  const std::string code =
      Store("global.s", Call("surface_create", {N(64), N(64)})) +
      Drop(Call("physics_joint_distance_create", {N(0), N(1), N(20), N(20), N(44), N(44), N(0)})) +
      pass(Do("physics_world_draw_debug", {N(16 | 32)})) + Print({Str("none"), pixel(20, 20)}) +
      pass(Do("physics_world_draw_debug", {N(4)})) + Print({Str("centre"), pixel(22, 20), pixel(20, 22)}) +
      pass(Do("physics_world_draw_debug", {N(1)})) + Print({Str("shapes"), pixel(20, 20), pixel(44, 44)}) +
      pass(Do("physics_world_draw_debug", {N(1 | 2 | 4 | 8)})) + Do("surface_save", {s, Str("world.png")});
  const std::string text = "format 14\nsprite square size 16 16\nobject ground sprite 0 physics 1 density 0 " + box +
                           "end\nobject crate sprite 0 physics 1 density 1 " + box + self +
                           "end\nroom r0 width 64 height 64 speed 30 physics 1 scale 0.1 gravity_y 0\n"
                           "  instance ground 20 20\n  instance crate 44 44\n  creation_code\n" +
                           code + "  end\nend\n";
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(folder, text, 1);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto word = [](uint32_t w) { return std::to_string(w); };
  // static (0.5, 0.9, 0.5) and awake dynamic (0.9, 0.7, 0.7) bodies; red x
  // and blue y axes; white outlines and an empty inside.
  const std::string expected = "none 0\ncentre " + word(0xFF0000FF) + " " + word(0xFFFF0000) + "\nshapes " +
                               word(0xFF80E680) + " " + word(0xFFB3B3E6) + "\nown " + word(0xFFFFFFFF) + " " +
                               word(0xFFFFFFFF) + " 0\n";
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out << run.err;
  const std::string saved = FindFileUnder(folder.File("save"), "world.png");
  ASSERT_FALSE(saved.empty());
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/physics_debug_world.png";
  const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
  if (update && std::string(update) == "1")
    std::filesystem::copy_file(saved, reference, std::filesystem::copy_options::overwrite_existing);
  std::string message;
  EXPECT_TRUE(Image_CompareFiles(saved, reference, 2, 4, message)) << message;
}

// 32 collision categories: a floor and 31 objects colliding with it take
// them all; the 33rd object is refused with the message, and the game goes on.
TEST(PhysicsCategories, TheThirtyThirdObjectIsRefused) {
  std::string objects = Body("floor", 0), instances = "  instance floor 200 390\n";
  for (int k = 0; k < 33; ++k) {
    const std::string name = "o" + std::to_string(k);
    objects += Body(name, 1, "  event collision floor\n  end\n");
    instances += "  instance " + name + " " + std::to_string(10 + k * 10) + " 100\n";
  }
  const std::string text = "format 14\nsprite square size 8 8\n" + objects +
                           "room r0 width 400 height 400 speed 30 physics 1 scale 0.1\n" + instances +
                           "  creation_code\n" + Print({Str("on")}) + "  end\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, 1);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Unable to assign a collision category for object o31.\nConsider using parenting to reduce "
                         "collision overheads where possible."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("on\n"), std::string::npos) << run.out;
}

}  }  // namespace
