// The vantor command: the host entry in place of the application's own.
//
//   vantor [host options] <bundle folder | game file> [runner options]
//
// It builds the runner's command line as the application entry does
// (-game "<path>" followed by the runner options), then runs InitRunner and
// the frames until the run ends, and starts the next run only when the game
// asked for another game.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/timing.h"
#include "host/host_paths.h"
#include "host/input_script.h"
#include "runner/game_loop.h"
#include "runner/run_paths.h"
#include "runner/run_state.h"
#include "runner/runner_startup.h"

namespace {

constexpr const char* kVersion = "0.1.0";

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: vantor [host options] <bundle folder | game file> [runner options]\n"
               "host options:\n"
               "  --save-dir DIR     keep the player's files in DIR\n"
               "  --max-frames N     end the run after N frames\n"
               "  --no-frame-limit   run frames without waiting for the display\n"
               "  --input FILE       replay the key, button, wheel and touch events of FILE\n"
               "  --fake-clock       a clock that moves one microsecond a reading (reproducible runs)\n"
               "  --help             show this text\n"
               "  --version          show the version and the number of built-in functions\n"
               "runner options are passed to the runner (for example -noaudio, -debug)\n");
}

int UsageError(const char* format, const char* detail) {
  std::fprintf(stderr, "vantor: ");
  std::fprintf(stderr, format, detail);
  std::fprintf(stderr, "\n");
  PrintUsage(stderr);
  return 2;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string directory(4096, '\0');
  if (!getcwd(directory.data(), directory.size())) return path;
  directory.resize(std::strlen(directory.c_str()));
  return directory + "/" + path;
}

// A runner option as a command-line token: quoted when it holds a blank or is empty.
std::string Token(const std::string& text) {
  bool blank = text.empty();
  for (char c : text) blank = blank || static_cast<signed char>(c) < 33;
  return blank ? "\"" + text + "\"" : text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string saveDirectory;
  long long maxFrames = -1;
  bool frameLimit = true;
  bool fakeClock = false;
  std::string inputFile;
  int index = 1;
  for (; index < argc; ++index) {
    std::string option = argv[index];
    if (option.empty() || option[0] != '-') break;
    if (option == "--help") {
      PrintUsage(stdout);
      return 0;
    }
    if (option == "--version") {
      std::printf("Vantor runner %s\n", kVersion);
      InitVNLFunctions();
      std::printf("%d built-in functions registered\n", Code_Function_Count);
      return 0;
    }
    if (option == "--no-frame-limit") {
      frameLimit = false;
    } else if (option == "--fake-clock") {
      fakeClock = true;
    } else if (option == "--save-dir" || option == "--max-frames" || option == "--input") {
      if (index + 1 >= argc) return UsageError("%s needs a value", option.c_str());
      std::string value = argv[++index];
      if (option == "--save-dir") {
        saveDirectory = Absolute(value);
      } else if (option == "--input") {
        inputFile = value;
      } else {
        char* end = nullptr;
        maxFrames = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || maxFrames < 0) return UsageError("bad frame count %s", value.c_str());
      }
    } else {
      return UsageError("unknown option %s", option.c_str());
    }
  }
  if (index >= argc) return UsageError("%s", "no game given");

  const std::string typed = argv[index];
  std::string given = Absolute(argv[index++]);
  const std::string missing = Host_MissingGameMessage(given);
  if (!missing.empty()) {
    std::string message = missing;
    // Name the path as the user gave it; the absolute form follows when it differs.
    if (typed != given) message.replace(message.find(given), given.size(), typed + " (" + given + ")");
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
  }
  std::string gamePath = Host_SelectGame(given.c_str());
  if (gamePath.empty()) {
    // No such file: the runner reports it when it loads the game.
    Platform_SetBundleDirectory(File_ExtractDir(given));
    gamePath = given;
  }
  if (!saveDirectory.empty()) Platform_SetSaveDirectory(saveDirectory);

  std::string commandLine = "-game \"" + gamePath + "\"";
  for (; index < argc; ++index) {
    std::string option = argv[index];
    if (option.find('"') != std::string::npos) return UsageError("runner options cannot hold a double quote: %s", argv[index]);
    commandLine += " " + Token(option);
  }
  if (gamePath.find('"') != std::string::npos) return UsageError("the game path cannot hold a double quote: %s", gamePath.c_str());

  if (!inputFile.empty()) {
    std::string error;
    if (!InputScript_Load(inputFile, error)) {
      std::fprintf(stderr, "vantor: %s\n", error.c_str());
      return 2;
    }
  }
  Timing_UseSteppedClock(fakeClock);

  Run_CommandLine = commandLine;
  Run_FrameLimiting = frameLimit;
  for (;;) {
    InitRunner();
    long long frames = 0;
    bool closed = false;
    while (Run_Active) {
      if (maxFrames >= 0 && frames >= maxFrames) {
        closed = true;
        break;
      }
      // The tick paces itself: it waits out the rest of each frame unless
      // frame limiting is off.
      RunnerProcessFrame();
      ++frames;
    }
    bool failed = Run_StartupFailed || ErrorFatalShown;
    bool anotherGame = Run_PendingGamePath != nullptr || !Run_ExitGamePath.empty();
    Run_Active = false;
    ExitRunner();
    Run_FirstRun = false;
    if (closed || !anotherGame) {
      std::fflush(stdout);
      return failed ? 1 : 0;
    }
  }
}
