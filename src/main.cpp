// The vantor command: the host entry in place of the application's own.
//
//   vantor [host options] <bundle folder | game file> [runner options]
//
// It builds the runner's command line as the application entry does
// (-game "<path>" followed by the runner options), then runs InitRunner and
// the frames until the run ends, and starts the next run only when the game
// asked for another game.
#include <cstdio>
#include <string>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "host/gl_context.h"
#include "host/host_options.h"
#include "host/host_paths.h"
#include "platform/input_script.h"
#include "rendering/render_target.h"
#include "runner/engine_hooks.h"
#include "runner/game_loop.h"
#include "runner/run_state.h"
#include "runner/runner_startup.h"

// Mesa leaves a few allocations of its driver behind at exit; the host keeps
// the driver loaded to the end so that a leak check can name it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libLLVM\n";
}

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
               "  --offscreen        draw every frame into an offscreen GL ES context (no window)\n"
               "  --help             show this text\n"
               "  --version          show the version and the number of built-in functions\n"
               "runner options are passed to the runner (for example -noaudio, -debug)\n");
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vantor: %s\n", message.c_str());
  PrintUsage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Engine_RegisterHooks();
  SHostOptions options;
  switch (Host_ParseOptions(argc, argv, options)) {
    case EHostAction::kHelp:
      PrintUsage(stdout);
      return 0;
    case EHostAction::kVersion:
      std::printf("Vantor runner %s\n", kVersion);
      InitVNLFunctions();
      std::printf("%d built-in functions registered\n", Code_Function_Count);
      return 0;
    case EHostAction::kUsage: return UsageError(options.error);
    case EHostAction::kRun: break;
  }

  const std::string& typed = options.game;
  std::string given = Host_AbsolutePath(typed);
  std::string commandLine, error;
  // Errors in the arguments come before a missing game.
  if (!Host_RunnerCommandLine(given, options.runnerOptions, commandLine, error)) return UsageError(error);
  if (!options.inputFile.empty()) {
    if (!InputScript_Load(options.inputFile, error)) {
      std::fprintf(stderr, "vantor: %s\n", error.c_str());
      return 2;
    }
  }
  const std::string missing = Host_MissingGameMessage(given);
  if (!missing.empty()) {
    // Nothing to run: this is the one message, and the runner does not start.
    std::string message = missing;
    // Name the path as the user gave it; the absolute form follows when it differs.
    if (typed != given) message.replace(message.find(given), given.size(), typed + " (" + given + ")");
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::string gamePath = Host_SelectGame(given.c_str());
  if (gamePath.empty()) {
    std::fprintf(stderr, "vantor: cannot read the game %s\n", typed.c_str());
    return 1;
  }
  if (!options.saveDirectory.empty()) Platform_SetSaveDirectory(options.saveDirectory);

  if (!Host_RunnerCommandLine(gamePath, options.runnerOptions, commandLine, error)) return UsageError(error);

  Timing_UseSteppedClock(options.fakeClock);
  // The device makes the context at start-up, sized to the game's window.
  Host_SetOffscreenDrawing(options.offscreen);

  Run_CommandLine = commandLine;
  Run_FrameLimiting = options.frameLimit;
  for (;;) {
    InitRunner();
    long long frames = 0;
    bool closed = false;
    while (Run_Active) {
      if (options.maxFrames >= 0 && frames >= options.maxFrames) {
        closed = true;
        break;
      }
      // As the platform's GL view does, the window's framebuffer is bound
      // before every frame. The tick paces itself: it waits out the rest of
      // each frame unless frame limiting is off.
      if (Host_GLContext_Ready()) {
        RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), Host_GLContext_Width(), Host_GLContext_Height());
      }
      RunnerProcessFrame();
      ++frames;
    }
    bool failed = Run_StartupFailed || ErrorFatalShown;
    bool anotherGame = Run_PendingGamePath != nullptr || !Run_ExitGamePath.empty();
    Run_Active = false;
    ExitRunner();
    Run_FirstRun = false;
    if (closed || !anotherGame) {
      Host_GLContext_Destroy();
      std::fflush(stdout);
      return failed ? 1 : 0;
    }
  }
}
