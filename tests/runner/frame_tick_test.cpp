// The frame tick's pacing under a fake clock: the wait for the rest of the
// frame, room speeds of 0, a clock that goes back, display-link pacing.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/run_globals.h"
#include "platform/platform_frame.h"
#include "rendering/rendering_frame.h"
#include "runner/game_loop.h"
#include "runner/run_state.h"
#include "world/room.h"

namespace { namespace VANTOR_UNITY_ID {

int64_t FakeNow = 0;
std::vector<int64_t> Waits;

int64_t FakeClock() { return FakeNow; }
void FakeWait(int64_t microseconds) {
  Waits.push_back(microseconds);
  FakeNow += microseconds;
}

TEST(FrameTick, WaitArithmetic) {
  struct Case {
    int32_t rate;
    int64_t elapsed;
    int64_t wait;
  } cases[] = {
      {60, 0, 16666},      {60, 10000, 6666}, {60, 20000, 0},       {30, 33333, 0},
      {1, 0, 1000000},     {1, -5000000, 1000000},  // never more than a second
      {0, 0, 1000000},     {-3, 0, 1000000},         // a rate below 1 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(Run_FrameWait(c.rate, c.elapsed), c.wait);
  }
}

TEST(FrameTick, DisplayLinkMultiples) {
  struct Case {
    float refresh;
    int32_t rate;
    int32_t multiple;
  } cases[] = {
      {60, 60, 1}, {60, 30, 2}, {60, 20, 3}, {60, 15, 4}, {60, 50, 0},  // 1.2 is 0.2 away
      {120, 30, 4}, {120, 15, 0},                                         // k = 8 is too many
      {60, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(Run_DisplayLinkMultiple(c.refresh, c.rate), c.multiple);
  }
}

// The tick under the debugger pause runs no step but still times the frame.
struct PacedTick : ::testing::Test {
  void SetUp() override {
    FakeNow = 5000000;
    Waits.clear();
    Run_SetTickClock(FakeClock, FakeWait);
    savedRoom = Run_Room;
    Run_Room = &room;
    Run_Version2 = false;
    Run_FrameLimiting = true;
    Run_Active = false;
    Run_DebuggerStarted = true;  // the first room waits for the debugger
    Run_Start();
    Run_DebuggerStarted = false;
  }
  void TearDown() override {
    Run_SetTickClock(nullptr, nullptr);
    Run_Room = savedRoom;
    Run_DebuggerPause = false;
    Run_Active = false;
  }
  CGameRoom room;
  CGameRoom* savedRoom = nullptr;
};

TEST_F(PacedTick, RoomSpeedZeroWaitsOneSecondAndBecomesOne) {
  room.m_speed = 0;
  EXPECT_EQ(MainLoop_Process(), 1);
  EXPECT_EQ(room.m_speed, 1);
  ASSERT_EQ(Waits.size(), 1u);
  EXPECT_EQ(Waits[0], 1000000);
}

TEST_F(PacedTick, FramesWaitOutTheirTimeAndLongFramesDoNot) {
  room.m_speed = 50;
  MainLoop_Process();
  FakeNow += 5000;  // a 5 ms frame
  MainLoop_Process();
  FakeNow += 30000;  // longer than the frame time
  MainLoop_Process();
  FakeNow -= 400000;  // the clock goes back
  MainLoop_Process();
  EXPECT_EQ(Waits, (std::vector<int64_t>{20000, 15000, 20000}));
}

TEST_F(PacedTick, WithoutFrameLimitingNothingWaits) {
  room.m_speed = 30;
  Run_FrameLimiting = false;
  MainLoop_Process();
  MainLoop_Process();
  EXPECT_TRUE(Waits.empty());
  Run_FrameLimiting = true;
}

TEST_F(PacedTick, TheDisplayLinkPacesWholeMultiples) {
  Platform_DisplayLinkInUse = true;
  Display_SleepTiming = false;
  room.m_speed = 30;
  MainLoop_Process();
  EXPECT_TRUE(Waits.empty());
  EXPECT_EQ(Platform_DisplayLinkInterval, 2);
  room.m_speed = 50;
  MainLoop_Process();
  EXPECT_EQ(Waits.size(), 1u);
  EXPECT_EQ(Platform_DisplayLinkInterval, 1);
  Platform_DisplayLinkInUse = false;
  Display_SleepTiming = true;
}

TEST_F(PacedTick, ShownFrameRateCountsTheFramesOfALastSecond) {
  room.m_speed = 10;
  for (int k = 0; k < 10; ++k) MainLoop_Process();
  EXPECT_EQ(Run_Fps, 9);  // the first second counts from the start of the main loop
  for (int k = 0; k < 10; ++k) MainLoop_Process();
  EXPECT_EQ(Run_Fps, 10);
}

}  }  // namespace
