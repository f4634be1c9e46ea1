// The built-ins of the remaining device services: URLs, the rating prompt,
// advertising, orientation, analytics, the application surface, the player's
// launch calls and the release switch.
#pragma once

// What ztw_player_run asks of the runner: the next game, its save folder (the
// runner registers it; unset, the request is only logged).
using TPlayerRunHook = void (*)(const char* gameFile, const char* saveDirectory);
void DeviceServices_SetPlayerRunHook(TPlayerRunHook hook);
// The launch argument of the command line ("vnplayer:" item) for
// ztw_player_launch_args (the runner registers it; unset, empty text).
void DeviceServices_SetLaunchArgumentHook(const char* (*launchArgument)());
// Whether the player restarted the game at least once (the runner's first-run flag).
void DeviceServices_SetRestartedHook(bool (*restarted)());

void DeviceServices_RegisterFunctions();
