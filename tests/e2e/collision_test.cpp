// A game with collision events through the vantor binary: a ball meets a
// solid wall, is put back, bounces off it in its collision event and leaves;
// its create event asks the place, position and collision queries. The same
// with and without the collision tree, and in the old code layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
std::string Print(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n" + Show(); }

// Objects: 0 wall, 1 ball, 2 post (not solid). The wall is instance 100001,
// the post 100002, the ball 100003. All hidden: they collide all the same,
// and nothing is drawn (the device never opens).
const std::string kGame =
    "sprite square size 10 10\n"
    "object wall sprite 0 solid 1 visible 0\nend\n"
    "object ball sprite 0 visible 0\n"
    "  event create\n" +
    Call("place_free", {30, 0}) + Show() +                           // the wall: 0
    Call("place_free", {0, 50}) + Show() +                           // 1
    Call("place_empty", {55, 0}) + Show() +                          // the post: 0
    Call("place_meeting", {55, 0, 2}) + Show() +                     // 1
    Call("instance_place", {28, 0, 0}) + Show() +                    // 100001
    Call("collision_rectangle", {25, 0, 35, 5, 0, 0, 1}) + Show() +  // 100001
    Call("collision_line", {0, 5, 100, 5, 2, 1, 1}) + Show() +       // 100002
    Call("collision_point", {100, 100, -3, 1, 0}) + Show() +         // -4
    Call("collision_circle", {58, 5, 4, -3, 1, 1}) + Show() +        // 100002
    Call("instance_position", {35, 5, -3}) + Show() +                // 100001
    Call("position_empty", {35, 5}) + Show() +                       // 0
    Call("instance_nearest", {60, 0, -3}) + Show() +                 // 100002
    Call("instance_furthest", {60, 0, -3}) + Show() +                // 100003 (the ball at 0)
    Call("instance_number", {-3}) + Show() +                         // 3
    Call("position_meeting", {35, 5, 0}) + "    call.i typeof 1\n" + Show() +  // bool
    Call("position_meeting", {35, 5, 0}) + Show() +                  // 1
    Call("position_meeting", {35, 50, -3}) + Show() +                // 0
    Call("position_empty", {35, 5}) + "    call.i typeof 1\n" + Show() +  // number
    "    push.i 4\n    conv.i.v\n    pop.v.v self.hspeed\n"
    "  end\n"
    "  event collision wall\n" +
    Print("hit") + "    push.v self.x\n" + Show() + Call("move_bounce_solid", {0}) +
    "    popz.v\n"
    "  end\n"
    "end\n"
    "object post sprite 0 visible 0\nend\n"
    "room r0 width 200 height 100\n"
    "  instance wall 30 0\n"
    "  instance post 55 0\n"
    "  instance ball 0 0\n"
    "end\n";

TEST(Collisions, AGameMeetsAWallAndBouncesWithAndWithoutTheTree) {
  const std::string& game = kGame;
  const std::string expected =
      "0\n1\n0\n1\n100001\n100001\n100002\n-4\n100002\n100001\n0\n100002\n100003\n3\nbool\n1\n0\nnumber\n"
      "hit\n20\n";
  for (const char* tree : {"0", "1"}) {
    for (int level : {17, 14}) {
      SCOPED_TRACE(std::string("tree ") + tree + " level " + std::to_string(level));
      CTempFolder folder;
      SRunResult run = RunGame(
          folder, Game("format " + std::to_string(level) + "\noption collision_tree " + tree + "\n" + game), {}, 12);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, expected) << run.err;
    }
  }
}

}  }  // namespace
