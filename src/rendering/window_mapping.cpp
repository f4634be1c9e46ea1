#include "rendering/window_mapping.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/run_globals.h"
#include "rendering/rendering_services.h"

namespace {

int32_t FramebufferWidth = 640, FramebufferHeight = 480;
TWindowRoomHook RoomHook = nullptr;

// The running room's views; false (and no view mapped) while no room runs.
bool ReadRoom(SWindowRoom& room) {
  if (RoomHook != nullptr && RoomHook(room)) return true;
  room = SWindowRoom{};
  return false;
}

const SWindowView* Slot(const SWindowRoom& room, int32_t slot) {
  return slot >= 0 && slot < WINDOW_VIEW_COUNT && room.mapped[slot] ? &room.views[slot] : nullptr;
}

// Truncation and rounding that saturate at the int32 range (NaN gives 0), so
// far-off points never overflow.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
int32_t Rint(double v) { return Trunc(std::nearbyint(v)); }

void ToRoom(const SWindowRoom& room, int32_t slot, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  const SWindowView* v = Slot(room, slot);
  if (!v || v->wport == 0 || v->hport == 0) return;
  const double px = double(wx) - v->xport, py = double(wy) - v->yport;
  if (Run_Version2) {
    // Without cameras the port-relative position stands.
    *roomX = Trunc(px), *roomY = Trunc(py);
    return;
  }
  const double c = px * v->wview / v->wport, d = py * v->hview / v->hport;
  if (std::fabs(v->angle) >= 0.0001f) {
    const double a = -v->angle * M_PI / 180.0, s = std::sin(a), k = std::cos(a);
    const double hw = v->wview / 2.0, hh = v->hview / 2.0;
    *roomX = Rint(k * (c - hw) + s * (d - hh) + v->xview + hw);
    *roomY = Rint(k * (d - hh) - s * (c - hw) + v->yview + hh);
  } else {
    *roomX = Rint(v->xview + c);
    *roomY = Rint(v->yview + d);
  }
}

// Maps through a candidate view and tests the result against its view.
bool MapAndTest(const SWindowRoom& room, int32_t slot, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
  ToRoom(room, slot, wx, wy, rx, ry);
  const SWindowView& v = *Slot(room, slot);
  return v.xview <= *rx && *rx < v.xview + v.wview && v.yview <= *ry && *ry < v.yview + v.hview;
}

}  // namespace

void Window_SetRoomHook(TWindowRoomHook hook) { RoomHook = hook; }

bool Window_GetRoomSize(int32_t* width, int32_t* height) {
  SWindowRoom room;
  const bool running = ReadRoom(room);
  *width = room.width;
  *height = room.height;
  return running;
}

void GR_SetBackbufferSize(int32_t width, int32_t height) {
  FramebufferWidth = width;
  FramebufferHeight = height;
}
int32_t Window_GetFramebufferWidth() { return FramebufferWidth; }
int32_t Window_GetFramebufferHeight() { return FramebufferHeight; }

void Window_ToRoom(int32_t slot, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  SWindowRoom room;
  ReadRoom(room);
  ToRoom(room, slot, wx, wy, roomX, roomY);
}

int32_t Window_PortAtPoint(int32_t wx, int32_t wy) {
  SWindowRoom room;
  ReadRoom(room);
  for (int32_t slot = WINDOW_VIEW_COUNT - 1; slot >= 0; --slot) {
    if (!Slot(room, slot)) continue;
    int32_t rx = 0, ry = 0;
    if (MapAndTest(room, slot, wx, wy, &rx, &ry)) return slot;
  }
  return -1;
}

void Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  SWindowRoom room;
  const bool running = ReadRoom(room);
  bool any = false;
  for (int32_t slot = WINDOW_VIEW_COUNT - 1; slot >= 0; --slot) {
    if (!Slot(room, slot)) continue;
    any = true;
    if (MapAndTest(room, slot, wx, wy, roomX, roomY)) return;
  }
  if (any) return;
  if (running && FramebufferWidth > 0 && FramebufferHeight > 0) {
    *roomX = Trunc(float(wx) * float(room.width) / float(FramebufferWidth));
    *roomY = Trunc(float(wy) * float(room.height) / float(FramebufferHeight));
  } else {
    *roomX = wx, *roomY = wy;
  }
}

namespace {
uint32_t WindowColour = 0xFF000000u;
}  // namespace

void Window_SetColour(uint32_t colour) { WindowColour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return WindowColour & 0xFFFFFFu; }

void Window_GetLetterbox(int32_t appWidth, int32_t appHeight, int32_t displayWidth, int32_t displayHeight,
                         bool keepAspect, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = 0, *top = 0, *right = displayWidth, *bottom = displayHeight;
  if (!keepAspect || appWidth <= 0 || appHeight <= 0) return;
  const float r = float(appWidth) / float(appHeight);
  const float w = float(displayWidth), h = float(displayHeight);
  if (w / r >= h) {
    *left = int32_t((w - h * r) / 2);
    *right = int32_t(float(*left) + h * r);
  } else {
    *top = int32_t((h - w * float(appHeight) / float(appWidth)) / 2);
    *bottom = int32_t(float(*top) + w * float(appHeight) / float(appWidth));
  }
}

namespace {
std::string Caption;
bool CaptionSet = false;
}  // namespace

void Window_SetCaption(const char* text) {
  Caption = text ? text : "";
  CaptionSet = true;
}
const char* Window_GetCaption() { return CaptionSet ? Caption.c_str() : nullptr; }

void Window_FromRoom(int32_t slot, int32_t* windowX, int32_t* windowY, float roomX, float roomY) {
  *windowX = Rint(roomX), *windowY = Rint(roomY);
  SWindowRoom room;
  ReadRoom(room);
  const SWindowView* v = Slot(room, slot);
  if (!v || v->wview == 0 || v->hview == 0) return;
  const double a = (double(roomX) - v->xview) * v->wport / v->wview;
  const double b = (double(roomY) - v->yview) * v->hport / v->hview;
  if (std::fabs(v->angle) >= 0.01f) {
    const double r = v->angle * M_PI / 180.0, s = std::sin(r), k = std::cos(r);
    const double hw = v->wport / 2.0, hh = v->hport / 2.0;
    *windowX = Rint(k * (a - hw) + s * (b - hh) + v->xport + hw);
    *windowY = Rint(k * (b - hh) - s * (a - hw) + v->yport + hh);
  } else {
    *windowX = Rint(v->xport + a);
    *windowY = Rint(v->yport + b);
  }
}
