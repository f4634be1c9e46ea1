#include "rendering/window_mapping.h"

#include <cmath>
#include <cstdint>

#include "foundation/run_globals.h"
#include "platform/io_input.h"
#include "rendering/rendering_frame.h"
#include "rendering/rendering_services.h"
#include "world/room.h"

namespace {

int32_t FramebufferWidth = 640, FramebufferHeight = 480;

const RoomView* Slot(int32_t slot) {
  if (!Run_Room || slot < 0 || slot > 7 || !Run_Room->m_viewsEnabled) return nullptr;
  const RoomView& v = Run_Room->m_views[slot];
  return v.visible && v.surfaceId == -1 ? &v : nullptr;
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

// Maps through a candidate view and tests the result against its view.
bool MapAndTest(int32_t slot, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
  Window_ToRoom(slot, wx, wy, rx, ry);
  const RoomView& v = *Slot(slot);
  return v.xview <= *rx && *rx < v.xview + v.wview && v.yview <= *ry && *ry < v.yview + v.hview;
}

}  // namespace

void GR_SetBackbufferSize(int32_t width, int32_t height) {
  FramebufferWidth = width;
  FramebufferHeight = height;
}
int32_t Window_GetFramebufferWidth() { return FramebufferWidth; }
int32_t Window_GetFramebufferHeight() { return FramebufferHeight; }

void Window_ToRoom(int32_t slot, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  const RoomView* v = Slot(slot);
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

int32_t Window_PortAtPoint(int32_t wx, int32_t wy) {
  for (int32_t slot = 7; slot >= 0; --slot) {
    if (!Slot(slot)) continue;
    int32_t rx = 0, ry = 0;
    if (MapAndTest(slot, wx, wy, &rx, &ry)) return slot;
  }
  return -1;
}

void Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  bool any = false;
  for (int32_t slot = 7; slot >= 0; --slot) {
    if (!Slot(slot)) continue;
    any = true;
    if (MapAndTest(slot, wx, wy, roomX, roomY)) return;
  }
  if (any) return;
  if (Run_Room && FramebufferWidth > 0 && FramebufferHeight > 0) {
    *roomX = Trunc(float(wx) * float(Run_Room->m_width) / float(FramebufferWidth));
    *roomY = Trunc(float(wy) * float(Run_Room->m_height) / float(FramebufferHeight));
  } else {
    *roomX = wx, *roomY = wy;
  }
}

int32_t Window_ViewsMouseGetX(int32_t device) {
  if (device < 0 || device >= IO_DEVICE_COUNT) return 0;
  int32_t x = 0, y = 0;
  Window_MouseToRoom(Device_GetRawMouseX(device), Device_GetRawMouseY(device), &x, &y);
  return x;
}

int32_t Window_ViewsMouseGetY(int32_t device) {
  if (device < 0 || device >= IO_DEVICE_COUNT) return 0;
  int32_t x = 0, y = 0;
  Window_MouseToRoom(Device_GetRawMouseX(device), Device_GetRawMouseY(device), &x, &y);
  return y;
}
