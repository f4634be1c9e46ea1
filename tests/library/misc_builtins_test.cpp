/*
 * Checks that the game speed reads back in frames per second (unit 0) and microseconds per frame
 * (unit 1) whichever unit set it, and that refused input leaves it as it was. The cases call the
 * handlers directly on the global Run_FrameTimer, which the fixture copies before each test and
 * puts back afterwards.
 */
#include <cmath>

#include "library/misc_builtins.h"
#include "library_call.h"
#include "runner/game_loop.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

struct GameSpeedTest : LibraryTest {
  CFrameTimer saved;
  void SetUp() override {
    LibraryTest::SetUp();
    saved = Run_FrameTimer;
  }
  void TearDown() override {
    Run_FrameTimer = saved;
    LibraryTest::TearDown();
  }
};

TEST_F(GameSpeedTest, SetAndGetInBothUnits) {
  { SCall set(F_Game_Set_Speed, {Real(60), Real(0)}); }
  EXPECT_EQ(CallReal(F_Game_Get_Speed, {Real(0)}), 60.0);
  EXPECT_DOUBLE_EQ(CallReal(F_Game_Get_Speed, {Real(1)}), 1000000.0 / 60);
  { SCall set(F_Game_Set_Speed, {Real(20000), Real(1)}); }
  // 20000 microseconds per frame make 1000000 / 20000 = 50 frames per second.
  EXPECT_EQ(CallReal(F_Game_Get_Speed, {Real(0)}), 50.0);
  { SCall set(F_Game_Set_Speed, {Real(30), Real(7)}); }  // another type changes nothing
  EXPECT_EQ(CallReal(F_Game_Get_Speed, {Real(0)}), 50.0);
  { SCall set(F_Game_Set_Speed, {Real(0), Real(1)}); }
  EXPECT_EQ(CallReal(F_Game_Get_Speed, {Real(0)}), 0.0);
  // Zero reads as zero in both units, where a plain 1000000 / 0 would give infinity.
  EXPECT_EQ(CallReal(F_Game_Get_Speed, {Real(1)}), 0.0);
  EXPECT_EQ(ErrorLast, nullptr);
}

TEST_F(GameSpeedTest, BackwardsTimeIsReportedAndChangesNothing) {
  { SCall set(F_Game_Set_Speed, {Real(40), Real(0)}); }
  { SCall set(F_Game_Set_Speed, {Real(-1), Real(0)}); }
  EXPECT_TRUE(Reported("game_set_speed() - game time can't run backwards"));
  EXPECT_EQ(Run_PendingRoom, -1);
  { SCall set(F_Game_Set_Speed, {Real(std::nan("")), Real(0)}); }
  // NaN compares false with everything, so a sign test alone would let it through; the 40 must
  // survive it too.
  EXPECT_EQ(CallReal(F_Game_Get_Speed, {Real(0)}), 40.0);
}

TEST_F(GameSpeedTest, NothingToDoHandlersAnswerZero) {
  EXPECT_EQ(CallReal(F_Misc_Nothing, {Text("title")}), 0.0);
  EXPECT_EQ(CallReal(F_Alarm_Get, {Real(0)}), -1.0);  // no instance as self
  EXPECT_EQ(CallReal(F_Alarm_Set, {Real(0), Real(5)}), 0.0);
}

}  }  // namespace
