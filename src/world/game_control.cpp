/*
 * Ends the game through the runner's command table, keeping no state.
 */
#include "world/game_control.h"

#include "world/runner_commands.h"

void Game_End() { World_RunnerCommands().gameEnd(); }
