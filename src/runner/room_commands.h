// The room commands that set the pending room code, and the game end.
#pragma once

#include <cstdint>

// Pending room code = room; transition kind 0. A room that does not exist is
// the fatal "Unexisting room number: " error and ends the run (-400).
void Command_RoomGoto(int32_t room, int32_t transitionKind);
// Pending room code -200: the game restarts after the step.
void Command_GameRestart();
// Empty on this platform.
void Command_GameEnd();
// The room before or after the current one in the room order; at either end
// of the order a fatal error ends the run (-400).
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
// The current room starts again.
void Command_RoomRestart();
