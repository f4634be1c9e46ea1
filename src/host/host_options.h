// The vantor command's own options, read from its arguments before the
// game: vantor [host options] <bundle folder | game file> [runner options].
// The game given and the runner options after it are taken as they stand;
// the runner's command line is made from them once the game is found.
#pragma once

#include <string>
#include <vector>

#include "foundation/command_text.h"

struct SHostOptions {
  std::string saveDirectory;  // --save-dir, made absolute; empty when not given
  long long maxFrames = -1;   // --max-frames; -1 when not given
  bool frameLimit = true;     // false with --no-frame-limit
  bool fakeClock = false;     // --fake-clock
  bool offscreen = false;     // --offscreen: draw into an offscreen GL ES context, never a window
  bool window = false;        // --window: draw in a window, or fail when there is no display
  std::string screenshot;     // --screenshot: the last frame drawn, written as a PNG file
  std::string soundWav;       // --sound-wav: the sound output, written as a WAV file
  bool streamCpu = false;     // --stream-cpu: print the streaming threads' CPU time at the end
  // Launched from a local notification (--launch-notification DATA, its data)
  // or to open a URL (--launch-url URL).
  bool launchNotification = false;
  std::string notificationData;
  std::string launchUrl;
  std::string inputFile;      // --input
  std::string answersFile;    // --answers: the scripted answers of dialogs (host/dialogs.h)
  std::string game;           // the game as given
  std::vector<std::string> runnerOptions;
  std::string error;          // why the arguments were refused (kUsage)
};

enum class EHostAction { kRun, kHelp, kVersion, kUsage };

// Reads the arguments (argv[0] is the command's name): kHelp or kVersion at
// the first --help or --version, kUsage with the error text for an unknown
// option, a missing or bad value, --window with --offscreen or no game, else
// kRun.
EHostAction Host_ParseOptions(int argc, const char* const* argv, SHostOptions& options);

// The runner's command line: -game "<game path>" with the path carried whole
// (whatever it holds), then the runner options, each one token (quoted when
// it holds a blank or is empty). False with the error text when an option
// holds a double quote, which no token of the text can.
bool Host_RunnerCommandLine(const std::string& gamePath, const std::vector<std::string>& runnerOptions,
                            SCommandText& commandLine, std::string& error);

// The path as an absolute one (relative to the working folder).
std::string Host_AbsolutePath(const std::string& path);
