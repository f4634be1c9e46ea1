// Games of the old format levels (14 and below: no variable counts, one flat
// variable list) keep every kind of variable; deep script recursion runs and
// runaway recursion ends with a runtime error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vantor.h"
#include "table_rows.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

const char* const kLevels[] = {"format 17\n", "format 14\n", "format 10\n"};


struct SKindCase {
  const char* kind;
  std::string code;  // global initialisation code and script blocks
  const char* printed;
};

// Prints the value on top and drops show_debug_message's result.
std::string Show() { return "  call.i show_debug_message 1\n  popz.v\n"; }

// Scripts, numbered in this order: difference (0), count (1), twice (2),
// sum (3: a local on every level of a recursion).
const char* const kScripts =
    "script difference\n"
    "  push.v self.argument0\n"
    "  push.v self.argument1\n"
    "  sub.v.v\n"
    "  ret.v\n"
    "end\n"
    "script count\n"
    "  push.v self.argument_count\n"
    "  ret.v\n"
    "end\n"
    "script twice\n"
    "  push.v self.argument0\n"
    "  push.d 2\n"
    "  mul.d.v\n"
    "  ret.v\n"
    "end\n"
    "script sum\n"
    ".locals 1\n"
    "  push.v self.argument0\n"
    "  pop.v.v local.t\n"
    "  push.v local.t\n"
    "  push.d 0\n"
    "  cmp.d.v gt\n"
    "  bf done\n"
    "  push.v local.t\n"
    "  push.d 1\n"
    "  sub.d.v\n"
    "  call.i sum 1\n"
    "  push.v local.t\n"
    "  add.v.v\n"
    "  pop.v.v local.t\n"
    "done:\n"
    "  push.v local.t\n"
    "  ret.v\n"
    "end\n";

std::vector<SKindCase> KindCases() {
  return {
      {"locals in global initialisation code",
       "  push.s \"a\"\n  conv.s.v\n" + Show() +
           "  push.d 1\n  pop.v.d local.i\n  push.v local.i\n" + Show() + "  push.s \"b\"\n  conv.s.v\n" + Show(),
       "a\n1\nb\n"},
      {"a local array",
       "  push.d 9\n  conv.d.v\n  push.i 1\n  pop.v.v local.list[]\n  push.i 1\n  push.v local.list[]\n" + Show(),
       "9\n"},
      {"globals", "  push.d 7\n  pop.v.d global.counter\n  push.v global.counter\n" + Show(), "7\n"},
      {"self variables",
       "  push.d 3\n  pop.v.d self.hp\n  push.v self.hp\n  push.d 2\n  add.d.v\n  pop.v.v self.hp\n"
       "  push.v self.hp\n" + Show(),
       "5\n"},
      {"arrays",
       "  push.d 4\n  conv.d.v\n  push.i 2\n  pop.v.v self.row[]\n"
       "  push.d 6\n  conv.d.v\n  push.i 32001\n  pop.v.v global.grid[]\n"
       "  push.i 2\n  push.v self.row[]\n" + Show() + "  push.i 32001\n  push.v global.grid[]\n" + Show(),
       "4\n6\n"},
      {"scripts", "  push.d 2\n  conv.d.v\n  push.d 10\n  conv.d.v\n  call.i difference 2\n" + Show(), "8\n"},
      {"argument_count",
       "  push.d 1\n  conv.d.v\n  push.d 1\n  conv.d.v\n  push.d 1\n  conv.d.v\n  call.i count 3\n" + Show() +
           "  call.i count 0\n" + Show(),
       "3\n0\n"},
      {"script_execute",
       "  push.d 5\n  conv.d.v\n  push.d 2\n  conv.d.v\n  call.i script_execute 2\n" + Show(), "10\n"},
      {"locals in scripts", "  push.d 4\n  conv.d.v\n  call.i sum 1\n" + Show(), "10\n"},
  };
}

// Every kind of variable at the current level and, read from the flat
// variable list, at the old ones: the kinds are the global initialisation
// units of one game a level, each printing its name first.
TEST(OldFormatLevels, EveryKindOfVariableKeepsItsValue) {
  const std::vector<SKindCase> cases = KindCases();
  std::vector<STableRow> rows;
  for (const SKindCase& c : cases) rows.push_back({c.kind, c.printed});
  for (const char* level : kLevels) {
    SCOPED_TRACE(level);
    ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
      std::string units;
      for (const size_t i : which)
        units += "global_init\n  push.s \"" + std::string(cases[i].kind) + "\"\n  conv.s.v\n" + Show() + cases[i].code +
                 "end\n";
      CTempFolder folder;
      return RunGame(folder, Game(std::string(level) + units + kScripts));
    });
  }
}

// A local named in one unit and a self variable of the same name in another
// are one entry of an old file's flat list: the local keeps its own cell.
TEST(OldFormatLevels, LocalsAreApartFromSelfVariablesOfTheSameName) {
  for (const char* level : kLevels) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) +
                                          "global_init\n"
                                          "  push.d 1\n  pop.v.d self.v\n"
                                          "  push.d 2\n  conv.d.v\n  call.i keep 1\n" + Show() +
                                          "  push.v self.v\n" + Show() +
                                          "end\n"
                                          "script keep\n"
                                          ".locals 1\n"
                                          "  push.v self.argument0\n  pop.v.v local.v\n"
                                          "  push.v local.v\n  ret.v\n"
                                          "end\n"));
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    EXPECT_EQ(run.out, "2\n1\n") << level << run.err;
  }
}

// depth(n) = n by n nested calls of a one-argument script.
std::string DepthGame(const char* level, int depth) {
  return std::string(level) + "global_init\n  push.d " + std::to_string(depth) +
         "\n  conv.d.v\n  call.i depth 1\n" + Show() +
         "end\n"
         "script depth\n"
         "  push.v self.argument0\n  push.d 0\n  cmp.d.v le\n  bf more\n"
         "  push.d 0\n  conv.d.v\n  ret.v\n"
         "more:\n"
         "  push.v self.argument0\n  push.d 1\n  sub.d.v\n  call.i depth 1\n"
         "  push.d 1\n  add.d.v\n  ret.v\n"
         "end\n";
}

TEST(DeepRecursion, AMillionLevelsOfAOneArgumentScript) {
  for (const char* level : {"format 17\n", "format 14\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(DepthGame(level, 1000000)));
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    EXPECT_EQ(run.out, "1000000\n") << level << run.err;
  }
}

// Runaway recursion ends with the usual runtime error (exit status -1) once
// the operand stack would pass its limit.
TEST(DeepRecursion, RunawayRecursionIsAStackOverflowError) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("global_init\n"
                                        "  push.s \"before\"\n  conv.s.v\n" + Show() +
                                        "  push.d 1\n  conv.d.v\n  call.i runaway 1\n" + Show() +
                                        "end\n"
                                        "script runaway\n"
                                        "  push.v self.argument0\n  push.d 1\n  add.d.v\n"
                                        "  call.i runaway 1\n  ret.v\n"
                                        "end\n"));
  EXPECT_EQ(run.status, 255) << run.out;
  EXPECT_EQ(run.out.rfind("before\n", 0), 0u) << run.out.substr(0, 2000);
  EXPECT_NE(run.err.find("FATAL ERROR in"), std::string::npos) << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find("Execution Error - stack overflow calling script runaway: "), std::string::npos)
      << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find("limit of 255 MB"), std::string::npos) << run.err.substr(0, 2000);
}

// Recursion through a built-in that starts a run of its own inside the
// running one (a script run by action_execute_script), and through
// script_execute: finite, 500 levels deep (more runs inside runs than the
// thread's own stack holds), it runs to its end; endless, it ends with the
// runtime error of a stack overflow, of the bound of levels for runs inside
// runs (before, the process died of it), of the operand stack for
// script_execute. The bound of levels is set to 1,360 for these runs (runs
// inside runs: 680), a tenth of the real one, the depth with it.
TEST(DeepRecursion, RecursionThroughBuiltinsThatStartRunsIsBounded) {
  const CTestLimits limits("recursion=1360");
  // The nested call of the script rec.
  const struct {
    const char* name;
    std::string call;
  } kinds[] = {
      {"action_execute_script",
       "  push.i 0\n  conv.i.v\n  push.i 0\n  conv.i.v\n  push.i 0\n  conv.i.v\n  push.i 0\n  conv.i.v\n"
       "  push.i 0\n  conv.i.v\n  push.i 0\n  conv.i.v\n  call.i action_execute_script 6\n  popz.v\n"},
      {"script_execute", "  push.i 0\n  conv.i.v\n  call.i script_execute 1\n  popz.v\n"},
  };
  for (const auto& kind : kinds) {
    for (const int depth : {500, 1000000000}) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(depth));
      // While global.n > 0: n -= 1 and go one level deeper.
      const std::string level = "  push.v global.n\n  push.d 0\n  cmp.d.v gt\n  bf done\n"
                                "  push.v global.n\n  push.d 1\n  sub.d.v\n  pop.v.v global.n\n" +
                                kind.call + "done:\n";
      CTempFolder folder;
      SRunResult run = RunGame(
          folder, Game("global_init\n  push.d " + std::to_string(depth) + "\n  conv.d.v\n  pop.v.v global.n\nend\n"
                       "script rec\n" + level + "  push.d 0\n  conv.d.v\n  ret.v\nend\n"
                       "object o\n  event create\n" + kind.call + "  push.s \"done\"\n  conv.s.v\n" + Show() +
                       "  end\nend\n"
                       "room r0 width 200 height 100\n  instance o 0 0\nend\n"));
      if (depth == 500) {
        EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
        EXPECT_EQ(run.out, "done\n") << run.err.substr(0, 2000);
      } else {
        EXPECT_EQ(run.status, 255) << run.err.substr(0, 2000);
        EXPECT_NE(run.err.find("Execution Error - stack overflow "), std::string::npos)
            << run.err.substr(0, 2000);
      }
    }
  }
}

}  }  // namespace
