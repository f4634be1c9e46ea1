// Puts back what the runner's command-line options set, for the targets that
// parse a command line on every input.
#pragma once

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "runner/command_line.h"
#include "runner/run_state.h"

namespace fuzz {

// `release` is the quiet console the set-up installed (options may switch
// the consoles).
inline void PutBackRunnerOptions(IConsole* release) {
  CommandLine = SCommandLineOptions{};
  CommandLine_Arguments.clear();
  Run_SetString(Run_GameFilePath, nullptr);
  Run_ExitGamePath.clear();
  Run_CommandLineFlags.headless = false;
  Run_CommandLineFlags.displayErrors = false;
  ReleaseConsole = DebugConsole = ErrorConsole = release;
}

}  // namespace fuzz
