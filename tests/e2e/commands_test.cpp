// Instance, room and game commands through the vantor binary: the event
// sequences of creating, destroying, changing and copying instances, the
// room changes along the room order, their fatal ends, game_end and the
// version-2 variants of the game area.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Print(const std::string& text) {
  return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}
std::string PrintVariable(const std::string& variable) {
  return "    push.v " + variable + "\n    call.i show_debug_message 1\n    popz.v\n";
}
std::string Event(const std::string& name, const std::string& body) { return "  event " + name + "\n" + body + "  end\n"; }
std::string Level(int level) { return "format " + std::to_string(level) + "\n"; }

// One argument: an integer, a string or a variable.
std::string Arg(const std::string& a) {
  if (!a.empty() && a[0] == '"') return "    push.s " + a + "\n    conv.s.v\n";
  if (!a.empty() && (isdigit(static_cast<unsigned char>(a[0])) || a[0] == '-'))
    return "    push.i " + a + "\n    conv.i.v\n";
  return "    push.v " + a + "\n";
}
// A call whose result stays on the stack (arguments pushed last first).
std::string CallKeep(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += Arg(*a);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Call(const std::string& name, const std::vector<std::string>& args = {}) {
  return CallKeep(name, args) + "    popz.v\n";
}
std::string CallInto(const std::string& variable, const std::string& name, const std::vector<std::string>& args) {
  return CallKeep(name, args) + "    pop.v.v " + variable + "\n";
}
std::string CallPrint(const std::string& name, const std::vector<std::string>& args) {
  return CallKeep(name, args) + "    call.i show_debug_message 1\n    popz.v\n";
}
// Runs body when the global counter equals k.
std::string When(int k, const std::string& body) {
  const std::string skip = "skip" + std::to_string(k);
  return "    push.v global.n\n    push.i " + std::to_string(k) + "\n    cmp.i.v eq\n    bf " + skip + "\n" + body +
         "  " + skip + ":\n";
}
std::string CountStep() { return "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n"; }

std::string Noted(const std::string& object, const std::string& extra = "") {
  return "object " + object + "\n" + Event("precreate", Print(object + " precreate")) +
         Event("create", Print(object + " create")) + Event("destroy", Print(object + " destroy")) +
         Event("cleanup", Print(object + " cleanup")) + extra + "end\n";
}

// The controller's create event creates and destroys instances of a; a's
// step changes it into b with events; b's first step copies it with events
// and prints whether the copy's id differs from its own.
const std::string kSequences =
    "global_init\n    push.i 0\n    pop.v.i global.copied\nend\n" +
    Noted("a", Event("step", Call("instance_change", {"1", "1"}))) +
    Noted("b", Event("step", Print("b step") +
                                 "    push.v global.copied\n    push.i 0\n    cmp.i.v eq\n    bf done\n"
                                 "    push.i 1\n    pop.v.i global.copied\n" +
                                 CallKeep("instance_copy", {"1"}) +
                                 "    push.v self.id\n    cmp.v.v ne\n    conv.b.v\n    call.i show_debug_message 1\n"
                                 "    popz.v\n  done:\n")) +
    "object ctl\n" +
    Event("create", Print("start") + CallInto("global.first", "instance_create_depth", {"0", "0", "0", "0"}) +
                        Call("instance_destroy", {"global.first"}) + Call("instance_destroy", {"global.first"}) +
                        CallInto("global.second", "instance_create_depth", {"0", "0", "0", "0"}) +
                        Call("instance_destroy", {"global.second", "0"}) +
                        Call("instance_create_depth", {"0", "0", "0", "0"}) + Print("done")) +
    "end\n"
    "room r\n  instance ctl 0 0\nend\n";

TEST(Commands, CreateDestroyChangeAndCopyRunTheirEventSequences) {
  for (auto [level, major] : {std::pair{17, 2}, std::pair{14, 2}, std::pair{17, 1}}) {
    SCOPED_TRACE(std::to_string(level) + " " + std::to_string(major));
    CTempFolder folder;
    SRunResult run =
        RunGame(folder, Game(Level(level) + "major " + std::to_string(major) + "\n" + kSequences), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "start\n"
              "a precreate\na create\n"  // created
              "a destroy\na cleanup\n"   // destroyed once: the second call does nothing
              "a precreate\na create\n"
              "a cleanup\n"  // destroyed without its destroy event
              "a precreate\na create\n"
              "done\n"
              // step 1: a changes into b with events
              "a destroy\na cleanup\nb precreate\nb create\n"
              // step 2: b copies itself with events; the copy has its own id
              "b step\nb precreate\nb create\n1\n"
              // step 3: both b instances step
              "b step\nb step\n" +
                  // the end of a version-2 room cleans up what lives
                  std::string(major == 2 ? "b cleanup\nb cleanup\n" : ""))
        << run.err;
  }
}

// A persistent guide walks the room order one command a step and prints the
// room at each room start.
const std::string kWalk =
    "global_init\n    push.i 0\n    pop.v.i global.n\nend\n"
    "object guide persistent 1\n" +
    Event("other 4", PrintVariable("self.room")) +
    Event("step", CountStep() + When(1, Call("room_goto_next")) + When(2, Call("room_goto_next")) +
                      When(3, Call("room_goto_previous")) + When(4, Call("room_restart")) +
                      When(5, Call("room_goto", {"2"}) + Call("room_goto", {"0"})) +
                      When(6, CallPrint("room_next", {"0"}) + CallPrint("room_previous", {"0"}) +
                                  CallPrint("room_next", {"2"}) + CallPrint("room_previous", {"2"}) +
                                  CallPrint("room_previous", {"99"}) + CallPrint("transition_exists", {"0"}) +
                                  Call("game_end") + Print("after end")) +
                      When(8, Call("room_goto_previous"))) +
    "end\n"
    "room r0\n  instance guide 0 0\nend\n"
    "room r1\nend\n"
    "room r2\nend\n";

TEST(Commands, RoomCommandsWalkTheRoomOrder) {
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(Level(level) + kWalk), {}, 20);
    // The fatal error's box follows on standard output.
    EXPECT_EQ(run.out.substr(0, run.out.find("Vantor:")),
              "0\n"        // start
              "1\n2\n"     // next, next
              "1\n"        // previous
              "1\n"        // restart
              "0\n"        // the last room_goto of a step wins
              "1\n-1\n-1\n1\n-1\n-1\n"  // room_next/room_previous at the ends, transition_exists
              "after end\n")  // game_end does nothing
        << run.err;
    // Step 8 goes before the first room: a fatal error ends the run.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Moving to previous room before the first room."), std::string::npos) << run.err;
  }
}

TEST(Commands, StepsPastTheRoomOrderAndMissingRoomsEndTheRun) {
  struct SCase {
    std::string call, message;
  };
  // The first step runs in r0; room_goto_next reaches r1 first and fails there.
  const std::vector<SCase> cases = {
      {Call("room_goto_next"), "Moving to next room after the last room."},
      {Call("room_goto_previous"), "Moving to previous room before the first room."},
      {Call("room_goto", {"7"}), "Unexisting room number: 7"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string game = "object g\n" + Event("step", Print("step") + c.call) +
                             "end\nroom r0\n  instance g 0 0\nend\nroom r1\n  instance g 0 0\nend\n";
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(game), {}, 5);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("Vantor:")), c.message.find("next") != std::string::npos ? "step\nstep\n" : "step\n");
  }
}

// instance_create is a name only of content before version 2: a version-2
// game that calls it does not load.
TEST(Commands, InstanceCreateIsRegisteredOnlyWithoutVersionTwoContent) {
  const std::string game = "object a\n" + Event("create", Print("a create")) + "end\n" +
                           "global_init\n" + Call("instance_create", {"0", "0", "0"}) + "end\n";
  for (int major : {1, 2}) {
    SCOPED_TRACE(major);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("major " + std::to_string(major) + "\n" + game), {}, 1);
    if (major == 1) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "a create\n");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE((run.out + run.err).find("Unable to find function instance_create"), std::string::npos)
          << run.out << run.err;
    }
  }
}

// The global initialisation runs on the global object, which is no instance:
// the commands on self find nothing to act on.
TEST(Commands, CommandsOnSelfInTheGlobalInitialisationDoNothing) {
  const std::string game = "object a\n" + Event("create", Print("a create")) + "end\n" + "global_init\n" +
                           Call("instance_destroy") + Call("instance_change", {"0", "1"}) +
                           CallPrint("instance_copy", {"1"}) + CallPrint("instance_exists", {"-1"}) +
                           CallPrint("instance_find", {"-1", "0"}) + Call("instance_deactivate_all", {"1"}) +
                           Print("done") + "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-4\n0\n-4\ndone\n") << run.err;
}

// Version-2 rooms: instance_create_layer by name (any case) and by id; a name
// that names no layer is a runtime error that ends the run.
TEST(Commands, InstanceCreateLayerByNameAndId) {
  const std::string game =
      "object a\n" + Event("create", Print("a create") + PrintVariable("self.depth")) + "end\n" +
      "object ctl\n" +
      Event("create", CallInto("global.i", "instance_create_layer", {"1", "2", "\"THINGS\"", "0"}) +
                          "    push.v global.i\n    push.i 0\n    cmp.i.v gt\n    conv.b.v\n    call.i show_debug_message 1\n"
                          "    popz.v\n" +
                          Call("instance_create_layer", {"1", "2", "7", "0"}) +
                          CallPrint("instance_create_layer", {"1", "2", "99", "0"}) +
                          Call("instance_create_layer", {"1", "2", "\"nowhere\"", "0"}) + Print("not reached")) +
      "end\n"
      "room r\n  instance ctl 0 0\n  layer things 7 300 instances 100001\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find("Vantor:")), "a create\n300\n1\na create\n300\n-4\n") << run.err;
  EXPECT_NE(run.err.find("Specified layer does not exist"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("instance_create_layer :: specified layer \"nowhere\" does not exist"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.status, 1);
}

}  }  // namespace
