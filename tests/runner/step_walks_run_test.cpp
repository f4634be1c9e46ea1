// A room of many instances of two types (one inheriting the other's events,
// at another depth, so the active list and the types' lists run in different
// orders) steps through the vantor binary as the phases say: motion by
// hspeed, the inherited step event, end step in the order of the types' lists.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Event(const std::string& name, const std::string& body) { return "  event " + name + "\n" + body + "  end\n"; }

TEST(StepWalksRun, ManyInstancesMoveAndRunTheirEventsInOrder) {
  constexpr int kEach = 24;
  std::string game =
      "object a depth 5\n" + Event("create", "    push.i 1\n    pop.v.i self.hspeed\n") +
      Event("step", "    push.v self.y\n    push.i 2\n    add.i.v\n    pop.v.v self.y\n") +
      Event("end_step",
            "    push.v self.x\n    push.i 1000\n    mul.i.v\n    push.v self.y\n    add.v.v\n"
            "    call.i show_debug_message 1\n    popz.v\n") +
      "end\nobject b parent a depth -5\nend\nroom r0\n";
  for (int k = 0; k < kEach; ++k)
    game += "  instance a " + std::to_string(k * 10) + " 0\n  instance b " + std::to_string(k * 10 + 5) + " 0\n";
  game += "end\n";
  std::string expected;
  for (int step = 1; step <= 3; ++step)
    for (int offset : {0, 5})
      for (int k = 0; k < kEach; ++k) expected += std::to_string((k * 10 + offset + step) * 1000 + 2 * step) + "\n";
  for (const char* level : {"format 17\n", "format 14\n"}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) + game), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

}  }  // namespace
