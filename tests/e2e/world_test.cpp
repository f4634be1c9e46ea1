#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// The global initialisation code creates two instances; their create events
// set their motion (one inherits its create event from its parent), and each
// frame's end step prints their positions.
const char* const kMovingGame =
    "object base\n"
    "  event create\n"
    "    push.i 2\n"
    "    pop.v.i self.speed\n"
    "    push.i 90\n"
    "    pop.v.i self.direction\n"
    "    push.d 0.5\n"
    "    pop.v.d self.friction\n"
    "  end\n"
    "end\n"
    "object mover parent base\n"
    "  event end_step\n"
    "    push.v self.x\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.v self.y\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "end\n"
    "object ball\n"
    "  event create\n"
    "    push.i 3\n"
    "    pop.v.i self.hspeed\n"
    "    push.i 4\n"
    "    pop.v.i self.vspeed\n"
    "    push.v self.speed\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.v self.direction\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.v self.id\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "  event end_step\n"
    "    push.v self.x\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.v self.y\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "end\n"
    "global_init\n"
    "  push.i 2\n"
    "  conv.i.v\n"  // ball
    "  push.i 0\n"
    "  conv.i.v\n"
    "  push.i 20\n"
    "  conv.i.v\n"
    "  push.i 10\n"
    "  conv.i.v\n"
    "  call.i instance_create_depth 4\n"
    "  popz.v\n"
    "  push.i 1\n"
    "  conv.i.v\n"  // mover
    "  push.i -5\n"
    "  conv.i.v\n"
    "  push.i 100\n"
    "  conv.i.v\n"
    "  push.i 100\n"
    "  conv.i.v\n"
    "  call.i instance_create_depth 4\n"
    "  call.i show_debug_message 1\n"
    "  popz.v\n"
    "end\n";

TEST(World, ObjectsAreCreatedMoveAndPrintTheirPositions) {
  for (const char* level : {"format 17\n", "format 14\n", "format 8\n", "format 5\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) + "last_ids 100010 10000000\n" + kMovingGame));
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    // Create: speed and direction from (3, 4), the ball's id, the mover's id.
    // Each frame: the mover (lower object index) first, slowed by friction;
    // then the ball at (3, 4) a frame.
    EXPECT_EQ(run.out,
              "5\n306.87\n100011\n100012\n"
              "100\n98.50\n13\n24\n"
              "100\n97.50\n16\n28\n"
              "100\n97\n19\n32\n")
        << level << run.err;
  }
}

// Without version-2 content instance_create is there; a step event moves the
// instance by hand and the end step prints it.
TEST(World, InstanceCreateWithoutVersionTwoContent) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("major 1\n"
                                        "object walker\n"
                                        "  event step\n"
                                        "    push.v self.x\n"
                                        "    push.i 5\n"
                                        "    add.i.v\n"
                                        "    pop.v.v self.x\n"
                                        "  end\n"
                                        "  event end_step\n"
                                        "    push.v self.x\n"
                                        "    call.i show_debug_message 1\n"
                                        "    popz.v\n"
                                        "  end\n"
                                        "end\n"
                                        "global_init\n"
                                        "  push.i 0\n"
                                        "  conv.i.v\n"
                                        "  push.i 0\n"
                                        "  conv.i.v\n"
                                        "  push.i 7\n"
                                        "  conv.i.v\n"
                                        "  call.i instance_create 3\n"
                                        "  popz.v\n"
                                        "end\n"),
                           {}, 2);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "12\n17\n") << run.err;
}

}  }  // namespace
