// Runner commands that the game world calls.
#pragma once

// Empty on this platform.
void Command_GameEnd();
