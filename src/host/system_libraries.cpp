/*
 * Opens system libraries on demand and hands out tables of their functions. Each accessor fills a
 * static table through its own CLibraryBinder, passing a field and the name of the symbol to load
 * into it, and returns the table's address only when the library and all the listed symbols were
 * found. The result, null included, is kept for the rest of the process, so a failed load is not
 * tried again. The pointers stay valid after the binder is gone, because it does not close the
 * library.
 */
#include "host/system_libraries.h"

#include "host/library_binder.h"
#include "host/log.h"

// The file names the dynamic loader knows the libraries by, found by the build.
#ifndef VANTOR_LIBCURL_NAME
#define VANTOR_LIBCURL_NAME "libcurl.so.4"
#endif
#ifndef VANTOR_LIBZIP_NAME
#define VANTOR_LIBZIP_NAME "libzip.so"
#endif
#ifndef VANTOR_LIBSDL2_NAME
// url_opener.cpp looks for the loaded library under this same name, so the two need to agree.
#define VANTOR_LIBSDL2_NAME "libSDL2-2.0.so.0"
#endif

// Binding does not initialise libcurl: global_init is only looked up here, and calling it is left
// to the user of the table.
const SCurlCalls* Host_Curl() {
  // C++ runs a static local's initialiser once: threads that arrive during the first call wait for
  // it, then read the same pointer.
  static const SCurlCalls* const calls = [] {
    // Static so that the returned address outlives the lambda. It starts zeroed, and a field
    // without a bind line would stay null while Ok still answered true, so a new field needs its
    // own line.
    static SCurlCalls table;
    CLibraryBinder bind(VANTOR_LIBCURL_NAME);
    // The field gives the pointer its type and the string alone picks the symbol, so the compiler
    // cannot catch a mismatched pair.
    bind(table.global_init, "curl_global_init");
    bind(table.global_cleanup, "curl_global_cleanup");
    bind(table.easy_init, "curl_easy_init");
    bind(table.easy_cleanup, "curl_easy_cleanup");
    bind(table.easy_setopt, "curl_easy_setopt");
    bind(table.easy_getinfo, "curl_easy_getinfo");
    bind(table.easy_strerror, "curl_easy_strerror");
    bind(table.slist_append, "curl_slist_append");
    bind(table.slist_free_all, "curl_slist_free_all");
    bind(table.multi_init, "curl_multi_init");
    bind(table.multi_cleanup, "curl_multi_cleanup");
    bind(table.multi_add_handle, "curl_multi_add_handle");
    bind(table.multi_remove_handle, "curl_multi_remove_handle");
    bind(table.multi_perform, "curl_multi_perform");
    bind(table.multi_poll, "curl_multi_poll");
    bind(table.multi_wakeup, "curl_multi_wakeup");
    bind(table.multi_info_read, "curl_multi_info_read");
    // One missing symbol withholds the whole table: without curl_multi_poll, the other sixteen
    // pointers are not handed out either.
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

const SZipCalls* Host_Zip() {
  static const SZipCalls* const calls = [] {
    static SZipCalls table;
    CLibraryBinder bind(VANTOR_LIBZIP_NAME);
    bind(table.archive_fdopen, "zip_fdopen");
    // zip_discard closes an archive without saving changes, which suits a table that only reads.
    bind(table.discard, "zip_discard");
    bind(table.get_num_entries, "zip_get_num_entries");
    bind(table.stat_init, "zip_stat_init");
    bind(table.stat_index, "zip_stat_index");
    bind(table.file_get_external_attributes, "zip_file_get_external_attributes");
    bind(table.fopen_index, "zip_fopen_index");
    bind(table.file_read, "zip_fread");
    bind(table.file_close, "zip_fclose");
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

const SSdlCalls* Host_Sdl() {
  static const SSdlCalls* const calls = [] {
    static SSdlCalls table;
    CLibraryBinder bind(VANTOR_LIBSDL2_NAME);
    bind(table.init_subsystem, "SDL_InitSubSystem");
    bind(table.quit_subsystem, "SDL_QuitSubSystem");
    bind(table.get_error, "SDL_GetError");
    bind(table.get_current_video_driver, "SDL_GetCurrentVideoDriver");
    bind(table.set_hint, "SDL_SetHint");
    bind(table.gl_set_attribute, "SDL_GL_SetAttribute");
    bind(table.gl_reset_attributes, "SDL_GL_ResetAttributes");
    bind(table.create_window, "SDL_CreateWindow");
    bind(table.destroy_window, "SDL_DestroyWindow");
    bind(table.set_window_size, "SDL_SetWindowSize");
    bind(table.get_window_size, "SDL_GetWindowSize");
    bind(table.get_window_pixel_format, "SDL_GetWindowPixelFormat");
    bind(table.set_window_title, "SDL_SetWindowTitle");
    bind(table.gl_create_context, "SDL_GL_CreateContext");
    bind(table.gl_delete_context, "SDL_GL_DeleteContext");
    bind(table.gl_make_current, "SDL_GL_MakeCurrent");
    bind(table.gl_get_drawable_size, "SDL_GL_GetDrawableSize");
    bind(table.gl_set_swap_interval, "SDL_GL_SetSwapInterval");
    bind(table.gl_get_swap_interval, "SDL_GL_GetSwapInterval");
    bind(table.gl_swap_window, "SDL_GL_SwapWindow");
    bind(table.poll_event, "SDL_PollEvent");
    bind(table.wait_event_timeout, "SDL_WaitEventTimeout");
    bind(table.show_simple_message_box, "SDL_ShowSimpleMessageBox");
    bind(table.show_message_box, "SDL_ShowMessageBox");
    bind(table.start_text_input, "SDL_StartTextInput");
    bind(table.stop_text_input, "SDL_StopTextInput");
    bind(table.num_sensors, "SDL_NumSensors");
    bind(table.sensor_get_device_type, "SDL_SensorGetDeviceType");
    bind(table.sensor_open, "SDL_SensorOpen");
    bind(table.sensor_update, "SDL_SensorUpdate");
    bind(table.sensor_get_data, "SDL_SensorGetData");
    bind(table.sensor_close, "SDL_SensorClose");
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

// A separate table and binder on the SDL2 library, so a missing controller call makes only this
// result null and leaves Host_Sdl usable. The subsystem start and error calls are bound again
// here, so this table does not depend on the other.
const SSdlPadCalls* Host_SdlPads() {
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

const SXlibCalls* Host_Xlib() {
  static const SXlibCalls* const calls = [] {
    static SXlibCalls table;
    CLibraryBinder bind("libX11.so.6");  // the name SDL's X11 driver loads it by
    bind(table.open_display, "XOpenDisplay");
    bind(table.close_display, "XCloseDisplay");
    // On null, window.cpp goes on without its extra connection to the X server.
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

#undef VANTOR_LIBCURL_NAME
#undef VANTOR_LIBZIP_NAME
#undef VANTOR_LIBSDL2_NAME
