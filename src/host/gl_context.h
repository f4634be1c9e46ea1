// The host's GL ES 2 context: Mesa through EGL, offscreen. The surfaceless
// display (EGL_PLATFORM_SURFACELESS_MESA) needs no X server or GPU; the
// context is made current without a surface (or, where that is refused, with
// a pbuffer) and a framebuffer object of the display size (RGBA 8, depth 24
// and stencil 8) stands for the window's framebuffer. EGL and GL ES are
// opened when the first context is made. Main thread only.
#pragma once

#include <cstdint>
#include <string>

enum class EGLContextKind { kSurfaceless, kPbuffer };

// Makes the context current with its framebuffer bound; false with one plain
// line in error (what failed, and the EGL error) otherwise. A context made
// before is destroyed first. preferPbuffer skips the surfaceless attempt.
bool Host_GLContext_Create(int32_t width, int32_t height, std::string& error, bool preferPbuffer = false);
// Releases the framebuffer, the context and the display (the driver stays
// loaded to the end of the process).
void Host_GLContext_Destroy();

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
