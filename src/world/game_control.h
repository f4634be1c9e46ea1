// Ending the game from native code.
#pragma once

// The game_end back end: calls the runner's game-end command
// (world/runner_commands.h). The interpreter's error routines call it with an
// exit game.
void Game_End();
