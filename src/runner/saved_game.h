// Saved games: the whole run state written into a buffer (game_save_buffer)
// or a save-area file (game_save), and read back at the start of the next
// step (game_load_buffer, game_load). A saved game is outside input: it is
// read whole into a staging copy and checked (version, game id, counts,
// room and object indices) before anything changes, so a damaged or foreign
// save is reported and leaves the running game as it was.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t SAVED_GAME_VERSION = 851;

// Writes the saved game at the buffer's position: 1, or 0 when no buffer has
// that index.
int32_t Run_SaveGameToBuffer(int32_t index);
// The saved game as a save-area file, written whole or not at all; false
// (said on the error console) when it was not.
bool Run_SaveGame(const char* name);
// Queues a script buffer to be loaded by the next step: 1 when queued.
int32_t Run_QueueLoadGameBuffer(int32_t index);
// Reads a save-area (or bundle) file into a buffer of its own and queues it.
void Run_LoadGame(const char* name);
// At the start of the step: applies the queued load; nonzero when a saved
// game was applied.
int32_t Run_ProcessQueuedLoad();
// Whether a load waits for the next step.
bool Run_LoadQueued();
// Forgets a queued load (and deletes a buffer the runner made for it).
void Run_ClearQueuedLoad();

// The saved game written at the buffer's position (what the two save forms share).
void Run_WriteSavedGame(IBuffer* buffer);
// Reads a saved game at the buffer's position and applies it when it is
// whole and belongs to this game: true when applied. Otherwise the reason is
// reported on the error console and nothing changes.
bool Run_ReadSavedGame(IBuffer* buffer);
