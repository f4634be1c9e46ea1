// Runner areas that the start-up and shutdown call and that have their own
// places in the runner (high scores, commands, gestures, the profiler, the
// step's pending lists, the resource built-ins). Least bodies until each lands.
#pragma once

#include <cstdint>

void HighScore_Reset();
void HighScore_Load();
void HighScore_Save();
void CreateScoreForm();
void Command_Init();  // runner/command_values.cpp
void Command_Free();
void Gesture_FreeAll();
void Run_ResetPendingLists();
void Run_FreePersistentCarry();  // runner/room_switch.cpp
void InitResourceFunctions();  // runner/resource_functions.cpp

class CProfiler {
 public:
  static void Init(const char* dumpPath, int32_t interval);
  static void Finish();
  static void Free();
  // Whether profiling is on; the interpreter marks units, script calls
  // (category 1, the unit's index) and built-in calls (category 0, the
  // function index) only then.
  static bool IsOn();
  static void Push(int32_t category, int32_t id);
  static void Pop();
  // Suspends the frame timing while the debugger holds the game paused.
  static void SetSuspended(bool suspended);
};
