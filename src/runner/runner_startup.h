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
void ExitRunner();
void RunnerFinishRun();
void RunnerShutdown();
// Ends the process from inside a run (-headless after a room's creation
// code): the game and the runner are freed as at the end of a run, without
// the events of a game's end, then the process exits with the status.
[[noreturn]] void RunnerExitProcess(int status);
void RunnerRestartCommandLine();
// Whether another run follows the one that ends (asked before ExitRunner):
// a game ztw_player_run asked for, or the game that started this one,
// unless a fatal error ended that one (Run_StarterFailed).
bool Run_AnotherGameFollows();
// Whether the process fails when it ends now: the last start-up failed, the
// running game met a fatal error, or a game of the chain that led to it did
// (Run_ChainFailed).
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
