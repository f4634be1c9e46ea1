// Generated object-runtime programs (program_net.h) run through the vantor
// binary and compared with what node prints for their JavaScript twins:
// a fixed set of seeds, batched into a few games, run plainly and under the
// collector's stress setting (a sanitizer's report fails the run; the
// comparison is skipped when node is not installed), and programs run again
// for many steps each while the runner's peak memory is read (a peak that
// grows with the steps fails), and the seeds a search once judged a sound
// runner wrong on. scripts/run-program-net runs any number of fresh seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_net.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using program_net::SProgram;

std::string NodeBinary() {
  for (const char* candidate : {"/usr/bin/node", "/usr/bin/nodejs", "/usr/local/bin/node"})
    if (std::FILE* f = std::fopen(candidate, "r")) {
      std::fclose(f);
      return candidate;
    }
  return "";
}

// The lines "#key text" a run printed, by key: a program's seed, or its
// seed and "+" for what its kept closure gave in a later step. The runner
// prints a text past 1,024 bytes in pieces of 1,023 bytes, a line each (the
// texts are ASCII): a line after such a piece continues its text.
std::map<std::string, std::string> Outputs(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  std::string* last = nullptr;
  size_t piece = 0;  // the length of the line before, when it continues a keyed text
  for (std::string line; std::getline(in, line);) {
    if (last && piece == 1023 && (line.empty() || line[0] != '#')) {
      *last += line;
      piece = line.size();
      continue;
    }
    last = nullptr;
    if (line.empty() || line[0] != '#') continue;
    const size_t space = line.find(' ');
    last = &lines[line.substr(1, space == std::string::npos ? std::string::npos : space - 1)];
    *last = space == std::string::npos ? "" : line.substr(space + 1);
    piece = line.size();
  }
  return lines;
}

std::string RunNode(const std::string& node, const CTempFolder& folder, const std::string& js) {
  const std::string path = folder.File("twin.js"), outPath = folder.File("node.txt");
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "";
  std::fputs(js.c_str(), f);
  std::fclose(f);
  if (std::system((node + " " + path + " > " + outPath + " 2>&1").c_str()) != 0) return "node failed:\n" + ReadText(outPath);
  return ReadText(outPath);
}

std::vector<SProgram> Programs(uint64_t first, int count) {
  std::vector<SProgram> programs;
  for (int i = 0; i < count; ++i) programs.push_back(program_net::MakeProgram(first + uint64_t(i)));
  return programs;
}

// The fixed set: 240 programs in batches of 40 (the search's batches too).
constexpr int kBatch = 40;
constexpr int kBatches = 6;

// The shapes a batch's code is written in: ours for the even batches of
// the fixed set, those of other compilers for the odd ones (the search
// takes them from VANTOR_NET_SHAPES, alternating when it is unset).
bool OtherShapes(uint64_t first) {
  const char* asked = std::getenv("VANTOR_NET_SHAPES");
  if (asked && std::string(asked) == "other") return true;
  if (asked && std::string(asked) == "ours") return false;
  return first / kBatch % 2 == 1;
}

std::string Reproduce(uint64_t seed, bool otherShapes) {
  return "scripts/run-program-net " + std::string(otherShapes ? "--shapes other " : "--shapes ours ") + "--seed " + std::to_string(seed);
}

// Runs the programs as one game, plainly and under the collector's stress
// setting, and compares each program's line with node's.
void ExpectLikeNode(const std::vector<SProgram>& programs, bool other) {
  const std::string node = NodeBinary();
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  CTempFolder folder;
  const std::string expectedText = RunNode(node, folder, program_net::JsText(programs));
  const std::map<std::string, std::string> expected = Outputs(expectedText);
  size_t lines = programs.size();
  for (const SProgram& p : programs) lines += p.keeps ? 1 : 0;
  ASSERT_EQ(expected.size(), lines) << expectedText.substr(0, 3000);
  WriteBytes(folder.File("game.ios"), Game(program_net::GameText(programs, 0, other)));
  for (const bool stress : {false, true}) {
    std::vector<std::pair<std::string, std::string>> environment;
    if (stress) environment.emplace_back("VANTOR_GC_STRESS", "1");
    const SRunResult run =
        RunVantor(folder, {"--max-frames", "2", "--no-frame-limit", folder.File("game.ios")}, 0, environment);
    EXPECT_EQ(run.status, 0) << (stress ? "VANTOR_GC_STRESS=1\n" : "") << run.err.substr(0, 3000);
    const std::map<std::string, std::string> ours = Outputs(run.out);
    int shown = 0;
    for (const auto& [key, want] : expected) {
      const auto found = ours.find(key);
      const std::string got = found == ours.end() ? "(no line: the run ended before it)" : found->second;
      if (got == want) continue;
      const SProgram p = program_net::MakeProgram(std::strtoull(key.c_str(), nullptr, 10));
      if (shown++ >= 2) {
        ADD_FAILURE() << "seed " << p.seed << " differs too: " << Reproduce(p.seed, other);
        continue;
      }
      ADD_FAILURE() << "line #" << key << (stress ? " (VANTOR_GC_STRESS=1)" : "") << " differs from node\n"
                    << "reproduce: " << Reproduce(p.seed, other) << "\nnode:   " << want << "\nvantor: " << got
                    << "\n--- JavaScript\n" << program_net::JsText({p}) << "--- game\n"
                    << program_net::GameText({p}, 0, other)
                    << "--- vantor's error output\n" << run.err.substr(0, 2000);
    }
  }
}


class ProgramNet : public ::testing::TestWithParam<int> {};

TEST_P(ProgramNet, PrintsWhatNodePrintsPlainlyAndUnderCollectorStress) {
  const uint64_t first = uint64_t(GetParam()) * kBatch;
  ExpectLikeNode(Programs(first, kBatch), OtherShapes(first));
}

INSTANTIATE_TEST_SUITE_P(Seeds, ProgramNet, ::testing::Range(0, kBatches));

// Seeds a search once judged a sound runner wrong on, in both shapes: a
// closure that doubled its captured value past 1e21 (7002742), a text past
// 1,024 bytes, printed in pieces (7102549), a closure of 69 locals, past
// the captured slot (7201528).
TEST(ProgramNetFound, SeedsOnceJudgedWrongPrintWhatNodePrints) {
  std::vector<SProgram> programs;
  for (const uint64_t seed : {7002742, 7102549, 7201528}) programs.push_back(program_net::MakeProgram(seed));
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "other shapes" : "our shapes");
    ExpectLikeNode(programs, other);
  }
}

// How much the peak of a batch's programs run rounds times a step grows
// from fewSteps to manySteps (KiB), on the plain runner.
long PeakGrowth(uint64_t first, int count, int rounds, int fewSteps, int manySteps, bool other) {
  const std::string game = program_net::GameText(Programs(first, count), rounds, other);
  const SRunResult few = RunForPeak(Game(game), fewSteps);
  const SRunResult many = RunForPeak(Game(game), manySteps);
  for (const SRunResult* run : {&few, &many}) EXPECT_EQ(run->status, 0) << run->err.substr(0, 3000);
  return many.maxRssKb - few.maxRssKb;
}

// The peak after many steps stays within limitKb of the peak after a few;
// when it does not and alone is set, each program is run alone (a hundred
// times a step, 3 and 20 steps) to name those whose peak grows. The game
// runs its few steps on the sanitized runner too, for the sanitizers' checks.
void ExpectFlatPeak(uint64_t first, int count, int rounds, int fewSteps, int manySteps, long limitKb, bool alone = false) {
  const bool other = OtherShapes(first);
  const SRunResult checked = RunChecked(Game(program_net::GameText(Programs(first, count), rounds, other)), fewSteps);
  EXPECT_EQ(checked.status, 0) << checked.err.substr(0, 3000);
  const long growth = PeakGrowth(first, count, rounds, fewSteps, manySteps, other);
  const std::string command =
      std::string("scripts/run-program-net --soak ") + (other ? "--shapes other " : "--shapes ours ") + "--seed ";
  if (growth < limitKb) return;
  ADD_FAILURE() << "the peak grew " << growth << " KiB from " << fewSteps << " steps to " << manySteps << "; seeds "
                << first << " to " << first + uint64_t(count) - 1 << ": " << command << first << " --count " << count;
  if (!alone) return;
  for (int i = 0; i < count; ++i) {
    const long own = PeakGrowth(first + uint64_t(i), 1, 100, 3, 20, other);
    if (own >= limitKb) ADD_FAILURE() << "seed " << first + uint64_t(i) << " alone grew " << own << " KiB: " << command
                                      << first + uint64_t(i) << "\n--- JavaScript\n"
                                      << program_net::JsText({program_net::MakeProgram(first + uint64_t(i))});
  }
}

// The soak: fifteen programs, each run kSoakRounds times a step, on the
// plain runner (RunForPeak): between the two peaks the fifteen run 30,000
// times, and their levels leave and are cut far more often, so that what a
// level keeps of 32 bytes an occurrence passes the bound of 2 MiB (the
// runner's peak settles within about 1.5 MB over its first steps). The same
// game runs two steps under the sanitizers.
constexpr int kSoakPrograms = 15;
constexpr int kSoakRounds = 50;
constexpr int kSoakFew = 3;
constexpr int kSoakMany = 43;

TEST(ProgramNetSoak, PeakStaysFlatOverSteps) { ExpectFlatPeak(0, kSoakPrograms, kSoakRounds, kSoakFew, kSoakMany, 2048); }

TEST(ProgramNetSoak, SanitizedStepsRunClean) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(program_net::GameText(Programs(0, kSoakPrograms), 2, OtherShapes(0))));
  const SRunResult run = RunVantor(folder, {"--max-frames", "2", "--no-frame-limit", folder.File("game.ios")});
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
}

// Seeds asked for through the environment (scripts/run-program-net):
// VANTOR_NET_FIRST, VANTOR_NET_COUNT, VANTOR_NET_SOAK (1: the soak only),
// VANTOR_NET_SHAPES (ours or other).
TEST(ProgramNetSearch, SeedsAskedFor) {
  const char* first = std::getenv("VANTOR_NET_FIRST");
  if (!first) GTEST_SKIP() << "no seeds asked for (scripts/run-program-net)";
  const uint64_t from = std::strtoull(first, nullptr, 10);
  const char* countText = std::getenv("VANTOR_NET_COUNT");
  const int count = countText ? std::atoi(countText) : 1;
  const bool soak = std::getenv("VANTOR_NET_SOAK") && std::string(std::getenv("VANTOR_NET_SOAK")) == "1";
  for (int at = 0; at < count; at += kBatch) {
    const int n = std::min(kBatch, count - at);
    if (soak) {
      ExpectFlatPeak(from + uint64_t(at), n, 20, 10, 60, 2048, true);
    } else {
      ExpectLikeNode(Programs(from + uint64_t(at), n), OtherShapes(from + uint64_t(at)));
    }
  }
}

}  }  // namespace
