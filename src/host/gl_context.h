// The host's GL ES 2 context: Mesa through EGL, offscreen. The surfaceless
// display (EGL_PLATFORM_SURFACELESS_MESA) needs no X server or GPU; the
// context is made current without a surface (or, where that is refused, with
// a pbuffer) and a framebuffer object of the display size (RGBA 8, depth 24
// and stencil 8) stands for the window's framebuffer. EGL and GL ES are
// opened when the first context is made. The context of the host's window
// (src/host/window.h) takes the same place when a window is open: its
// default framebuffer is then the window's framebuffer. Main thread only.
#pragma once

#include <cstdint>
#include <string>

enum class EGLContextKind { kSurfaceless, kPbuffer, kWindow };

// Makes the context current with its framebuffer bound; false with one plain
// line in error (what failed, and the EGL error) otherwise. A context made
// before is destroyed first. preferPbuffer skips the surfaceless attempt.
bool Host_GLContext_Create(int32_t width, int32_t height, std::string& error, bool preferPbuffer = false);
// Makes the open window's context the context (current, its GL calls bound,
// framebuffer 0 of the drawable's size); false with the reason otherwise.
bool Host_GLContext_UseWindow(std::string& error);
// Releases the framebuffer, the context and the display (the driver stays
// loaded to the end of the process); the window's context closes the window.
void Host_GLContext_Destroy();

// The device's context at start-up, for a game window of width x height: the
// window resized to that size when the context is the window's; else the
// offscreen context when the program asked for one (one made for an earlier
// run is kept). False when there is none: error empty when none was asked
// for, else why it could not be made.
bool Host_GLContext_Prepare(int32_t width, int32_t height, std::string& error);

// The window's context takes the drawable's size as it is now (the desktop
// resized the window); true when it is the window's context.
bool Host_GLContext_FollowWindow();

bool Host_GLContext_Ready();
EGLContextKind Host_GLContext_Kind();
// The framebuffer that stands for the window, and its size.
uint32_t Host_GLContext_Framebuffer();
int32_t Host_GLContext_Width();
int32_t Host_GLContext_Height();

// Whether the program asked for offscreen drawing (the vantor command's
// --offscreen); the device makes its context at start-up only then.
void Host_SetOffscreenDrawing(bool on);
bool Host_OffscreenDrawing();
// Whether the device may make the offscreen context later, at the first
// moment real GL work is needed (a run without a display and without
// --window or --offscreen); Host_GLContext_Prepare then makes none.
void Host_SetOffscreenOnDemand(bool on);
bool Host_OffscreenOnDemand();
