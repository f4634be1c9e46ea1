#include "runner/runner_hooks.h"

#include "runner/high_scores.h"
#include "runner/room_commands.h"
#include "runner/room_switch.h"
#include "runner/saved_game.h"
#include "world/runner_commands.h"

void Runner_RegisterHooks() {
  World_SetRunnerCommands({.roomGoto = Command_RoomGoto,
                           .roomGotoPrevious = Command_RoomGotoPrevious,
                           .roomGotoNext = Command_RoomGotoNext,
                           .roomRestart = Command_RoomRestart,
                           .gameRestart = Command_GameRestart,
                           .gameEnd = Command_GameEnd,
                           .saveGame = Run_SaveGame,
                           .loadGame = Run_LoadGame,
                           .saveGameToBuffer = Run_SaveGameToBuffer,
                           .queueLoadGameBuffer = Run_QueueLoadGameBuffer,
                           .highScoreClear = HighScore_Clear,
                           .deleteRunningRooms = Run_DeleteRunningRooms});
}
