// How a run of the sanitized vantor binary counts when the leak check at its
// exit ends it: a leak report fails the run whatever the program returned,
// and the checking tool failing in itself leaves the program's own status.
// The tool is made to fail as it does under a debugger: the run is traced
// (strace), so the check cannot stop the threads it must walk; on a loaded
// machine its tracer fails the same way now and then when it catches a
// signal.
#include <gtest/gtest.h>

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
// whose program failed: it ends with the sanitizers' own status. Without
// the globals among the places the check looks for pointers, memory that
// only a global holds (the C++ runtime's own reserve for exceptions, say)
// counts as leaked.
TEST(SanitizedRuns, LeaksReportedFailTheRunWhateverTheProgramReturned) {
  if (!VANTOR_TEST_ASAN) GTEST_SKIP() << "a build without the sanitizers";
  CTempFolder folder;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{folder.File("missing.ios")}}) {
    SCOPED_TRACE(arguments[0]);
    const SRunResult run =
        RunVantor(folder, arguments, 0, {{"LSAN_OPTIONS", SanitizedChildLeakOptions() + ":use_globals=0"}});
    EXPECT_NE(run.err.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << run.err;
    EXPECT_EQ(run.status, kSanitizerEndStatus) << run.err;
  }
}

}  }  // namespace
