// The frame tick and the game's start and end.
#include "runner/game_loop.h"

#include <cmath>
#include <cstdlib>

#include "audio/audio_frame.h"
#include "drawing/text_draw.h"
#include "extensions/extension_frame.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_gc.h"
#include "network/debug_interface.h"
#include "platform/gamepad.h"
#include "platform/io_input.h"
#include "platform/platform_frame.h"
#include "platform/virtual_keys.h"
#include "rendering/graphics_device.h"
#include "rendering/render_state.h"
#include "rendering/rendering_frame.h"
#include "rendering/rendering_services.h"
#include "runner/command_line.h"
#include "runner/game_header.h"
#include "runner/profiler.h"
#include "runner/room_switch.h"
#include "runner/run_state.h"
#include "runner/run_values.h"
#include "runner/step.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

bool Run_FrameLimiting = true;
bool Run_DebuggerPause = false;

namespace {

TTickClock TickClock = Timing_Time;
TTickWait TickWait = Timing_BusyWait;

int64_t FrameStartTime = 0;
int64_t SecondStartTime = 0;
int32_t FramesThisSecond = 0;

}  // namespace

void Run_SetTickClock(TTickClock clock, TTickWait wait) {
  TickClock = clock ? clock : Timing_Time;
  TickWait = wait ? wait : Timing_BusyWait;
}

int64_t Run_FrameWait(int32_t rate, int64_t elapsed) {
  if (rate < 1) rate = 1;
  float wait = 1000000.0f / static_cast<float>(rate) - static_cast<float>(elapsed);
  if (wait < 0) wait = 0;
  int64_t whole = static_cast<int64_t>(wait);
  return whole > 1000000 ? 1000000 : whole;
}

int32_t Run_DisplayLinkMultiple(float refreshRate, int32_t rate) {
  if (rate < 1) return 0;
  const float r = refreshRate / static_cast<float>(rate);
  // The nearest integer; a fraction of exactly one half rounds down.
  const float floor = std::floor(r);
  const int32_t k = static_cast<int32_t>(r - floor > 0.5f ? floor + 1 : floor);
  const float d = std::fabs(r - static_cast<float>(k));
  return d < 0.1f && k <= 4 && k >= 1 ? k : 0;
}

void StartGame() {
  // Version-2 content starts every game in the options' draw colour.
  if (Run_Version2) GR_SetColour(Run_DrawColour);
  Object_BuildEventLists();
  Run_ResetValues();
  Run_StepCount = 0;
  if (!Extension_RunInitFunctions()) return;
  GR_D3D_SetTexInterpolation(GraphicsDevice.interpolateDefault);
  Run_StartFirstRoom();
}

void EndGame() {
  EndRoom(true);
  Run_DeleteRunningRooms();
  // The persistent instances the last room gave up go with the game: none of
  // them reaches the next one, and nothing they hold outlives the collection below.
  Run_FreePersistentCarry();
  if (!Extension_RunFinalFunctions()) return;
  Audio_StopAll();
  Text_ResetDrawState();
  // Every render and sampler state back to its default, the state stack
  // empty; the next draw applies them all.
  CRenderStateManager::Init();
  VM_CollectGarbage(nullptr);
}

void Run_Start() {
  const bool pending = Run_DebuggerStartPending;
  Run_DebuggerStartPending = false;
  if (!Run_Active) {
    Run_Active = true;
    if (!Run_DebuggerStarted || pending) StartGame();
  }
  Run_Active = true;
  Run_DebuggerPause = false;
  const int64_t now = TickClock();
  FrameStartTime = SecondStartTime = now;
  Run_Fps = 0;
  FramesThisSecond = 0;
  ReleaseConsole->Output("**********************************.\n");
  ReleaseConsole->Output("Entering main loop.\n");
  ReleaseConsole->Output("**********************************.\n");
  Run_StepTime = now;
  if (!Game_DebuggerDisabled) {
    const std::string& dump = CommandLine.profileDumpFile;
    CProfiler::Init(dump.empty() ? nullptr : dump.c_str(), dump.empty() ? 0 : CommandLine.profileDumpInterval);
  }
  if (Run_DebuggerStarted && !pending) {
    Run_DebuggerPause = true;
    DebugConsole->Output("...Waiting for debugger to connect...\n");
  }
}

int32_t MainLoop_Process() {
  CProfiler::FrameStart();
  int64_t now = TickClock();
  if (now < FrameStartTime) FrameStartTime = now;

  int32_t rate = 60;
  bool timed = true;
  int64_t wait = 0;
  if (Run_Version2) {
    Run_FrameTimer.Advance();
    if (Run_FrameTimer.m_targetRate > 0) {
      rate = static_cast<int32_t>(Run_FrameTimer.GetFPS());
      // A rate below one frame per second waits the longest frame.
      if (rate < 1) rate = 1;
    } else {
      timed = false;
    }
  } else if (Run_Room) {
    if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
    rate = Run_Room->m_speed;
  }
  int64_t elapsed = now - FrameStartTime;
  if (CProfiler::IsOn()) elapsed -= Profiler_PreviousOverhead;
  if (timed) wait = Run_FrameWait(rate, elapsed);

  if (Run_FrameLimiting) {
    if (!Display_SleepTiming && Platform_DisplayLinkInUse) {
      Platform_DisplayLinkInterval = Display_VSync;
      if (timed) {
        const int32_t k = Run_DisplayLinkMultiple(Platform_DisplayRefreshRate, rate);
        if (k > 0) {
          Platform_DisplayLinkInterval = k;
          wait = 0;
        }
      }
    }
    CProfileScope profile(PROFILE_MARKER, PROFILE_ROOM_SPEED_SYNC);
    if (wait > 0) TickWait(wait);
  }

  now = TickClock();
  FrameStartTime = now;
  if (now < SecondStartTime) SecondStartTime = now;
  if (now / 1000000 > SecondStartTime / 1000000) {
    Run_Fps = FramesThisSecond;
    FramesThisSecond = 1;
    SecondStartTime = now;
  } else {
    ++FramesThisSecond;
  }
  Sound_Tick(now);

  if (!Run_DebuggerPause && !Debug_IsPaused()) {
    if (Display_ResetPending) {
      GR_D3D_ResetDisplay();
      Display_ResetPending = 0;
    }
    GR_D3D_StartFrame();
    // Without a running room (a start-up that stopped early, or a failed
    // extension initialisation) there is nothing to step.
    if (Run_Room) {
      const bool profiled = CProfiler::IsOn();
      if (profiled) CProfiler::BeginStep();
      DoAStep();
      if (profiled) CProfiler::EndStep();
    }
    IO_DrawVirtualKeys();
    GR_D3D_EndFrame(Run_DrawEnabled && Run_PendingRoom < 0);
    // Once a fatal error was shown the game ends, whatever room change or
    // restart the rest of the step asked for.
    if (ErrorFatalShown) Run_PendingRoom = -400;
    // A game ztw_player_run asked for (during the step, or the room changes
    // of the frame before) ends the run once the step ran whole.
    if (Run_PendingGamePath) {
      Run_PendingRoom = -400;
      Run_Active = false;
      return 60;
    }
    switch (Run_PendingRoom) {
      case -400:
      case -100:
        Run_Active = false;
        return 60;
      case -200:
        EndGame();
        Gamepad_PostDiscoveredEvents();
        StartGame();
        std::srand(2101988);
        break;
      case -1:
        break;
      default:
        SwitchRoom(Run_PendingRoom);
        // A fatal error while the rooms changed ends the run before another step.
        if (ErrorFatalShown) {
          Run_Active = false;
          return 60;
        }
        break;
    }
    if (!Run_Room && Run_PendingRoom == -1) {
      // No room runs and none will: the run has nothing left to do.
      Run_Active = false;
      return 60;
    }
  }
  CProfiler::FrameEnd();
  Debug_Tick();

  if (Run_Version2) {
    const int32_t fps = static_cast<int32_t>(Run_FrameTimer.GetFPS());
    return fps;
  }
  if (!Run_Room) return 60;
  if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
  return Run_Room->m_speed;
}

int32_t RunnerProcessFrame() { return MainLoop_Process(); }

void Game_SetSpeed(double framesPerSecond) { Run_FrameTimer.Init(framesPerSecond); }
