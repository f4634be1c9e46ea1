// The vantor command: the host entry in place of the application's own.
//
//   vantor [host options] <bundle folder | game file> [runner options]
//
// It builds the runner's command line as the application entry does
// (-game "<path>" followed by the runner options) and launches the
// application. With a display (or --window) the frames run in a window: the
// GL view's frame driver calls the start-up state machine, which measures
// the display, shows the splash, finds or downloads the game, starts the
// runner and runs its frames. Without one (or with --offscreen) the runner
// starts at once and its frames run back to back, each pacing itself; only a
// development bundle (its settings ask for the target runner, or it holds no
// game) runs the state machine's states first, without a splash, to fetch
// its game from the IDE. The next run starts only when the game asked for
// another game.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <thread>

#include <SDL2/SDL_events.h>

#include "audio/ogg_streaming.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/process_exit.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "host/audio_device.h"
#include "host/dialogs.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "host/host_options.h"
#include "host/host_paths.h"
#include "host/screenshot.h"
#include "host/window.h"
#include "platform/app_delegate.h"
#include "platform/app_settings.h"
#include "platform/frame_driver.h"
#include "platform/gl_view.h"
#include "platform/gl_view_touches.h"
#include "platform/input_script.h"
#include "platform/platform_frame.h"
#include "platform/splash_view.h"
#include "platform/startup_machine.h"
#include "platform/window_events.h"
#include "rendering/graphics_device.h"
#include "rendering/render_target.h"
#include "rendering/window_mapping.h"
#include "runner/engine_hooks.h"
#include "runner/game_loop.h"
#include "runner/run_state.h"
#include "runner/runner_startup.h"
#include "world/room.h"

// Mesa leaves a few allocations of its driver behind at exit; the host keeps
// the driver loaded to the end so that a leak check can name it. The window's
// system libraries (SDL2 and the D-Bus connection it opens) keep theirs too.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libLLVM\nleak:libdbus-1.so\n"
         "leak:libSDL2\nleak:libX11.so\n";
}

#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_ASAN_OPTIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_ASAN_OPTIONS 1
#endif
#endif
#ifdef VANTOR_ASAN_OPTIONS
// A sanitized run records no thread-local block as __tls_get_addr hands it
// out. The runtime took a block that begins 16 bytes past a page for one of
// glibc 2.19, whose size and start stood in the 16 bytes before it; today's
// glibc puts nothing there, and for a block of a library opened at run time
// (the GL libraries', from the sanitizer's allocator) they are the
// allocator's own header. Where the requests before it left such a block on
// that offset (how many there were follows the lengths of the paths the run
// built: the folder the game runs from), the leak check at exit scanned the
// range the header made up and died on signal 11. The check still scans
// those blocks: the threads' own storage, which it walks, points to them.
// The environment's ASAN_OPTIONS come after this.
extern "C" __attribute__((used)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
#undef VANTOR_ASAN_OPTIONS

namespace {

// Memory refused where nothing catches it (a run's code ends in a runtime
// error of its own) ends the process with a line saying so, as the memory
// manager's refusals do, not with an abort.
[[noreturn]] void OnTerminate() {
  if (std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      // What the debug console printed before stays printed.
      std::fflush(stdout);
      std::fputs("out of memory: a request was refused\n", stderr);
      std::fflush(stderr);
      std::_Exit(1);
    } catch (...) {
    }
  }
  std::abort();
}

// The program's own pages are made present before anything else runs (the
// static constructors of every other file come after this one). A link that
// lays out the code start-up runs (src/startup_order.txt) puts this function
// first in it. Not under the address sanitizer: its padded data and globals
// are mostly pages start-up never writes, and making them present cost a
// fifth of a sanitized run's start.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_SKIP_PREFAULT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_SKIP_PREFAULT 1
#endif
#endif
__attribute__((constructor(101))) void PrefaultProgram() {
#if defined(VANTOR_SKIP_PREFAULT)
#elif defined(VANTOR_STARTUP_LAYOUT)
  Memory_PrefaultProgram(reinterpret_cast<const void*>(&PrefaultProgram));
#else
  Memory_PrefaultProgram();
#endif
}

constexpr const char* kVersion = "0.1.0";

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: vantor [host options] <bundle folder | game file> [runner options]\n"
               "host options:\n"
               "  --save-dir DIR     keep the player's files in DIR\n"
               "  --max-frames N     end the run after N frames\n"
               "  --no-frame-limit   run frames without waiting for the display\n"
               "  --input FILE       replay the key, button, wheel and touch events of FILE\n"
               "  --answers FILE     answer the game's dialogs in order from FILE (yes, no, ok, cancel,\n"
               "                     text TEXT, login USER PASSWORD: one a line)\n"
               "  --fake-clock       a clock that moves one microsecond a reading (reproducible runs)\n"
               "  --window           draw in a window; fail when there is no display\n"
               "  --offscreen        draw every frame into an offscreen GL ES context (no window)\n"
               "  --screenshot FILE  write the last frame drawn as a PNG file\n"
               "  --sound-wav FILE   write the sound output as a WAV file (16-bit stereo, 44,100 Hz),\n"
               "                     each frame's share of samples, instead of playing it\n"
               "  --stream-cpu       at the end, print the CPU time the sound's streaming threads used\n"
               "  --launch-notification DATA  launch as from a local notification with its data\n"
               "  --launch-url URL   launch to open the URL\n"
               "  --help             show this text\n"
               "  --version          show the version and the number of built-in functions\n"
               "runner options are passed to the runner (for example -noaudio, -debug)\n"
               "Without --window or --offscreen a window opens when DISPLAY or WAYLAND_DISPLAY is set.\n"
               "With no display nothing is shown, but a game that draws still draws every frame: an\n"
               "offscreen context opens at its first drawing and renders each frame (in software, on the\n"
               "CPU, without a GPU), costing as much time as --offscreen; a game that never draws opens none.\n");
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vantor: %s\n", message.c_str());
  PrintUsage(stderr);
  return 2;
}

enum class EDrawing { kNone, kOffscreen, kWindow };

// Where the frames are drawn: offscreen when asked for; a window when asked
// for or when a display exists; else nowhere. A window asked for with
// --window that cannot be opened ends the program (status 1 in failed);
// without --window the program says why in one line and draws offscreen.
EDrawing OpenDrawing(const SHostOptions& options, bool& failed) {
  failed = false;
  if (options.offscreen) return EDrawing::kOffscreen;
  if (!options.window && !Host_Window_DisplayNamed()) return EDrawing::kNone;
  std::string why = Host_Window_Unavailable();
  if (why.empty()) {
    // The device sizes the window to the game at start-up.
    if (Host_Window_Open(640, 480, "Vantor", why) && Host_GLContext_UseWindow(why)) return EDrawing::kWindow;
    Host_Window_Close();
  }
  if (options.window) {
    std::fprintf(stderr, "vantor: --window: cannot open a window: %s\n", why.c_str());
    failed = true;
    return EDrawing::kNone;
  }
  std::fprintf(stderr, "vantor: cannot open a window (%s); drawing offscreen\n", why.c_str());
  return EDrawing::kOffscreen;
}

// Writes the last frame drawn when a screenshot was asked for; false, with
// the reason on standard error, when none could be written (the run then
// fails, whatever else it did).
bool WriteScreenshot(const SHostOptions& options) {
  if (options.screenshot.empty()) return true;
  std::string error;
  if (Host_Screenshot_Write(options.screenshot, error)) return true;
  std::fprintf(stderr, "vantor: no screenshot written to %s: %s\n", options.screenshot.c_str(), error.c_str());
  return false;
}

// The status of a run that ends here, after its screenshot.
int EndRun(const SHostOptions& options, bool failed) {
  const bool written = WriteScreenshot(options);
  return failed || !written ? 1 : 0;
}

// The options of the run, for a run that ends the process from inside
// (-headless, a fatal error, a game that cannot be loaded).
const SHostOptions* RunOptions = nullptr;

int EndProcess(int status) {
  if (RunOptions && !WriteScreenshot(*RunOptions) && status == 0) status = 1;
  return status;
}

// Without a window: the runner starts at once and the frames run back to
// back, each tick pacing itself (unless frame limiting is off).
int RunGameWithoutWindow(const SHostOptions& options) {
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
      // before every frame.
      if (Host_GLContext_Ready()) {
        RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), Host_GLContext_Width(), Host_GLContext_Height());
      }
      // And its touches are scanned: the fingers of an input file are held
      // from frame to frame as the window's are.
      IOS_ScanTouches();
      WindowEvents_DeliverDevices();
      RunnerProcessFrame();
      if (!options.screenshot.empty() && GraphicsDevice.framePresented) Host_Screenshot_Capture();
      ++frames;
    }
    // What the end events do counts (RunnerEndRun), as in a window; a
    // starter's fatal error that waited for the games it led to fails the run.
    const bool anotherGame = RunnerEndRun();
    if (closed || !anotherGame) {
      const int status = EndRun(options, Run_Failed());
      Host_GLContext_Destroy();
      std::fflush(stdout);
      return status;
    }
  }
}

CStartupMachine StartupMachine;
bool ScreenshotWanted = false;
bool SteppedClock = false;
// Frames run as fast as they go (no frame limit, or a test's clock): the
// swaps do not wait for the display either.
bool UnpacedSwaps = false;
std::string ShownTitle;

// The window's title while the game runs: its caption (window_set_caption),
// else the running room's caption, else the program's name.
void UpdateTitle() {
  const char* caption = Window_GetCaption();
  if ((!caption || !*caption) && Run_Room && Run_Room->m_pCaption) caption = Run_Room->m_pCaption;
  const std::string title = caption && *caption ? caption : "Vantor";
  if (title == ShownTitle) return;
  ShownTitle = title;
  Host_Window_SetTitle(title.c_str());
}

// The window's own clock: the engine's starts again with every run, and the
// frame driver and the start-up machine run before and between the runs.
int64_t WindowClock() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// The splash's wait; none on a test's clock (--fake-clock), which never waits.
void WindowSleep(int64_t microseconds) {
  if (!SteppedClock) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// Whether the bundle holds the game to run: a game file given, or a bundle
// folder with games/game.ios.
bool GameInBundle = true;

// Without a window, when the start-up machine has work to do (the settings
// ask for the target runner, or the bundle holds no game): its states run
// frame after frame without a splash (the splash time passes at once, as
// nothing is shown), download and unpack the game from the IDE with the
// status texts as log lines, then start the runner and run its frames.
// --max-frames counts the running frames and, before the game runs, each
// attempt that failed and starts over.
int RunMachineWithoutWindow(const SHostOptions& options) {
  Startup_SetDisplayHooks({
      .bindFramebuffer =
          [] {
            if (Host_GLContext_Ready())
              RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), Host_GLContext_Width(), Host_GLContext_Height());
          },
      .framePresented = [] { return GraphicsDevice.framePresented; },
      .present =
          [] {
            if (ScreenshotWanted && GraphicsDevice.framePresented) Host_Screenshot_Capture();
          },
  });
  ScreenshotWanted = !options.screenshot.empty();
  SteppedClock = options.fakeClock;
  Startup_SetClockHooks(WindowClock, WindowSleep);
  Startup_SetGameFileHook([] { return GameInBundle; });
  StartupMachine.Reset(false);
  // Frames before the game runs wait a frame's time unless frame limiting is
  // off or the clock is a test's; the download's poll waits a little always.
  const bool paced = options.frameLimit && !options.fakeClock;
  long long frames = 0;
  bool closed = false;
  while (!StartupMachine.Finished()) {
    const int32_t state = StartupMachine.State();
    if (options.maxFrames >= 0 && frames >= options.maxFrames) {
      closed = true;
      break;
    }
    IOS_ScanTouches();
    WindowEvents_DeliverDevices();
    StartupMachine.RenderTheScene();
    const int32_t now = StartupMachine.State();
    if (now == 11 || StartupMachine.Finished()) ++frames;
    else if (now == 3 && (state == 7 || state == 8)) ++frames;
    if (now == 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else if (now != 11 && paced) std::this_thread::sleep_for(std::chrono::microseconds(16667));
  }
  if (closed && StartupMachine.State() == 11) RunnerEndRun();
  const int status = EndRun(options, Run_Failed());
  Host_GLContext_Destroy();
  std::fflush(stdout);
  return status;
}

int RunWithoutWindow(const SHostOptions& options) {
  if (GameInBundle && !AppSettings_Has("ZTTargetRunner")) return RunGameWithoutWindow(options);
  return RunMachineWithoutWindow(options);
}

void BindWindowHooks() {
  Startup_SetDisplayHooks({
      .bindFramebuffer =
          [] {
            if (Host_GLContext_Ready())
              RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), Host_GLContext_Width(), Host_GLContext_Height());
          },
      .clear =
          [] {
            if (!Host_GLContext_Ready()) return;
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
          },
      .drawSplash = SplashView_Draw,
      .freeSplash = SplashView_Free,
      .framePresented = [] { return GraphicsDevice.framePresented; },
      .present =
          [] {
            if (ScreenshotWanted) Host_Screenshot_Capture();
            Host_Window_Present();
            // The display link's interval is the swap interval.
            static int32_t swapInterval = -1;
            const int32_t wanted =
                UnpacedSwaps ? 0 : Platform_DisplayLinkInUse ? GLView_FrameDriver.AnimationFrameInterval() : 1;
            if (wanted != swapInterval && Host_Window_SetSwapInterval(wanted)) swapInterval = wanted;
          },
  });
  // The download view's status line is the window's title.
  Startup_SetStatusHook([](const char* label, const char* text) {
    if (std::strcmp(label, "status") != 0) return;
    ShownTitle = std::string("Vantor: ") + text;
    Host_Window_SetTitle(ShownTitle.c_str());
  });
  WindowEvents_SetSizeSource(Host_Window_GetSize, Host_Window_GetDrawableSize);
  GLView_SetRenderHook([] {
    WindowEvents_DeliverDevices();
    StartupMachine.RenderTheScene();
    if (StartupMachine.State() == 11 && Run_Active) UpdateTitle();
  });
}

// After the display rate was measured: a plausible rate paces the frames
// through the display link (the swap interval); anything else, such as the
// swaps of a virtual display that return at once, leaves them to the timer,
// and the tick paces itself.
void ChoosePacing() {
  const float rate = Platform_DisplayRefreshRate;
  if (rate >= 20.0f && rate <= 250.0f) {
    DebugConsole->Output("Window: display at %.1f Hz, frames paced by the display\n", double(rate));
    return;
  }
  GLView_TimerRequested = true;
  Platform_DisplayRefreshRate = 60.0f;
  DebugConsole->Output("Window: no steady display rate, frames paced by the timer\n");
}

// In a window: the frame driver calls the GL view, whose renderer runs the
// start-up state machine, until the runs end or the window is closed.
int RunInWindow(const SHostOptions& options) {
  ScreenshotWanted = !options.screenshot.empty();
  SteppedClock = options.fakeClock;
  BindWindowHooks();
  Startup_SetClockHooks(WindowClock, WindowSleep);
  Startup_SetGameFileHook([] { return GameInBundle; });
  GLView_FrameDriver.SetClock(WindowClock);
  WindowEvents_UpdateSize();
  // Frames wait for the driver unless frame limiting is off or the clock is
  // a test's, which moves only when read.
  const bool paced = options.frameLimit && !options.fakeClock;
  UnpacedSwaps = !paced;
  Host_Window_SetSwapInterval(paced ? 1 : 0);
  int32_t width = 0, height = 0;
  Host_Window_GetDrawableSize(&width, &height);
  DebugConsole->Output("Window: GL ES 2 context through SDL2 and %s, %d x %d, swap interval %d\n",
                       Host_Window_GLInterface() == EWindowGL::kEgl ? "EGL" : "GLX", width, height,
                       int(Host_Window_SwapInterval()));
  CFrameDriver& driver = GLView_FrameDriver;
  driver.SetDisplayLinkSupported(true);
  StartupMachine.Reset(true);
  long long frames = 0;
  bool measured = false;
  SDL_Event event;
  while (!StartupMachine.Finished()) {
    bool quit = false;
    while (!quit && Host_Window_PollEvent(&event)) quit = WindowEvents_Handle(event);
    if (quit) break;
    if (!driver.IsAnimating()) {
      // Inactive: no frames until an event brings the application back.
      if (Host_Window_WaitEvent(&event, 100) && WindowEvents_Handle(event)) break;
      continue;
    }
    const int32_t state = StartupMachine.State();
    if ((state == 9 || state == 11) && options.maxFrames >= 0 && frames >= options.maxFrames) break;
    if (paced && state != 1 && !driver.FrameDue()) {
      const int64_t wait = driver.NextFrameTime() - WindowClock();
      if (wait >= 1000 && Host_Window_WaitEvent(&event, int32_t(wait / 1000)) && WindowEvents_Handle(event)) break;
      continue;
    }
    GLView_DrawView();
    if (!measured && StartupMachine.State() != 1) {
      measured = true;
      ChoosePacing();
    }
    // State 9 starts the runner and runs its first frame in the same call.
    if (StartupMachine.State() == 11 || StartupMachine.Finished()) ++frames;
  }
  if (StartupMachine.State() == 11 && !StartupMachine.Finished()) {
    // Closed, or the frames counted out: the run ends here.
    RunnerEndRun();
  }
  // With the display link a frame is shown at the start of the next tick: the last one has not been yet.
  if (Platform_DisplayLinkInUse && StartupMachine.FrameReady()) {
    if (ScreenshotWanted) Host_Screenshot_Capture();
    Host_Window_Present();
  }
  const int status = EndRun(options, Run_Failed());
  Host_GLContext_Destroy();
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Process_ShowStatusWhenASanitizerEnds();
  std::set_terminate(OnTerminate);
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
  SCommandText commandLine;
  std::string error;
  // Errors in the arguments come before a missing game.
  if (!Host_RunnerCommandLine(given, options.runnerOptions, commandLine, error)) return UsageError(error);
  if (!options.inputFile.empty()) {
    if (!InputScript_Load(options.inputFile, error)) {
      std::fprintf(stderr, "vantor: %s\n", error.c_str());
      return 2;
    }
  }
  if (!options.answersFile.empty()) {
    if (!Host_LoadAnswers(options.answersFile, error)) {
      std::fprintf(stderr, "vantor: %s\n", error.c_str());
      return 2;
    }
  }
  // A bundle folder without a game that has its settings file is a
  // development bundle: its game comes from the IDE.
  std::error_code ignored;
  const bool development = std::filesystem::is_directory(given, ignored) &&
                           std::filesystem::is_regular_file(given + "/" + kAppSettingsFile, ignored);
  const std::string missing = Host_MissingGameMessage(given);
  GameInBundle = missing.empty();
  if (!missing.empty() && !development) {
    // Nothing to run: this is the one message, and the runner does not start.
    std::string message = missing;
    // Name the path as the user gave it; the absolute form follows when it differs.
    if (typed != given) message.replace(message.find(given), given.size(), typed + " (" + given + ")");
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  // The game the check found is the one run: the kernel's path, so a path
  // through a link leads where the check went (the messages keep the path typed).
  const std::string found = Host_FoundGamePath(given);
  std::string gamePath = Host_SelectGame(found.c_str());
  if (gamePath.empty()) {
    std::fprintf(stderr, "vantor: cannot read the game %s\n", typed.c_str());
    return 1;
  }
  // A bundle folder's game is named by the folder typed.
  const bool slash = typed.empty() || typed.back() == '/';
  Host_NoteGameTyped(gamePath == found ? typed : typed + (slash ? "" : "/") + "games/game.ios", gamePath);
  if (!options.saveDirectory.empty()) Platform_SetSaveDirectory(options.saveDirectory);

  if (!Host_RunnerCommandLine(gamePath, options.runnerOptions, commandLine, error)) return UsageError(error);

  Timing_UseSteppedClock(options.fakeClock);
  bool failed = false;
  const EDrawing drawing = OpenDrawing(options, failed);
  if (failed) return 1;
  // Offscreen the device makes the context at start-up, sized to the game's
  // window. Without a display it makes it at the first real GL work, unless a
  // screenshot is wanted.
  const bool offscreen = drawing == EDrawing::kOffscreen || (drawing == EDrawing::kNone && !options.screenshot.empty());
  Host_SetOffscreenDrawing(offscreen);
  Host_SetOffscreenOnDemand(drawing == EDrawing::kNone && !offscreen);

  Run_CommandLine = commandLine;
  Run_FrameLimiting = options.frameLimit;
  Host_Audio_SetWavOutput(options.soundWav);

  SLaunchOptions launch;
  launch.localNotification = options.launchNotification;
  launch.notificationData = options.notificationData;
  launch.url = options.launchUrl;
  const bool launched = launch.localNotification || !launch.url.empty();
  App_DidFinishLaunching(launched ? &launch : nullptr);

  RunOptions = &options;
  Process_SetExitHook(EndProcess);
  const int status = drawing == EDrawing::kWindow ? RunInWindow(options) : RunWithoutWindow(options);
  Process_SetExitHook(nullptr);
  RunOptions = nullptr;
  if (options.streamCpu) {
    const SOggThreadTimes times = Ogg_StreamingThreadTimes();
    std::fprintf(stderr, "streaming threads: %d, CPU %.3f ms\n", times.threads, double(times.cpuNs) / 1e6);
  }
  return status;
}
