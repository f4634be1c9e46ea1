// A table whose rows are checked on the error output as well as on standard
// output, run as one game: each row's code starts with RowMarks, which
// prints the row's name and says it through show_error, so the lines and
// the reports that follow it, up to the next row's marks, are the row's.
// The game runs with -headless (an error then does not end it; nor may the
// first room have creation code, after which -headless ends the run), each
// row's code in an event of an instance of the row's own room, say. A
// sanitized run costs about a CPU-second before its game starts; the rows
// share one. When the run ends otherwise than with status 0 (or a
// sanitizer's report), each row runs alone, so that the failure names it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "table_rows.h"

// The marks a row's code starts with (rows' names are unique).
inline std::string RowMarks(const std::string& name) {
  return Print({Str("@@row " + name + "@@")}) +
         Call("show_error", {Str("@@row " + name + "@@"), "    push.i 0\n    conv.i.v\n"}) + "    popz.v\n";
}

// Where the error output's report of a mark at mark begins (the runner's
// reports begin "ERROR!!! :: "), mark itself when none does.
inline size_t RowReportStart(const std::string& err, size_t mark) {
  const size_t report = mark == std::string::npos || mark == 0 ? std::string::npos : err.rfind("ERROR!!! :: ", mark);
  return report == std::string::npos ? mark : report;
}

// What text holds after the row's mark up to the next row's (in the error
// output, up to the report of the next row's mark), or to its end; "" with
// found false when the row's mark is missing.
inline std::string RowPart(const std::string& text, const std::string& name, const std::string& next, bool errors,
                           bool& found) {
  const std::string mark = "@@row " + name + "@@";
  const size_t at = text.find(mark);
  found = at != std::string::npos;
  if (!found) return "";
  const size_t from = at + mark.size();
  size_t end = next.empty() ? std::string::npos : text.find("@@row " + next + "@@", from);
  if (errors && end != std::string::npos) end = std::max(from, RowReportStart(text, end));
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The error output before the first row's report (the run's start).
inline std::string BeforeRows(const std::string& err) {
  return err.substr(0, RowReportStart(err, err.find("@@row ")));
}

// The game the text describes, its rows' rooms one after another, run
// headless for the frames; the error output before the first row's report
// must not hold unsaid (when given).
inline SRunResult RunRowsGame(const std::string& text, int frames, const std::string& unsaid = "") {
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(text), {"-headless"}, frames);
  const std::string start = BeforeRows(run.err);
  if (!unsaid.empty()) {
    EXPECT_EQ(start.find(unsaid), std::string::npos) << start.substr(0, 2000);
  }
  return run;
}

// Runs the rows (their names) as one game (run writes and runs the game of
// the rows whose indexes it is given, each row's code after its RowMarks)
// and checks each with check(row, its standard output, its error output),
// under the row's name. When the run ends with another status or a
// sanitizer's report, each row runs alone and is checked the same way.
inline void ExpectErrorRowsInOneRun(
    const std::vector<std::string>& names, const std::function<SRunResult(const std::vector<size_t>&)>& run,
    const std::function<void(size_t, const std::string&, const std::string&)>& check) {
  const auto checkRows = [&](const std::vector<size_t>& which, const SRunResult& result) {
    for (size_t k = 0; k < which.size(); ++k) {
      const std::string& name = names[which[k]];
      SCOPED_TRACE("row \"" + name + "\"");
      const std::string next = k + 1 < which.size() ? names[which[k + 1]] : "";
      bool printed = false, said = false;
      const std::string out = RowPart(result.out, name, next, false, printed);
      const std::string err = RowPart(result.err, name, next, true, said);
      EXPECT_TRUE(printed && said) << "the row's marks are missing: the run ended before it\n"
                                   << result.err.substr(0, 3000);
      if (printed && said) check(which[k], out, err);
    }
  };
  std::vector<size_t> all;
  for (size_t i = 0; i < names.size(); ++i) all.push_back(i);
  const SRunResult together = run(all);
  EXPECT_EQ(together.status, 0) << together.err.substr(0, 3000);
  checkRows(all, together);
  if (together.status == 0 && !SanitizerReportedAFault(together.err)) return;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE("row \"" + names[i] + "\" run alone");
    const SRunResult alone = run({i});
    EXPECT_EQ(alone.status, 0) << alone.err.substr(0, 3000);
    checkRows({i}, alone);
  }
}
