// The system's HTTP (libcurl), zip (libzip), SDL2 and Xlib libraries, opened on
// first use rather than when the program starts. Together with what they need in
// turn (TLS, Kerberos, LDAP, compression, name resolution) they are some
// forty libraries whose loading and linking cost many times the rest of an
// empty game's start-up, and most games never make a request or unzip; SDL2
// likewise serves only a window and the sensors.
#pragma once

#include <curl/curl.h>
#include <zip.h>
#include <SDL2/SDL.h>

// The libcurl calls the HTTP client makes.
struct SCurlCalls {
  decltype(&curl_global_init) global_init;
  decltype(&curl_global_cleanup) global_cleanup;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_wakeup) multi_wakeup;
  decltype(&curl_multi_info_read) multi_info_read;
};

// The libzip calls the unzip command makes.
struct SZipCalls {
  decltype(&zip_fdopen) archive_fdopen;
  decltype(&zip_discard) discard;
  decltype(&zip_get_num_entries) get_num_entries;
  decltype(&zip_stat_init) stat_init;
  decltype(&zip_stat_index) stat_index;
  decltype(&zip_file_get_external_attributes) file_get_external_attributes;
  decltype(&zip_fopen_index) fopen_index;
  decltype(&zip_fread) file_read;
  decltype(&zip_fclose) file_close;
};

// The SDL2 calls of the sensors (tilt), the window with its GL ES context,
// its events and message boxes.
struct SSdlCalls {
  decltype(&SDL_InitSubSystem) init_subsystem;
  decltype(&SDL_QuitSubSystem) quit_subsystem;
  decltype(&SDL_GetError) get_error;
  decltype(&SDL_GetCurrentVideoDriver) get_current_video_driver;
  decltype(&SDL_SetHint) set_hint;
  decltype(&SDL_GL_SetAttribute) gl_set_attribute;
  decltype(&SDL_GL_ResetAttributes) gl_reset_attributes;
  decltype(&SDL_CreateWindow) create_window;
  decltype(&SDL_DestroyWindow) destroy_window;
  decltype(&SDL_SetWindowSize) set_window_size;
  decltype(&SDL_GetWindowSize) get_window_size;
  decltype(&SDL_GetWindowPixelFormat) get_window_pixel_format;
  decltype(&SDL_SetWindowTitle) set_window_title;
  decltype(&SDL_GL_CreateContext) gl_create_context;
  decltype(&SDL_GL_DeleteContext) gl_delete_context;
  decltype(&SDL_GL_MakeCurrent) gl_make_current;
  decltype(&SDL_GL_GetDrawableSize) gl_get_drawable_size;
  decltype(&SDL_GL_SetSwapInterval) gl_set_swap_interval;
  decltype(&SDL_GL_GetSwapInterval) gl_get_swap_interval;
  decltype(&SDL_GL_SwapWindow) gl_swap_window;
  decltype(&SDL_PollEvent) poll_event;
  decltype(&SDL_WaitEventTimeout) wait_event_timeout;
  decltype(&SDL_ShowSimpleMessageBox) show_simple_message_box;
  decltype(&SDL_ShowMessageBox) show_message_box;
  decltype(&SDL_StartTextInput) start_text_input;
  decltype(&SDL_StopTextInput) stop_text_input;
  decltype(&SDL_NumSensors) num_sensors;
  decltype(&SDL_SensorGetDeviceType) sensor_get_device_type;
  decltype(&SDL_SensorOpen) sensor_open;
  decltype(&SDL_SensorUpdate) sensor_update;
  decltype(&SDL_SensorGetData) sensor_get_data;
  decltype(&SDL_SensorClose) sensor_close;
};

// The game-controller calls of SDL2: only a game that asks about gamepads
// loads them.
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

// Xlib's connection calls (the library SDL's X11 driver loads), for holding
// a connection to the X server of its own. Xlib's header is not included: it
// defines macros (Bool, Status, None) and types (Window) by common names.
struct _XDisplay;
struct SXlibCalls {
  _XDisplay* (*open_display)(const char* name);
  int (*close_display)(_XDisplay* display);
};

// The calls, the library opened on the first call (from any thread); null
// when it cannot be opened or lacks a call, which is written once to
// standard error.
const SCurlCalls* Host_Curl();
const SZipCalls* Host_Zip();
const SSdlCalls* Host_Sdl();
// The game-controller calls, like the rest of SDL.
const SSdlPadCalls* Host_SdlPads();
const SXlibCalls* Host_Xlib();
