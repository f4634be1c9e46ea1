// Object-runtime games through the vantor binary that take the library to
// its edges: the texts of negative zero, a frozen array, array methods whose
// argument conversions and callbacks empty the array, time values past the
// clipped range and apply with a huge argument list. Each gives a result or
// an error the game catches, and the game goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace object_code;

Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code SetGlobal(const std::string& name, const Code& value) { return value + "    pop.v.v global." + name + "\n"; }
Code SetMember(const Code& object, const std::string& name, const Code& value) {
  return value + object + "    pop.v.v objvalue." + name + "\n";
}
Code SetIndex(const Code& object, const std::string& index, const Code& value) {
  return value + N(index) + object + "    pop.v.v member.k\n";
}
Code ScriptRef(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}

Code RoomGame(const Code& body, const Code& header = "") {
  return header + "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n";
}

SRunResult RunText(const Code& text) {
  CTempFolder folder;
  return RunGame(folder, ::Game(text), {}, 1);
}

// Negative zero: the Number methods, join, String of an array and the
// default sort order all use the text "0".
const Code kNegativeZero =
    Set("z", New("Number", {N("-0")})) + Print(Method(G("z"), "toString")) +
    Print(Method(G("z"), "toString", {N("10")})) + Print(Method(G("z"), "toLocaleString")) +
    Print(Method(G("z"), "toPrecision")) +
    Print(Method(Helper("@@NewArray@@", {N("-0"), N("1")}), "join", {S(";")})) +
    Print(Helper("@@NewArray@@", {N("-0")}) + "    push.v self.global\n" + G("String") + "    call.v 1\n") +
    Print(Method(Method(Helper("@@NewArray@@", {N("1"), N("-0"), N("-1")}), "sort"), "join"));
const char* const kNegativeZeroOut = "0\n0\n0\n0\n0;1\n0\n-1,0,1\n";

// Object.freeze of an array: its elements and length are read-only and it
// takes no new element; the store-bound methods that would write throw.
const Code kFrozenArray =
    Set("arr", Helper("@@NewArray@@", {N("1"), N("2"), N("3")})) +
    Drop(Method(G("Object"), "freeze", {G("arr")})) + Print(Method(G("Object"), "isFrozen", {G("arr")})) +
    SetIndex(G("arr"), "0", N("9")) + SetIndex(G("arr"), "5", N("9")) + SetMember(G("arr"), "length", N("0")) +
    Print(Method(G("arr"), "join")) + Print(Member(G("arr"), "length")) +
    TryPrintCatch(Drop(Method(G("arr"), "push", {N("4")})), "push") +
    TryPrintCatch(Drop(Method(G("arr"), "unshift", {N("4")})), "unshift") +
    TryPrintCatch(Drop(Method(G("arr"), "sort")), "sort") + TryPrintCatch(Drop(Method(G("arr"), "pop")), "pop") +
    Print(Method(G("arr"), "join")) +
    // A sealed array's elements stay writable; it takes no new element.
    Set("sealed", Helper("@@NewArray@@", {N("1"), N("2")})) +
    Drop(Method(G("Object"), "seal", {G("sealed")})) + SetIndex(G("sealed"), "0", N("7")) +
    SetIndex(G("sealed"), "2", N("7")) + Print(Method(G("sealed"), "join")) +
    // unshift's elements are writable as every other element.
    Set("u", Helper("@@NewArray@@", {N("1")})) + Drop(Method(G("u"), "unshift", {N("0")})) +
    SetIndex(G("u"), "0", N("5")) + Print(Method(G("u"), "join")) + Print(S("after"));
const char* const kFrozenArrayOut =
    "true\n1,2,3\n3\n"
    "TypeError: Cannot add property 3, object is not extensible\n"
    "TypeError: Cannot add property 3, object is not extensible\n"
    "TypeError: Cannot assign to read only property '0' of object\n"
    "TypeError: Trying to delete a non-configurable variable in a strict mode script.\n"
    "1,2,3\n7,2\n5,1\nafter\n";

TEST(ObjectRuntimeEdges, NegativeZeroHasTheTextOfZero) {
  SRunResult run = RunText(RoomGame(kNegativeZero));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kNegativeZeroOut) << run.err;
}

TEST(ObjectRuntimeEdges, AFrozenArrayRefusesWrites) {
  SRunResult run = RunText(RoomGame(kFrozenArray));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kFrozenArrayOut) << run.err;
}

// The same games in the other compilers' code shapes.
TEST(ObjectRuntimeEdges, OtherCodeShapesGiveTheSame) {
  SRunResult run = RunText(RoomGame(kNegativeZero + kFrozenArray, "shapes other\n"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(kNegativeZeroOut) + kFrozenArrayOut) << run.err;
}

// A script that, once armed, empties global.arr and answers 990: as the
// valueOf of an argument and as a callback. (Every script's top-level code
// also runs once at start, unarmed.)
const Code kEmpties =
    "global_init\n" + SetGlobal("armed", N("0")) + "end\n"
    "script empties\n"
    "  push.v global.armed\n  conv.v.b\n  bf skip\n" +
    SetMember("  push.v global.arr\n", "length", N("0")) + N("990") + "  ret.v\n"
    "skip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";

// global.arr = self.arr = 1,000 one-letter texts.
Code Fresh() {
  return SetGlobal("arr", Method(S(std::string(1000, 'a')), "split", {S("")})) +
         Set("arr", "    push.v global.arr\n");
}

TEST(ObjectRuntimeEdges, ArrayMethodsReadTheArrayAfterScriptRan) {
  const Code arg = G("arg");
  const Code empties = G("empties");
  struct SCall {
    std::string method;
    std::vector<Code> args;
    bool printLength;  // print the array's length after, not the result
  };
  const std::vector<SCall> calls = {
      {"indexOf", {N("1"), arg}, false},        {"lastIndexOf", {N("999"), arg}, false},
      {"slice", {arg}, true},                   {"splice", {arg, N("2")}, true},
      {"forEach", {empties}, true},             {"map", {empties}, true},
      {"every", {empties}, false},              {"some", {empties}, false},
      {"reduce", {empties}, false},             {"reduceRight", {empties}, false},
  };
  Code body = Set("empties", ScriptRef(0)) + Set("arg", Helper("@@NewObject@@", {})) +
              SetMember(arg, "valueOf", empties) + SetGlobal("armed", N("1"));
  for (const SCall& c : calls) {
    body += Fresh();
    body += c.printLength ? Drop(Method(G("arr"), c.method, c.args)) + Print(Member(G("arr"), "length"))
                          : Print(Method(G("arr"), c.method, c.args));
  }
  // filter keeps the element its callback saw; sort's comparison that empties
  // the array ends the sort with a TypeError.
  body += Fresh() + Print(Method(Method(G("arr"), "filter", {empties}), "join")) + Fresh() +
          TryPrintCatch(Drop(Method(G("arr"), "sort", {empties})), "sort") + Print(S("after"));
  SRunResult run = RunText(RoomGame(body, kEmpties));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "-1\n-1\n0\n998\n0\n0\ntrue\ntrue\n990\n990\na\n"
            "TypeError: Could not convert array entry to string in call to Array.prototype.sort.\nafter\n")
      << run.err;
}

// Time values past the clipped range have no ISO text: a RangeError; the
// range's own ends have one.
TEST(ObjectRuntimeEdges, HugeTimeValuesAreRangeErrors) {
  Code body;
  int label = 0;
  for (const char* t : {"1e308", "8.64e15", "-8.64e15", "8640000000000001", "-1e300"})
    body += TryPrintCatch(Print(Method(New("Date", {N(t)}), "toISOString")), "t" + std::to_string(label++));
  body += Print(S("after"));
  SRunResult run = RunText(RoomGame(body));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "RangeError: Invalid time value\n+275760-09-13T00:00:00.000Z\n-271821-04-20T00:00:00.000Z\n"
            "RangeError: Invalid time value\nRangeError: Invalid time value\nafter\n")
      << run.err;
}

// apply spreads at most its limit of arguments: a longer array-like is a
// RangeError before any element is read, in bounded memory.
TEST(ObjectRuntimeEdges, ApplyRefusesAHugeArgumentList) {
  const Code math = G("Math");
  const Code body =
      TryPrintCatch(Print(Method(Member(math, "max"), "apply",
                                 {"    push.v self.undefined\n", Helper("@@NewObject@@", {S("length"), N("4294967295")})})),
                    "huge") +
      Print(Method(Member(math, "max"), "apply",
                   {"    push.v self.undefined\n",
                    Helper("@@NewObject@@", {S("length"), N("3"), S("0"), N("1"), S("1"), N("7"), S("2"), N("2")})})) +
      Print(S("after"));
  SRunResult run = RunText(RoomGame(body));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "RangeError: Too many arguments in function call\n7\nafter\n") << run.err;
  if (PlainRunsLeftOut()) return;
  const SRunResult plain = RunForPeak(::Game(RoomGame(body)), 1);
  EXPECT_EQ(plain.out, run.out) << plain.err;
  EXPECT_LT(plain.maxRssKb, 1024L * 1024L) << "kB";
}

// A script reference made of a number that is no index (the game's own
// arithmetic can make one) names no script: the helper's plain number, and
// the game goes on; the numbers round a real script's name it, and those
// just past the scripts' range do not.
TEST(ObjectRuntimeEdges, AScriptReferenceOfNoIndexNamesNoScript) {
  const Code nan = N("0") + N("0") + "    div.v.v\n";
  const Code infinity = N("1e308") + N("10") + "    mul.v.v\n";
  const Code minusInfinity = N("-1e308") + N("10") + "    mul.v.v\n";
  const std::vector<Code> numbers = {
      nan,
      infinity,
      minusInfinity,
      N("1e300"),
      N("-1e300"),
      N("9.3e18"),
      "    push.l 9223372036854775807\n    conv.l.v\n",
      "    push.l -9223372036854775808\n    conv.l.v\n",
      "    push.i -2147483648\n    conv.i.v\n",
      N("99999.5"),
      N("100000.75"),
      N("100001"),
      N("2147583648"),
      S("100000"),
  };
  Code body;
  for (const Code& number : numbers)
    body += Print(Helper("@@typeof@@", {number + "    call.i \"@@script_ref@@\" 1\n"}));
  body += Print(CallValue(Helper("@@NewObject@@", {}), ScriptRef(0), {})) + Print(S("after"));
  const Code game = "script s\n" + N("7") + "    ret.v\nend\n";
  SRunResult run = RunText(RoomGame(body, game));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "number\nnumber\nnumber\nnumber\nnumber\nnumber\nnumber\nnumber\nnumber\nnumber\nfunction\nnumber\n"
            "number\nnumber\n7\nafter\n")
      << run.err;
}

// A method called on a text (this a primitive, made into an object for the
// call) and a script's function value called with a text as this, 2,000
// times a step each, the text made afresh (1,000 characters): each call
// gives its this value back (the object made of it holds its own copy), so
// that the game's peak after three steps is its peak after one, where
// every call kept its text before. The peaks are the plain runner's; the
// sanitizers check the same game of 10 calls a step for two steps (a this
// value not given back, or given back twice, shows at its first call).
Code TextAsThisGame(int calls) {
  const Code text = N("500") + S("ab") + "    call.i string_repeat 2\n";
  const Code both = Drop(Method(text, "concat", {S("y")})) + Drop(CallValue(text, G("f"), {}));
  const Code step = SetGlobal("n", N("0")) + "turn:\n    push.v global.n\n" + N(std::to_string(calls)) +
                    "    cmp.v.v lt\n    bf done\n" + both + SetGlobal("n", "    push.v global.n\n" + N("1") + "    add.v.v\n") +
                    "    b turn\ndone:\n";
  return "window 640 480 0x8000\nglobal_init\n    b start\n" + G("prototype") + "    popz.v\n" + G("elements") +
         "    popz.v\nstart:\nend\nscript s\n" + N("1") + "    ret.v\nend\nobject o\n  event create\n" +
         Set("f", ScriptRef(0)) + "  end\n  event step\n" + step + "  end\nend\nroom r\n  instance o 0 0\nend\n";
}

TEST(ObjectRuntimeEdges, ATextAsThisIsGivenBackByEachCall) {
  const SRunResult checked = RunChecked(::Game(TextAsThisGame(10)), 2);
  EXPECT_EQ(checked.status, 0) << checked.err.substr(0, 3000);
  if (PlainRunsLeftOut()) return;
  const Code game = TextAsThisGame(2000);
  long peak[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const SRunResult run = RunForPeak(::Game(game), k ? 3 : 1);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    peak[k] = run.maxRssKb;
  }
  EXPECT_LT(peak[1] - peak[0], 2048L) << "KiB: one step " << peak[0] << ", three " << peak[1];
}

}  }  // namespace
