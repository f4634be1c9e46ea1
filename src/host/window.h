// The host's window: an SDL2 window with an OpenGL ES 2.0 context (RGB 8,
// double buffered, depth 24 and stencil 8), standing for the GL view's layer.
// Under X11 the context is made through GLX with a GL ES profile where the
// X server offers one, else (or with VANTOR_WINDOW_EGL set to anything but
// 0) through EGL; under Wayland through EGL. Either way the GL ES library's
// calls (src/host/gl_calls.h) reach it. Its default framebuffer is the window
// framebuffer; a frame is shown by swapping. SDL2 is opened on first use
// (Host_Sdl), and whether a display exists is decided before SDL is asked,
// so that SDL never falls back to a driver of its own. SDL's synthetic mouse
// events from touches and touches from the mouse are switched off, so no
// finger counts twice. Main thread only.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;

enum class EWindowGL { kNone, kGlx, kEgl };

// Why no window can be opened here, or empty text when one can: neither
// DISPLAY nor WAYLAND_DISPLAY is set, SDL2 cannot be loaded, or its video
// cannot start on that display. On success SDL's video is up.
std::string Host_Window_Unavailable();
// Whether DISPLAY or WAYLAND_DISPLAY names a display (set and not empty).
bool Host_Window_DisplayNamed();

// Opens the window (size in points) with its context current; false with one
// plain line in error otherwise. Host_Window_Unavailable must have answered
// empty text first.
bool Host_Window_Open(int32_t width, int32_t height, const char* title, std::string& error);
// Deletes the context and the window; SDL's video stays up.
void Host_Window_Close();
bool Host_Window_IsOpen();

// The window's size in points, and its drawable's size in pixels. A new
// size is a new window of that size with the context moved onto it.
void Host_Window_SetSize(int32_t width, int32_t height);
void Host_Window_GetSize(int32_t* width, int32_t* height);
void Host_Window_GetDrawableSize(int32_t* width, int32_t* height);
// Whether the open window keeps 8-bit pixels blue, green, red (and alpha or
// padding) in memory, as X displays of 24 bits do.
bool Host_Window_BlueFirst();
void Host_Window_SetTitle(const char* title);
std::string Host_Window_Title();

bool Host_Window_MakeCurrent();
// Shows the frame drawn (swaps the buffers).
void Host_Window_Present();
// Display refreshes between two swaps (0: swaps do not wait for the
// display), kept for the windows made later; false when the driver refuses.
bool Host_Window_SetSwapInterval(int32_t interval);
// The interval the driver swaps the open window's buffers with.
int32_t Host_Window_SwapInterval();
// What the open window's context was made through.
EWindowGL Host_Window_GLInterface();

// The window's events: the next one, or (waiting at most milliseconds) the
// next one to come; false when there is none.
bool Host_Window_PollEvent(SDL_Event* event);
bool Host_Window_WaitEvent(SDL_Event* event, int32_t milliseconds);

// A blocking error box over the window (a null title: the window's); false
// when it could not be shown.
bool Host_Window_ShowMessage(const char* title, const char* text);
// A blocking message box over the window with the buttons given (the first
// the default of Return, the last that of Escape): the index of the button
// pressed, or -1 when it could not be shown.
int32_t Host_Window_AskButtons(const char* title, const char* text, const char* const* buttons, int32_t count);
// SDL's text-input events on or off.
void Host_Window_TextInput(bool on);
