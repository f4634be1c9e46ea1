// A table's rows run as one game: a sanitized run of vantor costs about a
// CPU-second before its game starts, so rows that differ only in their game
// text share one run, each printing its name on a line of its own before its
// lines. A failure names the row: the row whose lines differ, the first one
// that printed nothing, or, when the run itself fails (a sanitizer's report,
// an end by a signal, an error), each row that fails again alone.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "run_vantor.h"

// The names of a table's rows (any rows with a `name`), in order.
template <typename Rows>
std::vector<std::string> RowNames(const Rows& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  return names;
}

// The rows a run takes (their indexes in which), in that order.
template <typename Rows>
auto RowsPicked(const Rows& rows, const std::vector<size_t>& which) {
  std::vector<std::remove_reference_t<decltype(rows[0])>*> picked;
  for (size_t k : which) picked.push_back(&rows[k]);
  return picked;
}

struct STableRow {
  std::string name;   // printed on a line of its own before the row's lines
  std::string lines;  // what the row prints after its name
};

// Each row's lines in out under its name, the rows in order and nothing
// before the first; a failure names each row that differs.
inline ::testing::AssertionResult RowsPrinted(const std::string& out, const std::vector<STableRow>& rows) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  // The line after from that is the row's name, lines.size() when none.
  auto nameLine = [&](size_t row, size_t from) {
    while (from < lines.size() && lines[from] != rows[row].name + "\n") ++from;
    return from;
  };
  std::string faults;
  size_t next = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t head = nameLine(i, next);
    if (head == lines.size()) {
      faults += "row \"" + rows[i].name + "\" printed nothing: the run ended before it\n";
      continue;
    }
    std::string skipped;
    for (size_t l = next; l < head; ++l) skipped += lines[l];
    if (!skipped.empty()) faults += "before row \"" + rows[i].name + "\":\n" + skipped.substr(0, 2000);
    next = i + 1 < rows.size() ? nameLine(i + 1, head + 1) : lines.size();
    std::string printed;
    for (size_t l = head + 1; l < next; ++l) printed += lines[l];
    if (printed != rows[i].lines)
      faults += "row \"" + rows[i].name + "\" printed\n" + printed.substr(0, 2000) + "in place of\n" + rows[i].lines;
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

// Runs the rows as one game (run writes and runs the game of the rows whose
// indexes it is given) and checks that it ends with status 0 and that each
// row printed its lines, the rows' blocks rounds times over (a game that
// prints them once a step, say). When it ends otherwise (an error, a
// sanitizer's report, a signal), each row runs alone, checked the same way
// under its name, so that a fault the output does not show still names its
// row.
inline void ExpectRowsInOneRun(const std::vector<STableRow>& rows,
                               const std::function<SRunResult(const std::vector<size_t>&)>& run, int rounds = 1) {
  std::vector<size_t> all;
  for (size_t i = 0; i < rows.size(); ++i) all.push_back(i);
  auto expect = [&](const std::vector<STableRow>& printed) {
    std::vector<STableRow> over;
    for (int r = 0; r < rounds; ++r) over.insert(over.end(), printed.begin(), printed.end());
    return over;
  };
  const SRunResult together = run(all);
  EXPECT_EQ(together.status, 0) << together.err.substr(0, 3000);
  EXPECT_TRUE(RowsPrinted(together.out, expect(rows))) << together.err.substr(0, 3000);
  if (together.status == 0 && !SanitizerReportedAFault(together.err)) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row \"" + rows[i].name + "\" run alone");
    const SRunResult alone = run({i});
    EXPECT_EQ(alone.status, 0) << alone.err.substr(0, 3000);
    EXPECT_TRUE(RowsPrinted(alone.out, expect({rows[i]}))) << alone.err.substr(0, 3000);
  }
}

// The lines each row printed: those after its name's line up to the next
// row's name (the rows in order, names giving them). found tells which
// rows' names were printed; a row whose name is missing has no lines.
inline std::vector<std::string> RowBlocks(const std::string& out, const std::vector<std::string>& names,
                                          std::vector<bool>& found) {
  const std::string text = "\n" + out;  // each name's line then follows a newline
  std::vector<size_t> heads(names.size(), std::string::npos), starts(names.size(), std::string::npos);
  found.assign(names.size(), false);
  for (size_t i = 0, at = 0; i < names.size(); ++i) {
    const size_t head = text.find("\n" + names[i] + "\n", at);
    if (head == std::string::npos) continue;
    found[i] = true;
    heads[i] = head + 1;
    starts[i] = at = head + names[i].size() + 2;
  }
  std::vector<std::string> blocks(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!found[i]) continue;
    size_t end = text.size();
    for (size_t j = i + 1; j < names.size() && end == text.size(); ++j)
      if (found[j]) end = heads[j];
    blocks[i] = text.substr(starts[i], end - starts[i]);
  }
  return blocks;
}

// ExpectRowsInOneRun for rows whose lines the test checks itself (check:
// the row, the lines it printed, the run) rather than compares whole, as
// when the run prints lines of its own among them. A run goes well when it
// ends with status 0 and passes sound, when given (sound may make
// expectations of its own). When the run of all the rows does not, each row
// runs alone and is checked the same way, under its name.
inline void ExpectEachRowInOneRun(
    const std::vector<std::string>& names, const std::function<SRunResult(const std::vector<size_t>&)>& run,
    const std::function<void(size_t, const std::string&, const SRunResult&)>& check,
    const std::function<bool(const SRunResult&)>& sound = nullptr) {
  const auto wentWell = [&](const SRunResult& result) {
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 3000);
    const bool soundRun = !sound || sound(result);
    EXPECT_TRUE(soundRun) << result.err.substr(0, 3000);
    return result.status == 0 && soundRun && !SanitizerReportedAFault(result.err);
  };
  std::vector<size_t> all;
  for (size_t i = 0; i < names.size(); ++i) all.push_back(i);
  const SRunResult together = run(all);
  if (wentWell(together)) {
    std::vector<bool> found;
    const std::vector<std::string> blocks = RowBlocks(together.out, names, found);
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE("row \"" + names[i] + "\"");
      EXPECT_TRUE(found[i]) << "the row printed nothing\n" << together.out.substr(0, 3000);
      if (found[i]) check(i, blocks[i], together);
    }
    return;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE("row \"" + names[i] + "\" run alone");
    const SRunResult alone = run({i});
    wentWell(alone);
    std::vector<bool> found;
    const std::vector<std::string> blocks = RowBlocks(alone.out, {names[i]}, found);
    EXPECT_TRUE(found[0]) << "the row printed nothing\n" << alone.out.substr(0, 3000);
    check(i, blocks[0], alone);
  }
}
