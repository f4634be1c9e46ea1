// The report of an exception nothing catches, through the vantor binary:
// its text is made where the exception was thrown, before any level is
// given back, and each level is given back once, whatever the conversion
// the report makes throws. A runaway recursion through a library method's
// callbacks (each level a text under a script call, then the method called
// with the level's own script) ends at the bound of script levels in its
// innermost callback; its report says the RangeError whole, alone (the run
// ends with status 1, on the sanitized runner and the plain one) and in a
// game another started (ztw_player_run: the error ends that game, and the
// first one goes on), at an even and an odd bound (the innermost callback's
// share of levels is 0 at one and 1 at the other). A thrown value whose
// text the report cannot make (its toString or valueOf throws or recurses
// without end, or a getter that toString reads does) is reported as far as
// it can be without game code, saying why the text could not be made; the
// game code that conversion runs sees every level the exception was thrown
// in, and a call that goes too deep there is a RangeError, said as such.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "level_code.h"
#include "run_vantor.h"
#include "table_rows.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace level_code;

const std::string kUnhandled = "Unable to find a handler for exception ";
const std::string kTooDeep = "RangeError: Maximum call stack size exceeded";

// [values...].method(the function value of script index)
Code MethodCall(const std::string& method, const std::vector<Code>& values, int index) {
  Code array;
  for (const Code& value : values) array += value;
  return Ref(index) + array + "    call.i \"@@NewArray@@\" " + std::to_string(values.size()) + "\n    dup.v 0\n" +
         "    push.v objvalue." + method + "\n    call.v 1\n";
}
// {p: an accessor whose getter and setter are script index's function}
Code Accessor(int index) {
  return Ref(index) + Ref(index) + "    call.i \"@@NewProperty@@\" 2\n" + Str("p") + "    call.i \"@@NewObject@@\" 2\n";
}

// The kinds of frame a callback runs in: a library method's callback or a
// getter, each calling script 0's function. The getter's object is global.o.
struct SFrameKind {
  const char* name;
  Code call;
};
const std::vector<SFrameKind>& CallbackKinds() {
  static const std::vector<SFrameKind> kinds = {
      {"sort", MethodCall("sort", {Num(2), Num(1)}, 0)},
      {"map", MethodCall("map", {Num(1)}, 0)},
      {"filter", MethodCall("filter", {Num(1)}, 0)},
      {"reduce", MethodCall("reduce", {Num(1), Num(2)}, 0)},
      {"getter", Var("global.o") + "    push.v objvalue.p\n"},
  };
  return kinds;
}

// An object-runtime game whose one instance runs code in its create event
// (scripts armed by global.go from there on; global.o holds the getter's
// object).
std::string InstanceGame(const Code& scripts, const Code& code) {
  return kHead + scripts + "object drv visible 0\n  event create\n" + Store("global.go", Num(1)) +
         Store("global.o", Accessor(0)) + code + "  end\nend\nroom r\n  instance drv 0 0\nend\n";
}

// A game whose first instance says "called" in its create event and
// fails, and whose code that would run after that says "went on": a later
// persistent instance's create event (a pending room change leaves such
// events to run), and the first instance's room end, game end and clean-up
// events as the game ends. flags are the game's (0x8000: the object runtime).
std::string EndedGame(const Code& failing, const char* flags) {
  const Code wentOn = Print({Str("went on")});
  return std::string("window 640 480 ") + flags + "\nobject drv visible 0\n" +
         EventOf("create", Print({Str("called")}) + failing) + EventOf("other 5", wentOn) +
         EventOf("other 3", wentOn) + EventOf("cleanup", wentOn) + "end\nobject per visible 0 persistent 1\n" +
         EventOf("create", wentOn) + "end\nroom r\n  instance drv 0 0\n  instance per 0 0\nend\n";
}

// Script 0 leaves a text under a call of script 1, then calls itself the
// kind's way: a recursion without end, each level a callback.
std::string RunawayGame(const SFrameKind& kind) {
  const Code recurse = Drop(Str("t") + "    call.i other 0\n    add.v.v\n") + Drop(kind.call);
  return InstanceGame(Guarded("rec", recurse) + "script other\n" + Str("u") + "    ret.v\nend\n", Drop(kind.call));
}

// The game that starts each game of games (save/gK.ios) in turn through
// ztw_player_run, each after its row's marks (names), and says "back" when
// all have ended.
std::string StarterGame(const std::vector<std::string>& names) {
  Code step;
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string n = std::to_string(k);
    step += Call("file_exists", {Str("ran" + n)}) + "    conv.v.b\n    bt next" + n + "\n" +
            Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran" + n)})})) + RowMarks(names[k]) +
            Drop(Call("ztw_player_run", {Str("g" + n + ".ios"), Str("save" + n)})) + "    b done\nnext" + n + ":\n";
  }
  step += Print({Str("back")}) + Helper0("game_end") + "done:\n";
  return "object l visible 0\n  event step\n" + step + "  end\nend\nroom r0\n  instance l 0 0\nend\n";
}

// Runs games (a row each) as games the starter starts, headless (on the
// runner as users build it when plain), checking each row's outputs with
// check(row, out, err); the starter must be back.
void ExpectStartedRows(const std::vector<std::string>& names, const std::vector<std::string>& games,
                       const std::function<void(size_t, const std::string&, const std::string&)>& check,
                       bool plain = false, const std::vector<std::string>& options = {}) {
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        CTempFolder folder;
        std::vector<std::string> picked;
        for (size_t k = 0; k < which.size(); ++k) {
          WriteBytes(folder.File("save/g" + std::to_string(k) + ".ios"), Game(games[which[k]]));
          picked.push_back(names[which[k]]);
        }
        std::vector<std::string> runnerOptions = {"-headless"};
        runnerOptions.insert(runnerOptions.end(), options.begin(), options.end());
        const SRunResult run =
            RunGame(folder, Game(StarterGame(picked)), runnerOptions, 6 * int(which.size()) + 10, 0, plain);
        EXPECT_NE(run.out.find("back\n"), std::string::npos) << run.out.substr(0, 3000);
        return run;
      },
      check);
}

// Each row's report: expected once, and no other exception reported.
void ExpectStartedReports(const std::vector<std::string>& names, const std::vector<std::string>& games,
                          const std::vector<std::string>& expected, bool plain = false) {
  ExpectStartedRows(
      names, games,
      [&](size_t row, const std::string&, const std::string& err) {
        EXPECT_EQ(Occurrences(err, kUnhandled), 1u) << err.substr(0, 3000);
        EXPECT_NE(err.find(kUnhandled + expected[row] + "\n"), std::string::npos) << err.substr(0, 3000);
      },
      plain);
}

// Runs a game alone (on the runner as users build it when plain), checking
// that its exception ends the run and is reported once, as text.
void ExpectReportedAlone(const std::string& game, bool plain, const std::string& text) {
  CTempFolder folder;
  const std::vector<uint8_t> bytes = Game(game);
  const SRunResult run = plain ? RunPlainGame(folder, bytes, {}, 1) : RunGame(folder, bytes, {}, 1);
  EXPECT_EQ(run.status, 1) << run.err.substr(0, 3000);
  EXPECT_EQ(Occurrences(run.err, kUnhandled), 1u) << run.err.substr(0, 3000);
  EXPECT_NE(run.err.find(kUnhandled + text + "\n"), std::string::npos) << run.err.substr(0, 3000);
}

// The runaway recursion through sort and map callbacks, at an even and an
// odd bound: alone, and in a game another started (at the even bound every
// kind of callback started so); alone on the runner as users build it too,
// at the real bound.
TEST(UnhandledReports, ARunawayRecursionThroughCallbacksIsReportedOnce) {
  auto expectAlone = [](const SFrameKind& kind, bool plain) {
    SCOPED_TRACE(std::string(kind.name) + (plain ? ", plain" : ", sanitized"));
    ExpectReportedAlone(RunawayGame(kind), plain, kTooDeep);
  };
  for (size_t k = 0; k < 2; ++k) expectAlone(CallbackKinds()[k], true);
  for (const char* limit : {"recursion=1360", "recursion=1361"}) {
    SCOPED_TRACE(limit);
    const CTestLimits limits(limit);
    const bool even = std::string(limit) == "recursion=1360";
    for (size_t k = 0; k < 2; ++k) expectAlone(CallbackKinds()[k], false);
    std::vector<std::string> names, games, expected;
    for (size_t k = 0; k < (even ? CallbackKinds().size() : 2); ++k) {
      const SFrameKind& kind = CallbackKinds()[k];
      names.push_back(kind.name);
      games.push_back(RunawayGame(kind));
      expected.push_back(kTooDeep);
    }
    ExpectStartedReports(names, games, expected);
  }
}

// Thrown values whose text the report makes through game code, each a
// game another starts: the conversion that throws or recurses without end,
// a toString, a valueOf, or a getter of "message" that toString reads (the
// report reads no getter itself); and an error, whose text its toString
// makes. Each thrown in event code, and each conversion but the error's in
// a kind of callback, by turns. One alone, where the error ends the run.
TEST(UnhandledReports, ConversionsThatThrowOrGoTooDeepAreSaidInTheReport) {
  // Script 0 throws global.v; 1 throws "x"; 2 returns "a" + this; 3
  // returns this * 1; 4 returns this.message.
  const Code scripts =
      Guarded("cb", Drop(Call("\"@@throw@@\"", {Var("global.v")}))) +
      Guarded("tThrow", Drop(Call("\"@@throw@@\"", {Str("x")}))) +
      Guarded("tDeep", Str("a") + "    call.i \"@@This@@\" 0\n    add.v.v imm 0x100\n    ret.v\n") +
      Guarded("tMul", "    call.i \"@@This@@\" 0\n" + Num(1) + "    mul.v.v imm 0x100\n    ret.v\n") +
      Guarded("tMessage", "    call.i \"@@This@@\" 0\n    push.v objvalue.message\n    ret.v\n");
  auto object = [](const std::vector<std::pair<std::string, Code>>& members) {
    Code code;
    for (const auto& [name, value] : members) code += value + Str(name);
    return code + "    call.i \"@@NewObject@@\" " + std::to_string(2 * members.size()) + "\n";
  };
  auto getter = [](int index) { return Ref(index) + Ref(index) + "    call.i \"@@NewProperty@@\" 2\n"; };
  const std::string couldNot = "[object Object] (its text could not be made: ";
  struct SValueKind {
    const char* name;
    Code value;
    std::string text;
  };
  const std::vector<SValueKind> values = {
      {"toString throws", object({{"toString", Ref(1)}}), couldNot + "x)"},
      {"toString too deep", object({{"toString", Ref(2)}}), couldNot + kTooDeep + ")"},
      {"valueOf throws", object({{"toString", Num(1)}, {"valueOf", Ref(1)}}), couldNot + "x)"},
      {"valueOf too deep", object({{"toString", Num(1)}, {"valueOf", Ref(3)}}), couldNot + kTooDeep + ")"},
      {"message getter throws", object({{"toString", Ref(4)}, {"message", getter(1)}}), couldNot + "x)"},
      {"message getter too deep", object({{"toString", Ref(4)}, {"message", getter(4)}}), couldNot + kTooDeep + ")"},
      {"error", Str("plain") + "    push.v scope.Error\n    call.i \"@@new@@\" 2\n", "Error: plain"},
  };
  std::vector<SFrameKind> frames = {{"event", Drop(Call("\"@@throw@@\"", {Var("global.v")}))}};
  for (const SFrameKind& kind : CallbackKinds()) frames.push_back({kind.name, Drop(kind.call)});
  std::vector<std::string> names, games, expected;
  auto add = [&](const SFrameKind& frame, const SValueKind& value) {
    names.push_back(std::string(value.name) + " in " + frame.name);
    games.push_back(InstanceGame(scripts, Store("global.v", value.value) + frame.call));
    expected.push_back(value.text);
  };
  for (const SValueKind& value : values) add(frames[0], value);
  // The six conversions in the five kinds of callback by turns.
  for (size_t k = 0; k < 6; ++k) add(frames[1 + k % 5], values[k]);
  ExpectStartedReports(names, games, expected);

  ExpectReportedAlone(games[values.size()], false, expected[values.size()]);
}

// A game whose thrown object's toString is script 0, thrown two script
// levels deep (each level a text under the call) in event code or, when
// sorted, in a sort callback. Script 0 returns new Error("").callstack
// (where it runs), or, when throws, throws "x"; the inner level then calls
// the thrower inside a try statement without a catch or a finally block,
// which the exception passes with the rest of the frame.
std::string DeepThrowGame(bool sorted, bool throws) {
  const Code toString = throws ? Drop(Call("\"@@throw@@\"", {Str("x")}))
                               : Str("") + "    push.v scope.Error\n    call.i \"@@new@@\" 2\n    push.v objvalue.callstack\n    ret.v\n";
  const Code noHandler =
      throws ? "    push.i -1\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n" : "";
  const Code scripts =
      Guarded("ts", toString) + Guarded("thrower", Drop(Call("\"@@throw@@\"", {Var("global.v")}))) +
      Guarded("inner", noHandler + Str("t") + "    call.i thrower 0\n    add.v.v\n    ret.v\n") +
      Guarded("outer", Str("t") + "    call.i inner 0\n    add.v.v\n    ret.v\n") +
      Guarded("cb", "    call.i outer 0\n    ret.v\n");
  const Code code = sorted ? MethodCall("sort", {Num(2), Num(1)}, 4) : Str("u") + "    call.i outer 0\n    add.v.v\n";
  return InstanceGame(scripts, Store("global.v", Ref(0) + Str("toString") + "    call.i \"@@NewObject@@\" 2\n") + Drop(code));
}

// The report makes its text before any level is given back: the game code
// its conversion runs sees every level the exception was thrown in (the
// call stack a new Error records there).
TEST(UnhandledReports, TheConversionSeesEveryLevelTheExceptionWasThrownIn) {
  const std::string levels = "vnl_Script_ts:-1\nvnl_Script_thrower:-1\nvnl_Script_inner:-1\nvnl_Script_outer:-1\n";
  const std::string event = "vnl_Object_drv_0_0:-1\n";
  ExpectStartedReports({"event", "sort callback"}, {DeepThrowGame(false, false), DeepThrowGame(true, false)},
                       {levels + event, levels + "vnl_Script_cb:-1\n" + event});
}

// What the report's conversion throws and does not catch stops at the
// frame the exception was thrown in: the levels there (each holding a
// text, one a try record the exception passes) are given back once, after
// the report's text is made.
TEST(UnhandledReports, WhatTheConversionThrowsStopsAtTheFrameTheExceptionWasThrownIn) {
  const std::string expected = "[object Object] (its text could not be made: x)";
  ExpectStartedReports({"event", "sort callback"}, {DeepThrowGame(false, true), DeepThrowGame(true, true)},
                       {expected, expected});
  ExpectReportedAlone(DeepThrowGame(true, true), false, expected);
}

// RangeError.prototype.toString that recurses without end ("a" + this),
// reporting a runaway recursion through sort callbacks: the conversion
// meets the end of the report's room as a RangeError of its own, whether
// the recursion's RangeError came from a script call or from a call made
// by native code (at an even and an odd bound, the innermost callback's
// share of levels differs), and on the runner as users build it at the
// real bound, with a script call between the sort calls or without.
TEST(UnhandledReports, AToStringThatRecursesInTheReportIsSaidAsTheRangeErrorItMeets) {
  // Script 0 recurses as RunawayGame's (or, through, by way of script 3,
  // which calls the sort: three levels a turn); script 1 is the toString.
  const Code sort = Drop(MethodCall("sort", {Num(2), Num(1)}, 0));
  auto game = [&](bool through) {
    const Code recurse = Drop(Str("t") + "    call.i other 0\n    add.v.v\n") + (through ? Drop("    call.i via 0\n") : sort);
    return InstanceGame(Guarded("rec", recurse) +
                            Guarded("tDeep", Str("a") + "    call.i \"@@This@@\" 0\n    add.v.v imm 0x100\n    ret.v\n") +
                            "script other\n" + Str("u") + "    ret.v\nend\n" + Guarded("via", sort),
                        Ref(1) + "    push.v scope.RangeError\n    push.v objvalue.prototype\n    pop.v.v objvalue.toString\n" +
                            sort);
  };
  const std::string expected = kTooDeep + " (its text could not be made: " + kTooDeep + ")";
  auto expectAlone = [&](bool plain, bool through) {
    SCOPED_TRACE(std::string(plain ? "plain" : "sanitized") + (through ? ", through a script" : ""));
    ExpectReportedAlone(game(through), plain, expected);
  };
  expectAlone(true, false);
  expectAlone(true, true);
  for (const char* limit : {"recursion=1360", "recursion=1361"}) {
    SCOPED_TRACE(limit);
    const CTestLimits limits(limit);
    expectAlone(false, false);
  }
}

// A started game that an error ended runs none of its code again: no
// callback of a built-in's later items, no turn of its loop, no conversion
// a built-in goes on with; the starter is back at once. The runaway
// recursions through the callbacks of two or three items (where each item
// at each level would otherwise descend to the bound again: work
// exponential in the bound), at the real bound on the runner as users
// build it and at the test's on the sanitized one; and code whose first
// text past the limit is a fatal error: a loop's turn (a built-in's error,
// an instruction's, and a built-in's in a game without the object
// runtime), a comparator, an element's toString under join.
TEST(UnhandledReports, AnErrorEndsTheStartedGamesCodeAtOnce) {
  const std::vector<SFrameKind> runaways = {
      {"map", MethodCall("map", {Num(1), Num(2)}, 0)},
      {"forEach", MethodCall("forEach", {Num(1), Num(2)}, 0)},
      {"filter", MethodCall("filter", {Num(1), Num(2)}, 0)},
      {"sort", MethodCall("sort", {Num(3), Num(1), Num(2)}, 0)},
      {"reduce", MethodCall("reduce", {Num(1), Num(2), Num(3)}, 0)},
  };
  std::vector<std::string> names, games, expected;
  for (const SFrameKind& kind : runaways) {
    names.push_back(kind.name);
    games.push_back(RunawayGame(kind));
    expected.push_back(kTooDeep);
  }
  {
    SCOPED_TRACE("real bound, plain");
    ExpectStartedReports(names, games, expected, true);
  }
  {
    SCOPED_TRACE("test bound, sanitized");
    const CTestLimits limits("recursion=1360");
    ExpectStartedReports(names, games, expected);
  }

  // Script 0 says "called", then makes a text past the limit.
  const Code tooLong = Drop(Call("string_repeat", {Str("ab"), Num(33554433)}));
  const Code scripts = Guarded("failing", Print({Str("called")}) + tooLong);
  const Code element = Ref(0) + Str("toString") + "    call.i \"@@NewObject@@\" 2\n";
  const Code joinedTooLong =
      Drop(Call("string_repeat", {Str("ab"), Num(33554432)}) + Str("x") + "    add.v.v\n");
  const std::vector<SFrameKind> ended = {
      {"loop", Repeat("lp", 75, Print({Str("called")}) + tooLong)},
      {"loop, an instruction's error", Repeat("lp", 75, Print({Str("called")}) + joinedTooLong)},
      {"comparator", Drop(MethodCall("sort", {Num(3), Num(1), Num(2)}, 0))},
      {"join", Drop(element + element + "    call.i \"@@NewArray@@\" 2\n    dup.v 0\n    push.v objvalue.join\n"
                    "    call.v 0\n")},
  };
  std::vector<std::string> endedNames, endedGames;
  for (const SFrameKind& kind : ended) {
    endedNames.push_back(kind.name);
    endedGames.push_back(InstanceGame(scripts, kind.call + Print({Str("went on")})));
  }
  // The first loop again in a game without the object runtime.
  std::string plainGame = endedGames[0];
  plainGame.replace(plainGame.find("0x8000"), 6, "0");
  endedNames.push_back("loop, no object runtime");
  endedGames.push_back(plainGame);
  // Runs that would start after the end: events of other instances and
  // those the game's end runs.
  endedNames.push_back("events after the end");
  endedGames.push_back(EndedGame(tooLong, "0x8000"));
  endedNames.push_back("events after the end, no object runtime");
  endedGames.push_back(EndedGame(tooLong, "0"));
  ExpectStartedRows(
      endedNames, endedGames,
      [&](size_t, const std::string& out, const std::string& err) {
        EXPECT_EQ(Occurrences(out, "called\n"), 1u) << out.substr(0, 3000);
        EXPECT_EQ(Occurrences(out, "went on\n"), 0u) << out.substr(0, 3000);
        EXPECT_EQ(Occurrences(err, "is longer than the limit of"), 1u) << err.substr(0, 3000);
      });
}

// With -trace every run that starts is named ("script = "): a started game
// an error ended names none of the runs it no longer starts (the events of
// its later instances and of its end), with the object runtime and without.
TEST(UnhandledReports, ATraceNamesNoRunOfAnEndedGame) {
  const Code tooLong = Drop(Call("string_repeat", {Str("ab"), Num(33554433)}));
  ExpectStartedRows(
      {"object runtime", "no object runtime"}, {EndedGame(tooLong, "0x8000"), EndedGame(tooLong, "0")},
      [&](size_t, const std::string& out, const std::string&) {
        const size_t called = out.find("called\n");
        ASSERT_NE(called, std::string::npos) << out.substr(0, 3000);
        EXPECT_NE(out.rfind("script = ", called), std::string::npos) << out.substr(0, 3000);
        EXPECT_EQ(out.find("_drv_", called), std::string::npos) << out.substr(called, 3000);
        EXPECT_EQ(out.find("_per_", called), std::string::npos) << out.substr(called, 3000);
      },
      false, {"-trace"});
}

}  }  // namespace
