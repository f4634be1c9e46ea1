/*
 * Carries out the script calls for URLs, the rating prompt, advertising, orientation, analytics,
 * the application surface and player launches. DeviceServices_RegisterFunctions ties script names
 * to the handlers, and several names share one handler. The launch calls reach the runner through
 * three hooks, which are tested at each call, so they may be set before or after registration.
 * Many advertising and clickable calls only check their arguments or give a fixed answer.
 */
#include "platform/device_functions.h"

#include <string>
#include <utility>
#include <vector>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "library/library_services.h"
#include "platform/os_functions.h"
#include "platform/url_services.h"
#include "rendering/rendering_frame.h"
#include "rendering/rendering_services.h"
#include "rendering/window_mapping.h"

namespace {

// The runner's hooks; null until set, and setting null again brings back the behaviour without a
// runner.
TPlayerRunHook g_playerRun = nullptr;
bool (*g_restarted)() = nullptr;
const char* (*g_launchArgument)() = nullptr;

// Shared by all the URL-opening names. The count is checked first because args[0] may be touched
// only when there is an argument.
void OpenUrl(int argc, SValue* args) {
  if (argc != 1) {
    Error_ShowRuntime("Illegal argument count", false);
    return;
  }
  if (SValue_Kind(args[0]) != VALUE_STRING) {
    Error_ShowRuntime("Illegal argument type", false);
    return;
  }
  // The decision carries an error text, a URL to open, or neither. An error wins over a URL, and
  // with neither the call ends silently.
  SUrlDecision decision = Url_Decide(Arg_GetString(args, 0));
  if (decision.error != nullptr) Error_ShowRuntime(decision.error, false);
  else if (!decision.open.empty()) Url_Open(decision.open.c_str());
}

VANTOR_BUILTIN(F_Url_Open) {
  OpenUrl(argc, args);
  SValue_SetReal(result, 0.0);
}
// The ext and full forms open their first argument alone.
VANTOR_BUILTIN(F_Url_OpenFirst) {
  // Passing a count of 1 hides the extra arguments from the exact check in OpenUrl. A count of 0
  // is passed on unchanged, so that it is still reported there.
  OpenUrl(argc >= 1 ? 1 : argc, args);
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Url_GetDomain) { SValue_SetString(result, "localhost"); }
VANTOR_BUILTIN(F_Shop_LeaveRating) {
  // All four texts are copied into strings, so each stays valid while the others are read and
  // while the prompt runs.
  std::string text = Arg_TextAt(args, argc, 0), yes = Arg_TextAt(args, argc, 1), no = Arg_TextAt(args, argc, 2);
  std::string url = Arg_TextAt(args, argc, 3);
  Rating_Prompt(text.c_str(), yes.c_str(), no.c_str(), url.c_str());
}

// Accepts the slots 0 to 4 and reports any other; callers return at once on false where work would
// follow.
bool SlotAccepted(int32_t slot) {
  if (slot >= 0 && slot <= 4) return true;
  Error_ShowRuntime("Illegal advertising slot number", false);
  return false;
}

// The advertising bridge of this system has no provider: the converted
// position is all that is worked out.
struct SAdsPosition {
  int32_t x, y;
};
// Declared ahead of the handlers that call it; the definition follows them.
SAdsPosition AdsPosition(int32_t x, int32_t y);

VANTOR_BUILTIN(F_Ads_Setup) { Arg_TextAt(args, argc, 0); }
VANTOR_BUILTIN(F_Ads_Enable) { AdsPosition(Arg_Int32At(args, argc, 0), Arg_Int32At(args, argc, 1)); }
VANTOR_BUILTIN(F_Ads_Move) {
  // The position is read before the slot is checked, and converted only when the slot is accepted.
  int32_t x = Arg_Int32At(args, argc, 0), y = Arg_Int32At(args, argc, 1);
  if (!SlotAccepted(Arg_Int32At(args, argc, 2))) return;
  AdsPosition(x, y);
}
VANTOR_BUILTIN(F_Ads_Disable) { SlotAccepted(Arg_Int32At(args, argc, 0)); }
VANTOR_BUILTIN(F_Ads_Event) { Arg_TextAt(args, argc, 0); }
// Serves both the width and the height. A rejected slot returns before the result is written.
VANTOR_BUILTIN(F_Ads_GetDisplaySize) {
  if (!SlotAccepted(Arg_Int32At(args, argc, 0))) return;
  SValue_SetReal(result, 0.0);  // no advertisement is ever shown: its size is 0
}
VANTOR_BUILTIN(F_Zero) { SValue_SetReal(result, 0.0); }
// Leaves the result as the caller prepared it, where F_Zero writes a 0.
VANTOR_BUILTIN(F_Nothing) {}

VANTOR_BUILTIN(F_OS_LockOrientation) {
  // Any number above 0 asks for the lock; 0 and negative numbers ask for its release.
  Orientation_Lock(Arg_Int32At(args, argc, 0) > 0);
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Analytics_Event) { Arg_TextAt(args, argc, 0); }
VANTOR_BUILTIN(F_Analytics_EventExt) {
  Arg_TextAt(args, argc, 0);
  // The pairs are collected only to find out whether the arguments have the right shape; they are
  // dropped when the call ends.
  std::vector<std::pair<std::string, double>> pairs;
  if (!Analytics_Pairs(argc, args, pairs)) Error_Show("malformed analytics parameter must be string, number pair", false);
}

VANTOR_BUILTIN(F_AppSurface_Enable) {
  // A missing argument counts as false, and so does exactly 0.5, since the comparison is strict.
  Run_ApplicationSurfaceEnabled = argc > 0 && Arg_GetReal(args, 0) > 0.5;
}
VANTOR_BUILTIN(F_AppSurface_DrawEnable) {
  Run_ApplicationSurfaceDrawEnabled = argc > 0 && Arg_GetReal(args, 0) > 0.5;
}
VANTOR_BUILTIN(F_AppSurface_IsEnabled) { SValue_SetReal(result, Run_ApplicationSurfaceEnabled ? 1 : 0); }

// Without a hook the answer is an empty text; F_Player_Restarted likewise answers 0.
VANTOR_BUILTIN(F_Player_LaunchArgs) { SValue_SetString(result, g_launchArgument ? g_launchArgument() : ""); }
VANTOR_BUILTIN(F_Player_Restarted) { SValue_SetReal(result, g_restarted && g_restarted() ? 1 : 0); }
VANTOR_BUILTIN(F_Player_Run) {
  const char* game = Arg_TextAt(args, argc, 0);
  // The game is looked for as an existing file first. If it is not found, the save area's read
  // path for that name is used, so the hook gets a path even when nothing was found.
  std::string file = LoadSave_FindRegularFile(game);
  if (file.empty()) file = LoadSave_GetSaveReadPath(game);
  // Of the four registered arguments only the first two are read: the game and its save folder.
  std::string save = LoadSave_GetSavePath(Arg_TextAt(args, argc, 1));
  DebugConsole->Output("Launching game from ztw_player_run..\n");
  if (g_playerRun) g_playerRun(file.c_str(), save.c_str());
}
VANTOR_BUILTIN(F_ReleaseMode) {
  // Exactly 0.5 counts as true here, unlike in the application surface switches. A missing
  // argument gives 0.
  const int32_t checks = argc > 0 && Arg_GetReal(args, 0) >= 0.5 ? 1 : 0;
  // The same flag goes to the run state, the data structures and the vertex code, so that all
  // three agree on the mode.
  Run_ChecksFlag = checks;
  DS_SetReleaseMode(checks);
  Vertex_SetReleaseMode(checks);
}
VANTOR_BUILTIN(F_StubReal) { SValue_SetReal(result, 0.0); }
VANTOR_BUILTIN(F_StubString) { SValue_SetString(result, ""); }

SAdsPosition AdsPosition(int32_t x, int32_t y) {
  // Each axis is scaled with its own pair of sizes: x with the framebuffer and GUI widths, y with
  // the heights.
  const int32_t w = Window_GetFramebufferWidth(), h = Window_GetFramebufferHeight();
  return {Ads_GuiToWindow(x, w, OS_GUIWidth()), Ads_GuiToWindow(y, h, OS_GUIHeight())};
}

}  // namespace

void DeviceServices_SetPlayerRunHook(TPlayerRunHook hook) { g_playerRun = hook; }
void DeviceServices_SetRestartedHook(bool (*restarted)()) { g_restarted = restarted; }
void DeviceServices_SetLaunchArgumentHook(const char* (*launchArgument)()) { g_launchArgument = launchArgument; }

void DeviceServices_RegisterFunctions() {
  // Each row holds the script name, the handler and the argument count. analytics_event_ext has -1
  // in place of a fixed count because its number of pairs varies. A name added here needs a
  // handler that copes with the count given.
  static const SBuiltinRow kRows[] = {
      {"url_open", F_Url_Open, 1},
      {"Zanthe_OpenURL", F_Url_Open, 1},
      {"url_open_ext", F_Url_OpenFirst, 2},
      {"Zanthe_OpenURL_ext", F_Url_OpenFirst, 2},
      {"url_open_full", F_Url_OpenFirst, 3},
      {"Zanthe_OpenURL_full", F_Url_OpenFirst, 3},
      {"url_get_domain", F_Url_GetDomain, 1},
      {"shop_leave_rating", F_Shop_LeaveRating, 4},
      {"Zanthe_LeaveRating", F_Shop_LeaveRating, 4},
      {"ads_setup", F_Ads_Setup, 2},
      {"ads_enable", F_Ads_Enable, 3},
      {"Zanthe_EnableAds", F_Ads_Enable, 5},
      {"ads_move", F_Ads_Move, 3},
      {"ads_disable", F_Ads_Disable, 1},
      {"Zanthe_DisableAds", F_Ads_Disable, 1},
      {"ads_event_preload", F_Ads_Event, 1},
      {"ads_event", F_Ads_Event, 1},
      {"ads_get_display_width", F_Ads_GetDisplaySize, 1},
      {"ads_get_display_height", F_Ads_GetDisplaySize, 1},
      {"ads_interstitial_available", F_Zero, 0},
      {"ads_interstitial_display", F_Zero, 0},
      {"ads_engagement_available", F_Zero, 1},
      {"ads_engagement_active", F_Zero, 1},
      {"ads_engagement_launch", F_Nothing, 1},
      {"ads_set_reward_callback", F_Nothing, 1},
      {"clickable_add", F_Nothing, 6},
      {"clickable_add_ext", F_Nothing, 8},
      {"clickable_change", F_Nothing, 4},
      {"clickable_change_ext", F_Nothing, 5},
      {"clickable_delete", F_Nothing, 1},
      {"clickable_exists", F_Nothing, 1},
      {"clickable_set_style", F_Nothing, 2},
      {"os_lock_orientation", F_OS_LockOrientation, 1},
      {"analytics_event", F_Analytics_Event, 1},
      {"analytics_event_ext", F_Analytics_EventExt, -1},
      {"application_surface_enable", F_AppSurface_Enable, 1},
      {"application_surface_draw_enable", F_AppSurface_DrawEnable, 1},
      {"application_surface_is_enabled", F_AppSurface_IsEnabled, 0},
      {"ztw_player_launch_args", F_Player_LaunchArgs, 0},
      {"ztw_player_restarted", F_Player_Restarted, 0},
      {"ztw_player_run", F_Player_Run, 4},
      {"vnl_release_mode", F_ReleaseMode, 1},
      {"extension_stubfunc_real", F_StubReal, 0},
      {"extension_stubfunc_string", F_StubString, 0},
  };
  Code_Function_RegisterRows(kRows);
}
