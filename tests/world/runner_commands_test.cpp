// The runner's command table of the world: what the runner registers at
// start-up, and what an entry left unset does.
#include <gtest/gtest.h>

#include "foundation/run_globals.h"
#include "runner/high_scores.h"
#include "runner/room_commands.h"
#include "runner/room_switch.h"
#include "runner/saved_game.h"
#include "world/runner_commands.h"

namespace { namespace VANTOR_UNITY_ID {

// Puts the registered table back however the test ends.
class RunnerCommandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    World_SetRunnerCommands(m_registered);
    Run_PendingRoom = -1;
    Run_CurrentRoom = -1;
  }
  const SRunnerCommands m_registered = World_RunnerCommands();
};

TEST_F(RunnerCommandsTest, TheRunnerRegistersItsCommands) {
  const SRunnerCommands& c = World_RunnerCommands();
  EXPECT_EQ(c.roomGoto, &Command_RoomGoto);
  EXPECT_EQ(c.roomGotoPrevious, &Command_RoomGotoPrevious);
  EXPECT_EQ(c.roomGotoNext, &Command_RoomGotoNext);
  EXPECT_EQ(c.roomRestart, &Command_RoomRestart);
  EXPECT_EQ(c.gameRestart, &Command_GameRestart);
  EXPECT_EQ(c.gameEnd, &Command_GameEnd);
  EXPECT_EQ(c.saveGame, &Run_SaveGame);
  EXPECT_EQ(c.loadGame, &Run_LoadGame);
  EXPECT_EQ(c.saveGameToBuffer, &Run_SaveGameToBuffer);
  EXPECT_EQ(c.queueLoadGameBuffer, &Run_QueueLoadGameBuffer);
  EXPECT_EQ(c.highScoreClear, &HighScore_Clear);
  EXPECT_EQ(c.deleteRunningRooms, &Run_DeleteRunningRooms);
}

// Unset entries are callable, change no run state and answer 0; the entries
// that are set are called.
TEST_F(RunnerCommandsTest, UnsetEntriesDoNothing) {
  static int32_t gone = -1;
  SRunnerCommands only;
  only.roomGoto = [](int32_t room, int32_t) { gone = room; };
  World_SetRunnerCommands(only);
  Run_PendingRoom = -1;
  Run_CurrentRoom = 2;

  const SRunnerCommands& c = World_RunnerCommands();
  c.roomGotoPrevious();
  c.roomGotoNext();
  c.roomRestart();
  c.gameRestart();
  c.gameEnd();
  c.saveGame("unset.sav");
  c.loadGame("unset.sav");
  c.highScoreClear();
  c.deleteRunningRooms();
  EXPECT_EQ(c.saveGameToBuffer(0), 0);
  EXPECT_EQ(c.queueLoadGameBuffer(0), 0);
  EXPECT_EQ(Run_PendingRoom, -1);
  EXPECT_EQ(Run_CurrentRoom, 2);
  EXPECT_FALSE(Run_LoadQueued());

  c.roomGoto(7, 0);
  EXPECT_EQ(gone, 7);
  EXPECT_EQ(Run_PendingRoom, -1);
}

}  }  // namespace
