/*
 * Defines the state that outlives a single run, with the values the process's first run starts
 * from; RunnerRestartCommandLine updates part of it between runs.
 */
#include "runner/run_state.h"

SCommandText Run_CommandLine;
bool Run_FirstRun = true;
bool Run_GameInBundle = true;
std::string Run_ExitGamePath;
std::string Run_RequestedExitGame;
bool Run_StarterFailed = false;
bool Run_ChainFailed = false;
std::string Run_FirstGameFile;
bool Run_DebuggerStarted = false;
bool Run_DebuggerStartPending = false;
bool Run_DebuggerRequested = false;
bool Run_Active = false;
bool Run_StartupFailed = false;
