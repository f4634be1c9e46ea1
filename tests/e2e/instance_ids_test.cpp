// Instances by id through the vantor binary: instance_exists, with and
// instance_find on ids across destruction in the same step, deactivation and
// activation, object changes, copies, room changes to a kept room and back,
// persistent instances and a saved game loaded again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Global(const std::string& name) { return Var("global." + name); }

// "label" and instance_exists of each global in turn, on one line.
std::string Exists(const std::string& label, const std::vector<std::string>& globals) {
  std::vector<std::string> values = {Str(label)};
  for (const std::string& g : globals) values.push_back(Call("instance_exists", {Global(g)}));
  return Print(values);
}

// The body runs on the instance of the global's id, if it is live.
std::string With(const std::string& global, const std::string& body) {
  static int count = 0;
  const std::string label = "with" + std::to_string(++count);
  return Global(global) + "    conv.v.i\n    pushenv " + label + "_end\n  " + label + "_body:\n" + body + "  " + label +
         "_end:\n    popenv " + label + "_body\n";
}

// The step's stage k: runs when the list global.steps holds k entries (the
// list is not part of a saved game, so it counts steps across the load).
std::string Stage(int k, const std::string& body) {
  const std::string skip = "stage" + std::to_string(k) + "_skip";
  return Call("ds_list_size", {Global("steps")}) + "    push.i " + std::to_string(k) + "\n    cmp.i.v eq\n    bf " +
         skip + "\n" + body + "  " + skip + ":\n";
}

// The object ctl (its header's rest given) that makes the steps list and
// runs the staged step.
std::string StagedController(const std::string& rest, const std::string& step) {
  return "object ctl" + rest + "\n  event create\n" + Store("global.steps", Call("ds_list_create")) +
         "  end\n  event step\n" + step + "  end\nend\n";
}

std::string Create(const std::string& global, int object) {
  return Store("global." + global, Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(object)}));
}

TEST(InstanceIds, ExistsWithAndFindFollowEveryChangeOfAnInstance) {
  const std::vector<std::string> all = {"a1", "a2", "a3", "a4", "a5", "copy", "p1", "never"};
  const std::string step =
      Stage(0, Store("global.copy", Num(-4)) + Create("a1", 0) + Create("a2", 0) + Create("a3", 0) + Create("a4", 0) + Create("a5", 0) +
                   Create("p1", 1) + Store("global.never", Num(199999)) + Exists("made", all) +
                   Drop(Call("instance_destroy", {Global("a1")})) +
                   Drop(Call("instance_destroy", {Global("a2"), Num(0)})) +
                   Drop(Call("instance_deactivate_object", {Global("a3")})) +
                   With("a4", Store("global.copy", Call("instance_copy", {Num(0)}))) +
                   With("a5", Drop(Call("instance_change", {Num(1), Num(0)}))) +
                   With("a1", Print({Str("with a1")})) + With("a3", Print({Str("with a3")})) +
                   With("a4", Print({Str("with a4")})) + Exists("same step", all) +
                   Print({Str("objects and targets"), Call("instance_exists", {Num(0)}),
                          Call("instance_exists", {Num(2)}), Call("instance_exists", {Num(-1)}),
                          Call("instance_exists", {Num(-2)}), Call("instance_exists", {Num(-3)}),
                          Call("instance_exists", {Num(-4)})}) +
                   Print({Str("find"), Call("instance_find", {Global("a4"), Num(0)}), Str("="), Global("a4"),
                          Call("instance_find", {Global("a4"), Num(1)}), Call("instance_find", {Global("a3"), Num(0)}),
                          Call("instance_find", {Global("a1"), Num(0)})})) +
      Stage(1, Exists("next step", all) + Drop(Call("instance_activate_object", {Global("a3")})) +
                   Drop(Call("instance_deactivate_object", {Global("a4")})) + Exists("activated", all) +
                   Drop(Call("room_goto", {Num(1)}))) +
      Stage(2, Exists("room r1", all) + Drop(Call("instance_deactivate_object", {Global("p1")})) +
                   Drop(Call("room_goto", {Num(0)}))) +
      Stage(3, Exists("back in r0", all) + Drop(Call("instance_activate_all")) + Exists("all active", all) +
                   Drop(Call("instance_deactivate_object", {Global("copy")})) +
                   Drop(Call("game_save", {Str("ids.sav")})) + Drop(Call("instance_destroy", {Global("a4")})) +
                   Drop(Call("instance_activate_object", {Global("copy")})) + Exists("before load", all) +
                   Drop(Call("game_load", {Str("ids.sav")}))) +
      Stage(4, Exists("loaded", all)) + Drop(Call("ds_list_add", {Global("steps"), Num(1)}));
  const std::string body = "object a\nend\n"
                           "object p persistent 1\nend\n" +
                           StagedController(" persistent 1", step) +
                           "room r0 persistent 1\n"
                           "  instance ctl 0 0\n"
                           "end\n"
                           "room r1\n"
                           "end\n";
  // Instances on layers (version 2) and without.
  for (const char* header : {"format 17\nmajor 2\n", "format 17\nmajor 1\n"}) {
    SCOPED_TRACE(header);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(header + body), {}, 6);
    EXPECT_EQ(run.status, 0) << run.err;
    // Columns: a1 a2 a3 a4 a5 copy p1 never.
    EXPECT_EQ(run.out,
              "made 1 1 1 1 1 0 1 0\n"
              "with a4\n"
              "same step 0 0 0 1 1 1 1 0\n"  // a1 destroyed, a2 destroyed without events, a3 deactivated
              "objects and targets 1 1 1 1 1 0\n"
              "find 100005 = 100005 -4 -4 -4\n"
              "next step 0 0 0 1 1 1 1 0\n"
              "activated 0 0 1 0 1 1 1 0\n"
              "room r1 0 0 0 0 1 0 1 0\n"      // a5 became persistent; r0's instances kept apart
              "back in r0 0 0 1 0 1 1 0 0\n"   // p1 was deactivated in r1, which is not kept
              "all active 0 0 1 1 1 1 0 0\n"
              "before load 0 0 1 0 1 1 0 0\n"
              "loaded 0 0 1 1 1 0 0 0\n")     // a4 back, the copy deactivated as saved
        << run.err;
  }
}

// The removal pass takes what was marked since the last one: an instance
// destroyed while deactivated goes once it is active again and something
// else is destroyed; the instance a room's creation code runs on may
// destroy itself (it is deleted right after the code).
TEST(InstanceIds, DestroyedInstancesGoAtTheNextRemovalPass) {
  const std::vector<std::string> all = {"b1", "b2", "b3"};
  const std::string step =
      Stage(0, Store("global.b1", Call("instance_create_layer", {Num(0), Num(0), Str("things"), Num(0)})) +
                   Create("b2", 0) + Create("b3", 0) + Drop(Call("instance_deactivate_object", {Global("b1")})) +
                   Drop(Call("layer_destroy_instances", {Str("things")})) + Exists("marked while deactivated", all)) +
      Stage(1, Exists("next step", all) + Drop(Call("instance_activate_object", {Global("b1")})) +
                   Exists("activated", all) + Print({Str("count"), Call("instance_number", {Num(0)})})) +
      Stage(2, Print({Str("count"), Call("instance_number", {Num(0)})}) +
                   Drop(Call("instance_destroy", {Global("b2")})) + Exists("b2 destroyed", all)) +
      Stage(3, Exists("after the pass", all) + Print({Str("count"), Call("instance_number", {Num(0)})})) +
      Drop(Call("ds_list_add", {Global("steps"), Num(1)}));
  const std::string body = "object b\n"
                           "  event destroy\n" +
                           Print({Str("destroy event"), Var("self.id")}) +
                           "  end\n"
                           "end\n" +
                           StagedController("", step) +
                           "room r0\n"
                           "  instance ctl 0 0\n"
                           "  creation_code\n" +
                           Drop(Call("instance_destroy")) + Print({Str("room code ran")}) +
                           "  end\n"
                           "  layer things 7 10 instances\n"
                           "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("format 17\nmajor 2\n" + body), {}, 5);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "destroy event 0\n"  // the room code's own instance
            "room code ran\n"
            "destroy event 100002\n"
            "marked while deactivated 0 1 1\n"
            "next step 0 1 1\n"
            "activated 0 1 1\n"
            "count 2\n"
            "count 2\n"
            "destroy event 100003\n"
            "b2 destroyed 0 0 1\n"
            "after the pass 0 0 1\n"
            "count 1\n")
      << run.err;
}

}  }  // namespace
