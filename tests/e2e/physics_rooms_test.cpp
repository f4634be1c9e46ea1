// A persistent physics object carried from room to room through the vantor
// binary: in each room it gets a body in that room's physics world, falls
// under that room's gravity, and runs on in a room without a world.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// The box is placed in room a (index 0) at (100, 100); its step counts the
// frames in global.t and goes to the room given at the frames given; its end
// step prints "room floor(y)" after the frame's physics.
std::string CarriedGame(const std::string& roomA, const std::string& roomB,
                        const std::vector<std::pair<int, int>>& gotos) {
  std::string step = Store("global.t", Var("global.t") + Num(1) + "    add.v.v\n");
  int label = 0;
  for (const auto& [frame, room] : gotos) {
    const std::string skip = "skip" + std::to_string(label++);
    step += Var("global.t") + Num(frame) + "    cmp.v.v eq\n    bf " + skip + "\n" +
            Drop(Call("room_goto", {Num(room)})) + skip + ":\n";
  }
  return "format 14\nsprite square size 16 16\nglobal_init\n" + Store("global.t", Num(0)) +
         "end\n"
         "object box sprite 0 visible 0 persistent 1 physics 1 density 1 shape 1 points -8,-8,8,-8,8,8,-8,8\n"
         "  event step\n" +
         step + "  end\n  event end_step\n" + Print({Var("self.room"), Call("floor", {Var("self.y")})}) +
         "  end\nend\n"
         "room a width 400 height 4000 speed 60 " +
         roomA + "\n  instance box 100 100\nend\nroom b width 400 height 4000 speed 60 " + roomB + "\nend\n";
}

// The printed (room, y) of each frame.
std::vector<std::pair<int, int>> Frames(const std::string& out) {
  std::vector<std::pair<int, int>> frames;
  std::istringstream in(out);
  int room = 0, y = 0;
  while (in >> room >> y) frames.emplace_back(room, y);
  return frames;
}

// At 60 frames a second, in b (0.02 metres a pixel, gravity 10) the box falls from where it came in;
// back in a (no gravity), where a box of its id is placed again, it stays
// where it came back, with no body left at the placed position.
TEST(PhysicsRooms, APersistentBodyIsRebuiltInEachRoomItEnters) {
  const std::string still = "physics 1 gravity_y 0 scale 0.1", falling = "physics 1 gravity_y 10 scale 0.02";
  struct SCase {
    const char* what;
    std::string roomA, roomB;
    std::vector<std::pair<int, int>> gotos;
    bool fallsInB;
  };
  const SCase cases[] = {
      {"into a room with a world", still, falling, {{3, 1}}, true},
      {"into a room with a world and back", still, falling, {{3, 1}, {20, 0}}, true},
      {"from a room without a world into one with a world and back", "", falling, {{3, 1}, {20, 0}}, true},
      {"into a room without a world and back", still, "", {{3, 1}, {20, 0}}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(CarriedGame(c.roomA, c.roomB, c.gotos)), {}, 30);
    ASSERT_EQ(run.status, 0) << run.err;
    // The y of the frames in room a, in room b, and in room a again.
    std::vector<std::vector<int>> visits;
    int room = -1;
    for (const auto& [r, y] : Frames(run.out)) {
      if (r != room) visits.emplace_back();
      room = r;
      visits.back().push_back(y);
    }
    ASSERT_EQ(visits.size(), c.gotos.size() + 1) << run.out;
    for (int y : visits[0]) EXPECT_EQ(y, 100) << run.out;
    const std::vector<int>& b = visits[1];
    ASSERT_GE(b.size(), 10u) << run.out;
    if (c.fallsInB) {
      // From rest where it came in: a third of a metre (16 pixels) in its
      // first 15 frames, a quarter second at 60 frames a second.
      EXPECT_EQ(b[0], 100) << run.out;
      EXPECT_NEAR(b[14], 116, 2) << run.out;
      for (size_t f = 1; f < b.size(); ++f) EXPECT_LE(b[f - 1], b[f]) << run.out;
    } else {
      for (int y : b) EXPECT_EQ(y, 100) << run.out;
    }
    if (visits.size() > 2) {
      for (int y : visits[2]) EXPECT_EQ(y, b.back()) << run.out;
    }
  }
}

}  }  // namespace
