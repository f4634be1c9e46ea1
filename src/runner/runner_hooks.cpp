/*
 * Connects the other subsystems to the runner by handing them function pointers and small lambdas,
 * so they can call it without naming its functions themselves. Control then flows back through
 * these hooks: the start-up machine initialises, steps and ends runs, world code reaches the room
 * and save commands, and drawing code asks for built-in textures. The lambdas capture nothing and
 * read the globals at the time of the call, so they see the state of the run then in progress, not
 * that of registration.
 */
#include "drawing/particles.h"
#include "drawing/text_draw.h"
#include "runner/builtin_resources.h"
#include "runner/runner_hooks.h"

#include "drawing/display_functions.h"
#include "drawing/sprite.h"
#include "extensions/extension_frame.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "network/net_table.h"
#include "objects/js_calls.h"
#include "platform/device_functions.h"
#include "platform/highscore_draw.h"
#include "platform/io_input.h"
#include "platform/ios_options.h"
#include "platform/startup_machine.h"
#include "runner/code_chunks.h"
#include "runner/command_line.h"
#include "rendering/debug_overlay.h"
#include "runner/command_screen_save.h"
#include "runner/command_unzip.h"
#include "runner/debugger_links.h"
#include "runner/event_passes.h"
#include "runner/game_header.h"
#include "runner/game_loop.h"
#include "runner/game_variables.h"
#include "runner/high_score_functions.h"
#include "runner/high_scores.h"
#include "runner/profiler.h"
#include "runner/resource_functions.h"
#include "runner/room_commands.h"
#include "runner/room_switch.h"
#include "runner/run_state.h"
#include "runner/runner_startup.h"
#include "runner/saved_game.h"
#include "runner/side_files.h"
#include "runner/step.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/runner_commands.h"

void Runner_RegisterHooks() {
  Runner_RegisterDebuggerHooks();
  // ztw_player_run records the next game and the one to come back to; the
  // step that asked goes on whole, and the tick ends the run after it.
  DeviceServices_SetPlayerRunHook([](const char* gameFile, const char*) {
    // With game A running and asking for B, the pending path becomes B and the requested exit game
    // A; RunnerRestartCommandLine later builds a command line for B with "-exit" and A. The hook's
    // second argument is ignored.
    Run_SetString(Run_PendingGamePath, gameFile);
    // Without a loaded path this is empty, and then no "-exit" is added and there is no game to
    // return to.
    Run_RequestedExitGame = Run_GameFilePath ? Run_GameFilePath : "";
  });
  // RunnerEndRun clears Run_FirstRun only after ExitRunner returns, so the first run still counts
  // as not restarted throughout its own shutdown.
  DeviceServices_SetRestartedHook([] { return !Run_FirstRun; });
  // The pointer belongs to the string in CommandLine and holds only until that string changes.
  DeviceServices_SetLaunchArgumentHook([] { return CommandLine.launchArgument.c_str(); });
  HighScore_SetDrawer(F_HighScore_Draw);
  Sprite_SetChangedHook(Resource_DirtySpriteInstances);
  Network_SetEventRunner(PerformNetworkingEvent);
  // The built-in font draws from the debug font image (built-in resource 15).
  Text_SetBuiltinFontTextureMaker([] { return BuiltinResource_CreateTexture(15); });
  DebugOverlay_SetFontTextureMaker([] { return BuiltinResource_CreateTexture(15); });
  // The 14 particle shapes are entries 1 to 14.
  Particle_SetShapeTextureMaker(BuiltinResource_CreateTexture);
  // The overlay's menu: taps of the mouse (device 0) and the game's name on its panel.
  DebugOverlay_SetInput({
      .mouse =
          [](int32_t* x, int32_t* y) {
            *x = Device_GetRawMouseX(0);
            *y = Device_GetRawMouseY(0);
          },
      .tapped = [] { return IO_MouseButtonPressed(1, 0); },
      .gameInfo =
          [](const char** name, int32_t* major, int32_t* minor) {
            // Without a header there is no name or version to show: false is returned and the
            // three outputs stay unwritten.
            if (!Game_Header) return false;
            *name = Run_DisplayName.c_str();
            *major = Game_VersionMajor;
            *minor = Game_VersionMinor;
            return true;
          },
      .markedObjects = [] { return Object_MarkedSprites; },
  });
  // Script function calls of the object runtime: the loaded locals count and the profiler.
  JS_SetScriptCallHooks({
      .localCount = [] { return VARI_LocalCount; },
      .profileEnter =
          [](int32_t unitIndex) {
            // The result tells whether an entry was pushed. The leave hook pops without asking
            // IsOn, so it balances only an enter that returned true.
            if (!CProfiler::IsOn()) return false;
            CProfiler::Push(1, unitIndex);
            return true;
          },
      .profileLeave = [] { CProfiler::Pop(); },
  });
  GameVariables_Bind();
  // Passes the addresses of the two variables, not their values, so later changes to them are
  // visible through the pointers.
  Display_SetRunState({.drawEnabled = &Run_DrawEnabled, .sleepMargin = &Run_SleepMargin});
  LoadSave_SetUnzipHook(Command_Unzip);
  // The room entries and gameRestart only set a pending code, while deleteRunningRooms deletes the
  // running rooms at once, the current one included.
  World_SetRunnerCommands({.roomGoto = Command_RoomGoto,
                           .roomGotoPrevious = Command_RoomGotoPrevious,
                           .roomGotoNext = Command_RoomGotoNext,
                           .roomRestart = Command_RoomRestart,
                           .gameRestart = Command_GameRestart,
                           .gameEnd = Command_GameEnd,
                           .saveGame = Run_SaveGame,
                           .loadGame = Run_LoadGame,
                           .saveGameToBuffer = Run_SaveGameToBuffer,
                           .queueLoadGameBuffer = Run_QueueLoadGameBuffer,
                           .highScoreClear = HighScore_Clear,
                           .deleteRunningRooms = Run_DeleteRunningRooms,
                           .showVideo = Runner_ShowVideo,
                           .screenSave = Command_ScreenSave});
  IOS_SetOptionsIniHook([] { return Options_Ini; });
  // The extensions' init and final functions run on a temporary instance.
  Extension_SetInstanceHooks({.create = []() -> CObjectBase* { return new CGameInstance(0, 0, false, 0, 0); },
                              .destroy = [](CObjectBase* instance) { delete static_cast<CGameInstance*>(instance); }});
  // The platform's start-up state machine starts, runs and ends the runs.
  Startup_SetRunnerHooks({
      .initRunner = InitRunner,
      .processFrame = RunnerProcessFrame,
      .endRun = RunnerEndRun,
      .running = [] { return Run_Active; },
      .setGameFileName = SetGameFileName,
      .setGameInBundle = [](bool inBundle) { Run_GameInBundle = inBundle; },
      .splashTime = [] { return Options_SplashTime; },
  });
  // These hooks are given by position, not by name, so their order has to match the members of the
  // struct.
  Profiler_SetHooks({CProfiler::Push, CProfiler::Pop, CProfiler::SetSuspended});
}
