// What a script level still holds on its stack where it returns, through
// the vantor binary under the sanitizers: code may return or exit with
// items of its own beneath (a for-in loop's iterator, a switch's value) or
// a with-block's list of instances open, and the strings and values among
// them and the list are given back as the level goes,
// by every way a return runs (a value returned, an argument returned, a sum
// returned, an exit), in games of both runtimes. A game calling such
// scripts thousands of times a step keeps its peak, and a return that a
// catch block's path reaches as well (with a stack of another shape there)
// gives back nothing it does not hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

// A text of 1,000 characters made afresh: as a value, and as a string record.
const std::string kFresh = Call("string_repeat", {Str("ab"), Num(500)});
const std::string kLeftovers = kFresh + kFresh + "    conv.v.s\n";
// An object-runtime game's header and the start of its global code.
const std::string kObjectRuntimeHead = "window 640 480 0x8000\nglobal_init\n";

// The game of many calls a step (made by game(count)) on the plain runner:
// it prints line each step and its peak after three steps is that after
// one. Its sanitizers' checks run the same game with kChecked calls a step
// for two steps: a leftover not given back, or given back twice, shows at
// its first call, and thousands under the sanitizers cost seconds.
constexpr int kChecked = 10;
void ExpectFlatWithShortCheck(const std::function<std::string(int)>& game, int count, const std::string& line) {
  const SRunResult checked = RunChecked(Game(game(kChecked)), 2);
  EXPECT_EQ(checked.status, 0) << checked.err.substr(0, 3000);
  EXPECT_EQ(checked.out, line + line) << checked.err.substr(0, 3000);
  ExpectFlatOverPlainSteps(game(count), line);
}

struct SReturnWay {
  const char* name;
  std::string script;  // the script's code after its leftovers
  const char* answer;  // what a call with the argument 5 answers
};
const std::vector<SReturnWay>& Ways() {
  static const std::vector<SReturnWay> ways = {
      {"value", Num(1) + "    ret.v\n", "1"},
      {"argument", "    push.v self.argument0\n    ret.v\n", "5"},
      {"sum", Num(1) + Num(2) + "    add.v.v\n    ret.v\n", "3"},
      {"exit", "    exit.i\n", "0"},
  };
  return ways;
}

// Scripts way0.. leaving the leftovers; the step calls each count times
// with the argument 5 and shows the answers of the last calls.
std::string LeftoversGame(bool objectRuntime, int count) {
  std::string scripts, calls, show;
  for (size_t k = 0; k < Ways().size(); ++k) {
    const std::string name = "way" + std::to_string(k);
    scripts += "script " + name + "\n" + kLeftovers + Ways()[k].script + "end\n";
    calls += Store("global.r" + std::to_string(k), Call(name, {Num(5)}));
    show += Var("global.r" + std::to_string(k));
  }
  std::vector<std::string> shown;
  for (size_t k = 0; k < Ways().size(); ++k) shown.push_back(Var("global.r" + std::to_string(k)));
  const std::string loop = Store("global.n", Num(0)) + "turn:\n" + Var("global.n") + Num(count) +
                           "    cmp.v.v lt\n    bf done\n" + calls + Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") +
                           "    b turn\ndone:\n" + Print(shown);
  std::string prelude = objectRuntime ? kObjectRuntimeHead + "end\n" : "";
  return prelude + scripts + "object o\n  event step\n" + loop + "  end\nend\nroom r\n  instance o 0 0\nend\n";
}

// 1,000 calls of each way a step: the answers are as before, and the peak
// after three steps is that after one (each call left two texts of 1,000
// characters: 16 MB in two steps).
TEST(LevelLeftovers, AreGivenBackByEveryWayOfReturning) {
  std::string answers;
  for (const SReturnWay& way : Ways()) answers += std::string(answers.empty() ? "" : " ") + way.answer;
  for (const bool objectRuntime : {false, true}) {
    SCOPED_TRACE(objectRuntime ? "object runtime" : "plain");
    ExpectFlatWithShortCheck([&](int count) { return LeftoversGame(objectRuntime, count); }, 1000, answers + "\n");
  }
}

// Scripts way0.. returning from inside a with-block over four instances
// (a list of them the block walks); the step calls each count times.
std::string WithListGame(bool objectRuntime, int count) {
  std::string scripts, calls;
  std::vector<std::string> shown;
  for (size_t k = 0; k < Ways().size(); ++k) {
    const std::string name = "way" + std::to_string(k);
    scripts += "script " + name + "\n    push.i 1\n    pushenv " + name + "_end\n" + name + "_in:\n" +
               Ways()[k].script + name + "_end:\n    popenv " + name + "_in\n" + Num(9) + "    ret.v\nend\n";
    calls += Store("global.r" + std::to_string(k), Call(name, {Num(5)}));
    shown.push_back(Var("global.r" + std::to_string(k)));
  }
  const std::string loop = Store("global.n", Num(0)) + "turn:\n" + Var("global.n") + Num(count) +
                           "    cmp.v.v lt\n    bf done\n" + calls + Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") +
                           "    b turn\ndone:\n" + Print(shown);
  std::string prelude = objectRuntime ? kObjectRuntimeHead + "end\n" : "";
  return prelude + scripts + "object o\n  event step\n" + loop + "  end\nend\nobject p\nend\nroom r\n  instance o 0 0\n" +
         "  instance p 0 0\n  instance p 1 1\n  instance p 2 2\n  instance p 3 3\nend\n";
}

// Each call leaves a with-block's list of instances open: the level that
// opened it gives it back as it returns, not the frame's end (a step of
// 50,000 calls of each way peaks where one of 1,000 does; kept to the
// frame's end, the lists would take some 12 MB).
TEST(LevelLeftovers, AWithBlocksInstanceListGoesWithTheLevelThatOpenedIt) {
  std::string answers;
  for (const SReturnWay& way : Ways()) answers += std::string(answers.empty() ? "" : " ") + way.answer;
  for (const bool objectRuntime : {false, true}) {
    SCOPED_TRACE(objectRuntime ? "object runtime" : "plain");
    const SRunResult checked = RunChecked(Game(WithListGame(objectRuntime, kChecked)), 2);
    EXPECT_EQ(checked.status, 0) << checked.err.substr(0, 3000);
    EXPECT_EQ(checked.out, answers + "\n" + answers + "\n") << checked.err.substr(0, 3000);
    if (PlainRunsLeftOut()) continue;
    const SRunResult few = RunForPeak(Game(WithListGame(objectRuntime, 1000)), 1);
    const SRunResult many = RunForPeak(Game(WithListGame(objectRuntime, 50000)), 1);
    EXPECT_EQ(few.out, answers + "\n") << few.err.substr(0, 3000);
    EXPECT_EQ(many.out, answers + "\n") << many.err.substr(0, 3000);
    EXPECT_LT(many.maxRssKb - few.maxRssKb, 2048L) << "KiB: 1,000 calls " << few.maxRssKb << ", 50,000 " << many.maxRssKb;
  }
}

// A return that the main path reaches with a text beneath, and a catch
// block's path with four numbers in the text's place, laid out as a text's
// value would be (a string kind, no flags, a pointer the code chose): the
// catch block's path never has its numbers taken for a value (its walk
// drops what the main path's found there), whichever runs first; the
// answers as they were.
TEST(LevelLeftovers, AReturnACatchBlockReachesTooGivesBackNothingElse) {
  const std::string hook = "    push.i -1\n    conv.i.v\n    push.i @c\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n";
  // The orders as rows of one game, each with a script of its own.
  const std::vector<STableRow> rows = {{"calm first", "400\n"}, {"caught first", "400\n"}};
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::string scripts, code;
    for (const size_t row : which) {
      const std::string shared = "shared" + std::to_string(row);
      scripts += "script " + shared + "\n" + kFresh + hook + Var("self.argument0") + Num(0) + "    cmp.v.v gt\n    bf calm\n" +
                 Str("x") +
                 "    call.i \"@@throw@@\" 1\n    popz.v\ncalm:\n    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b done\nc:\n"
                 "    popz.v\n    call.i \"@@try_unhook@@\" 0\n    popz.v\n    call.i \"@@finish_catch@@\" 0\n    popz.v\n"
                 "    popz.v\n    push.i 1\n    push.i 0\n    push.i 0\n    push.i 1094795585\ndone:\n" + Num(1) +
                 "    ret.v\nend\n";
      const bool calmFirst = row == 0;
      const std::string both = calmFirst ? Call(shared, {Num(0)}) + "    add.v.v\n" + Call(shared, {Num(1)})
                                         : Call(shared, {Num(1)}) + "    add.v.v\n" + Call(shared, {Num(0)});
      const std::string n = std::to_string(row);
      code += Print({Str(rows[row].name)}) + Store("global.a", Num(0)) + Store("global.n", Num(0)) + "turn" + n + ":\n" +
              Var("global.n") + Num(200) + "    cmp.v.v lt\n    bf out" + n + "\n" +
              Store("global.a", Var("global.a") + both + "    add.v.v\n") +
              Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") + "    b turn" + n + "\nout" + n + ":\n" +
              Print({Var("global.a")});
    }
    return RunSteps(kObjectRuntimeHead + "end\n" + scripts + "room r\n  creation_code\n" + code + "  end\nend\n", 1);
  });
}

// Levels that a throw passes or whose stack its handler cuts back, each
// holding "a" + s + f()'s temporaries (a value and a string record of
// 1,000 characters) beneath the call the throw came through: the thrower
// itself (beneath the throw), a caller the throw passes, a caller whose own
// catch block takes it, and the same two around a map whose callback throws
// (a frame of its own). A game throwing 500 times a step through each gives
// them back: the sanitizers find no leak, and the peak after three steps is
// that after one (each throw left at least two texts of 1,000 characters
// a level: 8 MB in two steps).
std::string Hold(const std::string& call) {
  return kFresh + kFresh + "    conv.v.s\n" + call + "    conv.v.s\n    add.s.s\n    conv.s.v\n    add.v.v\n";
}
std::string Armed(const std::string& name, const std::string& body) {
  return "script " + name + "\n" + Var("global.go") + Num(0) + "    cmp.v.v gt\n    bf unarmed\n" + body +
         "unarmed:\n" + Num(0) + "    ret.v\nend\n";
}
std::string Caught(const std::string& body, const std::string& label) {
  return "    push.i -1\n    conv.i.v\n    push.i @" + label + "\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
         "    popz.v\n" + body + "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b " + label + "_end\n" + label +
         ":\n    popz.v\n    call.i \"@@try_unhook@@\" 0\n    popz.v\n    call.i \"@@finish_catch@@\" 0\n    popz.v\n" +
         label + "_end:\n";
}

std::string ThrowsGame(int throws) {
  const std::string mapped = Var("global.f") + Var("global.one") + "    dup.v 0\n    push.v objvalue.map\n    call.v 1\n";
  const std::vector<std::string> cases = {"thrower", "passed", "cut", "mapPassed", "mapCut"};
  const std::string scripts =
      Armed("thrower", Drop(Hold(Str("x") + "    call.i \"@@throw@@\" 1\n"))) +
      Armed("passed", Drop(Hold("    call.i thrower 0\n"))) +
      Armed("cut", Caught(Drop(Hold("    call.i thrower 0\n")), "c")) + Armed("mapPassed", Drop(Hold(mapped))) +
      Armed("mapCut", Caught(Drop(Hold(mapped)), "c"));
  std::string step;
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string n = std::to_string(k);
    step += Store("global.n", Num(0)) + "turn" + n + ":\n" + Var("global.n") + Num(throws) + "    cmp.v.v lt\n    bf done" +
            n + "\n" + Caught(Drop("    call.i " + cases[k] + " 0\n"), "t" + n) +
            Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") + "    b turn" + n + "\ndone" + n + ":\n";
  }
  const std::string setup = Store("global.go", Num(1)) +
                            Store("global.f", "    push.i 100000\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n") +
                            Store("global.one", Num(1) + "    call.i \"@@NewArray@@\" 1\n");
  return kObjectRuntimeHead + Store("global.go", Num(0)) + "end\n" + scripts +
         "object o\n  event create\n" + setup + "  end\n  event step\n" + step + Print({Str("done")}) +
         "  end\nend\nroom r\n  instance o 0 0\nend\n";
}

TEST(LevelLeftovers, AreGivenBackWhereAThrowPassesOrCutsTheirLevel) {
  ExpectFlatWithShortCheck(ThrowsGame, 500, "done\n");
}

// A call (or a member read whose getter is that script) that the main path
// reaches with a text beneath and a catch block's path with four numbers
// laid out as a text's value would be (or with nothing beneath): an
// exception passing the call on the catch block's path never has the
// numbers, or what lies under the level, taken for a value (the catch
// block's walk drops what the main path's found there), whichever path
// runs first.
TEST(LevelLeftovers, ACallACatchBlockReachesTooGivesBackNothingElse) {
  const std::string call = "    call.i boom 0\n", read = "    push.v global.rd\n    push.v objvalue.x\n";
  const std::string numbers = "    push.i 1\n    push.i 0\n    push.i 0\n    push.i 1094795585\n";
  struct SVariant {
    std::string shared, fill;
    bool calmFirst;
  };
  // Each way and order a row of one game, with scripts boom<k> and
  // shared<k> of its own (boom<k> is script 2k) and its own getter object rd<k>.
  std::vector<SVariant> variants;
  std::vector<STableRow> rows;
  const std::vector<std::tuple<std::string, std::string, std::string>> sharedAndFill = {
      {"a call, numbers beneath", call, numbers}, {"a read, numbers beneath", read, numbers}, {"a read, nothing beneath", read, ""}};
  for (const auto& [name, shared, fill] : sharedAndFill) {
    for (const bool calmFirst : {true, false}) {
      variants.push_back({shared, fill, calmFirst});
      rows.push_back({name + (calmFirst ? ", calm first" : ", caught first"), "200\n"});
    }
  }
  const std::string hook = "    push.i -1\n    conv.i.v\n    push.i @c\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n";
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::string init, scripts, code;
    int index = 0;  // of the next script
    for (const size_t row : which) {
      const SVariant& v = variants[row];
      const std::string k = std::to_string(row), rd = "global.rd" + k;
      std::string shared = v.shared;
      if (shared == call) shared = "    call.i boom" + k + " 0\n";
      else shared = "    push.v " + rd + "\n    push.v objvalue.x\n";
      scripts +=
          Armed("boom" + k, Var("global.boom") + Num(0) + "    cmp.v.v gt\n    bf calm\n" + Str("x") +
                                "    call.i \"@@throw@@\" 1\n    popz.v\ncalm:\n") +
          "script shared" + k + "\n" + Store("global.boom", Var("self.argument0")) + kFresh + hook + Var("self.argument0") +
          Num(0) + "    cmp.v.v gt\n    bf calm\n" + Str("x") + "    call.i \"@@throw@@\" 1\n    popz.v\ncalm:\n"
          "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b done\nc:\n    popz.v\n    call.i \"@@try_unhook@@\" 0\n"
          "    popz.v\n    call.i \"@@finish_catch@@\" 0\n    popz.v\n    popz.v\n" + v.fill + "done:\n" + shared +
          "    popz.v\n" + Num(1) + "    ret.v\nend\n";
      std::string step;
      for (const int arg : v.calmFirst ? std::vector<int>{0, 1} : std::vector<int>{1, 0})
        step += Caught(Store("global.a", Var("global.a") + Call("shared" + k, {Num(arg)}) + "    add.v.v\n"),
                       "t" + k + "_" + std::to_string(arg));
      const std::string boom =
          "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
      index += 2;
      // (The scripts run once at the start, reading rd's x then too.)
      init += Store(rd, "    call.i \"@@NewObject@@\" 0\n");
      code += Print({Str(rows[row].name)}) + Store("global.a", Num(0)) + Store("global.n", Num(0)) +
              Store(rd, boom + boom + "    call.i \"@@NewProperty@@\" 2\n" + Str("x") + "    call.i \"@@NewObject@@\" 2\n") +
              "turn" + k + ":\n" + Var("global.n") + Num(200) + "    cmp.v.v lt\n    bf out" + k + "\n" + step +
              Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") + "    b turn" + k + "\nout" + k + ":\n" +
              Print({Var("global.a")});
    }
    return RunSteps(kObjectRuntimeHead + Store("global.go", Num(0)) + init + "end\n" + scripts + "room r\n  creation_code\n" +
                        Store("global.go", Num(1)) + code + "  end\nend\n",
                    1);
  });
}

// A frame's own code returning with leftovers beneath its value: a
// script run as the callback of map (a frame of its own) 2,000 times a
// step. Its answers are as before, and the peak after three steps is that
// after one (each call left two texts of 1,000 characters: 8 MB in two
// steps).
std::string FramesOwnCodeGame(int count) {
  const std::string mapped = Var("global.f") + Var("global.one") + "    dup.v 0\n    push.v objvalue.map\n    call.v 1\n";
  const std::string code =
      Store("global.n", Num(0)) + "turn:\n" + Var("global.n") + Num(count) + "    cmp.v.v lt\n    bf done\n" +
      Store("global.r", mapped) + Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") + "    b turn\ndone:\n" +
      Print({Var("global.r")});
  const std::string setup = Store("global.f", "    push.i 100000\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n") +
                            Store("global.one", Num(1) + "    call.i \"@@NewArray@@\" 1\n");
  return kObjectRuntimeHead + "end\nscript cb\n" + kLeftovers + Num(4) + "    ret.v\nend\nobject o\n  event create\n" +
         setup + "  end\n  event step\n" + code + "  end\nend\nroom r\n  instance o 0 0\nend\n";
}

TEST(LevelLeftovers, AreGivenBackWhereAFramesOwnCodeReturns) { ExpectFlatWithShortCheck(FramesOwnCodeGame, 2000, "4\n"); }

}  }  // namespace
