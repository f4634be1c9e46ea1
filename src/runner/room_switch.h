// Starting and ending rooms: the running copies by room index, the carry of
// persistent instances from one room to the next, and the first room of a game.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/run_globals.h"  // Run_CurrentRoom, Run_TransitionKind

class CGameRoom;

void Run_SetCurrentRoom(CGameRoom* room);
// Starts a room as the current room: its kept copy (a persistent room) or a
// new running copy with its creation events and codes. A room that does not
// exist is the fatal "Unexisting room number: " error (pending code -400).
void StartRoom(int32_t index, bool gameStart);
// Ends the current room: end events, the persistent instances carried, the
// copy kept (persistent room) or deleted.
void EndRoom(bool gameEnd);
void SwitchRoom(int32_t index);
// Sizes the copy table to the room table and starts the first room of the
// order (then a room change its start asked for).
void Run_StartFirstRoom();
// Deletes every running copy; no room is current afterwards.
void Run_DeleteRunningRooms();
// The kept or current copy of a room, or null.
CGameRoom* Run_RunningRoom(int32_t index);
// Deletes the carried copies of persistent instances.
void Run_FreePersistentCarry();

// The slots of the running-copy table.
int32_t Run_RunningRoomSlots();
// Replaces every running copy (and a room that runs outside the table) with
// rooms read from a saved game, without events; the slot current becomes the
// current room.
void Run_ReplaceRunningRooms(std::vector<CGameRoom*>& rooms, int32_t current);
