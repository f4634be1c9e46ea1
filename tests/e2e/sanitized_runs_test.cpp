// How a run of a sanitized child counts: each fault it makes fails the test
// that ran it, whatever status the test expects; when the leak check at its
// exit ends it, a leak report fails the run whatever the program returned,
// and the checking tool failing in itself leaves the program's own status.
// The tool is made to fail as it does under a debugger: the run is traced
// (strace), so the check cannot stop the threads it must walk; on a loaded
// machine its tracer fails the same way now and then when it catches a
// signal.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "level_code.h"
#include "run_vantor.h"

#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_TEST_ASAN 1
#endif
#endif
#ifndef VANTOR_TEST_ASAN
#define VANTOR_TEST_ASAN 0
#endif

namespace { namespace VANTOR_UNITY_ID {

constexpr const char* kToolFailed = "LeakSanitizer has encountered a fatal error";

// The runs end as the program chose, each with its own status: a game run
// to its end, a game file that is not there, an option that does not exist.
TEST(SanitizedRuns, ALeakCheckThatFailsInItselfLeavesTheProgramsOwnStatus) {
  if (!VANTOR_TEST_ASAN) GTEST_SKIP() << "a build without the sanitizers";
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing or may not trace";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game("global_init\n  push.s \"ran\"\n  conv.s.v\n"
                                           "  call.i show_debug_message 1\n  popz.v\nend\n"));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {"a game run to its end", {"--max-frames", "2", "--no-frame-limit", folder.File("game.ios")}, 0},
      {"a missing game", {folder.File("missing.ios")}, 1},
      {"an unknown option", {"--no-such-option", folder.File("game.ios")}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> command = {"strace", "-o", "/dev/null", VANTOR_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const SRunResult run = RunProgram(folder, command);
    EXPECT_NE(run.err.find(kToolFailed), std::string::npos) << run.err;
    EXPECT_EQ(run.status, c.status) << run.err;
    // Untraced, the same status.
    EXPECT_EQ(RunVantor(folder, c.arguments).status, c.status);
  }
}

// A game that draws opens the GL libraries at run time, whose thread-local
// blocks the dynamic loader takes from the sanitizer's allocator; where such
// a block lies depends on the requests before it, which the lengths of the
// paths a run builds change (each file the game asks for is a path in its
// folder). The runtime's guess at the bounds of a block it saw handed out
// through __tls_get_addr took one that began 16 bytes past a page for one of
// an old glibc, whose size and start stood in the 16 bytes before it: there
// lies the allocator's own header, and the leak check at exit died scanning
// the range that header made up ("Tracer caught signal 11"; this run's
// status stayed the program's own). A sanitized vantor records no block
// that way; the check reaches them through the threads' own storage. The
// case: a starter that asks for a file 14 times and draws starts b, b's
// script throws, an outer catch catches, and b runs on. From folders of
// several names, lengths and depths (one of them left a block on that
// offset when the blocks were recorded) the run ends as the program chose,
// its leak check ends whole, and no block is recorded.
TEST(SanitizedRuns, TheLeakCheckEndsWholeWhateverFolderAGameRunsFrom) {
  if (!VANTOR_TEST_ASAN) GTEST_SKIP() << "a build without the sanitizers";
  using namespace level_code;
  const std::string starter = "window 640 480 0x8000\nobject l\n  event step\n" +
                              Repeat("ask", 14, Drop(Call("file_exists", {Str("twenty-letters-named")}))) +
                              Drop(Call("ztw_player_run", {Str("b.ios"), Str("bsave")})) + "  end\n  event draw\n" +
                              Drop(Call("draw_rectangle", {Num(2), Num(2), Num(9), Num(9), Num(0)})) +
                              "  end\nend\nroom r0\n  instance l 0 0\nend\n";
  const std::string started =
      kHead + Guarded("thrower", Drop(Call("\"@@throw@@\"", {Num(7)}))) +
      Guarded("catcher", TryCatch(Drop("    call.i thrower 0\n"), "c", "global.caught") +
                             Print({Str("caught"), Var("global.caught")}) + Print({Str("runs on")})) +
      "object o visible 0\n  event step\n" + Store("global.go", Num(1)) + Store("global.caught", Num(0)) +
      Drop("    call.i catcher 0\n") + "  end\nend\nroom r0\n  instance o 0 0\nend\n";
  CTempFolder folder;
  std::string deep;
  for (int part = 0; part < 12; ++part) deep += "part-of-a-long-path-" + std::to_string(part) + "/";
  const std::string names[] = {"a", "folder-09", "sixteen-letters-", deep + "g"};
  bool verbose = true;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string at = folder.File(name);
    WriteBytes(at + "/game.ios", Game(starter));
    WriteBytes(at + "/save/b.ios", Game(started));
    // The first run says each block recorded through __tls_get_addr.
    std::vector<std::pair<std::string, std::string>> environment;
    if (verbose) environment.emplace_back("ASAN_OPTIONS", SanitizerOptionsWith("verbosity=2"));
    const SRunResult run = RunVantor(
        folder, {"--save-dir", at + "/save", "--max-frames", "2", "--no-frame-limit", at + "/game.ios", "-headless"}, 0,
        environment);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_NE(run.out.find("caught 1\nruns on\n"), std::string::npos) << run.out.substr(0, 3000);
    const size_t failed = run.err.find(kToolFailed);
    EXPECT_EQ(failed, std::string::npos) << run.err.substr(failed < 600 ? 0 : failed - 600, 1000);
    if (verbose) {
      const size_t recorded = run.err.find("__tls_get_addr:");
      EXPECT_EQ(recorded, std::string::npos) << run.err.substr(recorded == std::string::npos ? 0 : recorded, 600);
    }
    verbose = false;
  }
}

// Leaks reported fail the run, a run whose program succeeded as much as one
// whose program failed: it ends with the sanitizers' own status, and the
// test that ran it fails. Without the globals among the places the check
// looks for pointers, memory that only a global holds (the C++ runtime's own
// reserve for exceptions, say) counts as leaked.
TEST(SanitizedRuns, LeaksReportedFailTheRunWhateverTheProgramReturned) {
  if (!VANTOR_TEST_ASAN) GTEST_SKIP() << "a build without the sanitizers";
  CTempFolder folder;
  const char* given = std::getenv("LSAN_OPTIONS");
  const std::string options = std::string(given ? given : "") + ":use_globals=0";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{folder.File("missing.ios")}}) {
    SCOPED_TRACE(arguments[0]);
    SRunResult run;
    EXPECT_NONFATAL_FAILURE(run = RunVantor(folder, arguments, 0, {{"LSAN_OPTIONS", options}}),
                            "ERROR: LeakSanitizer: detected memory leaks");
    EXPECT_EQ(run.status, kSanitizerEndStatus) << run.err;
  }
}

// Each fault a child makes fails the test that ran it, as the function that
// runs children reports it, and ends the child with a status that no test
// expects of a program: undefined behaviour with the undefined-behaviour
// sanitizer's, a memory error and leaks with the address sanitizer's, an
// abort with its signal. Without the undefined-behaviour sanitizer's own
// status, its report would end the child with 1, the status of a game that
// failed to load.
TEST(SanitizedRuns, EveryFaultOfAChildFailsItsTest) {
  if (!VANTOR_TEST_ASAN) GTEST_SKIP() << "a build without the sanitizers";
  CTempFolder folder;
  const struct {
    const char* fault;
    const char* report;
    int status;
  } cases[] = {
      {"signed overflow", "runtime error: signed integer overflow", kUndefinedBehaviourStatus},
      {"null store", "runtime error: store to null pointer", kUndefinedBehaviourStatus},
      {"heap overflow", "ERROR: AddressSanitizer: heap-buffer-overflow", kSanitizerEndStatus},
      {"leak", "ERROR: LeakSanitizer: detected memory leaks", kSanitizerEndStatus},
      {"abort", "ended by signal 6", 128 + SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    SRunResult run;
    EXPECT_NONFATAL_FAILURE(run = RunProgram(folder, {FAULT_CHILD_BINARY, c.fault}), c.report);
    EXPECT_EQ(run.status, c.status) << run.err;
  }
  // The same child making no fault fails nothing.
  EXPECT_EQ(RunProgram(folder, {FAULT_CHILD_BINARY}).status, 0);
}

}  }  // namespace
