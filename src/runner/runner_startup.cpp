#include "drawing/text_draw.h"
#include "runner/runner_startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/audio_services.h"
#include "drawing/drawing_services.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/constants.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/process_exit.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"
#include "foundation/timing.h"
#include "foundation/value.h"
#include "foundation/variable_names.h"
#include "interpreter/interpreter_services.h"
#include "library/file_slots.h"
#include "library/library_services.h"
#include "network/debug_interface.h"
#include "network/debug_server.h"
#include "runner/side_files.h"
#include "network/net_socket.h"
#include "network/network_services.h"
#include "objects/object_runtime_services.h"
#include "runner/physics_loader.h"
#include "platform/dialog_functions.h"
#include "platform/gamepad.h"
#include "platform/io_input.h"
#include "platform/platform_services.h"
#include "platform/view_controller.h"
#include "rendering/model3d.h"
#include "rendering/rendering_services.h"
#include "runner/builtin_resources.h"
#include "runner/command_line.h"
#include "runner/engine_hooks.h"
#include "runner/game_data.h"
#include "runner/game_header.h"
#include "runner/game_loop.h"
#include "runner/high_score_functions.h"
#include "runner/room_switch.h"
#include "runner/run_state.h"
#include "runner/runner_areas.h"
#include "world/actions.h"
#include "world/events.h"
#include "world/world_services.h"

namespace {

const char* const kRunnerBanner =
    "\n***************************************\n*     ZanthePlay iPad Runner V0.1      *\n"
    "***************************************\t \n";
const char* const kVersionBanner =
    "\n***************************************\n*     ZanthePlay Runner v%d.%d(%d)[r%d]    *\n"
    "***************************************\t \n";

// The areas InitVNLFunctions registers, in order, each after its log line;
// eachRun is the state an area sets up again for every run, also when the
// registry kept its names from an earlier run of the same kind.
struct SRegistrationArea {
  const char* log;
  void (*registerAll)();
  void (*eachRun)() = nullptr;
};
const SRegistrationArea kAreas[] = {
    {"HighScore..", [] { HighScore_Load(); }, [] { HighScore_Load(); }},
    {"Game..", [] { Game_Register(); }},
    {"Math..", [] { InitMathFunctions(); }},
    {"Graphic..", [] { InitGraphicFunctions(); }},
    {"Action..", [] { Action_Register(); }, [] { Action_ResetState(); }},
    {"File..", [] { InitFileFunctions(); }, [] { FileSlots_Reset(); }},
    {"Resource..", [] { InitResourceFunctions(); }},
    {"Interaction..",
     [] {
       Interaction_SetDialogCaption(Run_DisplayName.c_str());
       InitInteractionFunctions();
       HighScore_RegisterFunctions();
     },
     [] { Interaction_SetDialogCaption(Run_DisplayName.c_str()); }},
    {"3D..", [] { InitD3DFunctions(); }},
    {"Particle..", [] { InitParticleFunctions(); }},
    {"Misc..", [] { InitMiscFunctions(); }},
    {"DS..", [] { InitDSFunctions(); }},
    {"Sound..", [] { InitSoundFunctions(); }},
    {"Physics..", [] { PhysicsModule_RegisterFunctions(); }},
    {"Gamepad..", [] { InitGamepadFunctions(); }, [] { Gamepad_SetUpRun(); }},
    {"Buffers..", [] { InitBufferFunctions(); InitVertexFunctions(); }},
    {"Networking..", [] { InitNetworkFunctions(); Network_Settings.trace = CommandLine.networkDebug; }},
    {"Shaders..", [] { InitShaderFunctions(); InitVertexFormatFunctions(); InitSteamFunctions(); InitPushFunctions(); }},
    {"Zanthe..", [] { InitZantheFunctions(); InitWin8Functions(); Layers_Register(); }},
};

// Whether the run that ended last failed (Run_Failed asked as it ended);
// cleared as the next run starts.
bool g_endedFailed = false;

// Whether another run follows the one that ends: a game ztw_player_run asked
// for, or the game that started this one, unless a fatal error ended that
// one (Run_StarterFailed).
bool AnotherGameFollows() {
  return Run_PendingGamePath != nullptr || (!Run_ExitGamePath.empty() && !Run_StarterFailed);
}

void StartDebugServer() {
  DebugConsole->Output("Start debug server\n");
  Debug_Settings.pingHost = Options_DebugHost;
  Debug_Settings.pingPort = Options_DebugPort;
  if (!Options_DebugBindHost.empty()) Debug_Settings.bindHost = Options_DebugBindHost;
  if (!Options_DebugLogin.empty()) {
    char* end = nullptr;
    const unsigned long word1 = std::strtoul(Options_DebugLogin.c_str(), &end, 0);
    const bool comma = end && *end == ',';
    const unsigned long word2 = comma ? std::strtoul(end + 1, &end, 0) : 0;
    if (comma && end && *end == '\0' && word1 <= 0xFFFFFFFFul && word2 <= 0xFFFFFFFFul) {
      Debug_Settings.loginWord1 = uint32_t(word1);
      Debug_Settings.loginWord2 = uint32_t(word2);
    } else {
      std::fprintf(stderr, "options.ini: debugLogin \"%s\" is not two numbers apart by a comma: not used\n",
                   Options_DebugLogin.c_str());
    }
  }
  if (DbgServer_Init(Game_DebuggerPort)) {
    Debug_MirrorConsole = !Run_Version2;
    DebuggerCreateIPSocket();
    Run_DebuggerStarted = true;
    IOS_SetPowerSave(0);
  } else {
    DebugConsole->Output("[DbgServer]Failed\n");
    DbgServer_Destroy();
  }
}

}  // namespace

int32_t InitRunner() {
  Engine_RegisterHooks();
  ErrorConsole->Output("%s", kRunnerBanner);
  if (Run_GameInBundle) {
    if (Run_FirstRun && Run_CommandLine.text.empty()) {
      const char* prefix = Platform_GetBundlePrefix();
      Run_CommandLine = CommandText_Game(std::string(prefix ? prefix : "") + "games/game.ios");
    }
    ErrorConsole->Output("CommandLine: %s\n", Run_CommandLine.text.c_str());
  }
  MemoryManager::Init();
  ErrorConsole->Output("MemoryManager allocated: %d\n", int32_t(MemoryManager::TotalAllocated()));
  // Only the first run of a game from the IDE has no command line (its game
  // file is set by the download); every later run reads the one the last
  // run left: the game it started, or the game to go back to.
  if (Run_GameInBundle || !Run_FirstRun) ParseCommandLine(Run_CommandLine);
  else ParseCommandLine(nullptr);
  if (RunnerEarlyInit()) return RunnerStartUp();
  return 0;
}

int32_t RunnerEarlyInit() {
  BuiltinResource_SetTable(BuiltinResource_Table());
  Timing_Init();
  CRC32_BuildTable();
  Platform_EarlyInit();
  File_Startup();
  GR_InitCircleTables(24);
  Code_Constant_Init();
  Window_ResetPorts();
  Particle_Init();
  Command_Init();
  Variable_BuiltIn_Init();
  Path_Reset();
  HighScore_Reset();
  Run_ResetPendingLists();
  Event_ResetContext();
  InitCameraFunctions();
  ProcessMessages(0);
  return 1;
}

int32_t RunnerStartUp() {
  g_endedFailed = false;
  Run_StartupFailed = true;
  ReleaseConsole->Output("Create Error Form\n");
  if (!ErrorForm) ErrorForm = new CErrorForm{nullptr, 0};
  ReleaseConsole->Output(kVersionBanner, 1, 0, 1788, 43013);
  RunnerLoadGame();
  if (!GameFile.data) return 0;

  ReleaseConsole->Output("Get Resolution\n");
  GameFile_LoadFailed = false;
  PreScanGameData(GameFile.data, GameFile.size);
  if (GameFile_LoadFailed) return 0;

  ReleaseConsole->Output("Create Window\n");
  GR_SetBackbufferSize(Game_WindowWidth, Game_WindowHeight);
  ReleaseConsole->Output("Init Graphics\n");
  if (!InitGraphics()) return 0;
  ReleaseConsole->Output("IO Init\n");
  IO_SetRecordPlayback(CommandLine.recordFile.c_str(), CommandLine.record, CommandLine.playback);
  IO_Init();
  ReleaseConsole->Output("Process Messages\n");
  ProcessMessages(0);
  ReleaseConsole->Output("Splash!\n");
  Splash_ClearFrames();
  ReleaseConsole->Output("Start Frame\n");
  GR_D3D_StartFrame();
  ReleaseConsole->Output("Part Create Textures\n");
  Particle_CreateShapeTextures();
  ReleaseConsole->Output("Debug Init Remote Interface\n");
  Debug_InitRemoteInterface();
  ReleaseConsole->Output("VM Init\n");
  VM_ResetBreakpoints();
  if (!Game_DebuggerDisabled && Run_DebuggerRequested && !Run_DebuggerStarted) StartDebugServer();
  ReleaseConsole->Output("Create Score Form\n");
  CreateScoreForm();
  ReleaseConsole->Output("Create Load Form\n");
  ReleaseConsole->Output("Do The Work\n");
  std::srand(2101988);
  if (!LoadGameData()) {
    ErrorConsole->Output("Failed to load the game\n");
    return 0;
  }
  Variable_InitGlobalSetMap();
  ReleaseConsole->Output("PrepareGame()\n");
  if (!PrepareGame()) return 0;
  Run_StartupFailed = false;
  ReleaseConsole->Output("Run_Start\n");
  Run_Start();
  return 1;
}

void InitVNLFunctions() {
  if (Code_Function_SelectForRun()) {
    // The names of this kind of run are registered already (a process that
    // loads many games); only each area's own state is set up again.
    for (const SRegistrationArea& area : kAreas)
      if (area.eachRun) area.eachRun();
    return;
  }
  for (const SRegistrationArea& area : kAreas) {
    ReleaseConsole->Output("%s", area.log);
    area.registerAll();
  }
  Code_Function_MarkFilled();
  ReleaseConsole->Output("Fini\n");
}

void SetReleaseMode(int32_t checks) {
  Run_ChecksFlag = checks;
  DS_SetReleaseMode(checks);
  Vertex_SetReleaseMode(checks);
}

bool ExitRunner() {
  EndGame();
  RunnerFinishRun();
  RunnerShutdown();
  // The end events have run: what they did counts, before the next command
  // line is made of it (which clears the requests and the error).
  const bool another = AnotherGameFollows();
  g_endedFailed = Run_Failed();
  RunnerRestartCommandLine();
  Command_Free();
  return another;
}

bool RunnerEndRun() {
  Run_Active = false;
  const bool another = ExitRunner();
  Run_FirstRun = false;
  return another;
}

void RunnerExitProcess(int status) {
  Run_DeleteRunningRooms();
  Run_FreePersistentCarry();
  RunnerFinishRun();
  RunnerShutdown();
  Command_Free();
  Process_Exit(status);
}

void RunnerFinishRun() {
  IO_End();
  Tilt_Close();
  Sound_QuitHardware();
  CProfiler::Finish();
}

void RunnerShutdown() {
  Gesture_FreeAll();
  VM_FreeAllObjects();
  DS_FreeAll();
  VM_ResetObjectPools();
  Zanthe_End();
  Network_CloseAll();
  HighScore_Save();
  Code_Constant_Free();
  Code_Function_Free();
  Code_Main_Shutdown();
  Code_Variable_Shutdown();
  MPGrid_DeleteAll();
  Room_Shutdown();
  Instance_DeleteAll();
  Run_FreePersistentCarry();
  Object_FreeEventLists();
  Object_FreeAll();
  Object_Finish();
  Particle_Free();
  Sprite_Shutdown();
  Sprite_Free();
  File_Shutdown();
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
  Model3D_FreeAll();
  GR_D3D_ReleaseGL();
  Background_Free();
  Texture_Shutdown();
  Script_Free();
  Variable_BuiltIn_Free();
  Font_Free();
  Text_Shutdown();
  Event_FreeAll();
  File_CloseAll();
  TimeLine_Shutdown();
  FreeGameData();
  Sound_DeleteAll();
  Trace_Shutdown();
  CProfiler::Free();
  GR_D3D_Finish();
  GR_FreePlatformHandle();
  Platform_OnShutdown(0);
  VM_Finalise(0);
  Buffer_FreeAll();
}

void RunnerRestartCommandLine() {
  if (Run_PendingGamePath) {
    // A fatal error shown in the step that asked for the game ended the
    // starter, not the game it starts: that one runs whole and reports its
    // own errors, and the starter's error takes effect when it ends. The
    // chain keeps it: a clean game started later does not clear it.
    Run_StarterFailed = ErrorFatalShown && !Run_RequestedExitGame.empty();
    if (ErrorFatalShown) Run_ChainFailed = true;
    ErrorFatalShown = false;
    // The names go whole beside the text: whatever they hold, the next run
    // reads back exactly these two and no option of them.
    Run_CommandLine = CommandText_Game(Run_PendingGamePath);
    if (!Run_RequestedExitGame.empty()) {
      Run_CommandLine.AddWords("-exit");
      Run_CommandLine.AddName(Run_RequestedExitGame);
      std::printf("%s\n", Run_CommandLine.text.c_str());
      Run_HasExitGame = true;
    }
    Platform_ResetPrefixes();
    Platform_GetSaveDirectory();
    Run_FreeString(Run_PendingGamePath);
    Run_RequestedExitGame.clear();
  } else if (!Run_ExitGamePath.empty()) {
    // The started game's fatal error was its own; a starter that had met
    // one is not gone back to: its error ends the process now.
    ErrorFatalShown = Run_StarterFailed;
    if (!Run_StarterFailed) Run_CommandLine = CommandText_Game(Run_ExitGamePath);
    Run_StarterFailed = false;
    Run_HasExitGame = false;
    Run_ExitGamePath.clear();
    Run_ProjectName.clear();
    Platform_ResetPrefixes();
  }
}

bool Run_Failed() { return Run_StartupFailed || ErrorFatalShown || Run_ChainFailed || g_endedFailed; }

void Splash_ClearFrames() {
  if (CommandLine.noSplash) return;
  if (Platform_ShowStartupFrames() == 0) return;
  for (int32_t frame = 0; frame < 5; ++frame) {
    GR_D3D_StartFrame();
    Platform_SplashFrame(frame);
    GR_D3D_EndFrame(true);
  }
  Platform_SplashFrame(-1);
}

void DrawSplash(const uint8_t* data, int32_t size) {
  // Drawn only with the programmable pipeline, which this build does not have yet.
}

void FreeSplash(uint8_t* data) {
  ErrorConsole->Output("FreeSplash\n");
  ErrorConsole->Output("FreePNGFile()\n");
  MemoryManager::Free(data);
  ErrorConsole->Output("FreeSplash - finished\n");
}

void SetGameFileName(const char* path) { Run_SetString(Run_GameFilePath, path); }

const char* Platform_GetBundlePath() { return Platform_GetBundlePrefix(); }
const char* Platform_GetSaveDirectory() { return Platform_GetSavePrefix(); }
int32_t Platform_ShowStartupFrames() { return 0; }
int32_t Platform_SplashFrame(int32_t frame) { return frame; }
int64_t ProcessMessages(int64_t value) { return value; }
void Platform_EarlyInit() {}
int64_t Platform_OnShutdown(int64_t value) { return value; }
bool Platform_GameFileInBundle() { return LoadSave_BundleFileExists("games/game.ios"); }
