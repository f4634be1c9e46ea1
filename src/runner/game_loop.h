// The frame entry and the game's start and end.
#pragma once

#include <cstdint>

#include "foundation/timing.h"

// When false the tick neither waits nor paces (tests, benchmarks, the debugger).
extern bool Run_FrameLimiting;

// Opens the main loop (last start-up step).
void Run_Start();
// One frame of the run; returns the frame rate the platform layer uses.
int32_t RunnerProcessFrame();
void StartGame();
void EndGame();
// The game speed timer: the target rate of version-2 content.
extern CFrameTimer Run_FrameTimer;
// Sets the target rate of the game speed timer (version-2 content).
void Game_SetSpeed(double framesPerSecond);
