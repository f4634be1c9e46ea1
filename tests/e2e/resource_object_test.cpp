// The "resource" object of the object-runtime mode: one property per named
// resource holding its index, kinds added in a fixed order so that a later
// kind with the same name wins (a sprite over an object type, a room over a
// script).
#include <gtest/gtest.h>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string PrintResource(const std::string& name) {
  return "    push.v self.resource\n    push.v objvalue." + name + "\n    call.i \"$PRINT\" 1\n    popz.v\n";
}

TEST(ResourceObject, NamesHoldIndexesAndLaterKindsWin) {
  const std::string text =
      "window 640 480 0x8000\n"
      "sprite first\nsprite shared\n"
      "object shared\nend\nobject other\nend\n"
      "path track\n  point 0 0\n  point 10 0\nend\n"
      "script helper\n  push.d 1\n  conv.d.v\n  ret.v\nend\n"
      "script start\n  push.d 1\n  conv.d.v\n  ret.v\nend\n"
      "room start\n  creation_code\n" +
      PrintResource("shared") + PrintResource("other") + PrintResource("track") + PrintResource("helper") +
      PrintResource("start") + PrintResource("first") + "  end\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  // shared: sprite 1 over object 0; other: object 1; track: path 0;
  // helper: script 0; start: room 0 over script 1; first: sprite 0.
  EXPECT_EQ(run.out, "1\n1\n0\n0\n0\n0\n") << run.err;
}

}  }  // namespace
