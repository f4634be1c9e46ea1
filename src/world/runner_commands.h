// The runner's commands that the world's built-ins call. The runner owns room
// changes, the game's end and restart, saved games, the high-score table and
// the running copies of the rooms; it registers them here at start-up.
#pragma once

#include <cstdint>

// Every entry is callable: an entry left unset does nothing (and answers 0).
struct SRunnerCommands {
  // Sets the pending room (room_goto).
  void (*roomGoto)(int32_t room, int32_t transitionKind) = nullptr;
  // The room before or after the current one in the room order.
  void (*roomGotoPrevious)() = nullptr;
  void (*roomGotoNext)() = nullptr;
  // The current room starts again.
  void (*roomRestart)() = nullptr;
  // The game restarts after the step.
  void (*gameRestart)() = nullptr;
  // The game ends.
  void (*gameEnd)() = nullptr;
  // The saved game as a save-area file (true when it was written); a file
  // queued to load at the next step.
  bool (*saveGame)(const char* name) = nullptr;
  void (*loadGame)(const char* name) = nullptr;
  // The saved game written into a buffer (1, or 0 when no buffer has the
  // index); a buffer queued to load at the next step (1 when queued).
  int32_t (*saveGameToBuffer)(int32_t buffer) = nullptr;
  int32_t (*queueLoadGameBuffer)(int32_t buffer) = nullptr;
  // Every high-score entry becomes the "nobody" entry.
  void (*highScoreClear)() = nullptr;
  // Deletes every running copy of a room (before the room table changes).
  void (*deleteRunningRooms)() = nullptr;
  // Plays a video file (nonzero when it played); the screen written as a PNG
  // file in the save area.
  int32_t (*showVideo)(const char* file, bool loop) = nullptr;
  void (*screenSave)(const char* fileName) = nullptr;
};

// Registers the runner's commands; unset entries keep doing nothing.
void World_SetRunnerCommands(const SRunnerCommands& commands);
// The registered commands, every entry callable.
const SRunnerCommands& World_RunnerCommands();
