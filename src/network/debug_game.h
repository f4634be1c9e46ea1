// What the debugger reads and asks of the game above the network folder:
// the runner (and through it the world) registers these. Unset entries do
// nothing, and the parts of the structure upload they write are empty lists.
#pragma once

#include <cstdint>

class CDebugWriter;

struct SDebugGameHooks {
  void (*startFirstRoom)();                  // the IDE's first resume starts the game
  void (*restart)();                         // command 14
  void (*setFrameLimit)(bool on);            // the main loop's frame-rate limiting
  void (*setProfiler)(bool on);              // profiler on or off (frame status)
  void (*suspendProfiler)(bool suspended);
  void (*writeProfiler)(CDebugWriter& out);  // the profiler's block of the frame status
  // Structure upload chunks (contents after the tag).
  void (*writeObjects)(CDebugWriter& out);
  // Rooms with their creation code; instanceName gives the side file's n-th instance name.
  void (*writeCreationCode)(CDebugWriter& out, const char* (*instanceName)(uint32_t n));
  void (*writeTimelines)(CDebugWriter& out);
  // Whether the physics module is open (unset: it is not); before it is no
  // instance has a body, and the instance view reads the physics fields as zeros.
  bool (*physicsOpen)();
};
void Debug_SetGameHooks(const SDebugGameHooks& hooks);
extern SDebugGameHooks Debug_Game;
