/*
 * Fills a table of SDL2 game-controller functions from the shared library the first time it is
 * asked for, and returns that same table, or null, from then on.
 */
#include "host/gamepad_library.h"

#include "host/library_binder.h"

#ifndef VANTOR_LIBSDL2_NAME
#define VANTOR_LIBSDL2_NAME "libSDL2-2.0.so.0"
#endif

const SSdlPadCalls* Host_SdlPads() {
  // The lambda runs once, as the initialiser of a local static, so a failed load is remembered as
  // null and not tried again.
  static const SSdlPadCalls* const calls = [] {
    static SSdlPadCalls table;
    CLibraryBinder bind(VANTOR_LIBSDL2_NAME);
    bind(table.init_subsystem, "SDL_InitSubSystem");
    bind(table.was_init, "SDL_WasInit");
    bind(table.get_error, "SDL_GetError");
    bind(table.update, "SDL_GameControllerUpdate");
    bind(table.num_joysticks, "SDL_NumJoysticks");
    bind(table.is_game_controller, "SDL_IsGameController");
    bind(table.device_instance_id, "SDL_JoystickGetDeviceInstanceID");
    bind(table.open, "SDL_GameControllerOpen");
    bind(table.close, "SDL_GameControllerClose");
    bind(table.attached, "SDL_GameControllerGetAttached");
    bind(table.name, "SDL_GameControllerName");
    bind(table.button, "SDL_GameControllerGetButton");
    bind(table.axis, "SDL_GameControllerGetAxis");
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}
