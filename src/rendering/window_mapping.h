// Mapping between window pixels and the room through the running room's
// views (least body: no letterbox, no cameras, port scale 1; the visible
// views of the room stand for the port table until the rendering core keeps
// one). Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t WINDOW_VIEW_COUNT = 8;

// One view of the running room as the mapping reads it: the area of the room
// it shows and its port in the window.
struct SWindowView {
  float xview = 0, yview = 0, wview = 0, hview = 0;
  int32_t xport = 0, yport = 0, wport = 0, hport = 0;
  float angle = 0;
};

// The running room as the mapping reads it: its size, and per view slot
// whether the view maps window points (views enabled, the view visible and
// drawn to the window) with the view itself.
struct SWindowRoom {
  int32_t width = 0, height = 0;
  bool mapped[WINDOW_VIEW_COUNT] = {};
  SWindowView views[WINDOW_VIEW_COUNT];
};

// Fills the running room's views (false while no room runs); unset, no room runs.
using TWindowRoomHook = bool (*)(SWindowRoom& room);
void Window_SetRoomHook(TWindowRoomHook hook);

// The running room's size; false (0 x 0) while no room runs.
bool Window_GetRoomSize(int32_t* width, int32_t* height);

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

// The window colour outside the game area (alpha forced opaque); read back
// without alpha.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
// The game area inside the window when an application surface of that size
// is shown with the aspect kept (bars left and right, or top and bottom);
// the whole display otherwise.
void Window_GetLetterbox(int32_t appWidth, int32_t appHeight, int32_t displayWidth, int32_t displayHeight,
                         bool keepAspect, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The caption kept for the platform (null before the first set).
void Window_SetCaption(const char* text);
const char* Window_GetCaption();
// Maps a room point to application-surface pixels through a view slot; the
// rounded point itself for an unusable slot or a zero-sized view.
void Window_FromRoom(int32_t slot, int32_t* windowX, int32_t* windowY, float roomX, float roomY);
