#include "world/game_control.h"

#include "runner/commands.h"

void Game_End() { Command_GameEnd(); }
