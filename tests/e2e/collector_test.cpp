// Object-runtime games through the vantor binary whose objects only
// something other than a variable reaches (a closure's scope, a prototype, a
// bound function, a ds map, an older object, the thrown value), made inside
// a try statement that makes 3,000 more and throws: each is read after the
// catch's collection and again after the steps' collections, with and
// without the collector's stress setting (a collection at every catch, each
// collection checked for a freed object still held). Objects with a
// "dispose" method freed while an exception is on its way keep their call;
// a for-in loop gives no name twice whatever its body adds or deletes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace object_code;

const char* const kStress = "VANTOR_GC_STRESS";

// Every script runs once at start without arguments: each returns 0 then.
Code Guarded(const std::string& name, const std::string& flags, const Code& body) {
  return "script " + name + "\n" + flags + "  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf skip\n" + body +
         "skip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";
}
Code Get(const std::string& variable) { return "    push.v " + variable + "\n"; }
Code Put(const std::string& variable, const Code& value) { return value + "    pop.v.v " + variable + "\n"; }
// A method that runs on objects whose "armed" is a number (body leaves its result).
Code Armed(const std::string& name, const Code& body, const std::string& flags = "") {
  return "script " + name + "\n" + flags + "  push.v self.armed\n  call.i \"@@typeof@@\" 1\n" + S("number") + "  cmp.v.v eq\n  bf skip\n" +
         body + "  ret.v\nskip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";
}
Code ScriptRef(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}
Code This() { return "    call.i \"@@GlobalScope@@\" 0\n"; }
// A property of the global object (an event's self is its instance).
Code Global(const std::string& name) { return This() + "    push.v objvalue." + name + "\n"; }
// The constructors, read into globals before anything else runs: a store
// to one of the game's global variables can replace the global object's
// "String", "Number" or "Object" (their ids meet), a fault outside the
// collector that this game does not test.
Code Constructors() {
  return Put("global.ObjectC", Global("Object")) + Put("global.StringC", Global("String")) +
         Put("global.NumberC", Global("Number"));
}
Code NewOf(const std::string& constructor, const Code& argument) {
  return argument + Get("global." + constructor + "C") + "    call.i \"@@new@@\" 2\n";
}
Code Call1(const Code& function) { return CallValue(This(), function, {N("1")}); }

// function outer() { var cap2 = 30; return function mid() { var cap = 4;
// return function inner() { return cap + cap2; }; }; } (the locals' first
// cell is the arguments object's and a unit's own locals follow it: outer's
// pad puts cap2 in the third cell, past mid's cap); function keep(a) {
// return function () { return a; }; }; function plus(n) { return this.v +
// n; }; a "dispose" method that counts its calls and a getter of this.state.v.
const Code kScripts =
    Guarded("outer", ".flags 2\n.locals 3\n",
            Put("local.pad", N("0")) + Put("local.cap2", N("30")) + ScriptRef(1) + "  ret.v\n") +
    Guarded("mid", ".flags 2\n.locals 3\n", Put("local.cap", N("4")) + ScriptRef(2) + "  ret.v\n") +
    Guarded("inner", ".locals 3\n", "  push.v enclosing.$100001\n  push.v enclosing.$100002\n  add.v.v\n  ret.v\n") +
    Guarded("keep", ".flags 3\n.locals 1\n", ScriptRef(4) + "  ret.v\n") +
    Guarded("keptArgument", ".locals 1\n", "  push.v argument.$256\n  ret.v\n") +
    Guarded("plus", "", "    call.i \"@@This@@\" 0\n    push.v objvalue.v\n    push.v argument.$0\n    add.v.v\n  ret.v\n") +
    Armed("disposer", Put("global.disposed", Get("global.disposed") + N("1") + "    add.v.v\n") + "  push.i 0\n  conv.i.v\n") +
    Armed("stateOf", "    call.i \"@@This@@\" 0\n    push.v objvalue.state\n    push.v objvalue.v\n");

// Scripts 8 to 10 after kScripts: capReader() { return cap; } read from
// the scope of the function value; maker(), called from native code (call,
// map, a getter: each runs it with a locals object of its own) with code
// that does not keep its locals (no flag 2), sets its local cap to 4 and
// keeps capReader's function value made there past the call: it returns
// it, stores it in global.r2 and in the ds list global.l; makerGetter does
// the same as the getter of an armed object, into global.r4.
const Code kKeptScripts =
    kScripts + Guarded("capReader", ".locals 2\n", "  push.v enclosing.$100001\n  ret.v\n") +
    Guarded("maker", ".locals 2\n",
            Put("local.cap", N("4")) + Put("global.r2", ScriptRef(8)) +
                Helper("ds_list_add", {"    push.v global.l\n", ScriptRef(8)}) + "    popz.v\n" + ScriptRef(8) + "  ret.v\n") +
    Armed("makerGetter", Put("local.cap", N("4")) + Put("global.r4", ScriptRef(8)) + "    push.v global.r4\n", ".locals 2\n");

// Scripts 11 to 13 after kKeptScripts: dn(n) { return n == 0 ? 5 :
// [n - 1].map(dn)[0]; }, endless(n) { return [n].map(endless)[0]; } and
// finrec(n) { try { finrec(n + 1); } finally { global.fins++; } return 0; }.
Code Argument() { return "    push.v argument.$0\n"; }
Code First(const Code& array) { return N("0") + array + "    push.v member.k\n"; }
Code MapOf(const Code& element, int script) {
  return First(Method(Helper("@@NewArray@@", {element}), "map", {ScriptRef(script)}));
}
const Code kRecursionScripts =
    kKeptScripts +
    Guarded("dn", "", Argument() + N("0") + "    cmp.v.v eq\n    bf rec\n" + N("5") + "    ret.v\nrec:\n" +
                          MapOf(Argument() + N("1") + "    sub.v.v\n", 11) + "    ret.v\n") +
    Guarded("endless", "", MapOf(Argument(), 12) + "    ret.v\n") +
    Guarded("finrec", "",
            "    push.i @fin\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n" +
                Helper("finrec", {Argument() + N("1") + "    add.v.v\n"}) + "    popz.v\nfin:\n" + Call0("@@try_unhook@@") +
                Put("global.fins", Get("global.fins") + N("1") + "    add.v.v\n") + Call0("@@finish_finally@@"));

// Hooks a try record whose catch is at label.
Code TryHook(const std::string& label = "caught") {
  return "    push.i -1\n    conv.i.v\n    push.i @" + label + "\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n";
}
// The body count times (global.i counts).
Code Repeat(const std::string& label, int count, const Code& body) {
  return Put("global.i", N("0")) + label + ":\n" + Get("global.i") + N(std::to_string(count)) + "    cmp.v.v lt\n    bf " +
         label + "_end\n" + body + Put("global.i", Get("global.i") + N("1") + "    add.v.v\n") + "    b " + label + "\n" +
         label + "_end:\n";
}
// try { body; 3,000 objects; throw {v: 9} } catch (e) { global.caught = e }
Code TryWithGarbage(const Code& body) {
  return TryHook() +
         body + Repeat("garbage", 3000, "    call.i \"@@NewObject@@\" 0\n    popz.v\n") +
         Helper("@@NewObject@@", {S("v"), N("9")}) + "    call.i \"@@throw@@\" 1\n    popz.v\n" + Call0("@@try_unhook@@") +
         "    b done\ncaught:\n    pop.v.v global.caught\n" + Call0("@@try_unhook@@") + Call0("@@finish_catch@@") +
         "done:\n";
}

struct SHolder {
  const char* what;
  Code make;  // stores what the read needs, inside the try statement
  Code read;  // the value printed
  std::string out;
};

std::vector<SHolder> Holders() {
  return {
      {"prototype from Object.create",
       Put("global.c", Method(Get("global.ObjectC"), "create", {Helper("@@NewObject@@", {S("v"), N("12")})})), Member(Get("global.c"), "v"),
       "12"},
      {"closure of a closure", Put("global.f2", Call1(Call1(ScriptRef(0)))), Call1(Get("global.f2")), "34"},
      {"closure", Put("global.f1", Call1(ScriptRef(0))), Call1(Call1(Get("global.f1"))), "34"},
      {"bound function, its this and arguments",
       Put("global.b", Method(ScriptRef(5), "bind", {Helper("@@NewObject@@", {S("v"), N("10")}), N("5")})),
       CallValue(This(), Get("global.b"), {}), "15"},
      {"getter's state",
       Put("global.g", Helper("@@NewObject@@", {S("armed"), N("1"), S("state"), Helper("@@NewObject@@", {S("v"), N("11")}),
                                                S("p"), Helper("@@NewProperty@@", {N("0"), ScriptRef(7)})})),
       Member(Get("global.g"), "p"), "11"},
      {"array with holes",
       Put("global.a", Helper("@@NewArray@@", {Helper("@@NewObject@@", {S("v"), N("1")})})) +
           Helper("@@NewObject@@", {S("v"), N("6")}) + N("5") + Get("global.a") + "    pop.v.v member.k\n",
       N("5") + Get("global.a") + "    push.v member.k\n    push.v objvalue.v\n", "6"},
      {"String wrapper", Put("global.s", NewOf("String", S("abc"))), Member(Get("global.s"), "length"), "3"},
      {"Number wrapper", Put("global.n", NewOf("Number", N("5"))), Method(Get("global.n"), "valueOf"), "5"},
      {"instance variable", Put("self.held", Helper("@@NewObject@@", {S("v"), N("8")})), Member(Get("self.held"), "v"), "8"},
      {"ds map and list",
       Put("global.m", "    call.i ds_map_create 0\n") + Put("global.l", "    call.i ds_list_create 0\n") +
           Helper("ds_map_add", {Get("global.m"), S("k"), Helper("@@NewObject@@", {S("v"), N("2")})}) + "    popz.v\n" +
           Helper("ds_list_add", {Get("global.l"), Helper("@@NewObject@@", {S("v"), N("3")})}) + "    popz.v\n",
       Member(Helper("ds_map_find_value", {Get("global.m"), S("k")}), "v") +
           Member(Helper("ds_list_find_value", {Get("global.l"), N("0")}), "v") + "    add.v.v\n",
       "5"},
      {"ds grid, queue, stack and priority",
       Put("global.dg", Helper("ds_grid_create", {N("2"), N("2")})) + Put("global.dq", "    call.i ds_queue_create 0\n") +
           Put("global.ds", "    call.i ds_stack_create 0\n") + Put("global.dp", "    call.i ds_priority_create 0\n") +
           Helper("ds_grid_set", {Get("global.dg"), N("1"), N("1"), Helper("@@NewObject@@", {S("v"), N("1")})}) + "    popz.v\n" +
           Helper("ds_queue_enqueue", {Get("global.dq"), Helper("@@NewObject@@", {S("v"), N("2")})}) + "    popz.v\n" +
           Helper("ds_stack_push", {Get("global.ds"), Helper("@@NewObject@@", {S("v"), N("3")})}) + "    popz.v\n" +
           Helper("ds_priority_add", {Get("global.dp"), Helper("@@NewObject@@", {S("v"), N("4")}), N("1")}) + "    popz.v\n",
       Member(Helper("ds_grid_get", {Get("global.dg"), N("1"), N("1")}), "v") +
           Member(Helper("ds_queue_head", {Get("global.dq")}), "v") + "    add.v.v\n" +
           Member(Helper("ds_stack_top", {Get("global.ds")}), "v") + "    add.v.v\n" +
           Member(Helper("ds_priority_find_max", {Get("global.dp")}), "v") + "    add.v.v\n",
       "10"},
      {"nested try: what its try made and its caught value",
       TryHook("inner_caught") +
           Put("global.nt", Helper("@@NewObject@@", {S("v"), N("13")})) + Helper("@@NewObject@@", {S("v"), N("14")}) +
           "    call.i \"@@throw@@\" 1\n    popz.v\n" + Call0("@@try_unhook@@") + "    b inner_done\ninner_caught:\n" +
           "    pop.v.v global.ni\n" + Call0("@@try_unhook@@") + Call0("@@finish_catch@@") + "inner_done:\n",
       Member(Get("global.nt"), "v") + Member(Get("global.ni"), "v") + "    add.v.v\n", "27"},
      {"older object pointing to a newer one", Helper("@@NewObject@@", {S("v"), N("4")}) + Get("global.old") + "    pop.v.v objvalue.child\n",
       Member(Member(Get("global.old"), "child"), "v"), "4"},
      {"arguments kept by a closure", Put("global.k", CallValue(This(), ScriptRef(3), {N("7")})), Call1(Get("global.k")),
       "7"},
      {"thrown value", "", Member(Get("global.caught"), "v"), "9"},
  };
}

std::string HoldersGame(const std::vector<SHolder>& holders) {
  Code make = "", read = "";
  for (const SHolder& h : holders) {
    make += h.make;
    read += Print(S(h.what)) + Print(h.read);
  }
  return kScripts + "window 640 480 0x8000\nobject o\n  event create\n" + Constructors() +
         Put("global.old", Helper("@@NewObject@@", {})) + TryWithGarbage(make) + read + "  end\n  event step\n" + read +
         "  end\nend\nroom r\n  instance o 0 0\nend\n";
}

SRunResult RunCollected(const std::string& text, bool stress, int frames) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(text));
  return RunVantor(folder, {"--max-frames", std::to_string(frames), "--no-frame-limit", folder.File("game.ios")}, 0,
                   {{kStress, stress ? "1" : ""}});
}

// Every run of this suite sets the stress setting itself, on or off: under
// the setting (CTest's CollectorStress shards, which run this suite with the
// others) its runs would be the same as without it, so they run once.
class Collector : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* stress = std::getenv(kStress);
    if (stress && *stress) GTEST_SKIP() << "every run sets the stress setting itself: done without it";
  }
};

// The game prints out in frames, with and without the stress setting.
void ExpectWithAndWithoutStress(const std::string& game, int frames, const std::string& out) {
  for (bool stress : {false, true}) {
    SCOPED_TRACE(stress ? "stress" : "plain");
    const SRunResult run = RunCollected(game, stress, frames);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(run.out, out) << run.err.substr(0, 3000);
  }
}

// Every holder, read after the catch that collected what the try made and
// after two steps' collections; the same with the stress setting.
TEST_F(Collector, EveryHolderKeepsWhatItReachesAcrossCatchesAndSteps) {
  const std::vector<SHolder> holders = Holders();
  std::string once;
  for (const SHolder& h : holders) once += std::string(h.what) + "\n" + h.out + "\n";
  ExpectWithAndWithoutStress(HoldersGame(holders), 2, once + once + once);
}

// The closure of a closure alone, across a step only (no try statement).
TEST_F(Collector, AClosureOfAClosureKeptAcrossSteps) {
  const std::string game = kScripts + "window 640 480 0x8000\nobject o\n  event create\n" +
                           Put("global.f2", Call1(Call1(ScriptRef(0)))) + Print(Call1(Get("global.f2"))) +
                           "  end\n  event step\n" + Print(Call1(Get("global.f2"))) +
                           "  end\nend\nroom r\n  instance o 0 0\nend\n";
  ExpectWithAndWithoutStress(game, 3, "34\n34\n34\n34\n");
}

// A function value made in a call whose code does not keep its locals, kept
// past the call (returned, stored in a global, in a ds list, by a getter)
// and called after 3,000 new objects and after the steps' collections: it
// reads the locals object of the call that made it, which stays while the
// function value holds it, as it does for a call of a function value.
TEST_F(Collector, AFunctionValueKeepsTheLocalsOfTheCallThatMadeIt) {
  const Code calls = Print(Call1(Get("global.r1"))) + Print(Call1(Get("global.r2"))) +
                     Print(Call1(Helper("ds_list_find_value", {Get("global.l"), N("0")}))) +
                     Print(Call1(Get("global.r4"))) + Print(Call1(Get("global.r5")));
  const std::string game =
      kKeptScripts + "window 640 480 0x8000\nobject o\n  event create\n" + Put("global.l", "    call.i ds_list_create 0\n") +
      Put("global.r1", Method(ScriptRef(9), "call", {This(), N("1")})) +
      Method(Helper("@@NewArray@@", {N("1")}), "map", {ScriptRef(9)}) + "    popz.v\n" +
      Member(Helper("@@NewObject@@", {S("armed"), N("1"), S("p"), Helper("@@NewProperty@@", {N("0"), ScriptRef(10)})}), "p") +
      "    popz.v\n" + Put("global.r5", Call1(ScriptRef(9))) +
      Repeat("garbage", 3000, "    call.i \"@@NewObject@@\" 0\n    popz.v\n") + calls + "  end\n  event step\n" + calls +
      "  end\nend\nroom r\n  instance o 0 0\nend\n";
  const std::string four = "4\n4\n4\n4\n4\n";
  ExpectWithAndWithoutStress(game, 2, four + four + four);
}

// try { body } catch (e) { print e.name } (label names the blocks).
Code CatchName(const Code& body, const std::string& label) {
  return TryHook(label) + body + Call0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n" +
         "    pop.v.v global.e\n" + Call0("@@try_unhook@@") + Print(Member(Get("global.e"), "name")) +
         Call0("@@finish_catch@@") + label + "_end:\n";
}

// Recursions whose levels each make a function value in a call from native
// code (map's callback) and drop it, 100 and 400 deep, then without end
// caught by a try; and one without end through a try/finally at every
// level, caught at the top: node prints 5, 5, RangeError, RangeError, true
// for the same program, with and without the stress setting alike. The
// bound of script levels is 1,360 here, a tenth of the real one (a level of
// dn takes three of them: 400 levels are most of what it allows), so that
// the endless ones end at a tenth of the depth: under the sanitizers a
// level of calls from native code takes tens of KiB of the native stack.
TEST_F(Collector, RecursionsThroughCallbacksAndFinallyBlocks) {
  const CTestLimits limits("recursion=1360");
  const std::string game = kRecursionScripts + "window 640 480 0x8000\nobject o\n  event create\n" +
                           Print(Helper("dn", {N("100")})) + Print(Helper("dn", {N("400")})) +
                           CatchName(Helper("endless", {N("1")}) + "    popz.v\n", "endless_caught") +
                           Put("global.fins", N("0")) + CatchName(Helper("finrec", {N("1")}) + "    popz.v\n", "fin_caught") +
                           Print(Get("global.fins") + N("0") + "    cmp.v.v gt\n    conv.b.v\n") +
                           "  end\nend\nroom r\n  instance o 0 0\nend\n";
  ExpectWithAndWithoutStress(game, 1, "5\n5\nRangeError\nRangeError\ntrue\n");
}

// A handler that keeps its try record hooked and takes 200 deliveries after
// the try made 3,000 objects it keeps (so the table stays grown since the
// try began): the first delivery collects, the others find nothing new
// since that collection and do not walk the table again. The rule is the
// one without the stress setting, which is cleared for this run.
TEST_F(Collector, RepeatedDeliveriesToOneHandlerCollectOnce) {
  const std::string game =
      kScripts + "window 640 480 0x8000\nobject o\n  event create\n" + Put("global.n", N("0")) + Put("global.keep", N("0")) + TryHook() +
      Repeat("kept", 3000, Put("global.keep", Helper("@@NewObject@@", {S("next"), Get("global.keep")}))) + "again:\n" + S("x") +
      "    call.i \"@@throw@@\" 1\ncaught:\n    popz.v\n" + Put("global.n", Get("global.n") + N("1") + "    add.v.v\n") +
      Get("global.n") + N("200") + "    cmp.v.v lt\n    bt again\n" + Call0("@@try_unhook@@") + Call0("@@finish_catch@@") +
      Print(Get("global.n")) + "  end\nend\nroom r\n  instance o 0 0\nend\n";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run =
      RunVantor(folder, {"--max-frames", "1", "--no-frame-limit", folder.File("game.ios")}, 0, {{"VANTOR_GC_REPORT", "1"}, {kStress, ""}});
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, "200\n") << run.err.substr(0, 3000);
  size_t collections = 0;
  for (size_t at = 0; (at = run.err.find("Collector: collection at a delivery", at)) != std::string::npos; ++at) ++collections;
  EXPECT_EQ(collections, 1u) << run.err.substr(0, 3000);
}

// 3,000 objects with a "dispose" method made in a try statement that
// throws: none is called at the catch (no script runs while the exception
// is on its way), every one by the step's collection.
TEST_F(Collector, DisposeCallsAreKeptAcrossACatch) {
  const Code make = Repeat("made", 3000, Method(Global("Object"), "create", {Get("global.P")}) + "    popz.v\n");
  const Code throwIt = S("x") + "    call.i \"@@throw@@\" 1\n    popz.v\n";
  const std::string game =
      kScripts + "window 640 480 0x8000\nobject o\n  event create\n" + Put("global.disposed", N("0")) +
      Put("global.P", Helper("@@NewObject@@", {S("armed"), N("1"), S("dispose"), ScriptRef(6)})) +
      TryHook() + make +
      throwIt + Call0("@@try_unhook@@") + "    b done\ncaught:\n    popz.v\n" + Call0("@@try_unhook@@") +
      Call0("@@finish_catch@@") + "done:\n" + Print(Get("global.disposed")) + "  end\n  event step\n" +
      Print(Get("global.disposed")) + "  end\nend\nroom r\n  instance o 0 0\nend\n";
  ExpectWithAndWithoutStress(game, 2, "0\n3000\n3000\n");
}

// for (k in o) whose body adds names to o (enough to grow its map) or
// deletes one not yet given: no name comes twice, every name there from
// start to end comes, the deleted one does not.
TEST_F(Collector, ForInGivesNoNameTwice) {
  // The names given, each followed by ";".
  auto loop = [](const std::string& label, const Code& body) {
    return Put("global.s", S("")) + Get("global.o") + "    call.i \"@@ForInIterator@@\" 1\n" + label + ":\n    dup.v 0\n" +
           "    call.i \"@@ForInIteratorGetNext@@\" 1\n    dup.v 0\n    call.i \"@@typeof@@\" 1\n" + S("undefined") +
           "    cmp.v.v eq\n    bt " + label + "_end\n    pop.v.v global.k\n" +
           Put("global.s", Get("global.s") + Get("global.k") + "    add.v.v\n" + S(";") + "    add.v.v\n") + body + "    b " +
           label + "\n" + label + "_end:\n    popz.v\n    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n" +
           Print(Get("global.s"));
  };
  const Code abc = Put("global.o", Helper("@@NewObject@@", {S("a"), N("1"), S("b"), N("2"), S("c"), N("3")}));
  // When "a" is given the body adds 40 more names to o ("a0" .. "a39"), growing its map.
  const Code adds = Get("global.k") + S("a") + "    cmp.v.v eq\n    bf add_end\n" + Put("global.j", N("0")) + "add:\n" +
                    Get("global.j") + N("40") + "    cmp.v.v lt\n    bf add_end\n" + N("1") +
                    Get("global.k") + Helper("string", {Get("global.j")}) + "    add.v.v\n" + Get("global.o") +
                    "    pop.v.v member.k\n" + Put("global.j", Get("global.j") + N("1") + "    add.v.v\n") + "    b add\nadd_end:\n";
  const Code deletes = Get("global.o") + "    pop.v.n objvalue.c\n    popz.v\n";
  const std::string game = kScripts + "window 640 480 0x8000\nroom r\n  creation_code\n" + abc + loop("adding", adds) +
                           abc + loop("deleting", deletes) + "  end\nend\n";
  // At both format levels (old layouts and opcodes) and in other compilers' shapes.
  for (const char* head : {"", "format 14\n", "shapes other\n"}) {
    SCOPED_TRACE(head);
    const SRunResult run = RunCollected(head + game, false, 1);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    // (Names added while the loop runs may come or not: only a, b, c are asked for.)
    const size_t line = run.out.find('\n');
    ASSERT_NE(line, std::string::npos) << run.out;
    for (const std::string& given : {run.out.substr(0, line), run.out.substr(line + 1)}) {
      std::set<std::string> names;
      for (size_t at = 0, end; (end = given.find(';', at)) != std::string::npos; at = end + 1)
        EXPECT_TRUE(names.insert(given.substr(at, end - at)).second) << "twice: " << given.substr(at, end - at) << " in " << given;
    }
    for (const char* name : {";b;", ";c;"}) EXPECT_NE(run.out.substr(0, line).find(name), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(0, 2), "a;") << run.out;
    EXPECT_EQ(run.out.substr(line + 1), "a;b;\n") << run.out;
  }
}

// for-in iterators dropped from the stack by popz.v, 20,000 of them, each
// made over an object, one after another; an iterator dropped while a copy
// of it is kept in a local variable: the copy gives no name, before and
// after another iterator's walk; an iterator kept only in a local variable
// walks as one on the stack does. At both format
// levels (old layouts and opcodes) and in other compilers' shapes, with
// and without the stress setting.
TEST_F(Collector, ForInIteratorsDroppedFromTheStack) {
  const Code make = Get("global.o") + "    call.i \"@@ForInIterator@@\" 1\n";
  const Code next = "    call.i \"@@ForInIteratorGetNext@@\" 1\n";
  const Code body =
      Put("global.o", Helper("@@NewObject@@", {S("a"), N("1")})) + Repeat("drops", 20000, make + "    popz.v\n") +
      make + "    dup.v 0\n    pop.v.v local.it\n    popz.v\n" + Print(Get("local.it") + next) +
      make + "    dup.v 0\n" + Print(next) + "    popz.v\n" + Print(Get("local.it") + next) +
      make + "    pop.v.v local.it\n" + Print(Get("local.it") + next) + Print(Get("local.it") + next) +
      Get("local.it") + "    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n";
  for (const char* head : {"", "format 14\n", "shapes other\n"}) {
    SCOPED_TRACE(head);
    ExpectWithAndWithoutStress(std::string(head) + "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n",
                               1, "undefined\na\nundefined\na\nundefined\n");
  }
}

}  }  // namespace
