// Exceptions thrown and caught inside with-blocks and other statements that
// keep state on the stack, in an object-runtime game through the vantor
// binary: a with over the instances of an object (its instance list lives
// beside the stack), a with over an object value, for and repeat loops, a
// switch and plain code, times every way a function is called (directly, by
// a built-in's callback, an accessor, a conversion, script_execute and
// action_execute_script, each of the latter a frame of its own), times
// where its throw is caught: in the function, in the caller inside the
// statement, outside the statement, or nothing thrown. A handler taken in a
// frame that a built-in started leaves the with-blocks of the frames under
// it as they were. The expected lines are node v20's for the same programs
// (a with over instances runs its body for the last made first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using object_code::Call0;
using object_code::Code;
using object_code::Helper;
using object_code::Member;
using object_code::Method;
using object_code::N;
using object_code::Print;
using object_code::S;

Code G(const std::string& name) { return "    push.v global." + name + "\n"; }
Code Set(const std::string& name, const Code& value) { return value + "    pop.v.v global." + name + "\n"; }
Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code Add(const Code& a, const Code& b) { return a + b + "    add.v.v\n"; }
Code Append(const Code& text) { return Set("log", Add(G("log"), text)); }
Code Throw(const Code& value) { return Drop(Helper("@@throw@@", {value})); }
Code ScriptRef(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}
Code NewObject(const std::vector<Code>& namesAndValues) { return Helper("@@NewObject@@", namesAndValues); }
Code NewArray(const std::vector<Code>& values) { return Helper("@@NewArray@@", values); }
Code Define(const std::string& object, const std::string& name, const Code& descriptor) {
  return Drop(Method("    push.v self.Object\n", "defineProperty", {G(object), S(name), descriptor}));
}
// try { body } catch (e) { handler }, e in global.e.
Code TryCatch(const Code& body, const Code& handler, const std::string& label) {
  return "    push.i -1\n    conv.i.v\n    push.i @" + label + "\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
         "    popz.v\n" + body + Call0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n" +
         "    pop.v.v global.e\n" + Call0("@@try_unhook@@") + handler + Call0("@@finish_catch@@") + label + "_end:\n";
}

// A script whose body runs once armed (every script's top-level code also
// runs once at start, unarmed).
Code Script(const std::string& name, const Code& body) {
  return "script " + name + "\n  push.v global.armed\n  conv.v.b\n  bt go\n  push.i 0\n  conv.i.v\n  ret.v\ngo:\n" +
         body + "end\n";
}

// The functions: 0 catches its own throw, 1 throws an object and returns
// nothing, 2 throws nothing. Each notes that it ran.
//   function callee() { log += "f"; try { throw "5" } catch (e) { log += "k" + e } return 0 }
//   function thrower() { log += "f"; throw {t: "x"} }
//   function plain() { log += "f"; return 0 }
const Code kScripts =
    Script("callee", Append(S("f")) + TryCatch(Throw(S("5")), Append(Add(S("k"), G("e"))), "c") + N("0") +
                         "    ret.v\n") +
    Script("thrower", Append(S("f")) + Throw(NewObject({S("t"), S("x")}))) +
    Script("plain", Append(S("f")) + N("0") + "    ret.v\n");

// Where the throw is caught.
enum class EPlacement { Callee, Caller, Outside, None };
struct SPlacement {
  EPlacement placement;
  const char* name;
  int script;
};
const SPlacement kPlacements[] = {{EPlacement::Callee, "callee", 0},
                                  {EPlacement::Caller, "caller", 1},
                                  {EPlacement::Outside, "outside", 1},
                                  {EPlacement::None, "none", 2}};

// A statement that calls script k once, in each way.
struct SForm {
  const char* name;
  Code (*call)(int k);
};
const std::string kHolders[] = {"callee", "thrower", "plain"};
const SForm kForms[] = {
    {"direct", [](int k) { return Drop(Helper(kHolders[k], {N("1")})); }},
    {"map", [](int k) { return Drop(Method(NewArray({N("1")}), "map", {ScriptRef(k)})); }},
    {"forEach", [](int k) { return Drop(Method(NewArray({N("1")}), "forEach", {ScriptRef(k)})); }},
    {"sort comparator", [](int k) { return Drop(Method(NewArray({N("2"), N("1")}), "sort", {ScriptRef(k)})); }},
    {"replace", [](int k) { return Drop(Method(S("ab"), "replace", {S("b"), ScriptRef(k)})); }},
    {"getter", [](int k) { return Drop(Member(G("get_" + kHolders[k]), "q")); }},
    {"setter", [](int k) { return N("1") + G("set_" + kHolders[k]) + "    pop.v.v objvalue.q\n"; }},
    {"valueOf", [](int k) { return Drop(G("val_" + kHolders[k]) + N("1") + "    mul.v.v imm 0x100\n"); }},
    {"toString", [](int k) { return Drop(Method(NewArray({G("str_" + kHolders[k])}), "join")); }},
    {"script_execute of a reference", [](int k) { return Drop(ScriptRef(k) + "    call.i script_execute 1\n"); }},
    {"script_execute of an index", [](int k) { return Drop(N(std::to_string(k)) + "    call.i script_execute 1\n"); }},
    {"action_execute_script",
     [](int k) { return Drop(Helper("action_execute_script", {N(std::to_string(k)), N("0"), N("0"), N("0"), N("0"), N("0")})); }},
};
// The accessor and conversion objects of each script, made once.
Code Holders() {
  Code out;
  for (int k = 0; k < 3; ++k) {
    const std::string& h = kHolders[k];
    out += Set("get_" + h, NewObject({})) + Define("get_" + h, "q", NewObject({S("get"), ScriptRef(k)})) +
           Set("set_" + h, NewObject({})) + Define("set_" + h, "q", NewObject({S("set"), ScriptRef(k)})) +
           Set("val_" + h, NewObject({S("valueOf"), ScriptRef(k)})) +
           Set("str_" + h, NewObject({S("toString"), ScriptRef(k)}));
  }
  return out;
}

// The statements the body runs in; the self the body runs with, each time.
struct SContext {
  const char* name;
  Code (*wrap)(const Code& body, const std::string& label);
  std::vector<std::string> selves;
};
const SContext kContexts[] = {
    {"with instances",
     [](const Code& body, const std::string& l) {
       return "    push.i 0\n    pushenv " + l + "_end\n" + l + "_body:\n" + body + l + "_end:\n    popenv " + l +
              "_body\n";
     },
     {"w3", "w2", "w1"}},
    {"with value",
     [](const Code& body, const std::string& l) {
       return G("ov") + "    pushenv value " + l + "_end\n" + l + "_body:\n" + body + l + "_end:\n    popenv " + l +
              "_body\n";
     },
     {"ov"}},
    {"for",
     [](const Code& body, const std::string& l) {
       return Set("i", N("0")) + l + ":\n" + G("i") + N("3") + "    cmp.v.v lt\n    bf " + l + "_out\n" + body +
              Set("i", Add(G("i"), N("1"))) + "    b " + l + "\n" + l + "_out:\n";
     },
     {"ctl", "ctl", "ctl"}},
    {"repeat",
     [](const Code& body, const std::string& l) {
       return "    push.i 3\n" + l + ":\n    dup.i 0\n    push.i 0\n    cmp.i.i gt\n    bf " + l + "_end\n" + body +
              "    push.i 1\n    sub.i.i\n    b " + l + "\n" + l + "_end:\n    popz.i\n";
     },
     {"ctl", "ctl", "ctl"}},
    {"switch",
     [](const Code& body, const std::string& l) {
       return N("1") + "    dup.v 0\n" + N("1") + "    cmp.v.v eq\n    bt " + l + "_1\n    b " + l + "_end\n" + l +
              "_1:\n" + body + l + "_end:\n    popz.v\n";
     },
     {"ctl"}},
    {"top level", [](const Code& body, const std::string&) { return body; }, {"ctl"}},
};

// log = ""; context { log += p + ":"; [try {] call; log += "a" [} catch (e) { log += "c" + e.t }]; log += ";" }
// (or the try around the whole statement); then the case's line with self's
// p and the instances a with-block walks afterwards.
Code Case(const std::string& line, const SContext& context, const SForm& form, const SPlacement& p,
          const std::string& label) {
  const Code caught = Append(Add(S("c"), Member(G("e"), "t")));
  Code call = form.call(p.script) + Append(S("a"));
  if (p.placement == EPlacement::Caller) call = TryCatch(call, caught, label + "c");
  const Code body = Append(Add("    push.v self.p\n", S(":"))) + call + Append(S(";"));
  Code statement = context.wrap(body, label + "s");
  if (p.placement == EPlacement::Outside) statement = TryCatch(statement, caught, label + "o");
  const Code walk = Set("wn", S("")) + kContexts[0].wrap(Set("wn", Add(G("wn"), "    push.v self.p\n")), label + "w");
  return Set("log", S("")) + statement + walk +
         Print(Add(Add(Add(Add(Add(S(line + " "), G("log")), S(" ")), "    push.v self.p\n"), S(" ")), G("wn")));
}

std::string Expected(const SContext& context, const SPlacement& p) {
  std::string log;
  for (const std::string& self : context.selves) {
    switch (p.placement) {
      case EPlacement::Callee: log += self + ":fk5a;"; break;
      case EPlacement::Caller: log += self + ":fcx;"; break;
      case EPlacement::None: log += self + ":fa;"; break;
      case EPlacement::Outside: return self + ":fcx";  // the first call leaves the statement
    }
  }
  return log;
}

// The room's code (on the global object, where the constructors are) makes
// the objects; the controller's step runs the cases with itself as self.
Code GameText(const Code& header, const Code& cases, const Code& moreScripts = "") {
  auto instance = [](const std::string& p) {
    return "  instance obj_w 0 0\n  instance_code\n" + S(p) + "    pop.v.v self.p\n" + N("0") + "    pop.v.v self.n\n  end\n";
  };
  return header + "global_init\n" + Set("armed", N("0")) + "end\n" + kScripts + moreScripts +
         "object obj_w\nend\nobject ctl\n  event step\n" + S("ctl") + "    pop.v.v self.p\n" + N("0") +
         "    pop.v.v self.n\n" + Set("armed", N("1")) +
         cases + Print(S("done")) + "  end\nend\nwindow 640 480 0x8000\nroom r\n" + instance("w1") + instance("w2") +
         instance("w3") + "  instance ctl 0 0\n  creation_code\n" + Set("ov", NewObject({S("p"), S("ov")})) +
         Holders() + "  end\nend\n";
}

SRunResult RunText(const Code& text) {
  CTempFolder folder;
  return RunGame(folder, ::Game(text), {}, 1);
}

// The run's output line by line against the expected, each line that
// differs shown with its expected text.
void ExpectLines(const SRunResult& run, const std::string& expected) {
  EXPECT_EQ(run.status, 0) << run.err;
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  const std::vector<std::string> got = lines(run.out), want = lines(expected);
  int shown = 0;
  for (size_t k = 0; k < want.size() && shown < 12; ++k) {
    const std::string line = k < got.size() ? got[k] : "(no line)";
    if (line != want[k]) {
      ADD_FAILURE() << "line " << k + 1 << ": " << line << "\n  expected: " << want[k];
      ++shown;
    }
  }
  EXPECT_EQ(got.size(), want.size()) << run.out.substr(0, 2000);
}

TEST(WithExceptions, EveryStatementTimesEveryCallTimesEveryCatch) {
  Code cases;
  std::string expected;
  int n = 0;
  for (const SContext& context : kContexts)
    for (const SForm& form : kForms)
      for (const SPlacement& p : kPlacements) {
        const std::string line = std::string(context.name) + ", " + form.name + ", " + p.name;
        cases += Case(line, context, form, p, "k" + std::to_string(n++));
        expected += line + " " + Expected(context, p) + " ctl w3w2w1\n";
      }
  ExpectLines(RunText(GameText("", cases)), expected + "done\n");
}

// A with over three instances whose body has a built-in call a function
// that throws and catches its own exception: the lists of the instances
// still to run stay (a string made later took the freed list's place), and
// the same through action_execute_script of a function that catches an
// object and returns nothing (which read a freed list as instances).
//   function f1(a) { try { throw 5 } catch (e1) {} return "ok" }
//   function f2() { try { throw {t: "x"} } catch (e2) {} }
//   with (obj_w) { var m7 = [1, 2, 3].map(f1); glog.push("m7:" + m7.join()) }
//   with (obj_w) { action_execute_script(f2, ...); glog.push("a:" + p) }
//   var wn = ""; with (obj_w) { wn = wn + p + "=" + n + ";" }
//   glog.push("end:" + this.n + "," + ga.n + "," + gb.n + "," + wn)
TEST(WithExceptions, ACallbackCatchingItsThrowKeepsTheWithOverInstances) {
  auto join = [](const Code& a, const Code& b) { return a + b + "    add.v.v imm 0x100\n"; };
  auto push = [](const Code& value) { return Drop(Method(G("glog"), "push", {value})); };
  auto with = [](const Code& body, const std::string& l) {
    return "    push.i 0\n    pushenv " + l + "_end\n" + l + "_body:\n" + body + l + "_end:\n    popenv " + l + "_body\n";
  };
  const Code scripts = Script("f1", TryCatch(Throw(N("5")), "", "c") + S("ok") + "    ret.v\n") +
                       Script("f2", TryCatch(Throw(NewObject({S("t"), S("x")})), "", "c"));
  const Code mapped = Set("m7", Method(NewArray({N("1"), N("2"), N("3")}), "map", {ScriptRef(3)}));
  const Code acted = Drop(Helper("action_execute_script", {N("4"), N("0"), N("0"), N("0"), N("0"), N("0")}));
  const Code body =
      Set("glog", NewArray({})) + Set("ga", NewObject({S("n"), N("0")})) + Set("gb", NewObject({S("n"), N("0")})) +
      with(mapped + push(join(S("m7:"), Method(G("m7"), "join"))), "m") +
      with(acted + push(join(S("a:"), "    push.v self.p\n")), "a") + Set("wn", S("")) +
      with(Set("wn", join(join(join(join(G("wn"), "    push.v self.p\n"), S("=")), "    push.v self.n\n"), S(";"))),
           "w") +
      push(join(join(join(join(join(join(join(S("end:"), "    push.v self.n\n"), S(",")), Member(G("ga"), "n")), S(",")),
                          Member(G("gb"), "n")),
                     S(",")),
                G("wn"))) +
      Print(Method(G("glog"), "join", {S("\\n")}));
  const std::string expected =
      "m7:ok,ok,ok\nm7:ok,ok,ok\nm7:ok,ok,ok\na:w3\na:w2\na:w1\nend:0,0,0,w3=0;w2=0;w1=0;\ndone\n";
  for (const char* header : {"", "shapes other\n"}) {
    SCOPED_TRACE(header);
    ExpectLines(RunText(GameText(header, body, scripts)), expected);
  }
}

}  }  // namespace
