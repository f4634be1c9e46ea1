// The code a room places through the vantor binary: the room's creation code,
// an instance's creation and pre-create code run at room start in their
// order, the instances step afterwards, and an error in any of them names the
// code that ran, not the event that ran before it; in our code shapes and in
// other compilers', at the old and the new code layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Print(const std::string& text) {
  return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}

// Shows the running event's type and number.
std::string PrintEvent() {
  return "    push.v self.event_type\n    call.i show_debug_message 1\n    popz.v\n"
         "    push.v self.event_number\n    call.i show_debug_message 1\n    popz.v\n";
}

// Reads a variable that was never set: a runtime error.
const std::string kFault = "    push.v self.nosuch\n    call.i show_debug_message 1\n    popz.v\n";

// An instance of ticker (id 100001, every step shows "tick") in room r0, with
// the bodies given for the room's creation code, the instance's creation and
// pre-create code, its step and the moment 0 of the time line it starts.
struct SPlaced {
  std::string roomCode, instanceCode, preCreateCode, step, moment;
};

std::string PlacedGame(const std::string& head, const SPlaced& p) {
  return head +
         "object ticker\n"
         "  event create\n" + Print("create") +
         "    push.i 0\n    pop.v.i self.timeline_index\n    push.i 1\n    pop.v.i self.timeline_running\n"
         "  end\n"
         "  event step\n" + p.step + Print("tick") + "  end\n"
         "end\n"
         "object idle\n  event end_step\n" + Print("end step") + "  end\nend\n"
         "timeline tl\n  moment 0\n" + p.moment + "  end\nend\n"
         "room r0\n"
         "  instance ticker 0 0\n"
         "  instance_precreate_code\n" + p.preCreateCode + "  end\n"
         "  instance_code\n" + p.instanceCode + "  end\n"
         "  instance idle 0 0\n" +
         (p.roomCode.empty() ? "" : "  creation_code\n" + p.roomCode + "  end\n") + "end\n";
}

// The header lines in every shape and layout the writer makes.
const std::vector<std::string> kHeads = {"", "shapes other\n", "format 13\n", "format 13\nshapes other\n"};

TEST(RoomCode, PlacedCodeRunsInOrderAsItsOwnEventAndInstancesStep) {
  const SPlaced placed{Print("room code") + PrintEvent(), Print("instance code") + PrintEvent(),
                       Print("pre-create code") + PrintEvent(), "", Print("moment")};
  for (const std::string& head : kHeads) {
    SCOPED_TRACE(head);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(PlacedGame(head, placed)), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    // The instance's codes run as types 100003 and 100002 numbered by its
    // id, the room's as 100001 numbered 0.
    EXPECT_EQ(run.out,
              "pre-create code\n100003\n100001\ncreate\ninstance code\n100002\n100001\nroom code\n100001\n0\n"
              "moment\ntick\nend step\ntick\nend step\ntick\nend step\n")
        << run.err;
  }
}

TEST(RoomCode, AnErrorNamesThePlacedCodeThatRaisedIt) {
  const struct {
    const char* what;
    SPlaced placed;
    std::string header;
  } cases[] = {
      {"room creation code", {kFault, "", "", "", ""}, "FATAL ERROR in\nroom creation code\nfor room r0:\n"},
      {"instance creation code", {"", kFault, "", "", ""},
       "FATAL ERROR in\ncreation code of instance 100001\nfor object ticker:\n"},
      {"instance pre-create code", {"", "", kFault, "", ""},
       "FATAL ERROR in\npre-create code of instance 100001\nfor object ticker:\n"},
      {"time line moment", {"", "", "", "", kFault}, "FATAL ERROR in\naction number 1\nat time step0\nof time line tl:\n"},
      {"step event", {"", "", "", kFault, ""}, "FATAL ERROR in\naction number 1\nof  Step Event0\nfor object ticker:\n"},
  };
  // Each case in another of the shapes and layouts.
  size_t n = 0;
  for (const auto& c : cases) {
    const std::string& head = kHeads[n++ % kHeads.size()];
    SCOPED_TRACE(std::string(c.what) + " with " + head);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(PlacedGame(head, c.placed)), {}, 3);
    EXPECT_EQ(run.status, 255) << run.err;
    EXPECT_NE(run.err.find(c.header), std::string::npos) << run.err.substr(0, 3000);
  }
}

// A room or an object whose name has 600 characters: an error in the room's
// creation code or in the instance's creation code is reported with the name
// whole, both in the report made as usual and in the one made from memory set
// aside when memory stays refused (the header alone, with a note after it,
// also where the message names the room's code unit, which is named after
// the room). tests/e2e/error_report_test.cpp takes longer names.
TEST(RoomCode, AReportNamesALongRoomOrObjectWhole) {
  const std::string longRoom = "room_" + std::string(590, 'r') + "_end_";
  const std::string longObject = "obj_" + std::string(591, 'o') + "_end_";
  ASSERT_EQ(longRoom.size(), 600u);
  ASSERT_EQ(longObject.size(), 600u);
  // Asks for 1.6 MB, then reads a variable that was never set.
  const std::string code = "    push.i 0\n    conv.i.v\n    push.i 100000\n    conv.i.v\n"
                           "    call.i array_create 2\n    popz.v\n" + kFault;
  const struct {
    const char* what;
    std::string room, object;
    bool roomCode;
    std::string header;
  } cases[] = {
      {"room creation code", longRoom, "o", true, "ERROR in\nroom creation code\nfor room " + longRoom + ":\n\n\n"},
      {"instance creation code", "r", longObject, false,
       "ERROR in\ncreation code of instance 100001\nfor object " + longObject + ":\n\n\n"},
  };
  for (const auto& c : cases) {
    const std::string game = "object " + c.object + "\nend\nroom " + c.room + "\n  instance " + c.object + " 0 0\n" +
                             (c.roomCode ? "  creation_code\n" : "  instance_code\n") + code + "  end\nend\n";
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (refused ? ", memory refused" : ""));
      CTempFolder folder;
      WriteBytes(folder.File("game.ios"), Game(game));
      const SRunResult run = RunVantor(
          folder, {"--save-dir", folder.File("save"), "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")},
          0, {{"VANTOR_TEST_FAIL_ALLOC", refused ? "past 1000000 then all" : ""}});
      EXPECT_EQ(run.status, 255) << run.err;
      EXPECT_EQ(Occurrences(run.err, "ERROR!!! ::"), 1u) << run.err;
      EXPECT_NE(run.err.find(c.header + (refused ? "Out of memory running vnl_Room" : "Variable ")), std::string::npos)
          << run.err;
      const bool noted = run.err.find("(memory was refused while this report was made: no call stack)\n") != std::string::npos;
      EXPECT_EQ(noted, refused) << run.err;
    }
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
