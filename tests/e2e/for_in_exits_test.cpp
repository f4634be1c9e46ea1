// For-in walks left every way a script can leave them, through the vantor
// binary under the sanitizers: the loop's end, break, continue to an outer
// loop, return, exit, a throw caught in the walk's own level, by its caller
// or three levels up (a walk open at each level), a runtime error that ends
// the run. Each walk runs in a function called from the step, as the
// callback of map, sort and replace, as a getter, and inside a with over
// three instances. A walk's record lives as long as the level that began it
// holds the loop: a game that leaves thousands of walks a step stays near
// the peak of the same game leaving them by break, and no run leaks. A copy
// of an iterator kept past its loop reads as a walk that is over, also once
// its record walks another loop; a record that a throw gave back through
// several levels is given back once (two walks open together after it walk
// apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

using Code = std::string;

Code Helper0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }

// try { body } catch (e) {}: label names the blocks.
Code TryCatch(const Code& body, const std::string& label) {
  return "    push.i -1\n    conv.i.v\n    push.i @" + label + "\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
         "    popz.v\n" + body + Helper0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n    popz.v\n" +
         Helper0("@@try_unhook@@") + Helper0("@@finish_catch@@") + label + "_end:\n";
}

// for (local.k in value) { body }, as compilers lay it out: the iterator
// stays on the stack while the body runs; label_out (the iterator alone on
// the stack) is where a break goes.
Code ForIn(const std::string& label, const Code& value, const Code& body) {
  return value + "    call.i \"@@ForInIterator@@\" 1\n" + label + ":\n    dup.v 0\n" +
         "    call.i \"@@ForInIteratorGetNext@@\" 1\n    dup.v 0\n    call.i \"@@typeof@@\" 1\n" + Str("undefined") +
         "    cmp.v.v eq\n    bt " + label + "_end\n    pop.v.v local.k\n" + body + "    b " + label + "\n" + label +
         "_end:\n    popz.v\n" + label + "_out:\n    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n";
}

// The body count times, counting in the variable counter.
Code Repeat(const std::string& label, const std::string& counter, int count, const Code& body) {
  return Store(counter, Num(0)) + label + ":\n" + Var(counter) + Num(count) + "    cmp.v.v lt\n    bf " + label +
         "_end\n" + body + Store(counter, Var(counter) + Num(1) + "    add.v.v\n") + "    b " + label + "\n" + label +
         "_end:\n";
}

Code Throw(const Code& value) { return value + "    call.i \"@@throw@@\" 1\n    popz.v\n"; }
Code Return(const Code& value) { return value + "    ret.v\n"; }

// The ways out of a walk: the scripts of the game, each name ending in
// the suffix given (the first one is the function the places call; it
// answers a number).
struct SExit {
  const char* name;
  Code (*scripts)(const std::string& suffix);
};
const Code kObject = Var("global.o");
// A script: its code runs once at the start too, before the game is armed.
Code Script(const std::string& name, const Code& body) {
  return "script " + name + "\n" + Var("global.go") + Num(0) + "    cmp.v.v gt\n    bf unarmed\n" + body +
         "unarmed:\n" + Return(Num(0)) + "end\n";
}
const std::vector<SExit>& Exits() {
  static const std::vector<SExit> exits = {
      {"loop end", [](const std::string& s) { return Script("walk" + s, ForIn("w", kObject, "") + Return(Num(1))); }},
      {"break",
       [](const std::string& s) { return Script("walk" + s, ForIn("w", kObject, "    b w_out\n") + Return(Num(1))); }},
      {"continue to an outer loop",
       [](const std::string& s) {
         const Code next = "    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n    b outer_next\n";
         return Script("walk" + s, Repeat("outer", "local.i", 2, ForIn("w", kObject, next) + "outer_next:\n") +
                                       Return(Num(1)));
       }},
      {"return",
       [](const std::string& s) { return Script("walk" + s, ForIn("w", kObject, Return(Num(1))) + Return(Num(0))); }},
      {"exit",
       [](const std::string& s) { return Script("walk" + s, ForIn("w", kObject, "    exit.i\n") + Return(Num(0))); }},
      {"throw caught in its level",
       [](const std::string& s) {
         return Script("walk" + s, TryCatch(ForIn("w", kObject, Throw(Num(7))), "c") + Return(Num(1)));
       }},
      {"throw caught by the caller",
       [](const std::string& s) {
         return Script("walk" + s, ForIn("w", kObject, Throw(Num(7))) + Return(Num(0)));
       }},
      // A walk open at each of three levels, the deepest throwing.
      {"throw caught three levels up",
       [](const std::string& s) {
         return Script("walk" + s, ForIn("w", kObject, Drop("    call.i deeper" + s + " 0\n")) + Return(Num(0))) +
                Script("deeper" + s, ForIn("w", kObject, Drop("    call.i deepest" + s + " 0\n")) + Return(Num(0))) +
                Script("deepest" + s, ForIn("w", kObject, Throw(Num(7))) + Return(Num(0)));
       }},
  };
  return exits;
}

// Where the walk's function (the value of the variable f) runs: called
// from the step, as the callback of a library method, as the getter of g's
// p, or in a with over the three instances of object inst (calls a run).
struct SPlace {
  const char* name;
  Code (*call)(const Code& f, const Code& g, const std::string& label);
  int calls;
};
const std::vector<SPlace>& Places() {
  static const std::vector<SPlace> places = {
      {"step", [](const Code& f, const Code&, const std::string&) { return Drop(f + f + "    call.v 0\n"); }, 1},
      {"map",
       [](const Code& f, const Code&, const std::string&) {
         return Drop(f + Var("global.one") + "    dup.v 0\n    push.v objvalue.map\n    call.v 1\n");
       },
       1},
      {"sort",
       [](const Code& f, const Code&, const std::string&) {
         return Drop(f + Num(1) + Num(2) + "    call.i \"@@NewArray@@\" 2\n    dup.v 0\n    push.v objvalue.sort\n" +
                     "    call.v 1\n");
       },
       1},
      {"replace",
       [](const Code& f, const Code&, const std::string&) {
         return Drop(f + Str("x") + Str("x") + "    dup.v 0\n    push.v objvalue.replace\n    call.v 2\n");
       },
       1},
      {"getter", [](const Code&, const Code& g, const std::string&) { return Drop(g + "    push.v objvalue.p\n"); }, 1},
      {"with",
       [](const Code& f, const Code&, const std::string& label) {
         return "    push.i 1\n    pushenv " + label + "_end\n" + label + ":\n" + Drop(f + f + "    call.v 0\n") + label +
                "_end:\n    popenv " + label + "\n";
       },
       3},
  };
  return places;
}

// The game: object drv's step runs, in each place given, for each exit
// given, the place's call about walks times (each in a try statement), the
// exit's walks going over {a: 1, b: 2, c: 3}, printing the exit's name
// after its walks or the place's after its exits when named says; then the
// code after.
enum class ENamed { None, Exits, Places };
std::string ExitsGame(const std::vector<const SExit*>& exits, const std::vector<const SPlace*>& places, int walks,
                      const Code& after = "", ENamed named = ENamed::None) {
  Code scripts, setup, step;
  setup = Store("global.go", Num(1)) + Store("global.o", Num(3) + Str("c") + Num(2) + Str("b") + Num(1) + Str("a") + "    call.i \"@@NewObject@@\" 6\n") +
          Store("global.one", Num(1) + "    call.i \"@@NewArray@@\" 1\n");
  int index = 0;  // the first script's
  for (size_t e = 0; e < exits.size(); ++e) {
    const std::string s = std::to_string(e);
    const Code f = Var("global.f" + s), g = Var("global.g" + s);
    setup += Store("global.f" + s, "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n" +
                                       "    call.i \"@@script_ref@@\" 1\n") +
             Store("global.g" + s, f + f + "    call.i \"@@NewProperty@@\" 2\n" + Str("p") + "    call.i \"@@NewObject@@\" 2\n");
    const Code own = exits[e]->scripts(s);
    for (size_t at = 0; (at = own.find("script ", at)) != std::string::npos; ++at) ++index;
    scripts += own;
  }
  for (size_t p = 0; p < places.size(); ++p) {
    const SPlace& place = *places[p];
    const std::string prefix = places.size() > 1 ? "p" + std::to_string(p) + "_" : "";
    for (size_t e = 0; e < exits.size(); ++e) {
      const std::string s = std::to_string(e);
      const Code f = Var("global.f" + s), g = Var("global.g" + s);
      step += Repeat(prefix + "walks" + s, "global.n", walks / place.calls,
                     TryCatch(place.call(f, g, prefix + "wd" + s), prefix + "t" + s));
      if (named == ENamed::Exits) step += Print({Str(TestNameOf(exits[e]->name))});
    }
    if (named == ENamed::Places) step += Print({Str(place.name)});
  }
  return "window 640 480 0x8000\nglobal_init\n" + Store("global.go", Num(0)) + "end\n" +
         scripts + "object drv\n  event create\n" + setup + "  end\n  event step\n" + step + after +
         "  end\nend\nobject inst\nend\nroom r\n  instance drv 0 0\n  instance inst 0 0\n  instance inst 0 0\n"
         "  instance inst 0 0\nend\n";
}
std::string ExitsGame(const std::vector<const SExit*>& exits, const SPlace& place, int walks, const Code& after = "",
                      ENamed named = ENamed::None) {
  return ExitsGame(exits, std::vector<const SPlace*>{&place}, walks, after, named);
}

std::vector<const SExit*> AllExits() {
  std::vector<const SExit*> all;
  for (const SExit& exit : Exits()) all.push_back(&exit);
  return all;
}

// Every exit in every place, the places one after another in one game,
// each printing its name after its exits' walks: the run ends as it should,
// and the sanitizers report nothing (a leak fails the run: a record never
// given back is one). A dozen walks an exit and place a step, two steps:
// each record the pool gives again is taken back again; the thousands of
// walks a step are the games below (a walk that catches a throw costs a
// collection under the collector's stress setting).
TEST(ForInExits, EveryExitInEveryPlaceGivesItsWalkBack) {
  std::vector<STableRow> rows;
  for (const SPlace& place : Places()) rows.push_back({place.name, ""});
  ExpectRowsInOneRun(
      rows,
      [](const std::vector<size_t>& which) {
        std::vector<const SPlace*> places;
        for (const size_t i : which) places.push_back(&Places()[i]);
        return RunSteps(ExitsGame(AllExits(), places, 12, "", ENamed::Places), 2);
      },
      2);
}

// Each exit's game leaving kWalks walks a step from the step (a tenth of
// what the soak bench's games leave): its peak after three steps is within
// twice that of the game leaving them by break, and no more than a few
// hundred KiB above its own peak after one step (a walk kept takes some 200
// bytes: those of two steps, 10,000 walks, come to 2 MB and more). The
// peaks are the plain runner's; every exit's walks run three steps
// sanitized in one game below.
constexpr int kWalks = 5000;
constexpr long kGrowthKb = 1024;

class ForInExitPeaks : public ::testing::TestWithParam<size_t> {};

TEST_P(ForInExitPeaks, StayNearThoseOfBreak) {
  const SExit& exit = Exits()[GetParam()];
  const SExit& leftByBreak = Exits()[1];
  const std::string breakGame = ExitsGame({&leftByBreak}, Places()[0], kWalks), game = ExitsGame({&exit}, Places()[0], kWalks);
  const SRunResult byBreak = PeakSteps(breakGame, 3);
  const SRunResult one = PeakSteps(game, 1);
  const SRunResult three = PeakSteps(game, 3);
  for (const SRunResult* run : {&byBreak, &one, &three}) EXPECT_EQ(run->status, 0) << run->err.substr(0, 3000);
  EXPECT_LT(three.maxRssKb, 2 * byBreak.maxRssKb) << "KiB, break: " << byBreak.maxRssKb;
  EXPECT_LT(three.maxRssKb - one.maxRssKb, kGrowthKb) << "KiB: three steps " << three.maxRssKb << ", one " << one.maxRssKb;
}

INSTANTIATE_TEST_SUITE_P(Exits, ForInExitPeaks, ::testing::Range(size_t(0), Exits().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return TestNameOf(Exits()[info.param].name); });

// The games whose peaks are measured above, on the sanitized runner: every
// exit's kWalks walks a step one after another in one game, three steps,
// each exit's name printed after its walks.
TEST(ForInExitGames, EveryExitsThousandsOfWalksRunCleanUnderTheSanitizers) {
  std::vector<STableRow> rows;
  for (const SExit& exit : Exits()) rows.push_back({TestNameOf(exit.name), ""});
  ExpectRowsInOneRun(
      rows,
      [](const std::vector<size_t>& which) {
        std::vector<const SExit*> exits;
        for (const size_t i : which) exits.push_back(&Exits()[i]);
        return RunSteps(ExitsGame(exits, Places()[0], kWalks, "", ENamed::Exits), 3);
      },
      3);
}

// The names of a loop over value joined, left on the stack; nested runs
// in the loop's body after each name.
Code Names(const std::string& label, const Code& value, const Code& nested = "") {
  return Store("local.s" + label, Str("")) +
         ForIn(label, value, Store("local.s" + label, Var("local.s" + label) + Var("local.k") + "    add.v.v\n") + nested) +
         Var("local.s" + label);
}
Code Next(const Code& iterator) { return iterator + "    call.i \"@@ForInIteratorGetNext@@\" 1\n"; }

// A copy of the iterator kept in a global while the loop runs reads the
// same walk; once a return left the loop it reads as a walk that is over,
// deleting it does nothing, and so it stays while its record walks other
// loops (which walk as they should).
TEST(ForInExits, ACopyKeptPastItsLoopReadsAsAWalkThatIsOver) {
  const Code keep = "    dup.v 0\n    pop.v.v global.it\n" + Print({Next(Var("global.it"))}) + Return(Num(1));
  const Code setup = Store("global.o", Num(3) + Str("c") + Num(2) + Str("b") + Num(1) + Str("a") +
                                           "    call.i \"@@NewObject@@\" 6\n") +
                     Store("global.go", Num(1)) + Drop("    call.i keep 0\n") + Print({Next(Var("global.it"))}) +
                     Print({Names("n1", Var("global.o"))}) + Print({Next(Var("global.it"))}) +
                     Drop(Var("global.it") + "    call.i \"@@ForInIteratorDelete@@\" 1\n") +
                     Print({Names("n2", Var("global.o"))}) + Print({Next(Var("global.it"))});
  const std::string game = "window 640 480 0x8000\nglobal_init\n" + Store("global.go", Num(0)) + "end\n" +
                           Script("keep", ForIn("w", Var("global.o"), keep) + Return(Num(0))) + "object drv\n  event create\n" +
                           setup + "  end\nend\nroom r\n  instance drv 0 0\nend\n";
  const SRunResult run = RunSteps(game, 1);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, "b\nundefined\nabc\nundefined\nabc\nundefined\n") << run.err.substr(0, 3000);
}

// Walks open at three levels that a throw leaves, in a callback of map
// (a frame of its own) and called from the step, are given back once each:
// loops nested three deep after them each walk their own object whole (in
// the property map's order, which follows the ids the game's names were
// given).
TEST(ForInExits, WalksAThrowLeavesThroughSeveralLevelsAreGivenBackOnce) {
  const SExit& threeUp = Exits()[7];
  const Code nested = Names("x", Var("global.o"), Print({Names("y", Var("global.p"), Drop(Names("z", Var("global.q"))))}));
  const Code after = Store("global.p", Num(2) + Str("y") + Num(1) + Str("x") + "    call.i \"@@NewObject@@\" 4\n") +
                     Store("global.q", Num(1) + Str("z") + "    call.i \"@@NewObject@@\" 2\n") + Print({nested});
  const auto sorted = [](std::string line) {
    std::sort(line.begin(), line.end());
    return line;
  };
  for (size_t place : {size_t(0), size_t(1)}) {
    SCOPED_TRACE(Places()[place].name);
    const SRunResult run = RunSteps(ExitsGame({&threeUp}, Places()[place], 3, after), 2);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(sorted(line));
    const std::vector<std::string> once = {"xy", "xy", "xy", "abc"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(lines, twice) << run.out;
  }
}

// A runtime error inside walks open at three levels, called from the step,
// as a callback of map and inside a with, ends the run with the error's
// status; the sanitizers report nothing.
TEST(ForInExits, AnErrorThatEndsTheRunInsideWalks) {
  const SExit erring = {"error", [](const std::string& s) {
                          return Script("walk" + s, ForIn("w", kObject, Drop("    call.i deeper" + s + " 0\n")) + Return(Num(0))) +
                                 Script("deeper" + s, ForIn("w", kObject, "    push.i 1\n    push.i 0\n    div.i.i\n    popz.i\n") + Return(Num(0)));
                        }};
  for (size_t place : {size_t(0), size_t(1), size_t(5)}) {
    SCOPED_TRACE(Places()[place].name);
    const SRunResult run = RunSteps(ExitsGame({&erring}, Places()[place], 3), 2);
    EXPECT_EQ(run.status, 255) << run.err.substr(0, 3000);
    EXPECT_EQ(Occurrences(run.err, "ERROR!!! ::"), 1u) << run.err.substr(0, 3000);
  }
}

}  }  // namespace
