// Linked into every test program. CTest runs a program's suites in processes
// of their own, but a program is also run whole, its tests shuffled: what one
// test leaves behind must not reach the next.
//
// After each test this puts back what the end of a run puts back in the
// runner, whatever fixture the test had: the game's code that a fatal error
// with an exit game ended runs again and the exception state it stopped in
// goes (VM_Finalise, as RunnerShutdown calls it), and the error state is
// clear (no last error, no fatal error shown, which the next run's command
// line would read as a failed starter). A test that meets such an error
// through engine code leaves nothing of it, whichever fixture ran it.
//
// When an iteration of a shuffled run fails, it names the command that
// replays that order, the iterations before it included (the seed is
// gtest's own, fresh each run unless --gtest_random_seed gives one).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/console.h"
#include "interpreter/interpreter_services.h"

namespace { namespace VANTOR_UNITY_ID {

class CRunEndGuard final : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    VM_Finalise(0);
    Error_ResetState();
  }

  void OnTestIterationStart(const testing::UnitTest& unit, int iteration) override {
    if (iteration == 0) m_FirstSeed = unit.random_seed();
  }

  void OnTestIterationEnd(const testing::UnitTest& unit, int iteration) override {
    if (!GTEST_FLAG_GET(shuffle) || !unit.Failed()) return;
    // A later iteration of a repeated run replays with the iterations before it.
    std::string command = testing::internal::GetArgvs().front() + " --gtest_shuffle --gtest_random_seed=" +
                          std::to_string(m_FirstSeed);
    if (iteration > 0) command += " --gtest_repeat=" + std::to_string(iteration + 1);
    const std::string filter = GTEST_FLAG_GET(filter);
    if (filter != "*") command += " '--gtest_filter=" + filter + "'";
    std::printf("Replay this order: %s\n", command.c_str());
    std::fflush(stdout);
  }

  int m_FirstSeed = 0;
};

// The listeners take ownership; appended at static start-up, before any test.
const bool kGuardListening =
    (testing::UnitTest::GetInstance()->listeners().Append(new CRunEndGuard), true);

}  }  // namespace
