// For-in loops whose body catches an exception, through the vantor binary
// under the sanitizers: the walk lives as long as something its level keeps
// reaches it, so a catch or a finally block inside the loop's own level
// never ends it. The loop's iterator lies where compilers put it: in a
// local (stored after "@@ForInIterator@@", read back before each
// "@@ForInIteratorGetNext@@") or on the stack under the body. The throw
// comes from the body, from a called function, from a getter or from a
// map callback; the catch is a catch block or a finally block that goes
// on with the next name; walks of 3 and of 5,000 names, nested walks whose
// inner body catches, plainly and with a collection at every chance
// (VANTOR_GC_STRESS). Every name is walked. The expected lines are node's
// answers for the same program in JavaScript (kTwin).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using Code = std::string;

// The JavaScript twin of the game below (node prints what the game does).
[[maybe_unused]] const char* const kTwin = R"(
function thrower(v) { throw v; }
var g = { get p() { throw "g"; } };
var big = []; for (var i = 0; i < 5000; i++) big[i] = i;
var small = {p: 1, q: 2, r: 3};
var throws = [function (k) { throw k; }, function (k) { thrower(k); }, function (k) { g.p; },
              function (k) { [1].map(thrower); }];
for (var layout = 0; layout < 2; layout++)
  for (var size = 0; size < 2; size++)
    for (var t = 0; t < 4; t++) {
      var o = size ? big : small, s = size ? 0 : "";
      for (var k in o) { try { throws[t](k); } catch (e) {} s += size ? k.length : k; }
      console.log(String(s));
      s = size ? 0 : "";
      for (var k in o) { try { throws[t](k); } finally { s += size ? k.length : k; continue; } }
      console.log(String(s));
    }
var s = "";
for (var a in small) for (var b in {x: 1, y: 2}) { try { thrower(a); } catch (e) {} s += a + b; }
console.log(s);
)";
const char* const kSmall = "pqr";
const char* const kBig = "18890";  // the lengths of "0" .. "4999" added up
const char* const kNested = "pxpyqxqyrxry";

Code Helper0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }
Code Hook(const std::string& catchLabel, const std::string& finallyLabel) {
  auto offset = [](const std::string& l) { return l.empty() ? "    push.i -1\n    conv.i.v\n" : "    push.i @" + l + "\n    conv.i.v\n"; };
  return offset(finallyLabel) + offset(catchLabel) + "    call.i \"@@try_hook@@\" 2\n    popz.v\n";
}
// try { body } catch (e) {}
Code TryCatch(const Code& body, const std::string& label) {
  return Hook(label, "") + body + Helper0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n    popz.v\n" +
         Helper0("@@try_unhook@@") + Helper0("@@finish_catch@@") + label + "_end:\n";
}
// try { body } finally { fin } where fin ends by a continue (a branch to
// loop): the exception's copy of the block takes the thrown value off.
Code TryFinallyContinue(const Code& body, const Code& fin, const std::string& label, const std::string& loop) {
  return Hook("", label) + body + Helper0("@@try_unhook@@") + fin + "    b " + loop + "\n" + label + ":\n    popz.v\n" +
         Helper0("@@try_unhook@@") + fin + "    b " + loop + "\n";
}

// Where the throw comes from, given the name k.
struct SThrow {
  const char* name;
  Code (*code)(const Code& k);
};
const std::vector<SThrow>& Throws() {
  static const std::vector<SThrow> throws = {
      {"body", [](const Code& k) { return Drop(Call("\"@@throw@@\"", {k})); }},
      {"function", [](const Code& k) { return Drop(Call("thrower", {k})); }},
      {"getter", [](const Code&) { return Drop(Var("global.g") + "    push.v objvalue.p\n"); }},
      {"map", [](const Code&) {
         return Drop(Var("global.f") + Var("global.one") + "    dup.v 0\n    push.v objvalue.map\n    call.v 1\n");
       }},
  };
  return throws;
}

Code Print1(const Code& value) { return Call("show_debug_message", {Call("string", {value})}) + "    popz.v\n"; }
Code Append(const std::string& to, const Code& what) { return Store(to, Var(to) + what + "    add.v.v\n"); }

// The create event's code: every case of a layout, one line each (the
// walks of 5,000 names only with big).
Code Cases(ELayout layout, bool big) {
  Code code;
  int n = 0;
  for (const char* size : {"global.small", "global.big"}) {
    const bool walkOfBig = std::string(size) == "global.big";
    if (walkOfBig && !big) continue;
    for (const SThrow& t : Throws()) {
      for (bool viaFinally : {false, true}) {
        const std::string l = "c" + std::to_string(n++);
        const Code k = Var("local.k" + l);
        // A walk of 5,000 names adds up their lengths (the length of their
        // text joined, without a text copied 5,000 times).
        const Code walked = walkOfBig ? Store("local.s", Var("local.s") + Call("string_length", {k}) + "    add.v.v\n")
                                      : Append("local.s", k);
        const Code body = viaFinally ? TryFinallyContinue(t.code(k), walked, l + "f", l)
                                     : TryCatch(t.code(k), l + "t") + walked;
        code += Store("local.s", walkOfBig ? Num(0) : Str("")) + ForIn(layout, l, Var(size), body);
        code += Print1(Var("local.s"));
      }
    }
  }
  return code;
}

Code Nested(ELayout layout) {
  const Code inner = TryCatch(Drop(Call("thrower", {Var("local.kna")})), "nt") +
                     Append("local.s", Var("local.kna") + Var("local.knb") + "    add.v.v\n");
  return Store("local.s", Str("")) + ForIn(layout, "na", Var("global.small"), ForIn(layout, "nb", Var("global.xy"), inner)) +
         Print1(Var("local.s"));
}

// An array of 5,000 numbers, made whole (the walk lists the elements an
// array was made with).
Code BigArray() {
  Code code;
  for (int i = 0; i < 5000; ++i) code += "    push.i " + std::to_string(i) + "\n    conv.i.v\n";
  return code + "    call.i \"@@NewArray@@\" 5000\n";
}

std::string CatchGame(ELayout layout, bool big) {
  const Code guard = Var("global.go") + Num(0) + "    cmp.v.v gt\n    bf unarmed\n";
  const Code scripts =
      "script thrower\n" + guard + Drop(Call("\"@@throw@@\"", {"    push.v self.argument0\n"})) + "unarmed:\n" + Num(0) +
      "    ret.v\nend\n" + "script getter\n" + guard + Drop(Call("\"@@throw@@\"", {Str("g")})) + "unarmed:\n" + Num(0) +
      "    ret.v\nend\n";
  auto ref = [](int index) {
    return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
  };
  const Code setup =
      Store("global.go", Num(1)) + Store("global.f", ref(0)) +
      Store("global.g", ref(1) + ref(1) + "    call.i \"@@NewProperty@@\" 2\n" + Str("p") + "    call.i \"@@NewObject@@\" 2\n") +
      Store("global.one", Num(1) + "    call.i \"@@NewArray@@\" 1\n") +
      Store("global.small", Num(3) + Str("r") + Num(2) + Str("q") + Num(1) + Str("p") + "    call.i \"@@NewObject@@\" 6\n") +
      Store("global.xy", Num(2) + Str("y") + Num(1) + Str("x") + "    call.i \"@@NewObject@@\" 4\n") +
      Store("global.big", BigArray());
  return "window 640 480 0x8000\nglobal_init\n" + Store("global.go", Num(0)) + "end\n" + scripts +
         "object drv\n  event create\n" + setup + Cases(layout, big) + Nested(layout) +
         "  end\nend\nroom r\n  instance drv 0 0\nend\n";
}

std::string Expected(bool big) {
  std::string out;
  for (const char* line : {kSmall, kBig})
    for (size_t t = 0; t < Throws().size() * 2 && (big || line == kSmall); ++t) out += std::string(line) + "\n";
  return out + kNested + "\n";
}

// Every case in one game a layout, plainly and with a collection at every
// chance (the walks of 3 names; a collection over the 5,000 elements at
// every chance of 5,000 throws would take minutes); no run leaks.
TEST(ForInCatches, EveryNameIsWalkedWhateverCatchesInTheBody) {
  for (const ELayout layout : {ELayout::Local, ELayout::Stack}) {
    for (const bool stress : {false, true}) {
      SCOPED_TRACE(std::string(layout == ELayout::Local ? "local" : "stack") + (stress ? ", stress" : ""));
      CTempFolder folder;
      WriteBytes(folder.File("game.ios"), Game(CatchGame(layout, !stress)));
      const SRunResult run = RunVantor(folder, {"--max-frames", "1", "--no-frame-limit", folder.File("game.ios")}, 0,
                                       {{"VANTOR_GC_STRESS", stress ? "1" : ""}});
      EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
      EXPECT_EQ(run.out, Expected(!stress)) << run.err.substr(0, 3000);
    }
  }
}

}  }  // namespace
