/*
 * Changes no room itself: the commands leave a code in Run_PendingRoom, so the code that called
 * them runs on in the old room. Previous, next and restart work out an index and pass it through
 * Command_RoomGoto, which checks it; Command_GameEnd does nothing.
 */
#include "runner/room_commands.h"

#include <string>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "network/network_services.h"
#include "runner/game_header.h"
#include "runner/room_switch.h"
#include "world/room_table.h"

void Command_RoomGoto(int32_t room, int32_t) {
  Run_PendingRoom = room;
  Run_TransitionKind = 0;
  if (!Room_Exists(room)) {
    Error_ShowRuntime(("Unexisting room number: " + std::to_string(room)).c_str(), true);
    // Replaces the index stored above, so a missing room is not left pending as a switch.
    Run_PendingRoom = -400;
  }
}

void Command_GameEnd() {}

void Command_GameRestart() {
  Run_PendingRoom = -200;
  if (Run_Version2 && !Game_DebuggerDisabled) Debug_PostEvent(2, "Game restarted");
}

void Command_RoomGotoPrevious() {
  if (Run_CurrentRoom == Room_First()) {
    Error_ShowRuntime("Moving to previous room before the first room.", true);
    Run_PendingRoom = -400;
    return;
  }
  Command_RoomGoto(Room_Previous(Run_CurrentRoom), 0);
}

void Command_RoomGotoNext() {
  if (Run_CurrentRoom == Room_Last()) {
    Error_ShowRuntime("Moving to next room after the last room.", true);
    Run_PendingRoom = -400;
    return;
  }
  Command_RoomGoto(Room_Next(Run_CurrentRoom), 0);
}

void Command_RoomRestart() { Command_RoomGoto(Run_CurrentRoom, 0); }
