// Games that another starts (ztw_player_run), through the vantor binary: a
// fatal error the starter showed in the step that asked for the game is the
// starter's. The started game runs every step and reports its own errors,
// alone and started; the starter's error takes effect when the started game
// ends: it is not gone back to, and the run fails. Along a chain (a starts
// b, which starts c) that error is kept: the process fails when the chain
// ends, whatever the later games do. The step that asks for a game runs
// whole (the starter's later events, its End Step, its draw) before any of
// the started game runs, and the started game starts as a first run does:
// its reports are the ones it makes alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "level_code.h"
#include "run_vantor.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

const std::string kTrue = "    push.i 1\n    conv.i.v\n";
const std::string kFalse = "    push.i 0\n    conv.i.v\n";

std::string ShowError(const std::string& text, bool fatal) {
  return Drop(Call("show_error", {Str(text), fatal ? kTrue : kFalse}));
}

// A started game (object and texts named name): says its create event and
// each step, shows a non-fatal error in its second step and, when it ends,
// a fatal one in its fifth.
std::string StartedGame(const std::string& name, bool ends) {
  const std::string step = Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") +
                           Print({Str(name + " step"), Var("global.n")}) +
                           When("global.n", 2, "second", ShowError(name + " error in step 2", false)) +
                           (ends ? When("global.n", 5, "fifth", ShowError(name + " ends", true)) : "");
  return "object " + name + " visible 0\n" +
         EventOf("create", Store("global.n", Num(0)) + Print({Str(name + " create")})) + EventOf("step", step) +
         "end\nroom r" + name + "\n  instance " + name + " 0 0\nend\n";
}
std::string StartedGame(bool ends) { return StartedGame("b", ends); }

// A starter (object and texts named name): says its create event; in its
// first run's first step starts save/next.ios and, when fatal, shows a
// fatal error (before or after the start); each later run says "name back".
std::string StarterGame(const std::string& name, const std::string& next, bool fatal, bool errorFirst) {
  const std::string error = fatal ? ShowError(name + " fatal", true) : "";
  const std::string start = Drop(Call("ztw_player_run", {Str(next + ".ios"), Str(next + "save")}));
  const std::string step =
      Call("file_exists", {Str("ran_" + name)}) + "    conv.v.b\n    bt again\n" +
      Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran_" + name)})})) +
      (errorFirst ? error + start : start + error) + "    b done\nagain:\n" +
      When("global.said", 0, "once", Print({Str(name + " back")}) + Store("global.said", Num(1))) + "done:\n";
  return "object " + name + " visible 0\n" +
         EventOf("create", Store("global.said", Num(0)) + Print({Str(name + " create")})) + EventOf("step", step) +
         "end\nroom r" + name + "\n  instance " + name + " 0 0\nend\n";
}
std::string StarterGame(bool fatal, bool errorFirst) { return StarterGame("a", "b", fatal, errorFirst); }

struct SStartedRun {
  SRunResult run;
  std::string part;  // the start of both outputs, for a failure's message
};

// Runs the starter (or, without one, the started game alone) for frames a
// run, headless: no error box, whose answer would make b's error fatal.
SStartedRun RunStarted(bool started, bool fatal, bool errorFirst, bool ends, int frames) {
  CTempFolder folder;
  WriteBytes(folder.File("save/b.ios"), Game(StartedGame(ends)));
  const std::string top = started ? StarterGame(fatal, errorFirst) : StartedGame(ends);
  SStartedRun result{RunGame(folder, Game(top), {"-headless"}, frames), ""};
  result.part = "status " + std::to_string(result.run.status) + "\n" + result.run.out.substr(0, 2000) + "\n--- err ---\n" + result.run.err.substr(0, 3000);
  return result;
}

// b's lines: its create event once and its steps 1..last, no step after.
void ExpectStepsUpTo(const std::string& out, int last, const std::string& part) {
  EXPECT_EQ(Occurrences(out, "b create\n"), 1u) << part;
  for (int n = 1; n <= last; ++n) EXPECT_NE(out.find("b step " + std::to_string(n) + "\n"), std::string::npos) << n << part;
  EXPECT_EQ(out.find("b step " + std::to_string(last + 1) + "\n"), std::string::npos) << part;
}

// The header of the report whose message holds text: from its report's
// start to the text ("" when no report holds it).
std::string ReportHeader(const std::string& err, const std::string& text) {
  const size_t at = err.find(text);
  const size_t start = at == std::string::npos ? std::string::npos : err.rfind("ERROR!!! :: ", at);
  return start == std::string::npos ? "" : err.substr(start, at - start);
}

// b ends with its own fatal error in its fifth step: alone, started by a
// game that shows a fatal error after or before starting it, and started by
// one that shows none. Each time b's five steps run and both its errors are
// reported; a's fatal error then ends the run (a is not gone back to, the
// run fails); without it, a runs again.
TEST(StartedGames, TheStartersFatalErrorLeavesTheStartedGameWholeAndEndsTheRunWhenItEnds) {
  struct SRow {
    const char* name;
    bool started, fatal, errorFirst;
  };
  for (const SRow& row : {SRow{"alone", false, false, false}, SRow{"started, error after the start", true, true, false},
                          SRow{"started, error before the start", true, true, true},
                          SRow{"started, no error", true, false, false}}) {
    SCOPED_TRACE(row.name);
    const SStartedRun r = RunStarted(row.started, row.fatal, row.errorFirst, true, 12);
    ExpectStepsUpTo(r.run.out, 5, r.part);
    EXPECT_EQ(Occurrences(r.run.err, "b error in step 2"), 1u) << r.part;
    EXPECT_EQ(Occurrences(r.run.err, "b ends"), 1u) << r.part;
    if (!row.started) {
      EXPECT_EQ(r.run.status, 1) << r.part;
      continue;
    }
    EXPECT_EQ(Occurrences(r.run.err, "a fatal"), row.fatal ? 1u : 0u) << r.part;
    if (row.fatal) {
      EXPECT_EQ(r.run.status, 1) << r.part;
      EXPECT_EQ(Occurrences(r.run.out, "a create\n"), 1u) << r.part;
      EXPECT_EQ(r.run.out.find("a back\n"), std::string::npos) << r.part;
    } else {
      EXPECT_EQ(Occurrences(r.run.out, "a create\n"), 2u) << r.part;
      EXPECT_NE(r.run.out.find("a back\n"), std::string::npos) << r.part;
    }
  }
}

// A b without errors of its own, started by a game that shows a fatal error
// in the same step, runs every frame of its run; the run it ends by its
// frames fails by a's error.
TEST(StartedGames, AnErrorFreeGameStartedByAFailedStarterRunsEveryStep) {
  const SStartedRun r = RunStarted(true, true, false, false, 12);
  ExpectStepsUpTo(r.run.out, 12, r.part);
  EXPECT_EQ(Occurrences(r.run.err, "a fatal"), 1u) << r.part;
  EXPECT_EQ(Occurrences(r.run.err, "b error in step 2"), 1u) << r.part;
  EXPECT_EQ(r.run.out.find("a back\n"), std::string::npos) << r.part;
  EXPECT_EQ(r.run.status, 1) << r.part;
}

// A chain: a starts b, b starts c (each in its first run's first step),
// a and b failing or not in that step, c ending with its own fatal error in
// its fifth step or running until the run's frames end the process. Once a
// starter has failed, the process fails when the chain ends, however clean
// the later games are; a game's own fatal error goes back to its starter
// unless that one failed (then the process ends), and fails nothing else.
TEST(StartedGames, AStartersFatalErrorIsKeptAlongTheChain) {
  struct SRow {
    const char* name;
    bool aFails, bFails, cEnds;
    int status;
    bool bBack;  // c's end goes back to b
  };
  for (const SRow& row : {SRow{"a fails", true, false, false, 1, false},
                          SRow{"a fails, c ends failing", true, false, true, 1, true},
                          SRow{"a and b fail", true, true, false, 1, false},
                          SRow{"a and b fail, c ends failing", true, true, true, 1, false},
                          SRow{"b fails", false, true, false, 1, false},
                          SRow{"nobody fails", false, false, false, 0, false},
                          SRow{"c ends failing", false, false, true, 0, true}}) {
    SCOPED_TRACE(row.name);
    CTempFolder folder;
    WriteBytes(folder.File("save/b.ios"), Game(StarterGame("b", "c", row.bFails, false)));
    WriteBytes(folder.File("save/c.ios"), Game(StartedGame("c", row.cEnds)));
    const SRunResult run = RunGame(folder, Game(StarterGame("a", "b", row.aFails, false)), {"-headless"}, 12);
    const std::string part = "status " + std::to_string(run.status) + "\n" + run.out.substr(0, 2000) +
                             "\n--- err ---\n" + run.err.substr(0, 3000);
    EXPECT_EQ(Occurrences(run.out, "c create\n"), 1u) << part;
    EXPECT_NE(run.out.find(row.cEnds ? "c step 5\n" : "c step 12\n"), std::string::npos) << part;
    EXPECT_EQ(Occurrences(run.err, "a fatal"), row.aFails ? 1u : 0u) << part;
    EXPECT_EQ(Occurrences(run.err, "b fatal"), row.bFails ? 1u : 0u) << part;
    EXPECT_EQ(Occurrences(run.err, "c ends"), row.cEnds ? 1u : 0u) << part;
    EXPECT_EQ(run.out.find("b back\n") != std::string::npos, row.bBack) << part;
    EXPECT_EQ(run.out.find("a back\n"), std::string::npos) << part;
    EXPECT_EQ(run.status, row.status) << part;
  }
}

// The same in a window (whose frames the start-up machine runs): a fails,
// b and c are clean, and c runs until the frames end the process, failed.
TEST(StartedGames, AStartersFatalErrorIsKeptAlongTheChainInAWindow) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  WriteBytes(folder.File("save/b.ios"), Game(StarterGame("b", "c", false, false)));
  WriteBytes(folder.File("save/c.ios"), Game(StartedGame("c", false)));
  WriteBytes(folder.File("game.ios"), Game(StarterGame("a", "b", true, false)));
  const SRunResult run =
      RunProgram(folder,
                 UnderXvfb({VANTOR_BINARY, "--window", "--max-frames", "12", "--no-frame-limit", "--save-dir",
                            folder.File("save"), folder.File("game.ios"), "-headless"}),
                 0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
  const std::string part = "status " + std::to_string(run.status) + "\n" + run.out.substr(0, 2000) +
                           "\n--- err ---\n" + run.err.substr(0, 3000);
  EXPECT_EQ(Occurrences(run.out, "c create\n"), 1u) << part;
  EXPECT_NE(run.out.find("c step 3\n"), std::string::npos) << part;
  EXPECT_EQ(Occurrences(run.err, "a fatal"), 1u) << part;
  EXPECT_EQ(run.status, 1) << part;
}

// The step in which a calls ztw_player_run runs whole: the step events of
// the instances after a's, a's End Step and the draw; only then does b
// start, and it runs every step. A fatal error a shows in that End Step is
// shown (naming the End Step), stops the step there as any fatal error does
// and fails the run when b ends.
TEST(StartedGames, TheStepThatStartsAGameRunsWhole) {
  for (const bool fatal : {false, true}) {
    SCOPED_TRACE(fatal ? "a fatal error in a's End Step" : "no error");
    const std::string start = Drop(Call("ztw_player_run", {Str("b.ios"), Str("bsave")}));
    const std::string step = Call("file_exists", {Str("ran_a")}) + "    conv.v.b\n    bt again\n" +
                             Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran_a")})})) + start +
                             Store("global.starting", Num(1)) + Print({Str("a started b")}) + "again:\n";
    const std::string endStep =
        Print({Str("a end step")}) +
        (fatal ? When("global.starting", 1, "starting", ShowError("a fatal in its end step", true)) : "");
    const std::string starter =
        "object a visible 0\n" + EventOf("create", Store("global.starting", Num(0)) + Print({Str("a create")})) +
        EventOf("step", step) + EventOf("end_step", endStep) + "end\nobject later visible 1\n" +
        EventOf("step", Print({Str("later step")})) + EventOf("8 72", Print({Str("later draw")})) +
        "end\nroom ra\n  instance a 0 0\n  instance later 0 0\nend\n";
    CTempFolder folder;
    WriteBytes(folder.File("save/b.ios"), Game(StartedGame(false)));
    const SRunResult run = RunGame(folder, Game(starter), {"-headless"}, 12);
    const std::string part = "status " + std::to_string(run.status) + "\n" + run.out.substr(0, 2000) +
                             "\n--- err ---\n" + run.err.substr(0, 3000);
    const size_t started = run.out.find("b create\n");
    ASSERT_NE(started, std::string::npos) << part;
    const std::string before = run.out.substr(0, started);
    for (const char* line : {"a started b\n", "later step\n", "a end step\n"})
      EXPECT_EQ(Occurrences(before, line), 1u) << line << part;
    EXPECT_LT(before.find("a started b\n"), before.find("later step\n")) << part;
    EXPECT_LT(before.find("later step\n"), before.find("a end step\n")) << part;
    EXPECT_EQ(Occurrences(before, "later draw\n"), fatal ? 0u : 1u) << part;
    if (!fatal) {
      EXPECT_LT(before.find("a end step\n"), before.find("later draw\n")) << part;
    }
    EXPECT_EQ(Occurrences(run.err, "a fatal in its end step"), fatal ? 1u : 0u) << part;
    if (fatal) {
      EXPECT_NE(ReportHeader(run.err, "a fatal in its end step").find("\nof  Step Event2\nfor object a:"),
                std::string::npos)
          << part;
    }
    ExpectStepsUpTo(run.out.substr(started), 12, part);
    EXPECT_EQ(run.out.find("a create\n", started), std::string::npos) << part;
    EXPECT_EQ(run.status, fatal ? 1 : 0) << part;
  }
}

// A game asked for while a room starts (the create event of an instance of
// the game's first room, or of a room the first step went to) starts after
// the next step, which runs whole.
TEST(StartedGames, AGameAskedForWhileARoomStartsStartsAfterTheNextStep) {
  for (const bool goneTo : {false, true}) {
    SCOPED_TRACE(goneTo ? "a room gone to" : "the first room");
    const std::string start = Call("file_exists", {Str("ran_a")}) + "    conv.v.b\n    bt again\n" +
                              Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran_a")})})) +
                              Drop(Call("ztw_player_run", {Str("b.ios"), Str("bsave")})) +
                              Print({Str("a asked for b")}) + "again:\n";
    const std::string asker = "object a visible 0\n" + EventOf("create", start) +
                              EventOf("step", Print({Str("a step")})) +
                              EventOf("end_step", Print({Str("a end step")})) + "end\n";
    const std::string first =
        goneTo ? "object go visible 0\n" +
                     EventOf("step", Print({Str("go step")}) + Drop(Call("room_goto", {Num(1)}))) +
                     "end\nroom r0\n  instance go 0 0\nend\n"
               : "";
    CTempFolder folder;
    WriteBytes(folder.File("save/b.ios"), Game(StartedGame(false)));
    const SRunResult run = RunGame(folder, Game(asker + first + "room ra\n  instance a 0 0\nend\n"), {"-headless"}, 12);
    const std::string part = "status " + std::to_string(run.status) + "\n" + run.out.substr(0, 2000) +
                             "\n--- err ---\n" + run.err.substr(0, 3000);
    const size_t started = run.out.find("b create\n");
    ASSERT_NE(started, std::string::npos) << part;
    const std::string before = run.out.substr(0, started);
    EXPECT_EQ(Occurrences(before, "go step\n"), goneTo ? 1u : 0u) << part;
    for (const char* line : {"a asked for b\n", "a step\n", "a end step\n"})
      EXPECT_EQ(Occurrences(before, line), 1u) << line << part;
    EXPECT_LT(before.find("a asked for b\n"), before.find("a step\n")) << part;
    ExpectStepsUpTo(run.out.substr(started), 12, part);
    EXPECT_EQ(run.status, 0) << part;
  }
}

// b, whose instance's create event runs away through map's callback (script
// 0 calls map with itself); alone, and started from a's step by an a that
// shows a fatal error in that step. Each report names the event that ran:
// b's the Create Event of b, a's its own step event (" Step Event0").
TEST(StartedGames, EachReportNamesTheEventThatRan) {
  using namespace level_code;
  const Code map = Ref(0) + Num(1) + "    call.i \"@@NewArray@@\" 1\n    dup.v 0\n    push.v objvalue.map\n" +
                   "    call.v 1\n";
  const std::string runaway = kHead + Guarded("rec", Drop(map)) + "object b visible 0\n" +
                              EventOf("create", Store("global.go", Num(1)) + Drop(map)) +
                              "end\nroom rb\n  instance b 0 0\nend\n";
  const std::string tooDeep = "Maximum call stack size exceeded";
  // The bound the sanitized runner meets quickly.
  const CTestLimits limits("recursion=1360");
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "started" : "alone");
    CTempFolder folder;
    WriteBytes(folder.File("save/b.ios"), Game(runaway));
    const SRunResult run =
        RunGame(folder, Game(started ? StarterGame(true, false) : runaway), {"-headless"}, 6);
    const std::string part = "status " + std::to_string(run.status) + "\n" + run.err.substr(0, 3000);
    EXPECT_EQ(Occurrences(run.err, tooDeep), 1u) << part;
    EXPECT_NE(ReportHeader(run.err, tooDeep).find("\nof Create Event\nfor object b:"), std::string::npos) << part;
    if (started) {
      EXPECT_NE(ReportHeader(run.err, "a fatal").find("\nof  Step Event0\nfor object a:"), std::string::npos)
          << part;
    }
    EXPECT_EQ(run.status, 1) << part;
  }
}

// The fatal report in err that follows its start (a run's own errors, shown
// before, are not fatal), up to the next run's banner or the end: "" when
// there is none.
std::string FatalReport(const std::string& err) {
  const size_t fatal = err.find("\nFATAL ERROR in\n");
  const size_t start = fatal == std::string::npos ? std::string::npos : err.rfind("ERROR!!! :: ", fatal);
  if (start == std::string::npos) return "";
  const size_t end = err.find("\n***************************************\n*     ZanthePlay iPad Runner", start);
  return err.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Games whose global initialisation fails, where no event runs yet: an
// exception a script body run at load throws, a call of a script that does
// not exist, a runaway recursion through map's callback. Each is started by
// a game from its create event, an alarm and its step (a game whose own
// object 1 placed the instance of that event, whose types were prepared up
// to that object's step event), and each report is word for word the one
// the game makes alone: of the Create Event, for its own object 0.
TEST(StartedGames, AGameFailingAtLoadReportsAsItWouldAlone) {
  using namespace level_code;
  const std::string objects = "object g0 visible 0\nend\nobject g1 visible 0\nend\nroom rg\n  instance g0 0 0\nend\n";
  const Code map = Ref(0) + Num(1) + "    call.i \"@@NewArray@@\" 1\n    dup.v 0\n    push.v objvalue.map\n" +
                   "    call.v 1\n";
  struct SWay {
    const char* name;
    std::string game;
    int status;  // alone
  };
  const std::vector<SWay> ways = {
      {"a throw in a script body",
       kHead + "script thrower\n" + Drop(Call("\"@@throw@@\"", {Str("thrown at load")})) + "end\n" + objects, 1},
      {"a call of no script", "global_init\n    call.i $100050 0\n    popz.v\nend\n" + objects, 255},
      {"a runaway through map", kHead + "script rec\n" + Drop(map) + Num(0) + "    ret.v\nend\n" + objects, 1},
  };
  const std::vector<std::string> events = {"create", "alarm", "step"};
  // The bound the sanitized runner meets quickly.
  const CTestLimits limits("recursion=1360");

  std::vector<std::string> alone;
  for (const SWay& way : ways) {
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(way.game), {"-headless"}, 3);
    EXPECT_EQ(run.status, way.status) << way.name << "\n" << run.err.substr(0, 3000);
    alone.push_back(FatalReport(run.err));
    EXPECT_NE(alone.back().find("\nof Create Event\nfor object g0:\n"), std::string::npos) << way.name << "\n"
                                                                                           << run.err.substr(0, 3000);
  }

  std::vector<std::string> names;
  std::vector<size_t> rowWay, rowEvent;
  for (size_t w = 0; w < ways.size(); ++w)
    for (size_t e = 0; e < events.size(); ++e) {
      names.push_back(std::string(ways[w].name) + ", from the " + events[e]);
      rowWay.push_back(w);
      rowEvent.push_back(e);
    }
  // The starter: each run starts the first row not yet run, from that row's
  // event, once; when every row has run it says "back" and ends.
  auto starter = [&](const std::vector<size_t>& which, size_t event) {
    Code code = Var("global.launched") + "    conv.v.b\n    bt done\n";
    for (size_t k = 0; k < which.size(); ++k) {
      const std::string n = std::to_string(k);
      code += Call("file_exists", {Str("ran" + n)}) + "    conv.v.b\n    bt next" + n + "\n";
      if (rowEvent[which[k]] != event) {
        code += "    b done\n";
      } else {
        code += Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran" + n)})})) +
                RowMarks(names[which[k]]) + Drop(Call("ztw_player_run", {Str("g" + n + ".ios"), Str("save" + n)})) +
                Store("global.launched", Num(1)) + "    b done\n";
      }
      code += "next" + n + ":\n";
    }
    if (events[event] == "step") code += Print({Str("back")}) + Helper0("game_end");
    return code + "done:\n";
  };
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        CTempFolder folder;
        for (size_t k = 0; k < which.size(); ++k)
          WriteBytes(folder.File("save/g" + std::to_string(k) + ".ios"), Game(ways[rowWay[which[k]]].game));
        const std::string game =
            "object pad visible 0\nend\nobject l visible 0\n" +
            EventOf("create", Store("global.launched", Num(0)) + "    push.i 1\n    push.i 0\n    pop.v.i self.alarm[]\n" +
                                  starter(which, 0)) +
            EventOf("alarm 0", starter(which, 1)) + EventOf("step", starter(which, 2)) +
            "end\nroom r0\n  instance l 0 0\nend\n";
        const SRunResult run = RunGame(folder, Game(game), {"-headless"}, 6 * int(which.size()) + 10);
        EXPECT_NE(run.out.find("back\n"), std::string::npos) << run.out.substr(0, 3000);
        return run;
      },
      [&](size_t row, const std::string&, const std::string& err) {
        const std::string report = FatalReport(err), expected = alone[rowWay[row]];
        const size_t differs = std::mismatch(report.begin(), report.end(), expected.begin(), expected.end()).first -
                               report.begin();
        const size_t from = differs < 300 ? 0 : differs - 300;
        EXPECT_TRUE(report == expected) << "started, from where it differs:\n" << report.substr(from, 600)
                                    << "\nalone:\n" << expected.substr(from, 600);
      });
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
