// Mapping between window pixels and the room through the running room's
// views (least body: no letterbox, no cameras, port scale 1; the visible
// views of the room stand for the port table until the rendering core keeps
// one). Main thread only.
#pragma once

#include <cstdint>

// The window framebuffer size recorded by GR_SetBackbufferSize (640 x 480 at first).
int32_t Window_GetFramebufferWidth();
int32_t Window_GetFramebufferHeight();
// Maps a window point into the room through view slot (nothing written for an
// unusable slot or a zero-sized port).
void Window_ToRoom(int32_t slot, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
// The topmost visible view (7 down to 0) whose view contains the mapped point, or -1.
int32_t Window_PortAtPoint(int32_t wx, int32_t wy);
// The room position under a window point: through the topmost view that
// holds it, else the lowest visible view, else by the room-to-window scale.
void Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
