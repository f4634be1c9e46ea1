// The frame entry: the main loop's opening, one iteration of it (timing,
// pacing, one step, the pending room code), and the game's start and end.
#pragma once

#include <cstdint>

#include "foundation/run_globals.h"  // Run_Fps, Run_FrameTimer
#include "foundation/timing.h"

// When false the tick neither waits nor paces (tests, benchmarks, the debugger).
extern bool Run_FrameLimiting;
// While true the debugger holds the game: no step runs.
extern bool Run_DebuggerPause;

// The clock and the wait of the tick; tests put a fake clock in their place.
using TTickClock = int64_t (*)();
using TTickWait = void (*)(int64_t microseconds);
void Run_SetTickClock(TTickClock clock, TTickWait wait);

// Opens the main loop (last start-up step).
void Run_Start();
// One frame of the run; returns the frame rate the platform layer uses.
int32_t RunnerProcessFrame();
int32_t MainLoop_Process();
void StartGame();
void EndGame();
// Sets the target rate of the game speed timer (version-2 content).
void Game_SetSpeed(double framesPerSecond);

// The pacing arithmetic of one frame. rate is the target frames per second
// (at least 1), elapsed the microseconds since the last frame began.
// Answers the wait in microseconds, 0 to 1,000,000.
int64_t Run_FrameWait(int32_t rate, int64_t elapsed);
// Display-link pacing: when the display's refresh rate is within 0.1 of a
// whole multiple k <= 4 of the rate, the link paces the game alone; answers
// k, or 0 when the tick must wait.
int32_t Run_DisplayLinkMultiple(float refreshRate, int32_t rate);
