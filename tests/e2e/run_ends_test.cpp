// The end of a run through the vantor binary: what the game end events do
// (a fatal error, ztw_player_run) counts alike without a display, offscreen
// and in a window (whose runs the start-up machine ends, or the window's
// loop when the frames are done): the same status and the same next game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const std::string kTrue = "    push.i 1\n    conv.i.v\n";

// A game (object, room and texts named name) that says its create event and
// its game end event, and runs atStep each step and atEnd in its game end
// event after saying it.
std::string EndingGame(const std::string& name, const std::string& atStep, const std::string& atEnd) {
  return "object " + name + " visible 0\n" + EventOf("create", Print({Str(name + " create")})) +
         (atStep.empty() ? "" : EventOf("step", atStep)) +
         EventOf("other 3", Print({Str(name + " game end")}) + atEnd) + "end\nroom r" + name + "\n  instance " + name +
         " 0 0\nend\n";
}

std::string FatalError(const std::string& text) { return Drop(Call("show_error", {Str(text), kTrue})); }
const std::string kStartB = Drop(Call("ztw_player_run", {Str("b.ios"), Str("bsave")}));

// Rows of a's step and game end event, each with what the process says (the
// lines of the games' events, in order) and its status. A run ends when a
// fatal error is shown or when its frames are done (game_end does nothing
// here); b, the game a asks for, runs until its frames are done.
struct SEndRow {
  const char* name;
  std::string atStep, atEnd;
  std::string said;
};
const std::vector<SEndRow>& EndRows() {
  static const std::vector<SEndRow> rows = {
      {"the last run's frames are done: its end's fatal error fails, the game it asks for does not start", "",
       FatalError("a fails at its end") + kStartB, "a create\na game end\n"},
      {"a run a fatal error ended: the game its end asks for starts, and the process fails when that one ends",
       FatalError("a fails in its step"), kStartB, "a create\na game end\nb create\nb game end\n"},
  };
  return rows;
}

// The lines of out the games' events said, in order.
std::string Said(const std::string& out) {
  std::string said;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line == "a create" || line == "a game end" || line == "b create" || line == "b game end") said += line + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return said;
}

TEST(RunEnds, WhatTheGameEndEventsDoCountsAlikeOnEveryHostPath) {
  struct SHost {
    const char* name;
    std::vector<std::string> options;
    bool window;
  };
  const SHost hosts[] = {{"no display", {}, false}, {"offscreen", {"--offscreen"}, false}, {"window", {"--window"}, true}};
  const bool windows = HaveXvfb();
  for (const SEndRow& row : EndRows()) {
    for (const SHost& host : hosts) {
      SCOPED_TRACE(std::string(row.name) + ", " + host.name);
      if (host.window && !windows) continue;
      CTempFolder folder;
      WriteBytes(folder.File("save/b.ios"), Game(EndingGame("b", "", "")));
      WriteBytes(folder.File("game.ios"), Game(EndingGame("a", row.atStep, row.atEnd)));
      std::vector<std::string> command = {VANTOR_BINARY};
      command.insert(command.end(), host.options.begin(), host.options.end());
      // -headless: a fatal error is said, never shown in a box that waits for an answer.
      for (const std::string& word : {std::string("--max-frames"), std::string("3"), std::string("--no-frame-limit"),
                                      std::string("--save-dir"), folder.File("save"), folder.File("game.ios"),
                                      std::string("-headless")})
        command.push_back(word);
      const SRunResult run = RunProgram(folder, host.window ? UnderXvfb(command) : command, 0,
                                        {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
      const std::string part = "status " + std::to_string(run.status) + "\n" + run.out.substr(0, 2000) +
                               "\n--- err ---\n" + run.err.substr(0, 3000);
      EXPECT_EQ(Said(run.out), row.said) << part;
      EXPECT_EQ(Occurrences(run.err, "a fails "), 1u) << part;
      EXPECT_EQ(run.status, 1) << part;
    }
  }
  if (!windows) GTEST_SKIP() << "xvfb-run is not installed: the runs in a window were left out";
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
