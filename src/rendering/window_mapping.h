// Mapping between window pixels and the room: the running room's views show
// rectangles of the room in ports of the application surface, which is shown
// in the window (with bars when the aspect is kept). The room refreshes a
// table of port slots each step; positions map both ways through a slot's
// view rectangle and angle, or through its camera with version-2 content.
// Also the window state the window_* built-ins read and write. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t WINDOW_PORT_COUNT = 32;
constexpr int32_t WINDOW_VIEW_COUNT = 8;

// One port slot: the room rectangle a view shows, where it shows it on the
// application surface, its angle (degrees), surface (-1: the window) and camera.
struct SWindowPort {
  bool defined = false;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t surface = -1, camera = -1;
};

// The running room as the mapping reads it: its size, and per view slot
// whether the view may map window points (views enabled, the view visible
// and drawn to the window).
struct SWindowRoom {
  int32_t width = 0, height = 0;
  bool mapped[WINDOW_VIEW_COUNT] = {};
};

// Fills the running room (false while no room runs); unset, no room runs.
using TWindowRoomHook = bool (*)(SWindowRoom& room);
void Window_SetRoomHook(TWindowRoomHook hook);

// The running room's size; false (0 x 0) while no room runs.
bool Window_GetRoomSize(int32_t* width, int32_t* height);

// The port table. Reset once at start (every slot undefined; the letterbox
// switch and the application surface's use flag on); slots outside 0..31 are
// ignored.
void Window_ResetPorts();
void Window_DefinePort(int32_t slot, int32_t surface, int32_t camera, float portX, float portY, float portWidth,
                       float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle);
void Window_ClearPort(int32_t slot);
// The slot (null outside 0..31).
const SWindowPort* Window_GetPort(int32_t slot);
// Application-surface pixels per port unit, kept by the room's view update (1 at start).
void Window_SetPortScale(float x, float y);

// The window's drawable changed size: it is the display (which the
// application surface is letterboxed into) and the window framebuffer that
// window points are mapped through.
void Window_SetDisplaySize(int32_t width, int32_t height);
// The window framebuffer size recorded by GR_SetBackbufferSize (640 x 480 at first).
int32_t Window_GetFramebufferWidth();
int32_t Window_GetFramebufferHeight();
// Maps a window point into the room through a slot (nothing written for an
// unusable slot or a zero-sized port).
void Window_ToRoom(int32_t slot, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
// Maps a room point to application-surface pixels through a slot; the
// rounded point itself for an unusable slot or a zero-sized view.
void Window_FromRoom(int32_t slot, int32_t* windowX, int32_t* windowY, float roomX, float roomY);
// The topmost view (7 down to 0) under a window point, or -1.
int32_t Window_PortAtPoint(int32_t wx, int32_t wy);
// The room position under a window point: through the topmost view that
// holds it, else the lowest view tried, else by the room-to-window scale.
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
// The game area of the window now: the application surface in the display,
// with bars when the game keeps the aspect and the letterbox switch is on.
void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The caption kept for the platform (null before the first set).
void Window_SetCaption(const char* text);
const char* Window_GetCaption();
