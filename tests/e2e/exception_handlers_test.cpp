// Script functions whose result comes from a block that only an exception
// reaches (a catch block, a finally block an exception entered, and what
// those blocks hold: a nested catch, a loop, a with-block), run by built-ins
// (map, a sort comparison, a getter, toString, a replace function) and
// called directly; the handler offsets reach the try hook as integers,
// reals, 64-bit integers or through a variable. And exceptions that a
// finally block leaves by return, break or continue: they are dropped, and a
// later try/finally that ends normally goes on; one that the finally block
// ends normally goes on to the next handler, past try/finally blocks that
// end normally inside the finally block and in the functions it calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"
#include "table_rows.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

using object_code::Call0;
using object_code::Code;
using object_code::Member;
using object_code::Method;
using object_code::N;
using object_code::Print;
using object_code::Reversed;
using object_code::S;

// Globals by name, script arguments, built-in calls.
Code G(const std::string& name) { return "    push.v global." + name + "\n"; }
Code Arg(int n) { return "    push.v argument.$" + std::to_string(n) + "\n"; }
Code Call(const std::string& name, const std::vector<Code>& args) { return object_code::Helper(name, args); }
Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code Set(const std::string& name, const Code& value) { return value + "    pop.v.v global." + name + "\n"; }
Code Join(const Code& a, const Code& b, const char* op) { return a + b + "    " + op + ".v.v\n"; }
Code Throw(const Code& value) { return Drop(Call("@@throw@@", {value})); }
Code ScriptRef(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}

// How a handler offset reaches the try hook.
enum class EOffset { Integer, Real, Long, Variable };

Code Offset(const std::string& label, EOffset how) {
  if (label.empty()) return how == EOffset::Real ? N("-1") : "    push.i -1\n    conv.i.v\n";
  switch (how) {
    case EOffset::Integer: return "    push.i @" + label + "\n    conv.i.v\n";
    case EOffset::Real: return "    push.i @" + label + "\n    conv.i.d\n    conv.d.v\n";
    case EOffset::Long: return "    push.i @" + label + "\n    conv.i.l\n    conv.l.v\n";
    case EOffset::Variable:
      return Set("at_" + label, "    push.i @" + label + "\n    conv.i.v\n") + G("at_" + label);
  }
  return "";
}
Code Hook(const std::string& catchLabel, const std::string& finallyLabel, EOffset how = EOffset::Integer) {
  return Offset(finallyLabel, how) + Offset(catchLabel, how) + "    call.i \"@@try_hook@@\" 2\n    popz.v\n";
}
Code Ret(const Code& value) { return value + "    ret.v\n"; }

// try { body } finally { fin }, its finally block reached by both paths
// (the exception path leaves the thrown value under the block's items).
Code TryFinally(const Code& body, const Code& fin, const std::string& label) {
  return Hook("", label) + body + label + ":\n" + Call0("@@try_unhook@@") + fin + Call0("@@finish_finally@@");
}
// try { body } finally { fin }, where only an exception reaches this copy
// of the finally block (it takes the thrown value off first); the normal
// path runs its own copy, normal.
Code TryFinallyCopies(const Code& body, const Code& normal, const Code& fin, const std::string& label) {
  return Hook("", label) + body + Call0("@@try_unhook@@") + normal + "    b " + label + "_end\n" + label +
         ":\n    popz.v\n" + Call0("@@try_unhook@@") + fin + Call0("@@finish_finally@@") + label + "_end:\n";
}
// try { body } catch (e) { handler } with e in global.<name>.
Code TryCatch(const Code& body, const std::string& name, const Code& handler, const std::string& label,
              EOffset how = EOffset::Integer) {
  return Hook(label, "", how) + body + Call0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n" +
         "    pop.v.v global." + name + "\n" + Call0("@@try_unhook@@") + handler + Call0("@@finish_catch@@") +
         label + "_end:\n";
}

// A script whose body runs once armed (every script's top-level code also
// runs once at start); unarmed it returns 0.
Code Script(const std::string& name, const Code& body) {
  return "script " + name + "\n  push.v global.armed\n  conv.v.b\n  bf skip\n" + body + "skip:\n" +
         Ret("  push.i 0\n  conv.i.v\n") + "end\n";
}

// The functions, each called with one number v (or a and b) where it takes
// one, each name ending in the suffix.
Code Scripts(EOffset how, const std::string& suffix = "") {
  const Code e = G("e");
  // try { throw v } catch (e) { return e * 10 }, and the same finishing its catch block first.
  Code selfcatch = TryCatch(Throw(Arg(0)), "e", Ret(Join(e, N("10"), "mul")), "c", how) + Ret(N("-1"));
  Code finished =
      TryCatch(Throw(Arg(0)), "e", Call0("@@finish_catch@@") + Ret(Join(e, N("10"), "mul")), "c", how) + Ret(N("-1"));
  Code comparer = TryCatch(Throw(Join(Arg(0), Arg(1), "sub")), "e", Ret(e), "c", how) + Ret(N("0"));
  Code getter = TryCatch(Throw(N("7")), "e", Ret(Join(e, N("6"), "mul")), "c", how) + Ret(N("-1"));
  Code text = TryCatch(Throw(S("txt")), "e", Ret(Join(S("T:"), e, "add")), "c", how) + Ret(S("none"));
  Code replacer =
      TryCatch(Throw(Arg(0)), "e", Ret(Join(Join(S("<"), e, "add"), S(">"), "add")), "c", how) + Ret(S("none"));
  // catch (e) { try { throw e + 1 } catch (f) { return f * 100 } }
  Code nested = TryCatch(Throw(Arg(0)), "e",
                         TryCatch(Throw(Join(e, N("1"), "add")), "f", Ret(Join(G("f"), N("100"), "mul")), "c2", how),
                         "c", how) +
                Ret(N("-1"));
  // catch (e) { s = 0; for (i = 0; i < e; i++) s += 10; with ({}) s += 1; return s }
  Code loop = Set("s", N("0")) + Set("i", N("0")) + "top:\n" + G("i") + e + "    cmp.v.v lt\n    bf out\n" +
              Set("s", Join(G("s"), N("10"), "add")) + Set("i", Join(G("i"), N("1"), "add")) + "    b top\nout:\n" +
              Call("@@NewObject@@", {}) + "    pushenv value w_end\nw_body:\n" + Set("s", Join(G("s"), N("1"), "add")) +
              "w_end:\n    popenv w_body\n" + Ret(G("s"));
  Code looper = TryCatch(Throw(Arg(0)), "e", loop, "c", how) + Ret(N("-1"));
  // try { try { throw v } finally { r = v * 2 } } catch (e) { return r + e }
  Code viaFinally =
      TryCatch(TryFinally(Throw(Arg(0)), Set("r", Join(Arg(0), N("2"), "mul")), "fin"), "e", Ret(Join(G("r"), e, "add")),
               "c", how) +
      Ret(N("-1"));
  return Script("selfcatch" + suffix, selfcatch) +     // 0
         Script("finished" + suffix, finished) +       // 1
         Script("comparer" + suffix, comparer) +       // 2
         Script("getter" + suffix, getter) +           // 3
         Script("text" + suffix, text) +               // 4
         Script("replacer" + suffix, replacer) +       // 5
         Script("nested" + suffix, nested) +           // 6
         Script("looper" + suffix, looper) +           // 7
         Script("viaFinally" + suffix, viaFinally);    // 8
}

Code Map(int script) {
  return Print(Method(Method(Call("@@NewArray@@", {N("1"), N("2")}), "map", {ScriptRef(script)}), "join"));
}

// The room's code calling the functions whose first is script first and
// whose names end in the suffix.
Code Calls(int first, const std::string& suffix) {
  auto map = [&](int script) {
    return Print(Method(Method(Call("@@NewArray@@", {N("1"), N("2")}), "map", {ScriptRef(first + script)}), "join"));
  };
  return Set("armed", N("1")) + map(0) + map(1) + map(6) + map(7) + map(8) +
         Print(Method(Method(Call("@@NewArray@@", {N("3"), N("1"), N("2")}), "sort", {ScriptRef(first + 2)}), "join")) +
         Set("held", Call("@@NewObject@@", {})) +
         Drop(Method("    push.v self.Object\n", "defineProperty",
                     {G("held"), S("p"), Call("@@NewObject@@", {S("get"), ScriptRef(first + 3)})})) +
         Print(G("held") + "    push.v objvalue.p\n") +
         Print(Method(Call("@@NewArray@@", {Call("@@NewObject@@", {S("toString"), ScriptRef(first + 4)})}), "join")) +
         Print(Method(S("abcb"), "replace", {S("b"), ScriptRef(first + 5)})) +
         Print(Method(S("abcb"), "replace",
                      {Reversed({S("b"), S("g")}) + "    push.v self.RegExp\n    call.i \"@@new@@\" 3\n",
                       ScriptRef(first + 5)})) +
         // Called directly, each returns the same.
         Print(Call("selfcatch" + suffix, {N("3")})) + Print(Call("nested" + suffix, {N("3")})) +
         Print(Call("looper" + suffix, {N("3")})) + Print(Call("viaFinally" + suffix, {N("3")})) + Print(S("after"));
}

// A game of the functions with the handler offsets of each way given, one
// after another, each way's calls after its name (when it has one).
Code Game(const Code& header, const std::vector<std::pair<std::string, EOffset>>& ways) {
  Code scripts, body;
  for (size_t w = 0; w < ways.size(); ++w) {
    const std::string suffix = ways.size() > 1 ? "_" + std::to_string(w) : "";
    scripts += Scripts(ways[w].second, suffix);
    body += (ways[w].first.empty() ? "" : Print(S(ways[w].first))) + Calls(9 * int(w), suffix);
  }
  return header + "global_init\n" + Set("armed", N("0")) + "end\n" + scripts + "window 640 480 0x8000\nroom r\n  creation_code\n" + body +
         "  end\nend\n";
}

const char* const kOut =
    "10,20\n10,20\n200,300\n11,21\n3,6\n1,2,3\n42\nT:txt\na<b>cb\na<b>c<b>\n30\n400\n31\n9\nafter\n";

TEST(ExceptionHandlers, FunctionsReturnFromCatchBlocks) {
  // Every encoding of the offsets in our shapes, one game, each encoding's
  // functions of their own.
  const std::vector<std::pair<std::string, EOffset>> ways = {
      {"integer", EOffset::Integer}, {"real", EOffset::Real}, {"long", EOffset::Long}, {"variable", EOffset::Variable}};
  std::vector<STableRow> rows;
  for (const auto& way : ways) rows.push_back({way.first, kOut});
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::vector<std::pair<std::string, EOffset>> these;
    for (const size_t i : which) these.push_back(ways[i]);
    CTempFolder folder;
    return RunGame(folder, ::Game(Game("", these)), {}, 1);
  });
  // The other shapes and the old format with integer offsets.
  for (const char* header : {"shapes other\n", "format 14\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, ::Game(Game(header, {{"", EOffset::Integer}})), {}, 1);
    EXPECT_EQ(run.status, 0) << header << run.err;
    EXPECT_EQ(run.out, kOut) << header << run.err;
  }
}

// Leaving a finally block that an exception entered by return, break or
// continue drops that exception: a later try/finally that ends normally,
// at the same level or elsewhere, goes on. A finally block that ends
// normally sends it on to the next handler, past the try/finally blocks
// that end normally inside it or in the functions it calls.

// for (i = 0; i < count; i++) { body }
Code Loop(const std::string& label, const std::string& count, const Code& body) {
  return Set("i", N("0")) + label + ":\n" + G("i") + N(count) + "    cmp.v.v lt\n    bf " + label + "_out\n" + body +
         label + "_next:\n" + Set("i", Join(G("i"), N("1"), "add")) + "    b " + label + "\n" + label + "_out:\n";
}
Code Later(const std::string& label) {
  return TryFinally(Print(S("later body")), Print(S("later finally")), label);
}
Code Caught(const Code& body, const std::string& label) {
  return TryCatch(body, "e", Print(Join(S("caught "), G("e"), "add")), label);
}
// break out of a finally block in a loop that an exception entered.
Code Break(const std::string& label) {
  return Loop(label, "3", TryFinallyCopies(Throw(S("brk")), "", Print(S("break")) + "    b " + label + "_out\n",
                                           label + "_fin"));
}

// A case: its code, and what the game prints for it.
struct SCase {
  const char* name;
  Code body;
  const char* out;
};

// Each case in a script of its own (case0, case1, ... from k on), called in
// turn from body after a line with its name.
void CallEachCase(const std::vector<SCase>& cases, Code& scripts, Code& body, int& k) {
  for (const SCase& c : cases) {
    const std::string name = "case" + std::to_string(k++);
    scripts += Script(name, c.body + Ret(N("0")));
    body += Print(S(std::string("-- ") + c.name)) + Drop(Call(name, {}));
  }
}

std::vector<SCase> DropCases() {
  return {
      {"return", Map(0) + Later("l"), "3,6\nlater body\nlater finally\n"},
      {"return, then a catch", Map(0) + Caught(Print(S("x")), "c") + Later("l"),
       "3,6\nx\nlater body\nlater finally\n"},
      {"break", Break("top") + Later("l"), "break\nlater body\nlater finally\n"},
      {"break, then a script", Break("top") + Drop(Call("callee", {})), "break\ncallee body\ncallee finally\n"},
      {"continue",
       Loop("top", "2",
            TryFinallyCopies(Print(S("try")) + G("i") + N("0") + "    cmp.v.v eq\n    bf go\n" + Throw(S("cont")) + "go:\n",
                             Print(S("normal")) + "    b top_next\n", Print(S("continue")) + "    b top_next\n", "f")) +
           Later("l"),
       "try\ncontinue\ntry\nnormal\nlater body\nlater finally\n"},
      // The exception goes on from a finally block that ends normally.
      {"ends normally", Caught(TryFinally(Throw(S("up")), Print(S("finally")), "f"), "c") + Later("l"),
       "finally\ncaught up\nlater body\nlater finally\n"},
      {"calls a try/finally",
       Caught(TryFinally(Throw(S("up")), Drop(Call("callee", {})) + Print(S("finally")), "f"), "c"),
       "callee body\ncallee finally\nfinally\ncaught up\n"},
      {"holds a try/finally",
       Caught(TryFinally(Throw(S("up")),
                         TryFinally(Print(S("inner")), Print(S("inner finally")), "g") + Print(S("finally")), "f"),
              "c"),
       "inner\ninner finally\nfinally\ncaught up\n"},
      {"in a loop", Caught(Loop("top", "3", TryFinallyCopies(Throw(S("up")), "", Print(S("finally")), "f")), "c"),
       "finally\ncaught up\n"},
  };
}

// Each case in a script of its own (script 2 on), called in turn; then a
// break at the room code's own level and a try/finally there.
Code DroppingGame(const Code& header) {
  // try { throw "lost" } finally { return v * 3 }
  Code returner = TryFinallyCopies(Throw(S("lost")), "", Ret(Join(Arg(0), N("3"), "mul")), "fin") + Ret(N("-1"));
  // try { print "callee body" } finally { print "callee finally" } return 0
  Code callee = TryFinally(Print(S("callee body")), Print(S("callee finally")), "fin") + Ret(N("0"));
  Code scripts = Script("returner", returner) + Script("callee", callee);
  Code body = Set("armed", N("1"));
  int k = 0;
  CallEachCase(DropCases(), scripts, body, k);
  body += Print(S("-- room")) + Break("room") + Later("room_l") + Print(S("after"));
  return header + "global_init\n" + Set("armed", N("0")) + "end\n" + scripts +
         "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n";
}

TEST(ExceptionHandlers, LeavingAFinallyBlockDropsItsException) {
  std::string out;
  for (const SCase& c : DropCases()) out += std::string("-- ") + c.name + "\n" + c.out;
  out += "-- room\nbreak\nlater body\nlater finally\nafter\n";
  for (const char* header : {"", "shapes other\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, ::Game(DroppingGame(header)), {}, 1);
    EXPECT_EQ(run.status, 0) << header << "\n" << run.err;
    EXPECT_EQ(run.out, out) << header << "\n" << run.err;
  }
}

// A catch block that reads a real's bits as a text pointer: bad code, found
// when an exception first takes it (the run's error, not a crash); never
// taken, it is no error.
TEST(ExceptionHandlers, BadHandlerCodeIsAnErrorWhenTaken) {
  auto game = [](const Code& body) {
    return "window 640 480 0x8000\nroom r\n  creation_code\n" + body + Print(S("after")) + "  end\nend\n";
  };
  auto bad = [](const Code& body, const std::string& label) {
    return Hook(label, "") + body + Call0("@@try_unhook@@") + "    b " + label + "_end\n" + label +
           ":\n    popz.v\n    push.d 12345.678\n    conv.s.v\n" + Print(S("handled")) + label + "_end:\n";
  };
  CTempFolder untaken;
  SRunResult run = RunGame(untaken, ::Game(game(bad(Print(S("body")), "c"))), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "body\nafter\n") << run.err;
  CTempFolder taken;
  run = RunGame(taken, ::Game(game(bad(Throw(S("x")), "c"))), {}, 1);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Invalid code in vnl_Room_r_Create at offset"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("reads a string from an item that is not one"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("handled"), std::string::npos) << run.out;
}


// A try record that its code never unhooked, in a with-block the code has
// left and whose place other items took: its handler would read those items
// as the with-block. The exception is the run's error, not a crash.
TEST(ExceptionHandlers, AHandlerWhoseStackWasTakenIsAnError) {
  const Code body = Set("o", Call("@@NewObject@@", {})) + G("o") + "    pushenv value w_end\nw_body:\n" + Hook("c", "") +
                    "    b w_end\nc:\n    pop.v.v global.e\n" + Print(S("handled")) + "w_end:\n    popenv w_body\n" +
                    N("1.5") + N("2.5") + Throw(S("x")) + "    popz.v\n    popz.v\n" + Print(S("after"));
  CTempFolder folder;
  SRunResult run = RunGame(folder, ::Game("window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n"),
                           {}, 1);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the stack under a try statement changed while it ran"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("handled"), std::string::npos) << run.out;
}

// Library calls made inside a finally block that an exception entered run
// to their end: the exception still in flight is no exception of theirs.
TEST(ExceptionHandlers, LibraryCallsRunInAFinallyBlockAnExceptionEntered) {
  auto regexp = [](const std::string& pattern, const std::string& flags) {
    return Reversed({S(pattern), S(flags)}) + "    push.v self.RegExp\n    call.i \"@@new@@\" 3\n";
  };
  const Code date = Method(Reversed({N("2020"), N("0")}) + "    push.v self.Date\n    call.i \"@@new@@\" 3\n",
                           "toISOString");
  const Code calls = Print(Method(S("a-b-c"), "replace", {regexp("-", "g"), S("+")})) +
                     Print(Method(S("axb"), "search", {S("x")})) +
                     Print(Method(Method(S("a1b2"), "match", {regexp("[0-9]", "g")}), "join")) +
                     Print(Method(Method(S("a-b"), "split", {regexp("-", "")}), "join")) +
                     Print(Method(regexp("x", ""), "exec", {S("axb")})) + Print(date);
  const char* const out = "a+b+c\n1\n1,2\na,b\nx\n2020-01-01T00:00:00.000Z\n";
  for (const char* header : {"", "shapes other\n"}) {
    const Code body = calls + Caught(TryFinally(Throw(S("up")), calls, "f"), "c") + Print(S("after"));
    CTempFolder folder;
    SRunResult run = RunGame(
        folder, ::Game(std::string(header) + "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n"),
        {}, 1);
    EXPECT_EQ(run.status, 0) << header << "\n" << run.err;
    EXPECT_EQ(run.out, std::string(out) + out + "caught up\nafter\n") << header << "\n" << run.err;
  }
}


// Exceptions as one model: each try statement keeps its level's stack (with
// its with-blocks and their self and other, switch values and repeat
// counts); each finally block an exception entered holds that exception
// until its own end, whatever else is thrown and caught, or left by break
// or continue, while it runs. Answers as the standard gives them.
namespace model {

Code Log(const std::string& text) { return Print(S(text)); }
Code Unhook() { return Call0("@@try_unhook@@"); }
// try { body } catch (x) { log("c" + x) }
Code LogCatch(const Code& body, const std::string& label) {
  return TryCatch(body, "x_" + label, Print(Join(S("c"), G("x_" + label), "add")), label);
}
// r = "none"; try { try { throw "A" } finally { fin; log("end") } } catch (e) { r = e } log(r)
Code Outer(const Code& fin) {
  return Set("r", S("none")) +
         TryCatch(TryFinally(Throw(S("A")), fin + Log("end"), "of"), "e", Set("r", G("e")), "oc") + Print(G("r"));
}
// while (true) { try { break } finally { log("ib") } }: the break runs the
// block inline, then leaves; in our shape or the others'.
Code WhileBreak(bool other) {
  Code body = Unhook() + Log("ib") + "    b wb_out\n";
  Code inner = other ? TryFinallyCopies(body, Log("ib"), Log("ib"), "wf") : TryFinally(body, Log("ib"), "wf");
  return "wb:\n" + inner + "    b wb\nwb_out:\n";
}
// for (i = 0; i < 2; i++) { try { continue } finally { log("ic") } }
Code ForContinue(bool other) {
  Code body = Unhook() + Log("ic") + "    b lp_next\n";
  return Loop("lp", "2", other ? TryFinallyCopies(body, Log("ic"), Log("ic"), "cf") : TryFinally(body, Log("ic"), "cf"));
}
// with (o) { body }, o an object value; with (objects of index n) { body }
Code WithValue(const Code& body, const std::string& label) {
  return G("o") + "    pushenv value " + label + "_end\n" + label + "_body:\n" + body + label + "_end:\n    popenv " +
         label + "_body\n";
}
Code WithObjects(const Code& body, const std::string& label) {
  return "    push.i 0\n    pushenv " + label + "_end\n" + label + "_body:\n" + body + label + "_end:\n    popenv " +
         label + "_body\n";
}
// switch (1) { case 1: body }, its value on the stack while the case runs.
Code Switch(const Code& body, const std::string& label) {
  return N("1") + "    dup.v 0\n" + N("1") + "    cmp.v.v eq\n    bt " + label + "_1\n    b " + label + "_end\n" + label +
         "_1:\n" + body + label + "_end:\n    popz.v\n";
}
// repeat (2) { body }, its count on the stack.
Code Repeat(const Code& body, const std::string& label) {
  return "    push.i 2\n" + label + ":\n    dup.i 0\n    push.i 0\n    cmp.i.i gt\n    bf " + label + "_end\n" + body +
         "    push.i 1\n    sub.i.i\n    b " + label + "\n" + label + "_end:\n    popz.i\n";
}
Code ScriptExecute(int script) {
  return "    push.d " + std::to_string(script) + "\n    conv.d.v\n    call.i script_execute 1\n";
}

// Scripts 0..4 are helpers; every case is a script of its own after them.
const char* const kHelperNames[] = {"thrower", "thrower5", "throwz", "recurse", "recurseaction"};
Code Helpers() {
  Code thrower = LogCatch(Throw(S("C")), "hc") + Ret(N("0"));                   // 0: throws and catches "C"
  Code thrower5 = Throw(S("5")) + Ret(N("0"));                                   // 1: throws 5
  Code throwz = Throw(S("Z")) + Ret(N("0"));                                     // 2: throws "Z"
  Code recurse = Ret(ScriptExecute(3));                                          // 3: recurses through script_execute
  // 4: recurses through action_execute_script
  Code recurseAction = Ret(Call("action_execute_script", {N("4"), N("0"), N("0"), N("0"), N("0"), N("0")}));
  return Script(kHelperNames[0], thrower) + Script(kHelperNames[1], thrower5) + Script(kHelperNames[2], throwz) +
         Script(kHelperNames[3], recurse) + Script(kHelperNames[4], recurseAction);
}

std::vector<SCase> Cases() {
  const Code mapped = Drop(Method(Call("@@NewArray@@", {N("1")}), "map", {ScriptRef(0)}));
  const Code builtin = Drop(Method(N("1"), "toFixed", {N("200")}));
  const Code name = Print(Member(G("x_w"), "name"));
  return {
      // An inner try statement in the finally block ends without its finish.
      {"break", Outer(WhileBreak(false)), "ib\nend\nA\n"},
      {"break, other shape", Outer(WhileBreak(true)), "ib\nend\nA\n"},
      {"continue", Outer(ForContinue(false)), "ic\nic\nend\nA\n"},
      {"continue, other shape", Outer(ForContinue(true)), "ic\nic\nend\nA\n"},
      {"inline finally", Outer(TryFinallyCopies(Log("t"), Log("ib"), Log("ib"), "g")), "t\nib\nend\nA\n"},
      // break takes the inner block's exception away, not the outer's.
      {"break drops the inner", Outer("wb:\n" + TryFinallyCopies(Throw(S("B")), "", Log("ib") + "    b wb_out\n", "g") +
                                      "    b wb\nwb_out:\n"),
       "ib\nend\nA\n"},
      // Thrown and caught while the block runs.
      {"caught in the block", Outer(LogCatch(Throw(S("C")), "k")), "cC\nend\nA\n"},
      {"caught in a function", Outer(Drop(Call(kHelperNames[0], {}))), "cC\nend\nA\n"},
      {"caught in a callback", Outer(mapped), "cC\nend\nA\n"},
      {"nested finally blocks",
       Outer(TryCatch(TryFinally(Throw(S("B")), LogCatch(Throw(S("C")), "k2") + Log("fb"), "fb"), "y", Log("caught B"),
                      "cy")),
       "cC\nfb\ncaught B\nend\nA\n"},
      // With-blocks.
      {"self after a with-block", Set("o", Call("@@NewObject@@", {S("tag"), S("in o")})) +
                                      TryCatch(WithValue(Throw(S("5")), "w"), "e", "", "c") +
                                      Print(Call("@@This@@", {}) + G("o") + "    cmp.v.v eq\n    conv.b.v\n"),
       "false\n"},
      {"with value, catch", Set("o", Call("@@NewObject@@", {})) + WithValue(LogCatch(Throw(S("5")), "k"), "w") + Log("after"),
       "c5\nafter\n"},
      {"with value, finally, called", Set("o", Call("@@NewObject@@", {})) +
                                          LogCatch(WithValue(TryFinally(Drop(Call(kHelperNames[1], {})), Log("f"), "f"), "w"), "k") +
                                          Log("after"),
       "f\nc5\nafter\n"},
      {"with value, built-in", Set("o", Call("@@NewObject@@", {})) +
                                   WithValue(TryCatch(builtin, "x_w", name, "k"), "w") + Log("after"),
       "RangeError\nafter\n"},
      {"with instances, catch", WithObjects(LogCatch(Throw(S("5")), "k"), "w") + Log("after"), "c5\nafter\n"},
      {"with instances, finally", LogCatch(WithObjects(TryFinally(Drop(Call(kHelperNames[1], {})), Log("f"), "f"), "w"), "k") + Log("after"),
       "f\nc5\nafter\n"},
      // Switch values and repeat counts stay.
      {"switch", Switch(LogCatch(Throw(S("5")), "k") + Log("in"), "s") + Log("after"), "c5\nin\nafter\n"},
      {"repeat", Repeat(LogCatch(Throw(S("5")), "k"), "rp") + Log("after"), "c5\nc5\nafter\n"},
      // Frames a built-in starts.
      {"script_execute", LogCatch(Drop(ScriptExecute(2)), "k") + Log("after"), "cZ\nafter\n"},
      {"recursion through script_execute", TryCatch(Drop(ScriptExecute(3)), "x_w", name, "k") + Log("after"),
       "RangeError\nafter\n"},
      // script_execute given a script reference runs that script;
      // action_execute_script runs it in a frame of its own, whose exception
      // goes to the caller's handler.
      {"script_execute of a script reference",
       LogCatch(Drop(ScriptRef(2) + "    call.i script_execute 1\n"), "k") + Log("after"), "cZ\nafter\n"},
      {"script run by action_execute_script",
       LogCatch(Drop(Call("action_execute_script", {N("2"), N("1"), N("2"), N("3"), N("4"), N("5")})), "k") +
           Log("after"),
       "cZ\nafter\n"},
      {"script recursion through action_execute_script",
       TryCatch(Drop(Call("action_execute_script", {N("4"), N("0"), N("0"), N("0"), N("0"), N("0")})), "x_w", name, "k") +
           Log("after"),
       "RangeError\nafter\n"},
  };
}

// The code with each label it defines renamed to the label and suffix.
Code Relabelled(const Code& code, const std::string& suffix) {
  std::vector<std::string> labels;
  for (size_t at = 0; at < code.size();) {
    size_t end = code.find('\n', at);
    std::string line = code.substr(at, end - at);
    if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos) labels.push_back(line.substr(0, line.size() - 1));
    at = end == std::string::npos ? code.size() : end + 1;
  }
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  Code out;
  for (size_t i = 0; i < code.size();) {
    if (code[i] == '"') {  // texts stay as they are
      size_t close = code.find('"', i + 1);
      out += code.substr(i, close + 1 - i);
      i = close + 1;
    } else if (word(code[i]) && (i == 0 || !word(code[i - 1]))) {
      size_t j = i;
      while (j < code.size() && word(code[j])) ++j;
      std::string token = code.substr(i, j - i);
      out += token;
      if (std::find(labels.begin(), labels.end(), token) != labels.end()) out += suffix;
      i = j;
    } else {
      out += code[i++];
    }
  }
  return out;
}

// Each case in a script called from the room's code; the with-block and
// script_execute cases again at the room's own level.
Code ModelGame(const Code& header) {
  Code scripts = Helpers();
  Code body = Set("armed", N("1"));
  int k = 0;
  CallEachCase(Cases(), scripts, body, k);
  for (const SCase& c : Cases()) {
    std::string n = c.name;
    if (n.rfind("with", 0) != 0 && n.rfind("script", 0) != 0 && n != "switch" && n != "repeat") continue;
    body += Print(S("-- room " + n)) + Relabelled(c.body, "_r" + std::to_string(k++));
  }
  return header + "global_init\n" + Set("armed", N("0")) + "end\n" + scripts +
         "object thing\nend\nwindow 640 480 0x8000\nroom r\n  instance thing 0 0\n  creation_code\n" + body +
         Print(S("done")) + "  end\nend\n";
}

std::string ModelOut() {
  std::string out, room;
  for (const SCase& c : Cases()) {
    out += std::string("-- ") + c.name + "\n" + c.out;
    std::string n = c.name;
    if (n.rfind("with", 0) == 0 || n.rfind("script", 0) == 0 || n == "switch" || n == "repeat")
      room += "-- room " + n + "\n" + c.out;
  }
  return out + room + "done\n";
}

}  // namespace model

// The recursions without end meet the bound of script levels set to 1,360,
// a tenth of the real one (each level of script_execute and
// action_execute_script a nested run weighing two of them), which ends them
// the same way: a level under the sanitizers takes tens of KiB of the
// native stack, so that at the real bound each of these games took some 7
// CPU-seconds.
TEST(ExceptionHandlers, OneModelForTryCatchAndFinally) {
  const CTestLimits limits("recursion=1360");
  for (const char* header : {"", "shapes other\n", "format 14\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, ::Game(model::ModelGame(header)), {}, 1);
    EXPECT_EQ(run.status, 0) << header << "\n" << run.err;
    EXPECT_EQ(run.out, model::ModelOut()) << header << "\n" << run.err;
  }
}

}  }  // namespace
