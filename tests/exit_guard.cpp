// Linked into every test program. It registers the engine's hooks before any
// test runs, as the runner does at start-up.
//
// Mesa's software rasterizer draws in the thread that calls it: with threads
// of its own (one a processor by default), the leak checker's thread walk at
// the exit of a sanitized vantor that drew crashes on machines of some
// processor counts (two among them). Set here, it holds for the runs of the
// vantor binary that the tests start too, unless a test's environment says
// otherwise.
//
// Code under test that ends the process
// (a headless room start, a game end) would make the test that ran it pass
// with status 0 before its checks ran; this turns such an end into a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/process_exit.h"
#include "runner/engine_hooks.h"

namespace {

void FailWhenATestEndsTheProcess() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (!test || testing::internal::InDeathTestChild()) return;
  std::fprintf(stderr, "%s.%s ended the process before it finished\n", test->test_suite_name(), test->name());
  std::fflush(stderr);
  std::_Exit(1);
}

const bool kSingleThreadedRasterizer = (setenv("LP_NUM_THREADS", "0", 0), true);

const bool kHooksRegistered = (Engine_RegisterHooks(), true);

// A test program run by another (under a virtual display, say) names its own
// status when the leak check at its exit ends it.
const bool kStatusShown = (Process_ShowStatusWhenASanitizerEnds(), true);

// The test registry is made first, so that it is still there when the guard runs
// at exit (exit handlers and static objects end in the reverse of their order).
const bool kGuardInstalled =
    (testing::UnitTest::GetInstance(), std::atexit(FailWhenATestEndsTheProcess) == 0);

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak check at a test program's exit walks the blocks of thread-local
// storage that the address sanitizer saw handed out through __tls_get_addr.
// After a process had opened and closed several libraries with such storage
// (SDL's, Mesa's: suites sharing a process), a block recorded for a library
// since closed pointed nowhere and the walk crashed. Not following
// __tls_get_addr, the check still reaches those blocks through each thread's
// own storage, which it scans. The environment's ASAN_OPTIONS come after this.
extern "C" __attribute__((used)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
