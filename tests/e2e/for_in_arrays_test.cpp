// For-in over arrays of the object runtime that grew or shrank after they
// were made, through the vantor binary. The walk lists an array's
// enumerable elements: those an array literal was made with (flags 7).
// Elements written later through the element store (push, an index past
// the end, splice's moves and items, a concat result) are writable and
// configurable but not enumerable, so the walk, like Object.keys and
// JSON.stringify, passes them by; unshift's new elements keep the flags of
// the values given (none). An element deleted during the walk is not
// listed. The iterator lies in a local or on the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using Code = std::string;

// The JavaScript twin of the game below. node lists every element of a
// grown array ("0,1,2" for push and splice, "0,1,3" for the index past the
// end, "0,1,2" for unshift and concat); this runtime lists the enumerable
// ones (kCases' expected lines).
[[maybe_unused]] const char* const kTwin = R"(
var ways = [function (a) {}, function (a) { a.push(3); }, function (a) { a[3] = 9; },
            function (a) { a.length = 4; }, function (a) { a.splice(1, 0, 9); },
            function (a) { a.unshift(0); }, function (a) { return a.concat([3]); }];
for (var layout = 0; layout < 2; layout++) {
  for (var w = 0; w < ways.length; w++) {
    var a = [1, 2], out = [];
    a = ways[w](a) || a;
    for (var k in a) out.push(k);
    console.log(out.join(","));
  }
  var b = [1, 2, 3], out = [];
  for (var k in b) { if (k == "0") delete b[2]; out.push(k); }
  console.log(out.join(","));
  var c = [1, 2], out = [];
  for (var k in c) { c.push(5); out.push(k); }
  console.log(out.join(","));
}
)";

// object.method(args...): the arguments last first, this, then the function.
Code Method(const Code& object, const std::string& method, const std::vector<Code>& args) {
  Code code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + object + object + "    push.v objvalue." + method + "\n    call.v " + std::to_string(args.size()) + "\n";
}
Code Literal(const std::vector<double>& values) {
  Code code;
  for (auto it = values.rbegin(); it != values.rend(); ++it) code += Num(*it);
  return code + "    call.i \"@@NewArray@@\" " + std::to_string(values.size()) + "\n";
}
Code SetElement(const Code& array, double index, const Code& value) {
  return value + Num(index) + array + "    pop.v.v member.k\n";
}

// The names walked, joined by commas, as one line.
Code PrintJoined() {
  return Call("show_debug_message", {Method(Var("local.out"), "join", {Str(",")})}) + "    popz.v\n";
}
Code Collect(const std::string& label) { return Drop(Method(Var("local.out"), "push", {Var("local.k" + label)})); }

// A way an array [1, 2] changes before the walk: the code that leaves the
// array to walk in local.a, and the names the walk lists.
struct SWay {
  const char* name;
  Code change;
  const char* listed;
};
const std::vector<SWay>& Ways() {
  const Code a = Var("local.a");
  static const std::vector<SWay> ways = {
      {"made", "", "0,1"},
      {"push", Drop(Method(a, "push", {Num(3)})), "0,1"},
      {"index past the end", SetElement(a, 3, Num(9)), "0,1"},
      {"length set", Num(4) + a + "    pop.v.v objvalue.length\n", "0,1"},
      {"splice", Drop(Method(a, "splice", {Num(1), Num(0), Num(9)})), "0"},
      {"unshift", Drop(Method(a, "unshift", {Num(0)})), "1,2"},
      {"concat", Store("local.a", Method(a, "concat", {Literal({3})})), ""},
  };
  return ways;
}

Code Cases(ELayout layout) {
  Code code;
  int n = 0;
  for (const SWay& way : Ways()) {
    const std::string l = "w" + std::to_string(n++);
    code += Store("local.a", Literal({1, 2})) + way.change + Store("local.out", Literal({})) +
            ForIn(layout, l, Var("local.a"), Collect(l)) + PrintJoined();
  }
  // An element deleted during the walk is not listed.
  const Code deleting = Var("local.kd") + Str("0") + "    cmp.v.v eq\n    bf kept\n" +
                        Num(2) + Var("local.b") + "    pop.v.n member.k\n" + "    popz.v\nkept:\n" + Collect("d");
  code += Store("local.b", Literal({1, 2, 3})) + Store("local.out", Literal({})) +
          ForIn(layout, "d", Var("local.b"), deleting) + PrintJoined();
  // Elements pushed during the walk are not listed.
  const Code pushing = Drop(Method(Var("local.c"), "push", {Num(5)})) + Collect("p");
  code += Store("local.c", Literal({1, 2})) + Store("local.out", Literal({})) +
          ForIn(layout, "p", Var("local.c"), pushing) + PrintJoined();
  return code;
}

std::string ArraysGame(ELayout layout) {
  return "window 640 480 0x8000\nobject drv\n  event create\n" + Cases(layout) +
         "  end\nend\nroom r\n  instance drv 0 0\nend\n";
}

std::string Expected() {
  std::string out;
  for (const SWay& way : Ways()) out += std::string(way.listed) + "\n";
  return out + "0,1\n" + "0,1\n";
}

TEST(ForInArrays, TheWalkListsAnArraysEnumerableElementsHoweverItGrew) {
  for (const ELayout layout : {ELayout::Local, ELayout::Stack}) {
    SCOPED_TRACE(layout == ELayout::Local ? "local" : "stack");
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(ArraysGame(layout)));
    const SRunResult run = RunVantor(folder, {"--max-frames", "1", "--no-frame-limit", folder.File("game.ios")});
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(run.out, Expected()) << run.err.substr(0, 3000);
  }
}

}  }  // namespace
