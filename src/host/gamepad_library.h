// The game-controller calls of SDL2, opened on first use like the rest of
// SDL (system_libraries.h): only a game that asks about gamepads loads them.
#pragma once

#include <SDL2/SDL.h>

struct SSdlPadCalls {
  decltype(&SDL_InitSubSystem) init_subsystem;
  decltype(&SDL_WasInit) was_init;
  decltype(&SDL_GetError) get_error;
  decltype(&SDL_GameControllerUpdate) update;
  decltype(&SDL_NumJoysticks) num_joysticks;
  decltype(&SDL_IsGameController) is_game_controller;
  decltype(&SDL_JoystickGetDeviceInstanceID) device_instance_id;
  decltype(&SDL_GameControllerOpen) open;
  decltype(&SDL_GameControllerClose) close;
  decltype(&SDL_GameControllerGetAttached) attached;
  decltype(&SDL_GameControllerName) name;
  decltype(&SDL_GameControllerGetButton) button;
  decltype(&SDL_GameControllerGetAxis) axis;
};

// The calls, or null when SDL2 cannot be opened or lacks one (said once on
// standard error).
const SSdlPadCalls* Host_SdlPads();
