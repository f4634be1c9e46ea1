// Saved games through the vantor binary: the variables a load brings back
// (of active and deactivated instances, and global ones) are ordinary, as a
// plain store makes them: writable, enumerable and configurable. So a store
// by name writes them after the load, and goes on writing them after a
// plain store; in a game without the object runtime every store form goes
// on as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace object_code;

Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code Call(const std::string& name, const std::vector<Code>& args) {
  return Reversed(args) + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// The attributes of the property name of the object that other holds in
// variable, as "writable enumerable configurable". The checks run in a step
// event: the global object's Object is read inside a with-block over the
// global object (which the checking instance holds in g).
Code PrintAttributes(const std::string& variable, const std::string& name, const std::string& label) {
  const Code descriptor =
      Method(G("Object"), "getOwnPropertyDescriptor", {"    push.v other." + variable + "\n", S(name)});
  Code code;
  for (const char* attribute : {"writable", "enumerable", "configurable"}) code += Print(Member(descriptor, attribute));
  return With("g", code, label);
}
// Branches to label unless the list global.l holds n entries, then adds
// one. The list is no part of a saved game, so it counts steps across loads.
Code UnlessStep(int n, const std::string& label) {
  return "    push.v global.l\n    call.i ds_list_size 1\n    push.i " + std::to_string(n) +
         "\n    cmp.i.v eq\n    bf " + label + "\n" + Drop(Call("ds_list_add", {"    push.v global.l\n", N("1")}));
}

// The create event of both instance objects: variables made through self
// in each value encoding, an array made element by element, one updated by
// the fused increment.
const Code kCreate = N("10") + "    pop.v.v self.hp\n" + "    push.d 6\n    pop.v.d self.sd\n" +
                     "    push.i 7\n    pop.v.i self.si\n" + "    push.l 8\n    pop.v.l self.sl\n" +
                     "    push.b true\n    pop.v.b self.sb\n" + "    push.s \"nine\"\n    pop.v.s self.ss\n" +
                     N("1") + "    push.i 0\n    pop.v.v self.se[]\n" + N("2") + "    push.i 1\n    pop.v.v self.se[]\n" +
                     N("1") + "    pop.v.v self.sn\n    push.v self.sn\n    push.e 1\n    add.i.v\n    pop.v.v self.sn\n";

const std::vector<std::string> kNames = {"hp", "sd", "si", "sl", "sb", "ss", "se", "sn"};

// Step 0 deactivates the second object's instance, sets a global, saves and
// loads (the load waits for the next step); step 1 activates it again;
// step 2 runs checks.
// Step 0 deactivates the second object's instance; step 1 sets a global,
// saves and loads (the load waits for the next step); step 2 activates the
// instance again; step 3 runs the checks.
std::string SavedGame(const std::string& header, const Code& checks) {
  const Code step = UnlessStep(0, "s1") + Drop(Call("instance_deactivate_object", {N("1")})) + "    b done\ns1:\n" +
                    UnlessStep(1, "s2") + N("5") + "    pop.v.v global.gv\n" + Drop(Call("game_save", {S("a.sav")})) +
                    Drop(Call("game_load", {S("a.sav")})) + "    b done\ns2:\n" + UnlessStep(2, "s3") +
                    Drop(Call("instance_activate_object", {N("1")})) + "    b done\ns3:\n" + UnlessStep(3, "done") +
                    checks + "done:\n";
  return header + "game_id 4243\nglobal_init\n" + Call("ds_list_create", {}) + "    pop.v.v global.l\n  end\n" +
         "object thing\n  event create\n" + kCreate + "  end\nend\n" + "object kept\n  event create\n" + kCreate +
         "  end\nend\n" + "object ctl\n  event step\n" + step + "  end\nend\n" +
         "room r\n  instance thing 10 10\n  instance kept 20 20\n  instance ctl 0 0\nend\n";
}

// with (instance) { body } in a game without the object runtime: the
// instance's id on the stack as an int32.
Code PlainWith(const std::string& variable, const Code& body, const std::string& label) {
  return G(variable) + "    conv.v.i\n    pushenv " + label + "_end\n" + label + ":\n" + body + label + "_end:\n    popenv " + label +
         "\n";
}

SRunResult RunSaved(const std::string& text) {
  CTempFolder folder;
  return RunGame(folder, ::Game(text), {}, 5);
}

// The checks on one instance (found into the checking instance's name):
// every variable takes a store by name; one takes it again after a plain
// store through self.
Code InstanceChecks(const std::string& name, int objectIndex, std::string& out) {
  Code code = Call("instance_find", {N(std::to_string(objectIndex)), N("0")}) + "    pop.v.v self." + name + "\n";
  for (const std::string& variable : kNames) {
    code += ByName(name, variable, N("42")) + PrintMember(name, variable);
    out += "42\n";
  }
  code += With(name, N("40") + "    pop.v.v self.hp\n", name + "_w") + ByName(name, "hp", N("50")) +
          PrintMember(name, "hp");
  out += "50\n";
  return code;
}

TEST(SavedVariables, ALoadedVariableTakesAStoreByName) {
  for (const char* shapes : {"", "shapes other\n"}) {
    SCOPED_TRACE(shapes);
    std::string expected;
    Code checks = Set("g", Helper("@@GlobalScope@@", {})) + InstanceChecks("i", 0, expected) +
                  InstanceChecks("k", 1, expected);
    checks += ByName("g", "gv", N("6")) + PrintMember("g", "gv") + PrintAttributes("g", "gv", "ga");
    expected += "6\ntrue\ntrue\ntrue\n";
    const SRunResult run = RunSaved(SavedGame(std::string(shapes) + "window 640 480 0x8000\n", checks));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected) << run.err;
  }
}

// Without the object runtime: after the load every store form through self
// takes its variable, as it did before.
TEST(SavedVariables, APlainGameStoresAfterALoadAsBefore) {
  const Code checks = PlainWith("i",
                           "    push.v self.hp\n    push.e 1\n    add.i.v\n    pop.v.v self.hp\n" +
                               Print("    push.v self.hp\n") + "    push.d 3\n    pop.v.d self.hp\n" +
                               Print("    push.v self.hp\n") + "    push.v self.hp\n    push.v self.sd\n    add.v.v\n"
                               "    pop.v.v self.hp\n" + Print("    push.v self.hp\n") + N("9") +
                               "    push.i 1\n    pop.v.v self.se[]\n" + Print("    push.i 1\n    push.v self.se[]\n"),
                           "pw") +
                      Print("    push.v global.gv\n");
  const Code find = Call("instance_find", {N("0"), N("0")}) + "    pop.v.v self.i\n";
  for (const char* shapes : {"", "shapes other\n"}) {
    SCOPED_TRACE(shapes);
    const SRunResult run = RunSaved(SavedGame(shapes, find + checks));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "11\n3\n9\n9\n5\n") << run.err;
  }
}

// An instance deactivated by the event that saves is saved among the active
// ones (it moves at the end of the event): the load brings it back
// deactivated, and activation brings it back into the room.
TEST(SavedVariables, AnInstanceDeactivatedWhileSavingComesBackDeactivated) {
  const Code count = Print(Call("instance_number", {N("1")}));
  const Code step = UnlessStep(0, "s1") + Drop(Call("instance_deactivate_object", {N("1")})) +
                    Drop(Call("game_save", {S("a.sav")})) + Drop(Call("game_load", {S("a.sav")})) +
                    "    b done\ns1:\n" + UnlessStep(1, "s2") + count +
                    Drop(Call("instance_activate_object", {N("1")})) + "    b done\ns2:\n" + UnlessStep(2, "done") +
                    count + Call("instance_find", {N("1"), N("0")}) + "    pop.v.v self.k\n" +
                    PlainWith("k", Print("    push.v self.hp\n"), "kw") + "done:\n";
  const std::string text = "game_id 4244\nglobal_init\n" + Call("ds_list_create", {}) +
                           "    pop.v.v global.l\n  end\nobject thing\nend\nobject kept\n  event create\n" + kCreate +
                           "  end\nend\nobject ctl\n  event step\n" + step +
                           "  end\nend\nroom r\n  instance thing 10 10\n  instance kept 20 20\n  instance ctl 0 0\nend\n";
  for (const char* header : {"", "format 17\nmajor 2\n"}) {
    SCOPED_TRACE(header);
    const SRunResult run = RunSaved(header + text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0\n1\n10\n") << run.err;
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
