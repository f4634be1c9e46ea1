// Run-level state of the runner: the command line between runs, the game to
// launch next, and the flags of the current run.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/command_text.h"
#include "foundation/run_globals.h"

// The command line ParseCommandLine reads, with the names it carries whole;
// made by the host or InitRunner for the first run and by
// RunnerRestartCommandLine for later runs.
extern SCommandText Run_CommandLine;
extern bool Run_FirstRun;        // cleared by the host after the first ExitRunner
extern bool Run_GameInBundle;    // cleared when the bundle holds no games/game.ios
extern std::string Run_ExitGamePath;       // "-exit": the game to return to
extern std::string Run_RequestedExitGame;  // the game to come back to after Run_PendingGamePath
// The game that started the running one (ztw_player_run) had met a fatal
// error in the step that asked for it: the error is that game's, so the
// started game runs whole; when it ends, the starter's error ends the
// process as it would have (no going back to it, the run failed).
extern bool Run_StarterFailed;
// A game of the chain that led to the running one (each started by the one
// before it through ztw_player_run) had met a fatal error in the step that
// started the next: kept for the rest of the process, whatever later games
// do, so that the process fails when the chain ends.
extern bool Run_ChainFailed;
extern std::string Run_FirstGameFile;      // the first game file the process loaded
extern bool Run_DebuggerStarted;
extern bool Run_DebuggerRequested;  // options.ini asked for the debug server
extern bool Run_Active;             // true from Run_Start until the run ends
extern bool Run_DebuggerStartPending;  // the debugger's first contact came before the run started
extern bool Run_StartupFailed;      // the last start-up stopped before the run
