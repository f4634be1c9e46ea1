/*
 * Checks the microsecond clock and the frame timer that steps along it, using direct readings of
 * CLOCK_MONOTONIC as the reference. The clock is state of the whole process that Timing_Init
 * starts, so tests that need real times call it first. The timer tests call Advance by hand and
 * read the timer's fields: a positive rate steps by a fixed period, a rate of zero or below
 * measures the clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "foundation/timing.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {
int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
}  // namespace

TEST(TimingDeathTest, ClockReadsZeroBeforeInit) {
  // The threadsafe style runs the test program anew for the child process, so a Timing_Init made
  // by another test here cannot affect the reading.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(Timing_Time() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(TimingTest, ClockCountsFromInit) {
  int64_t before = MonotonicNow();
  Timing_Init();
  EXPECT_GE(Timing_Origin(), before);
  int64_t start = Timing_Time();
  EXPECT_GE(start, 0);

  int64_t absoluteBefore = MonotonicNow();
  // Origin plus elapsed time must fall between two direct readings, which ties both to the same
  // microsecond base.
  int64_t absolute = Timing_Origin() + Timing_Time();
  int64_t absoluteAfter = MonotonicNow();
  EXPECT_LE(absoluteBefore, absolute);
  EXPECT_LE(absolute, absoluteAfter);

  // The waits last at least as long as asked.
  int64_t t0 = Timing_Time();
  Timing_BusyWait(2000);
  int64_t t1 = Timing_Time();
  EXPECT_GE(t1 - t0, 2000);
  Timing_Sleep(1500);
  EXPECT_GE(Timing_Time() - t1, 1500);
}

TEST(FrameTimerTest, FixedRateStepsByWholePeriods) {
  struct Case {
    double rate;
    int64_t period;
  };
  // Periods are whole microseconds with the fraction dropped: 1000000 / 60 = 16666.67 becomes
  // 16666.
  const Case cases[] = {{50.0, 20000}, {60.0, 16666}, {30.0, 33333}, {1000000.0, 1}};
  Timing_Init();
  for (const Case& c : cases) {
    CFrameTimer timer(c.rate);
    const int64_t start = timer.m_lastTime;
    timer.Advance();
    timer.Advance();
    // Holds however little real time passed between the two calls.
    EXPECT_EQ(timer.m_lastTime, start + 2 * c.period) << c.rate;
    EXPECT_EQ(timer.m_lastDelta, c.period);
    EXPECT_EQ(timer.m_accumulated, 2 * c.period);
    EXPECT_EQ(timer.GetFPS(), c.rate);

    timer.m_paused = 1;
    timer.Advance();
    EXPECT_EQ(timer.m_accumulated, 2 * c.period);  // paused ticks do not accumulate
    // A paused tick still moves the time on, so three periods have gone by with two accumulated.
    EXPECT_EQ(timer.m_lastTime, start + 3 * c.period);

    timer.Reset();
    EXPECT_EQ(timer.m_targetRate, c.rate);
    EXPECT_EQ(timer.m_accumulated, 0);
    EXPECT_EQ(timer.m_lastDelta, 0);
    EXPECT_EQ(timer.m_paused, 0);
  }
}

TEST(FrameTimerTest, MeasuredRate) {
  CFrameTimer timer(0.0);
  EXPECT_EQ(timer.m_lastTime, 0);
  EXPECT_EQ(timer.GetFPS(), 30.0);  // no tick measured yet
  timer.m_lastDelta = 20000;
  EXPECT_EQ(timer.GetFPS(), 50.0);

  Timing_Init();
  // Moves the clock off zero, so that the measured delta can be divided by.
  Timing_BusyWait(10);
  timer.Init(-1.0);
  timer.Advance();  // measured: the tick runs to the clock's now
  EXPECT_GE(timer.m_lastTime, 10);
  // The tick began at time 0, so its delta equals the whole clock reading.
  EXPECT_EQ(timer.m_lastDelta, timer.m_lastTime);
  EXPECT_EQ(timer.m_accumulated, timer.m_lastTime);
  EXPECT_EQ(timer.GetFPS(), 1000000.0 / double(timer.m_lastDelta));
}

}  }  // namespace
