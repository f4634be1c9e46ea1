/*
 * Keeps one table of function pointers through which the world's code calls commands it does not
 * define. The table starts with entries that do nothing, registration replaces them, and callers
 * fetch the table and call an entry without testing it for null. This rests on every entry having
 * a fallback here, both at the start and after each registration.
 */
#include "world/runner_commands.h"

namespace {
void Nothing() {}
void NothingForRoom(int32_t, int32_t) {}
void NothingForName(const char*) {}
bool NoSave(const char*) { return false; }
int32_t NothingForBuffer(int32_t) { return 0; }
int32_t NothingForVideo(const char*, bool) { return 0; }

// Designated initialisers must keep the order of the struct's members. An entry left out would be
// null, and World_SetRunnerCommands would then have nothing to fall back on.
constexpr SRunnerCommands kNothing{.roomGoto = NothingForRoom,
                                   .roomGotoPrevious = Nothing,
                                   .roomGotoNext = Nothing,
                                   .roomRestart = Nothing,
                                   .gameRestart = Nothing,
                                   .gameEnd = Nothing,
                                   .saveGame = NoSave,
                                   .loadGame = NothingForName,
                                   .saveGameToBuffer = NothingForBuffer,
                                   .queueLoadGameBuffer = NothingForBuffer,
                                   .highScoreClear = Nothing,
                                   .deleteRunningRooms = Nothing,
                                   .showVideo = NothingForVideo,
                                   .screenSave = NothingForName};

// Constant-initialised: callable before any registration at static start-up.
SRunnerCommands g_commands = kNothing;

template <typename T>
T Or(T entry, T fallback) {
  return entry ? entry : fallback;
}
}  // namespace

// The whole table is replaced: an entry unset in commands goes back to doing nothing, even if an
// earlier registration had set it. An entry added to SRunnerCommands needs a line here as well as
// in kNothing.
void World_SetRunnerCommands(const SRunnerCommands& commands) {
  g_commands.roomGoto = Or(commands.roomGoto, kNothing.roomGoto);
  g_commands.roomGotoPrevious = Or(commands.roomGotoPrevious, kNothing.roomGotoPrevious);
  g_commands.roomGotoNext = Or(commands.roomGotoNext, kNothing.roomGotoNext);
  g_commands.roomRestart = Or(commands.roomRestart, kNothing.roomRestart);
  g_commands.gameRestart = Or(commands.gameRestart, kNothing.gameRestart);
  g_commands.gameEnd = Or(commands.gameEnd, kNothing.gameEnd);
  g_commands.saveGame = Or(commands.saveGame, kNothing.saveGame);
  g_commands.loadGame = Or(commands.loadGame, kNothing.loadGame);
  g_commands.saveGameToBuffer = Or(commands.saveGameToBuffer, kNothing.saveGameToBuffer);
  g_commands.queueLoadGameBuffer = Or(commands.queueLoadGameBuffer, kNothing.queueLoadGameBuffer);
  g_commands.highScoreClear = Or(commands.highScoreClear, kNothing.highScoreClear);
  g_commands.deleteRunningRooms = Or(commands.deleteRunningRooms, kNothing.deleteRunningRooms);
  g_commands.showVideo = Or(commands.showVideo, kNothing.showVideo);
  g_commands.screenSave = Or(commands.screenSave, kNothing.screenSave);
}

const SRunnerCommands& World_RunnerCommands() { return g_commands; }
