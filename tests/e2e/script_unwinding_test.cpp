// Script exceptions thrown by script functions that built-ins call (array
// callbacks, text conversions, getters and setters), several frames and
// script levels deep, caught at the outermost level or on the way, or
// passing a finally: the game goes on, and the level that takes the
// exception sees its own arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using Code = std::string;

Code S(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
Code N(const std::string& number) { return "    push.d " + number + "\n    conv.d.v\n"; }
Code G(const std::string& name) { return "    push.v global." + name + "\n"; }
Code Arg0() { return "    push.v argument.$0\n"; }
Code Member(const Code& object, const std::string& name) { return object + "    push.v objvalue." + name + "\n"; }
Code Reversed(const std::vector<Code>& args) {
  Code out;
  for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
  return out;
}
Code Method(const Code& object, const std::string& name, const std::vector<Code>& args = {}) {
  return Reversed(args) + object + "    dup.v 0\n    push.v objvalue." + name + "\n    call.v " +
         std::to_string(args.size()) + "\n";
}
Code Call(const std::string& name, const std::vector<Code>& args) {
  return Reversed(args) + "    call.i \"" + name + "\" " + std::to_string(args.size()) + "\n";
}
Code Print(const Code& value) { return value + "    call.i \"$PRINT\" 1\n    popz.v\n"; }
Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code SetMember(const Code& object, const std::string& name, const Code& value) {
  return value + object + "    pop.v.v objvalue." + name + "\n";
}
Code SetGlobal(const std::string& name, const Code& value) { return value + "    pop.v.v global." + name + "\n"; }
Code Call0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }
// try { body } catch (e) { print "caught " + e }.
Code TryPrintCatch(const Code& body, const std::string& label) {
  return "    push.i -1\n    conv.i.v\n    push.i @" + label + "\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
         "    popz.v\n" + body + Call0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n" +
         "    pop.v.v global.e\n" + Call0("@@try_unhook@@") + Print(S("caught ") + G("e") + "    add.v.v\n") +
         Call0("@@finish_catch@@") + label + "_end:\n";
}
Code ScriptRef(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}
// A script whose body runs once armed (every script's top-level code also
// runs once at start) and which returns value.
Code Script(const std::string& name, const Code& body, const Code& value) {
  return "script " + name + "\n  push.v global.armed\n  conv.v.b\n  bf skip\n" + body + value +
         "  ret.v\nskip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";
}

const Code kScripts =
    "global_init\n" + SetGlobal("armed", N("0")) + "end\n" +
    Script("thrower", Drop(Call("@@throw@@", {S("boom")})), N("0")) +                                   // 0
    Script("ident", "", Arg0()) +                                                                         // 1
    // Calls map with the thrower from a script level with two arguments.
    Script("mapper", Drop(Method(G("arr"), "map", {G("fThrow")})), Arg0()) +                            // 2
    // A script function that forEach calls, which calls mapper.
    Script("viaForEach", Drop(Method(G("arr"), "forEach", {G("fMapper")})), Arg0()) +                   // 3
    Script("sorter", Drop(Method(G("arr"), "sort", {G("fThrow")})), Arg0()) +                           // 4
    // Catches what map's callback threw, then returns its argument.
    Script("catcher", TryPrintCatch(Drop(Method(G("arr"), "map", {G("fThrow")})), "inner"), Arg0()) + // 5
    Script("viaCatcher", Drop(Method(G("arr"), "forEach", {G("fCatcher")})), Arg0()) +                 // 6
    Script("joiner", Drop(Method(G("arr"), "join", {G("badText")})), Arg0()) +                          // 7
    Script("getter", Drop(Member(G("held"), "p")), Arg0()) +                                            // 8
    Script("reducer", Drop(Method(G("arr"), "reduce", {G("fThrow")})), Arg0()) +                        // 9
    Script("filterer", Drop(Method(G("arr"), "filter", {G("fViaForEach")})), Arg0()) +                 // 10
    // Catches what the getter level let through, then returns its own argument.
    Script("guarded", TryPrintCatch(Drop(Call("getter", {S("p"), S("q")})), "guard"), Arg0()) +       // 11
    Script("setter", SetMember(G("held"), "s", N("5")), Arg0()) +                                      // 12
    Script("texter", Drop(Call("string", {G("badText")})), Arg0()) +                                   // 13
    // try { mapper("p", "q") } finally { print "finally" }
    Script("withFinally",
           "    push.i @fin\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
           "    popz.v\n" + Drop(Call("mapper", {S("p"), S("q")})) + Call0("@@try_unhook@@") + "fin:\n" +
               Call0("@@try_unhook@@") + Print(S("finally")) + Call0("@@finish_finally@@"),
           Arg0());                                                                                   // 14

Code Game(const Code& cases, bool otherShapes) {
  Code setup = SetGlobal("fThrow", ScriptRef(0)) + SetGlobal("fMapper", ScriptRef(2)) +
               SetGlobal("fViaForEach", ScriptRef(3)) + SetGlobal("fCatcher", ScriptRef(5)) +
               SetGlobal("arr", Call("@@NewArray@@", {N("1"), N("2"), N("3")})) +
               SetGlobal("badText", Call("@@NewObject@@", {S("toString"), G("fThrow")})) +
               SetGlobal("held", Call("@@NewObject@@", {})) +
               Drop(Method("    push.v self.Object\n", "defineProperty",
                           {G("held"), S("p"), Call("@@NewObject@@", {S("get"), G("fThrow")})})) +
               Drop(Method("    push.v self.Object\n", "defineProperty",
                           {G("held"), S("s"), Call("@@NewObject@@", {S("set"), G("fThrow")})})) +
               SetGlobal("armed", N("1"));
  return Code(otherShapes ? "shapes other\n" : "") + kScripts +
         "window 640 480 0x8000\nroom r\n  creation_code\n" + setup + cases + "  end\nend\n";
}

struct SCase {
  const char* name;
  Code body;
  const char* out;
};

// Each case throws "boom" through a built-in from inside the script level
// it calls (two arguments, "p" and "q"), then calls a script that reads its
// argument and maps the array with a script function. (A sort left by an
// exception may have moved elements: the array is printed sorted.)
std::vector<SCase> Cases() {
  const std::vector<Code> pq = {S("p"), S("q")};
  const Code after = Print(Call("ident", {S("next")})) + Print(Method(Method(Method(G("arr"), "map", {ScriptRef(1)}), "sort"), "join"));
  return {
      {"map callback", TryPrintCatch(Print(Call("mapper", pq)), "a") + after, "caught boom\nnext\n1,2,3\n"},
      {"forEach, script, map", TryPrintCatch(Print(Call("viaForEach", pq)), "b") + after, "caught boom\nnext\n1,2,3\n"},
      {"sort comparison", TryPrintCatch(Print(Call("sorter", pq)), "c") + after, "caught boom\nnext\n1,2,3\n"},
      {"reduce callback", TryPrintCatch(Print(Call("reducer", pq)), "d") + after, "caught boom\nnext\n1,2,3\n"},
      {"filter, forEach, map", TryPrintCatch(Print(Call("filterer", pq)), "e") + after,
       "caught boom\nnext\n1,2,3\n"},
      {"toString in join", TryPrintCatch(Print(Call("joiner", pq)), "f") + after, "caught boom\nnext\n1,2,3\n"},
      {"getter", TryPrintCatch(Print(Call("getter", pq)), "g") + after, "caught boom\nnext\n1,2,3\n"},
      {"setter", TryPrintCatch(Print(Call("setter", pq)), "s") + after, "caught boom\nnext\n1,2,3\n"},
      {"toString in string()", TryPrintCatch(Print(Call("texter", pq)), "t") + after, "caught boom\nnext\n1,2,3\n"},
      {"finally, then caught outside", TryPrintCatch(Print(Call("withFinally", pq)), "w") + after,
       "finally\ncaught boom\nnext\n1,2,3\n"},
      // The handler's level reads its own argument after the catch.
      {"handler's argument", Print(Call("guarded", {S("own")})) + after, "caught boom\nown\nnext\n1,2,3\n"},
      // Caught on the way: each of forEach's three calls catches its own,
      // and the levels outside go on.
      {"caught inside", TryPrintCatch(Print(Call("viaCatcher", pq)), "h") + after,
       "caught boom\ncaught boom\ncaught boom\np\nnext\n1,2,3\n"},
  };
}

Code AllCases() {
  Code body;
  for (const SCase& c : Cases()) body += Print(S(std::string("-- ") + c.name)) + c.body;
  return body + Print(S("after"));
}

std::string AllOutput() {
  std::string out;
  for (const SCase& c : Cases()) out += std::string("-- ") + c.name + "\n" + c.out;
  return out + "after\n";
}

TEST(ScriptUnwinding, ThrowsThroughBuiltInsReachTheirHandlers) {
  for (bool otherShapes : {false, true}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, ::Game(Game(AllCases(), otherShapes)), {}, 1);
    EXPECT_EQ(run.status, 0) << "other shapes " << otherShapes << "\n" << run.err;
    EXPECT_EQ(run.out, AllOutput()) << "other shapes " << otherShapes << "\n" << run.err;
  }
}

}  }  // namespace
