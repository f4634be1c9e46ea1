// Joints that carry their bodies onto one spot in one step, through the
// vantor binary: the library's position solver corrects a joint's whole
// error within a step, so 196 boxes joined to one static hub, whose
// joints' errors all point at the hub, land there together (19,110 pairs,
// past the 4,096 a step may gather: the bounds are set so for these runs,
// the boxes scaled with them; the real 2^20 is met by the physics bench's
// crowds). That step and those after it make no contact past the bound,
// said once, and the boxes move on; the same joints without such errors
// move as ever, without a word.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "run_vantor.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr int kHubX = 2000, kHubY = 2000;
// Boxes in a square of kSide x kSide around the hub (none on it).
constexpr int kSide = 14, kBoxes = kSide * kSide;

const char kLimits[] = "physics_pairs=4096,physics_contacts=4096";
const char kCrowded[] = "The physics world holds too many overlapping fixtures: a step makes no new contact past "
                        "4096 pairs or 4096 contacts, and every body moves on\n";
const std::string kMovedAll = " moved " + std::to_string(kBoxes) + "\n";

std::string Sub(const std::string& a, const std::string& b) { return a + b + "    sub.v.v\n"; }

// How a box joins the hub (object 0) in its create event, and what its
// step event does on frame 2 (the frame's number in global.frame).
struct SJointCase {
  const char* name;
  std::string create;
  std::string onFrame2;
  // The library's solver leaves every box's place not a finite number: each
  // stops where it was, said once.
  bool broken = false;
};

// The box goes to the hub, is joined there, and goes back home: the joint's
// anchors, one on each body, are a box's distance apart.
std::string JoinedAtHub(const std::string& join) {
  return Store("self.phy_position_x", Num(kHubX)) + Store("self.phy_position_y", Num(kHubY)) + join +
         Store("self.phy_position_x", Var("self.homeX")) + Store("self.phy_position_y", Var("self.homeY"));
}

std::string Joint(const std::string& function, const std::vector<std::string>& rest) {
  std::vector<std::string> args = {Num(0), Num(-1)};
  args.insert(args.end(), rest.begin(), rest.end());
  return Store("self.j", Call(function, args));
}

// kBoxes boxes of 16 pixels 40 apart around the hub, colliding with nothing,
// under gravity; each frame prints how many moved in the frame before. A room
// a case, each with its own world, hub and boxes: the case's counter (made
// before the boxes) starts it with the case's marks (RowMarks) and on frame 4
// goes to the next room, if any.
std::string JointGame(const std::vector<const SJointCase*>& cases) {
  const std::string frame = Var("global.frame");
  const std::string moved = Var("self.x") + Var("self.lastX") + "    cmp.v.v ne\n    bt mark\n" + Var("self.y") +
                            Var("self.lastY") + "    cmp.v.v eq\n    bt still\nmark:\n" +
                            Store("global.moved", Var("global.moved") + Num(1) + "    add.v.v\n") + "still:\n" +
                            Store("self.lastX", Var("self.x")) + Store("self.lastY", Var("self.y"));
  std::string text =
      "format 14\nsprite square size 16 16\n"
      "object hub sprite 0 visible 0 physics 1 density 0 shape 1 points -4,-4,4,-4,4,4,-4,4\nend\n";
  std::string rooms;
  for (size_t k = 0; k < cases.size(); ++k) {
    const SJointCase& c = *cases[k];
    const std::string box = "box" + std::to_string(k), counter = "counter" + std::to_string(k);
    const std::string next = k + 1 < cases.size() ? frame + Num(4) + "    cmp.v.v eq\n    bf stay\n" +
                                                        Drop(Call("room_goto_next")) + "stay:\n"
                                                  : "";
    text += "object " + box +
            " sprite 0 visible 0 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n  event create\n" +
            Store("self.homeX", Var("self.x")) + Store("self.homeY", Var("self.y")) +
            Store("self.lastX", Var("self.x")) + Store("self.lastY", Var("self.y")) + c.create +
            "  end\n  event step\n" + frame + Num(2) + "    cmp.v.v eq\n    bf later\n" + c.onFrame2 +
            "later:\n  end\n  event end_step\n" + moved + "  end\nend\n"
            "object " + counter + "\n  event create\n" + RowMarks(c.name) + Store("global.moved", Num(0)) +
            Store("global.frame", Num(0)) + "  end\n  event begin_step\n" +
            Store("global.frame", frame + Num(1) + "    add.v.v\n") + "  end\n  event step\n" +
            Print({Str("frame"), frame, Str("moved"), Var("global.moved")}) + Store("global.moved", Num(0)) + next +
            "  end\nend\n";
    rooms += "room r" + std::to_string(k) + " width 4000 height 4000 speed 60 physics 1 gravity_y 10 scale 0.1\n"
             "  instance hub " + std::to_string(kHubX) + " " + std::to_string(kHubY) + "\n  instance " + counter +
             " 0 0\n";
    for (int i = 0; i < kBoxes; ++i)
      rooms += "  instance " + box + " " + std::to_string(kHubX - (kSide - 1) * 20 + i % kSide * 40) + " " +
               std::to_string(kHubY - (kSide - 1) * 20 + i / kSide * 40) + "\n";
    rooms += "end\n";
  }
  return text + rooms;
}

// The cases' game, each case 4 frames, checked case by case (check(case,
// its output, its error output)); a run that fails runs each case alone.
template <typename TCase>
void ExpectJointRooms(const std::vector<TCase>& cases, const std::function<const SJointCase&(const TCase&)>& game,
                      const std::function<void(const TCase&, const std::string&, const std::string&)>& check) {
  std::vector<std::string> names;
  for (const TCase& c : cases) names.push_back(game(c).name);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        std::vector<const SJointCase*> games;
        for (size_t k : which) games.push_back(&game(cases[k]));
        return RunRowsGame(JointGame(games), 4 * int(which.size()), "physics");
      },
      [&](size_t row, const std::string& out, const std::string& err) { check(cases[row], out, err); });
}

// Each of the library's joints our built-ins make whose position solver can
// carry bodies: a length set to 0 by a built-in, or anchors a box's
// distance apart (a point, a slider's axis and limits, a wheel's axis
// across its line to the hub, a pulley's length from the hub).
TEST(PhysicsJointLimits, JointsThatCarryBodiesOntoOneSpotMoveThemThere) {
  const CTestLimits limits(kLimits);
  // The wheel's axis across the line from the hub to the box.
  const std::string acrossX = Sub(Num(kHubY), Var("self.homeY")), acrossY = Sub(Var("self.homeX"), Num(kHubX));
  const SJointCase crowded[] = {
      {"a distance joint's length set to 0",
       Joint("physics_joint_distance_create", {Num(kHubX), Num(kHubY), Var("self.x"), Var("self.y"), Num(0)}),
       Drop(Call("physics_joint_set_value", {Var("self.j"), Num(15), Num(0)}))},
      {"a rope's length set to 0",
       Joint("physics_joint_rope_create", {Num(kHubX), Num(kHubY), Var("self.x"), Var("self.y"), Num(2000), Num(0)}),
       Drop(Call("physics_joint_set_value", {Var("self.j"), Num(22), Num(0)}))},
      {"a revolute joint moved away",
       JoinedAtHub(Joint("physics_joint_revolute_create",
                         {Num(kHubX), Num(kHubY), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)})),
       ""},
      {"a weld joint moved away",
       JoinedAtHub(Joint("physics_joint_weld_create", {Num(kHubX), Num(kHubY), Num(0), Num(0), Num(0), Num(0)})), ""},
      {"a prismatic joint held at 0 moved away",
       JoinedAtHub(Joint("physics_joint_prismatic_create", {Num(kHubX), Num(kHubY), Num(1), Num(0), Num(0), Num(0),
                                                            Num(1), Num(0), Num(0), Num(0), Num(0)})),
       ""},
      {"a wheel joint moved off its line",
       JoinedAtHub(Joint("physics_joint_wheel_create", {Num(kHubX), Num(kHubY), acrossX, acrossY, Num(0), Num(0),
                                                        Num(0), Num(0), Num(0), Num(0)})),
       "", true},
      {"a pulley from the hub moved away",
       JoinedAtHub(Store("self.j", Call("physics_joint_pulley_create",
                                        {Num(-1), Num(0), Num(kHubX), Num(kHubY), Num(kHubX), Num(kHubY), Num(0),
                                         Num(0), Num(0), Num(0), Num(1), Num(0)}))),
       ""},
  };
  ExpectJointRooms<SJointCase>(
      {std::begin(crowded), std::end(crowded)}, [](const SJointCase& c) -> const SJointCase& { return c; },
      [](const SJointCase& c, const std::string& out, const std::string& err) {
        EXPECT_EQ(err.find("physics"), std::string::npos) << err.substr(0, 2000);
        // Frame n prints the moves of frame n - 1's step. Joints with errors
        // from the start carry every box in the first step; a length set on
        // frame 2 in that frame's step, after the boxes fell in frame 1's.
        EXPECT_EQ(Occurrences(out, kCrowded), 1u) << out.substr(0, 2000);
        EXPECT_EQ(Occurrences(out, "not a finite number"), c.broken ? 1u : 0u) << out.substr(0, 2000);
        const std::string carried =
            c.broken ? "frame 2 moved 0\n" : (c.onFrame2.empty() ? "frame 2" : "frame 3") + kMovedAll;
        EXPECT_NE(out.find(carried), std::string::npos) << out.substr(0, 2000);
      });
}

// The same joints without errors that point at the hub: the world steps,
// the boxes swing, slide and fall as their joints let them.
TEST(PhysicsJointLimits, JointsWithoutSuchErrorsMoveAsEver) {
  const CTestLimits limits(kLimits);
  struct SCalm {
    SJointCase game;
    bool moves;
  };
  const SCalm calm[] = {
      {{"distance joints",
        Joint("physics_joint_distance_create", {Num(kHubX), Num(kHubY), Var("self.x"), Var("self.y"), Num(0)}), ""},
       true},
      {{"distance joints with their lengths set as they are",
        Joint("physics_joint_distance_create", {Num(kHubX), Num(kHubY), Var("self.x"), Var("self.y"), Num(0)}),
        // (Read in pixels, set in metres.)
        Drop(Call("physics_joint_set_value", {Var("self.j"), Num(15),
                                              Call("physics_joint_get_value", {Var("self.j"), Num(15)}) + Num(0.1) +
                                                  "    mul.v.v\n"}))},
       true},
      {{"ropes",
        Joint("physics_joint_rope_create",
              {Num(kHubX), Num(kHubY), Var("self.x"), Var("self.y"), Num(2000), Num(0)}),
        ""},
       true},
      {{"revolute joints at the hub",
        Joint("physics_joint_revolute_create",
              {Num(kHubX), Num(kHubY), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}),
        ""},
       true},
      // (Welded at the box: a weld 100 metres from its box flings it away.)
      {{"weld joints",
        Joint("physics_joint_weld_create", {Var("self.x"), Var("self.y"), Num(0), Num(0), Num(0), Num(0)}), ""},
       false},
      {{"prismatic joints down",
        Joint("physics_joint_prismatic_create", {Var("self.x"), Var("self.y"), Num(0), Num(1), Num(0), Num(0), Num(0),
                                                 Num(0), Num(0), Num(0), Num(0)}),
        ""},
       true},
      {{"wheel joints down",
        Joint("physics_joint_wheel_create",
              {Var("self.x"), Var("self.y"), Num(0), Num(1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}),
        ""},
       true},
      {{"pulleys from the hub",
        Store("self.j", Call("physics_joint_pulley_create", {Num(-1), Num(0), Num(kHubX), Num(kHubY), Num(kHubX),
                                                             Num(kHubY), Num(0), Num(0), Num(0), Num(0), Num(1),
                                                             Num(0)})),
        ""},
       true},
      {{"friction joints",
        Joint("physics_joint_friction_create", {Var("self.x"), Var("self.y"), Num(1), Num(1), Num(0)}), ""},
       true},
  };
  ExpectJointRooms<SCalm>(
      {std::begin(calm), std::end(calm)}, [](const SCalm& c) -> const SJointCase& { return c.game; },
      [](const SCalm& c, const std::string& out, const std::string& err) {
        EXPECT_EQ(err.find("physics"), std::string::npos) << err.substr(0, 2000);
        EXPECT_EQ(out.find("overlapping fixtures"), std::string::npos) << out.substr(0, 2000);
        // Frames 2 to 4 report the steps of frames 1 to 3: every box moves, or none.
        EXPECT_EQ(Occurrences(out, kMovedAll), c.moves ? 3u : 0u) << out.substr(0, 2000);
        EXPECT_EQ(Occurrences(out, " moved 0\n"), c.moves ? 1u : 4u) << out.substr(0, 2000);
      });
}

}  }  // namespace
