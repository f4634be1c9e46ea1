// Start-up and shutdown of a run.
#pragma once

#include <cstdint>

// Entry of a run: banner, command line, memory manager, ParseCommandLine,
// RunnerEarlyInit, RunnerStartUp. Non-zero when the run started.
int32_t InitRunner();
int32_t RunnerEarlyInit();
int32_t RunnerStartUp();
// Registers every built-in function area in a fixed order.
void InitVNLFunctions();
void SetReleaseMode(int32_t checks);
// End of a run: EndGame, RunnerFinishRun, RunnerShutdown, RunnerRestartCommandLine, Command_Free.
// Answers whether another run follows: a game ztw_player_run asked for, or
// the game that started this one, unless a fatal error ended that one
// (Run_StarterFailed); asked once the end events have run, so that what they
// do (a fatal error, a game asked for) counts, and before the next command
// line is made.
bool ExitRunner();
// The end of a run for every host (src/main.cpp and the start-up machine,
// without a window, offscreen and in a window alike): the run stops,
// ExitRunner, and the first run is over. Answers whether another run follows.
bool RunnerEndRun();
void RunnerFinishRun();
void RunnerShutdown();
// Ends the process from inside a run (-headless after a room's creation
// code): the game and the runner are freed as at the end of a run, without
// the events of a game's end, then the process exits with the status.
[[noreturn]] void RunnerExitProcess(int status);
void RunnerRestartCommandLine();
// Whether the process fails when it ends now: the last start-up failed, the
// running game met a fatal error, or a game of the chain that led to it did
// (Run_ChainFailed); between the end of a run and the start of the next,
// whether the run that ended failed, its end events included.
bool Run_Failed();
void Splash_ClearFrames();
void DrawSplash(const uint8_t* data, int32_t size);
void FreeSplash(uint8_t* data);
void SetGameFileName(const char* path);

// Platform hooks.
const char* Platform_GetBundlePath();
const char* Platform_GetSaveDirectory();
int32_t Platform_ShowStartupFrames();
int32_t Platform_SplashFrame(int32_t frame);
int64_t ProcessMessages(int64_t value);
void Platform_EarlyInit();
int64_t Platform_OnShutdown(int64_t value);
bool Platform_GameFileInBundle();
