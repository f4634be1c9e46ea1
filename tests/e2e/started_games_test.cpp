// Games that another starts (ztw_player_run), through the vantor binary: a
// fatal error the starter showed in the step that asked for the game is the
// starter's. The started game runs every step and reports its own errors,
// alone and started; the starter's error takes effect when the started game
// ends: it is not gone back to, and the run fails.
#include <gtest/gtest.h>

#include <string>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const std::string kTrue = "    push.i 1\n    conv.i.v\n";
const std::string kFalse = "    push.i 0\n    conv.i.v\n";

std::string ShowError(const std::string& text, bool fatal) {
  return Drop(Call("show_error", {Str(text), fatal ? kTrue : kFalse}));
}

// The started game: says its create event and each step, shows a non-fatal
// error in its second step and, when it ends, a fatal one in its fifth.
std::string StartedGame(bool ends) {
  const std::string step = Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") +
                           Print({Str("b step"), Var("global.n")}) +
                           When("global.n", 2, "second", ShowError("b error in step 2", false)) +
                           (ends ? When("global.n", 5, "fifth", ShowError("b ends", true)) : "");
  return "object b visible 0\n" + EventOf("create", Store("global.n", Num(0)) + Print({Str("b create")})) +
         EventOf("step", step) + "end\nroom rb\n  instance b 0 0\nend\n";
}

// The starter: says its create event; in its first run's first step starts
// save/b.ios and, when fatal, shows a fatal error (before or after the
// start); each later run says "a back".
std::string StarterGame(bool fatal, bool errorFirst) {
  const std::string error = fatal ? ShowError("a fatal", true) : "";
  const std::string start = Drop(Call("ztw_player_run", {Str("b.ios"), Str("bsave")}));
  const std::string step =
      Call("file_exists", {Str("ran")}) + "    conv.v.b\n    bt again\n" +
      Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran")})})) +
      (errorFirst ? error + start : start + error) + "    b done\nagain:\n" +
      When("global.said", 0, "once", Print({Str("a back")}) + Store("global.said", Num(1))) + "done:\n";
  return "object a visible 0\n" +
         EventOf("create", Store("global.said", Num(0)) + Print({Str("a create")})) + EventOf("step", step) +
         "end\nroom ra\n  instance a 0 0\nend\n";
}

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

}  // namespace VANTOR_UNITY_ID
}  // namespace
