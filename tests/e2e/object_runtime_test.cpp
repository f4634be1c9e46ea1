// A game in the object-runtime mode (window flag 0x8000) through the vantor
// binary: objects and arrays built by the interpreter helpers, members by
// name and by key, typeof, and exceptions thrown and caught through the try
// hooks (nested, rethrown through a finally, thrown by a native function).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

std::string Print(const std::string& pushValue) { return pushValue + "    call.i \"$PRINT\" 1\n    popz.v\n"; }

std::string Code(const std::string& body, const std::string& before = "") {
  return before + "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n";
}

// try_hook with a catch label (or -1) and a finally label (or -1).
std::string Hook(const std::string& catchLabel, const std::string& finallyLabel) {
  auto push = [](const std::string& label) {
    return (label.empty() ? std::string("    push.i -1\n") : "    push.i @" + label + "\n") + "    conv.i.v\n";
  };
  return push(finallyLabel) + push(catchLabel) + "    call.i \"@@try_hook@@\" 2\n    popz.v\n";
}

std::string Call0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }

const std::string kObjects =
    // arr = [10, 20, 30]; arr[5] = 60
    "    push.d 30\n    conv.d.v\n    push.d 20\n    conv.d.v\n    push.d 10\n    conv.d.v\n"
    "    call.i \"@@NewArray@@\" 3\n    pop.v.v self.arr\n"
    "    push.d 60\n    conv.d.v\n    push.d 5\n    conv.d.v\n    push.v self.arr\n    pop.v.v member.k\n" +
    Print("    push.v self.arr\n    push.v objvalue.length\n") +                                 // 6
    Print("    push.d 4\n    conv.d.v\n    push.v self.arr\n    push.v member.k\n") +            // undefined
    Print("    push.d 1\n    conv.d.v\n    push.v self.arr\n    push.v member.k\n") +            // 20
    // o = {name: "box", size: 3}; o["size"]; o.name; typeof o; typeof o.missing
    "    push.d 3\n    conv.d.v\n    push.s \"size\"\n    conv.s.v\n    push.s \"box\"\n    conv.s.v\n"
    "    push.s \"name\"\n    conv.s.v\n    call.i \"@@NewObject@@\" 4\n    pop.v.v self.o\n" +
    Print("    push.s \"size\"\n    conv.s.v\n    push.v self.o\n    push.v member.k\n") +      // 3
    Print("    push.v self.o\n    push.v objvalue.name\n") +                                     // box
    Print("    push.v self.o\n    call.i \"@@typeof@@\" 1\n") +                                  // object
    Print("    push.v self.o\n    push.v objvalue.missing\n    call.i \"@@typeof@@\" 1\n") +    // undefined
    Print("    push.v self.o\n    pop.v.n objvalue.name\n") +                                  // delete o.name: true
    Print("    push.v self.o\n    push.v objvalue.name\n    call.i \"@@typeof@@\" 1\n") +       // undefined
    Print("    push.d 1\n    conv.d.v\n    push.v self.arr\n    pop.v.n member.k\n") +          // delete arr[1]: true
    Print("    push.d 1\n    conv.d.v\n    push.v self.arr\n    push.v member.k\n") +            // undefined
    Print("    push.v self.arr\n    push.v objvalue.length\n") +                                 // 6
    Print("    push.d 0.1\n    conv.d.v\n") +                                                    // 0.1
    Print("    push.d 1e21\n    conv.d.v\n") +                                                  // 1e+21
    // an engine array read by keys of every number kind: a = array_create(3, 7); array_set(a, 2, 9)
    "    push.d 7\n    conv.d.v\n    push.d 3\n    conv.d.v\n    call.i array_create 2\n    pop.v.v self.a\n"
    "    push.d 9\n    conv.d.v\n    push.d 2\n    conv.d.v\n    push.v self.a\n    call.i array_set 3\n    popz.v\n" +
    Print("    push.i 2\n    conv.i.v\n    push.v self.a\n    push.v member.k\n") +            // 9
    Print("    push.l 2\n    conv.l.v\n    push.v self.a\n    push.v member.k\n") +            // 9
    Print("    push.d 1\n    conv.d.v\n    push.v self.a\n    push.v member.k\n");             // 7

// try { try { throw new TypeError("bad") } finally { print "finally" } }
// catch (e) { print e; print e.message }; then a native RangeError caught.
const std::string kExceptions =
    Hook("outer", "") + Hook("", "inner_finally") +
    "    push.s \"bad\"\n    conv.s.v\n    push.v self.TypeError\n    call.i \"@@new@@\" 2\n"
    "    call.i \"@@throw@@\" 1\n    popz.v\n" + Call0("@@try_unhook@@") +
    "    b outer_end\n"
    "inner_finally:\n"
    "    popz.v\n" + Call0("@@try_unhook@@") + Print("    push.s \"finally\"\n    conv.s.v\n") +
    "    call.i \"@@finish_finally@@\" 0\n    popz.v\n"
    "    b outer_end\n"
    "outer:\n"
    "    pop.v.v self.e\n" + Call0("@@try_unhook@@") + Print("    push.v self.e\n") +
    Print("    push.v self.e\n    push.v objvalue.message\n") + Call0("@@finish_catch@@") +
    "outer_end:\n" + Hook("second", "") +
    // new Array(-1): the native constructor throws a RangeError.
    "    push.d -1\n    conv.d.v\n    push.v self.Array\n    call.i \"@@new@@\" 2\n    popz.v\n" +
    Call0("@@try_unhook@@") + "    b done\n"
    "second:\n"
    "    pop.v.v self.e\n" + Call0("@@try_unhook@@") + Print("    push.v self.e\n") + Call0("@@finish_catch@@") +
    "done:\n" + Print("    push.s \"after\"\n    conv.s.v\n");

TEST(ObjectRuntime, ObjectsArraysAndMembers) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(Code(kObjects)), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "6\nundefined\n20\n3\nbox\nobject\nundefined\ntrue\nundefined\ntrue\nundefined\n6\n0.1\n1e+21\n9\n9\n7\n") << run.err;
}

TEST(ObjectRuntime, ExceptionsAreCaughtThroughTryHooks) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(Code(kExceptions)), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "finally\nTypeError: bad\nbad\nRangeError: NoMessage\nafter\n") << run.err;
}

// A script function as the setter of a property (the accessor made in the
// object literal, as a compiler writes it: an accessor held by a variable is
// that variable's getter and setter): its throw leaves the nested run and
// the native setter call, and the room code catches it.
// (Every script's top-level code also runs once at start, with no
// arguments: the throw waits for an argument.)
const std::string kThrower =
    "script thrower\n"
    "  pushbltn argument_count\n  push.i 0\n  cmp.i.v gt\n  bf skip\n"
    "  push.s \"from setter\"\n  conv.s.v\n  call.i \"@@throw@@\" 1\n  popz.v\n"
    "skip:\n"
    "  push.i 0\n  conv.i.v\n  ret.v\n"
    "end\n";
const std::string kSetterThrows =
    "    push.i 100000\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n    pop.v.v self.g\n"
    "    push.v self.g\n    push.v self.g\n    call.i \"@@NewProperty@@\" 2\n"
    "    push.s \"p\"\n    conv.s.v\n    call.i \"@@NewObject@@\" 2\n    pop.v.v self.o\n" +
    Print("    push.v self.g\n    call.i \"@@typeof@@\" 1\n") + Hook("caught", "") +
    "    push.d 5\n    conv.d.v\n    push.v self.o\n    pop.v.v objvalue.p\n" + Call0("@@try_unhook@@") +
    Print("    push.s \"not reached\"\n    conv.s.v\n") + "    b end\n"
    "caught:\n"
    "    pop.v.v self.e\n" + Call0("@@try_unhook@@") + Print("    push.v self.e\n") + Call0("@@finish_catch@@") +
    "end:\n" + Print("    push.s \"after\"\n    conv.s.v\n");

TEST(ObjectRuntime, AThrowInsideACallbackReachesTheCallersHandler) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(Code(kSetterThrows, kThrower)), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "function\nfrom setter\nafter\n") << run.err;
}

// The same games written at the old format level (old layouts and opcodes).
TEST(ObjectRuntime, OldFormatLevelRunsTheSameObjectsAndExceptions) {
  const std::pair<std::string, std::string> games[] = {
      {kObjects, "6\nundefined\n20\n3\nbox\nobject\nundefined\ntrue\nundefined\ntrue\nundefined\n6\n0.1\n1e+21\n9\n9\n7\n"},
      {kExceptions, "finally\nTypeError: bad\nbad\nRangeError: NoMessage\nafter\n"}};
  for (const auto& [body, expected] : games) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(Code(body, "format 14\n")), {}, 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected) << run.err;
  }
}

// An error's report is printed once, on standard error, whether or not the
// run is headless: without -headless and without a window the message box
// has nowhere to show, and the error line already says it. An uncaught
// throw ends the run; show_error of a non-fatal error ends it too when the
// box is not headless.
TEST(ObjectRuntime, AnErrorsReportIsPrintedOnceOnStandardError) {
  struct SCase {
    const char* name;
    std::string code;
    std::string report;
    bool endsTheRun;
  };
  const SCase cases[] = {
      {"an uncaught throw", "    push.s \"oops\"\n    conv.s.v\n    call.i \"@@throw@@\" 1\n    popz.v\n",
       "Unable to find a handler for exception oops", true},
      {"show_error, not fatal",
       "    push.i 0\n    conv.i.v\n    push.s \"said once\"\n    conv.s.v\n    call.i show_error 2\n    popz.v\n",
       "said once", false},
  };
  for (const SCase& c : cases) {
    for (const bool headless : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (headless ? ", -headless" : ", no -headless"));
      CTempFolder folder;
      const std::vector<std::string> options = headless ? std::vector<std::string>{"-headless"} : std::vector<std::string>{};
      SRunResult run = RunGame(folder, Game(Code(c.code + Print("    push.s \"next\"\n    conv.s.v\n"))), options, 1);
      if (c.endsTheRun) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.find("next"), std::string::npos);
        EXPECT_NE(run.err.find(c.report + "\nNO CALLSTACK"), std::string::npos) << run.err;
      }
      EXPECT_EQ(Occurrences(run.out, c.report), 0u) << run.out;
      EXPECT_EQ(Occurrences(run.err, c.report), 1u) << run.err;
      EXPECT_EQ(Occurrences(run.err, "ERROR!!! :: "), 1u) << run.err;
    }
  }
}

}  // namespace

// A script value that still holds a destroyed instance: the instance leaves
// the room but stays readable, the collector runs every step over it, and the
// game ends cleanly.
TEST(ObjectRuntime, ADestroyedInstanceHeldByAVariable) {
  const std::string body =
      "    push.d 0\n    conv.d.v\n    push.d 7\n    conv.d.v\n    push.d 5\n    conv.d.v\n    push.d 3\n    conv.d.v\n"
      "    call.i instance_create_depth 4\n    pop.v.v self.inst\n"
      "    push.d 42\n    conv.d.v\n    push.v self.inst\n    pop.v.v objvalue.hp\n"
      "    push.v self.inst\n    call.i instance_destroy 1\n    popz.v\n" +
      Print("    push.d 0\n    conv.d.v\n    call.i instance_number 1\n") + Print("    push.v self.inst\n    push.v objvalue.hp\n");
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("object thing\nend\n" + Code(body)), {}, 4);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0\n42\n") << run.err;
}

namespace {

std::string Show(const std::string& pushValue) { return pushValue + "    call.i \"$PRINT\" 1\n    popz.v\n"; }

std::string RoomCode(const std::string& format, const std::string& body) {
  return format + "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n";
}

// Names read and written through the scope chain: the global object's own
// functions and objects, a variable stored there, and a constant that only
// the namespace object behind it holds.
const std::string kScopeChain =
    Show("    push.s \"42\"\n    conv.s.v\n    call.i \"@@GlobalScope@@\" 0\n    push.v scope.parseInt\n"
         "    call.v 1\n") +                                                                        // 42
    Show("    push.d 2.7\n    conv.d.v\n    push.v scope.Math\n    dup.v 0\n    push.v objvalue.floor\n"
         "    call.v 1\n") +                                                                        // 2
    "    push.d 5\n    conv.d.v\n    pop.v.v scope.counter\n" +
    Show("    push.v scope.counter\n") +                                                           // 5
    Show("    push.v self.counter\n") +                                                            // 5: on the global object
    Show("    push.v scope.c_red\n") +                                                             // 255
    Show("    push.v scope.os_amazon\n");                                                          // 19: the platform's

// Members of strings, numbers and bools, by name (-9) and by key (-10):
// each value is wrapped in its object for the read and the call.
const std::string kPrimitiveMembers =
    Show("    push.d 1\n    conv.d.v\n    push.s \"hello\"\n    conv.s.v\n    dup.v 0\n"
         "    push.v objvalue.charAt\n    call.v 1\n") +                                            // e
    Show("    push.s \"hello\"\n    conv.s.v\n    push.v objvalue.length\n") +                      // 5
    Show("    push.d 2\n    conv.d.v\n    push.d 3.14159\n    conv.d.v\n    dup.v 0\n"
         "    push.v objvalue.toFixed\n    call.v 1\n") +                                           // 3.14
    Show("    push.i 255\n    conv.i.v\n    dup.v 0\n    push.v objvalue.toString\n    call.v 0\n") +   // 255
    Show("    push.l 1099511627776\n    conv.l.v\n    dup.v 0\n    push.v objvalue.toString\n"
         "    call.v 0\n") +                                                                        // 1099511627776
    Show("    push.b true\n    conv.b.v\n    dup.v 0\n    push.v objvalue.toString\n    call.v 0\n") +  // true
    Show("    push.i 1\n    conv.i.v\n    push.s \"hello\"\n    conv.s.v\n    push.v member.k\n") +  // e
    Show("    push.s \"length\"\n    conv.s.v\n    push.s \"hello\"\n    conv.s.v\n    push.v member.k\n") +  // 5
    Show("    push.s \"toFixed\"\n    conv.s.v\n    push.d 1.5\n    conv.d.v\n    push.v member.k\n"
         "    call.i \"@@typeof@@\" 1\n") +                                                         // function
    // null.x and null["x"]: a TypeError each, caught.
    Hook("null_name", "") + "    call.i \"@@Null@@\" 0\n    push.v objvalue.x\n    popz.v\n" +
    Call0("@@try_unhook@@") + "    b null_key\n"
    "null_name:\n"
    "    pop.v.v self.e\n" + Call0("@@try_unhook@@") + Show("    push.v self.e\n") + Call0("@@finish_catch@@") +
    "null_key:\n" + Hook("null_key_caught", "") +
    "    push.s \"x\"\n    conv.s.v\n    call.i \"@@Null@@\" 0\n    push.v member.x\n    popz.v\n" +
    Call0("@@try_unhook@@") + "    b done\n"
    "null_key_caught:\n"
    "    pop.v.v self.e\n" + Call0("@@try_unhook@@") + Show("    push.v self.e\n") + Call0("@@finish_catch@@") +
    "done:\n";

TEST(ObjectRuntime, ScopeChainAndPrimitiveMembersAtBothFormatLevels) {
  const struct {
    const char* name;
    std::string body;
    std::string expected;
  } games[] = {
      {"scope chain", kScopeChain, "42\n2\n5\n5\n255\n19\n"},
      {"primitive members", kPrimitiveMembers,
       "e\n5\n3.14\n255\n1099511627776\ntrue\ne\n5\nfunction\n"
       "TypeError: unable to convert to object\nTypeError: unable to convert to object\n"},
  };
  for (const auto& game : games) {
    for (const char* format : {"", "format 14\n"}) {
      CTempFolder folder;
      SRunResult run = RunGame(folder, Game(RoomCode(format, game.body)), {}, 1);
      EXPECT_EQ(run.status, 0) << game.name << " " << format << run.err;
      EXPECT_EQ(run.out, game.expected) << game.name << " " << format << run.err;
    }
  }
}


// The runtime keeps values of its own under member ids 0 and 1 (a function's
// prototype object, an array's element store, an accessor's halves); our
// writer names those ids first, so whichever member names a game uses first
// read their own properties. Each game's first names are the ones its label
// gives (before, "map" at id 0 read the array's constructor holder, "length"
// at id 1 its element store, "call" at id 0 the function's prototype
// object, and "prototype" past them read nothing). The room's code runs on
// the global object, whose members a global name reads too (before, global
// names were numbered apart and read other members). The lines are node's.
namespace oc = object_code;

oc::Code NewArray(const std::vector<oc::Code>& items) { return oc::Helper("@@NewArray@@", items); }
oc::Code TypeOf(const oc::Code& value) { return oc::Helper("@@typeof@@", {value}); }
oc::Code ScriptValue(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}

// twice (script 0) answers twice its argument (0 in the run of every
// script at start, which has none); F (script 1) is an empty constructor.
std::string MemberGame(const std::string& header, const oc::Code& body) {
  return header +
         "script twice\n  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf none\n"
         "  push.d 2\n  conv.d.v\n  push.v argument.$0\n  mul.v.v\n  ret.v\n"
         "none:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n"
         "script F\n  exit.i\nend\n" + Code(body);
}

const oc::SLabelledCase kFirstMembers[] = {
    {"map, then length",
     oc::Print(TypeOf(oc::Member(NewArray({oc::N("1")}), "map"))) +
         oc::Print(oc::Member(NewArray({oc::N("1"), oc::N("2")}), "length")),
     "function\n2\n"},
    {"length, then map",
     oc::Print(oc::Member(NewArray({oc::N("1"), oc::N("2")}), "length")) +
         oc::Print(TypeOf(oc::Member(NewArray({oc::N("1")}), "map"))),
     "2\nfunction\n"},
    {"call and apply, then Array.prototype.map through them",
     oc::Print(oc::Method(ScriptValue(0), "call", {oc::Helper("@@Null@@", {}), oc::N("4")})) +
         oc::Print(oc::Method(ScriptValue(0), "apply", {oc::Helper("@@Null@@", {}), NewArray({oc::N("5")})})) +
         oc::Print(oc::Method(oc::Method(oc::Member(oc::Member(oc::G("Array"), "prototype"), "map"), "call",
                                         {NewArray({oc::N("1"), oc::N("2")}), ScriptValue(0)}),
                              "join")) +
         oc::Print(oc::Method(oc::Method(oc::Member(oc::Member(oc::G("Array"), "prototype"), "map"), "apply",
                                         {NewArray({oc::N("1"), oc::N("2")}), NewArray({ScriptValue(0)})}),
                              "join")),
     "8\n10\n2,4\n2,4\n"},
    {"a constructor, its prototype by name, then a member set on that",
     oc::Set("F", ScriptValue(1)) + oc::N("5") + oc::Member(oc::G("F"), "prototype") + "    pop.v.v objvalue.answer\n" +
         oc::Print(oc::Member(oc::New("F", {}), "answer")) +
         oc::Print(oc::Helper("@@instanceof@@", {oc::G("F"), oc::New("F", {})})) +
         oc::Print(TypeOf(oc::Member(oc::G("F"), "prototype"))),
     "5\ntrue\nobject\n"},
    {"members of the global object, then the same by global name",
     oc::Set("counter", oc::N("5")) + oc::Set("answer", oc::N("42")) + oc::Print("    push.v global.answer\n") +
         oc::Print(oc::CallValue(oc::Helper("@@GlobalScope@@", {}), "    push.v global.parseInt\n", {oc::S("7")})),
     "42\n7\n"},
};

// Runs the game made of each header and each case's code for a frame: it
// ends cleanly and prints the case's lines.
template <size_t N>
void ExpectEachCase(std::initializer_list<const char*> headers, const oc::SLabelledCase (&cases)[N],
                    std::string (*game)(const std::string& header, const oc::Code& body)) {
  for (const char* header : headers) {
    for (const oc::SLabelledCase& c : cases) {
      SCOPED_TRACE(std::string(header) + c.label);
      CTempFolder folder;
      const SRunResult run = RunGame(folder, Game(game(header, c.body)), {}, 1);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, c.out) << run.err;
    }
  }
}

TEST(ObjectRuntime, TheFirstMemberNamesAGameUsesReadTheirOwnProperties) {
  ExpectEachCase({"", "shapes other\n", "format 14\n"}, kFirstMembers, MemberGame);
}

// Another compiler may number a game's members from 0 and name the
// runtime's ids later: such a game loads and runs, and ids 0 and 1 read
// what the runtime keeps there, whatever the name (the first game above with
// its instance names turned round, "map" at id 0 and "length" at id 1).
// The file with the slot of every VARI entry of a scope renumbered (given
// the slot and the chunk's instance count).
std::vector<uint8_t> WithSlots(std::vector<uint8_t> file, int32_t scope, uint32_t (*renumber)(uint32_t, uint32_t)) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
  };
  for (size_t at = 8; at + 8 <= file.size(); at += 8 + u32(at + 4)) {
    if (std::memcmp(&file[at], "VARI", 4) != 0) continue;
    const uint32_t count = u32(at + 8 + 4), end = uint32_t(at + 8 + u32(at + 4));
    for (size_t entry = at + 8 + 12; entry + 20 <= end; entry += 20) {
      if (int32_t(u32(entry + 4)) != scope) continue;
      const uint32_t index = renumber(u32(entry + 8), count);
      std::memcpy(&file[entry + 8], &index, 4);
    }
  }
  return file;
}

std::vector<uint8_t> WithMembersFromZero(std::vector<uint8_t> file) {
  return WithSlots(std::move(file), -1, [](uint32_t slot, uint32_t count) { return (slot + count - 2) % count; });
}

TEST(ObjectRuntime, AGameWhoseMembersStartAtIdZeroStillRuns) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), WithMembersFromZero(Game(MemberGame("", kFirstMembers[0].body))));
  const SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1",
                                            "--no-frame-limit", folder.File("game.ios")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "object\nundefined\n") << run.err;
}

// A call of the object runtime keeps its arguments object in the first
// cell of its locals (null when the code wants none), where an inner
// function's read of an outer argument finds it: our writer gives a unit's
// own locals the cells after it. Before, a unit's first local took that cell,
// so typeof of a first local never assigned was "object" and an inner
// function read its outer one's first local in place of its arguments. The
// lines are node's: var a; typeof a; (function () { var a; return typeof a;
// })(); function outer(p) { var a = 5; return function () { return p; }; }
// outer(7)(0) (the scripts run once at start without arguments: outer and
// inner then return 0).
std::string LocalsGame(const std::string& header, const oc::Code& body) {
  return header +
         "script outer\n.flags 3\n.locals 2\n  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf none\n" +
         oc::N("5") + "  pop.v.v local.a\n" + ScriptValue(1) + "  ret.v\nnone:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n" +
         "script inner\n.locals 1\n  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf none\n"
         "  push.v argument.$256\n  ret.v\nnone:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n"
         "script firstLocal\n.locals 2\n" + TypeOf("  push.v local.a\n") + "  ret.v\nend\n" + Code(body);
}

const oc::SLabelledCase kFirstLocals[] = {
    {"the room's code", oc::Print(TypeOf("    push.v local.a\n")), "undefined\n"},
    {"a function value", oc::Print(oc::CallValue(oc::Helper("@@GlobalScope@@", {}), ScriptValue(2), {})), "undefined\n"},
    {"an inner function reading its outer one's argument",
     oc::Print(oc::CallValue(oc::Helper("@@GlobalScope@@", {}),
                             oc::CallValue(oc::Helper("@@GlobalScope@@", {}), ScriptValue(0), {oc::N("7")}), {oc::N("0")})),
     "7\n"},
};

TEST(ObjectRuntime, AUnitsFirstLocalIsNotItsCallsArgumentsObject) {
  ExpectEachCase({"", "shapes other\n"}, kFirstLocals, LocalsGame);
}

// Another compiler may number a unit's locals from 0: such a game loads and
// runs as before, and its first local is the cell that holds the call's
// arguments object until the code stores to it (the room's code above with
// its locals moved down a cell, then a store to that local and a read).
TEST(ObjectRuntime, AGameWhoseLocalsStartAtCellZeroStillRuns) {
  CTempFolder folder;
  const oc::Code body = kFirstLocals[0].body + oc::N("5") + "    pop.v.v local.a\n" + oc::Print("    push.v local.a\n");
  WriteBytes(folder.File("game.ios"),
             WithSlots(Game(LocalsGame("", body)), -7, [](uint32_t slot, uint32_t) { return slot - 1; }));
  const SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1",
                                            "--no-frame-limit", folder.File("game.ios")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "object\n5\n") << run.err;
}

// A member whose name is also a built-in variable (x, y, depth) is the
// object's own property, as any other member name: our writer gives such a
// name a member id where code reads or writes it on an object value, and
// keeps the built-in where code names it on self. Before, o.x named the
// built-in x, which a script object does not hold: o.x = 6 stored nothing,
// o.x read undefined even on an instance or an object literal's x. An
// instance's x, y and depth are its members too (they call the instance's
// own variables), and with (inst) reads them as before. The lines are
// node's, with the instance as the object {x: 3, y: 5, depth: 7}.
const oc::SLabelledCase kBuiltInMembers[] = {
    {"a store to o.x, read by name and by key",
     oc::Set("o", oc::Helper("@@NewObject@@", {})) + oc::ByName("o", "x", oc::N("6")) + oc::PrintMember("o", "x") +
         oc::Print(oc::S("x") + oc::G("o") + "    push.v member.k\n"),
     "6\n6\n"},
    {"a literal's x, y and depth",
     oc::Set("o", oc::Helper("@@NewObject@@", {oc::S("x"), oc::N("1"), oc::S("y"), oc::N("2"), oc::S("depth"), oc::N("3")})) +
         oc::PrintMember("o", "x") + oc::PrintMember("o", "y") + oc::PrintMember("o", "depth"),
     "1\n2\n3\n"},
    {"an instance's x, y and depth, a store to its x, then with (inst) x",
     oc::Set("inst", oc::Helper("instance_create_depth", {oc::N("3"), oc::N("5"), oc::N("7"), oc::N("0")})) +
         oc::PrintMember("inst", "x") + oc::PrintMember("inst", "y") + oc::PrintMember("inst", "depth") +
         oc::ByName("inst", "x", oc::N("10")) + oc::PrintMember("inst", "x") +
         oc::With("inst", oc::Print("    push.v self.x\n"), "in_inst"),
     "3\n5\n7\n10\n10\n"},
};

std::string WithAnObjectType(const std::string& header, const oc::Code& body) {
  return header + "object thing\nend\n" + Code(body);
}

TEST(ObjectRuntime, MemberNamesThatAreBuiltInVariablesAreTheObjectsOwn) {
  ExpectEachCase({"", "shapes other\n"}, kBuiltInMembers, WithAnObjectType);
}

}  // namespace

}  }  // namespace
