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
#include <vector>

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
