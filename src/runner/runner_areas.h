// Runner areas that the start-up and shutdown call and that have their own
// places in the runner (high scores, commands, gestures, the profiler, the
// resource built-ins).
#pragma once

#include <cstdint>

#include "runner/profiler.h"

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
