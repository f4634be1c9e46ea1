/*
 * Converts points between window pixels, application-surface pixels and room coordinates, and
 * holds the ports, sizes, colour and caption this rests on. A window point loses its letterbox
 * offset, is scaled to the surface, made relative to a port and then mapped through that port's
 * view, or through its camera with version-2 content. Mouse lookups try the candidate slots from
 * the highest down. The room comes from a hook on each request, so nothing about it is cached
 * here.
 */
#include "rendering/window_mapping.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/run_globals.h"
#include "rendering/cameras.h"
#include "rendering/graphics_device.h"
#include "rendering/rendering_frame.h"
#include "rendering/rendering_services.h"
#include "rendering/surfaces.h"

namespace {

int32_t FramebufferWidth = 640, FramebufferHeight = 480;
TWindowRoomHook RoomHook = nullptr;
SWindowPort Ports[WINDOW_PORT_COUNT];
float PortScaleX = 1.0f, PortScaleY = 1.0f;
bool LetterboxOn = true;

// The running room; false (and no view mapped) while no room runs.
bool ReadRoom(SWindowRoom& room) {
  if (RoomHook != nullptr && RoomHook(room)) return true;
  // The hook may have filled in part of the room before failing, so it is reset to defaults.
  room = SWindowRoom{};
  return false;
}

const SWindowPort* DefinedPort(int32_t slot) {
  return slot >= 0 && slot < WINDOW_PORT_COUNT && Ports[slot].defined ? &Ports[slot] : nullptr;
}

// Truncation and rounding that saturate at the int32 range (NaN gives 0), so
// far-off points never overflow.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t Rint(double v) { return Trunc(std::nearbyint(v)); }

// What every mapping reads: the application surface's size (-1 while there
// is none), the display, and the letterbox offsets of the game area.
struct SFrame {
  float appW, appH;
  int32_t offX, offY;
};
SFrame Frame() {
  SFrame f;
  f.appW = float(Surface_GetWidth(Run_ApplicationSurface));
  f.appH = float(Surface_GetHeight(Run_ApplicationSurface));
  // The right and bottom edges are required by the call but not used.
  int32_t r = 0, b = 0;
  Window_GetLetterbox(&f.offX, &f.offY, &r, &b);
  return f;
}

// Window pixels to application-surface pixels on one axis; unscaled when
// there is no surface yet or the window leaves no width for the game area.
int32_t ToSurface(float app, float scale, int32_t framebuffer, int32_t offset, int32_t w) {
  const float divisor = scale * float(framebuffer - 2 * offset);
  // Written as negated comparisons so that NaN also takes the unscaled path. Otherwise a 640 wide
  // surface on a 1600 wide framebuffer with offset 160 has a divisor of 1280, and 400 becomes 200.
  if (!(divisor > 0) || !(app > 0)) return w;
  return Trunc(app / divisor * float(w));
}

// Leaves the outputs untouched when the port is undefined or has no size, so callers need a value
// in them beforehand.
void ToRoom(const SFrame& f, int32_t slot, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  const SWindowPort* p = DefinedPort(slot);
  if (!p || p->portWidth == 0 || p->portHeight == 0) return;
  const int32_t px = ToSurface(f.appW, PortScaleX, FramebufferWidth, f.offX, wx - f.offX) - Trunc(p->portX);
  const int32_t py = ToSurface(f.appH, PortScaleY, FramebufferHeight, f.offY, wy - f.offY) - Trunc(p->portY);
  // The port-relative point is stored first and stands as the answer if the camera is not found.
  if (Run_Version2) {
    *roomX = px, *roomY = py;
    const CCamera* camera = CCameraManager::Get()->FindCamera(p->camera);
    if (!camera) return;
    const float* m = camera->m_invViewProj;
    // Port pixels become the -1 to 1 range of clip space: 0 gives -1 and the full width gives 1.
    // The inverse matrix then takes the point to the room with depth 0.
    const float nx = 2.0f * float(px) / p->portWidth - 1.0f, ny = 2.0f * float(py) / p->portHeight - 1.0f;
    *roomX = Trunc(m[0] * nx + m[4] * ny + m[12]);
    *roomY = Trunc(m[1] * nx + m[5] * ny + m[13]);
    return;
  }
  // Scales from port to view: in a 640 wide port showing a 320 wide view at x 100, pixel 320 gives
  // 160 and so room x 260.
  const double c = double(px) * p->viewWidth / p->portWidth, d = double(py) * p->viewHeight / p->portHeight;
  if (std::fabs(p->angle) >= 0.0001f) {
    // Turns about the view's centre, with the opposite sign to Window_FromRoom. At 90 degrees a
    // point 10 right of the centre lands 10 below it.
    const double a = -p->angle * M_PI / 180.0, s = std::sin(a), k = std::cos(a);
    const double hw = p->viewWidth / 2.0, hh = p->viewHeight / 2.0;
    *roomX = Rint(k * (c - hw) + s * (d - hh) + p->viewX + hw);
    *roomY = Rint(k * (d - hh) - s * (c - hw) + p->viewY + hh);
  } else {
    *roomX = Rint(p->viewX + c);
    *roomY = Rint(p->viewY + d);
  }
}

// Maps through a candidate slot and tests the result: with version-2
// content the window point against the port, else the room point against
// the view.
bool MapAndTest(const SFrame& f, int32_t slot, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
  // The outputs are written even when the test then fails; Window_MouseToRoom relies on that. The
  // slot must already have passed Candidate, as Ports is indexed unchecked.
  ToRoom(f, slot, wx, wy, rx, ry);
  const SWindowPort& p = Ports[slot];
  if (Run_Version2) {
    const float ax = float(ToSurface(f.appW, PortScaleX, FramebufferWidth, f.offX, wx));
    const float ay = float(ToSurface(f.appH, PortScaleY, FramebufferHeight, f.offY, wy));
    return p.portX <= ax && ax < p.portX + p.portWidth && p.portY <= ay && ay < p.portY + p.portHeight;
  }
  // Left and top edges are inside, right and bottom are not, so views that touch never both claim
  // a point.
  return p.viewX <= float(*rx) && float(*rx) < p.viewX + p.viewWidth && p.viewY <= float(*ry) &&
         float(*ry) < p.viewY + p.viewHeight;
}

bool Candidate(const SWindowRoom& room, int32_t slot) {
  // A port that names a surface of its own is left out of mouse lookups.
  return room.mapped[slot] && Ports[slot].defined && Ports[slot].surface == -1;
}

}  // namespace

void Window_SetRoomHook(TWindowRoomHook hook) { RoomHook = hook; }

// Without a running room the sizes are the SWindowRoom defaults, so check the return value first.
bool Window_GetRoomSize(int32_t* width, int32_t* height) {
  SWindowRoom room;
  const bool running = ReadRoom(room);
  *width = room.width;
  *height = room.height;
  return running;
}

void Window_ResetPorts() {
  // Just the flag is cleared; Window_GetPort still shows the old numbers.
  for (SWindowPort& p : Ports) p.defined = false;
  LetterboxOn = true;
  Run_ApplicationSurfaceEnabled = true;
}

void Window_DefinePort(int32_t slot, int32_t surface, int32_t camera, float portX, float portY, float portWidth,
                       float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle) {
  if (slot < 0 || slot >= WINDOW_PORT_COUNT) return;
  // Positional: the struct takes the view before the port, the reverse of the parameters. They are
  // all floats, so a swapped pair would still compile.
  Ports[slot] = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface, camera};
}

void Window_ClearPort(int32_t slot) {
  if (slot >= 0 && slot < WINDOW_PORT_COUNT) Ports[slot].defined = false;
}

// Also returns ports that are not defined; the caller has to look at the defined flag.
const SWindowPort* Window_GetPort(int32_t slot) {
  return slot >= 0 && slot < WINDOW_PORT_COUNT ? &Ports[slot] : nullptr;
}

void Window_SetPortScale(float x, float y) { PortScaleX = x, PortScaleY = y; }

void GR_SetBackbufferSize(int32_t width, int32_t height) {
  FramebufferWidth = width;
  FramebufferHeight = height;
}
// Sets the display and framebuffer sizes together, because the letterbox is worked out from the
// first and the scaling from the second. Sizes below 1 are ignored and the old ones kept.
void Window_SetDisplaySize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  GraphicsDevice.displayWidth = width;
  GraphicsDevice.displayHeight = height;
  GR_SetBackbufferSize(width, height);
}
int32_t Window_GetFramebufferWidth() { return FramebufferWidth; }
int32_t Window_GetFramebufferHeight() { return FramebufferHeight; }

void Window_ToRoom(int32_t slot, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  ToRoom(Frame(), slot, wx, wy, roomX, roomY);
}

int32_t Window_PortAtPoint(int32_t wx, int32_t wy) {
  SWindowRoom room;
  if (!ReadRoom(room)) return -1;
  const SFrame f = Frame();
  // Where ports overlap, the highest slot wins.
  for (int32_t slot = WINDOW_VIEW_COUNT - 1; slot >= 0; --slot) {
    if (!Candidate(room, slot)) continue;
    int32_t rx = 0, ry = 0;
    if (MapAndTest(f, slot, wx, wy, &rx, &ry)) return slot;
  }
  return -1;
}

// Always produces a point: through the port that was hit, else the last candidate mapped, else by
// stretching the room over the game area.
void Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  SWindowRoom room;
  const bool running = ReadRoom(room);
  const SFrame f = Frame();
  bool any = false;
  for (int32_t slot = WINDOW_VIEW_COUNT - 1; running && slot >= 0; --slot) {
    if (!Candidate(room, slot)) continue;
    any = true;
    if (MapAndTest(f, slot, wx, wy, roomX, roomY)) return;
  }
  // A point outside all the candidates keeps what the last of them wrote, so the mouse still has a
  // position beyond the port's edge.
  if (any) return;
  const int32_t areaW = FramebufferWidth - 2 * f.offX, areaH = FramebufferHeight - 2 * f.offY;
  *roomX = wx - f.offX, *roomY = wy - f.offY;
  // With no room there is no size to scale by, so the point stays in game-area pixels.
  if (!running) return;
  // For a 320 wide room in a 960 wide area starting at 160, window x 640 gives 480 * 320 / 960 =
  // 160.
  if (areaW > 0) *roomX = Trunc(float(wx - f.offX) * float(room.width) / float(areaW));
  if (areaH > 0) *roomY = Trunc(float(wy - f.offY) * float(room.height) / float(areaH));
}

namespace {
uint32_t WindowColour = 0xFF000000u;
}  // namespace

// The top byte is forced to 0xFF in storage and removed again on reading: 0x123456 is kept as
// 0xFF123456.
void Window_SetColour(uint32_t colour) { WindowColour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return WindowColour & 0xFFFFFFu; }

// Returns edges, not margins: right and bottom are positions on the display. A surface without a
// size gets the whole display.
void Window_GetLetterbox(int32_t appWidth, int32_t appHeight, int32_t displayWidth, int32_t displayHeight,
                         bool keepAspect, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = 0, *top = 0, *right = displayWidth, *bottom = displayHeight;
  if (!keepAspect || appWidth <= 0 || appHeight <= 0) return;
  const float r = float(appWidth) / float(appHeight);
  const float w = float(displayWidth), h = float(displayHeight);
  // A display wider than the surface's shape gets side bars: 400x400 on 800x600 gives left 100 and
  // right 700. Otherwise the bars go above and below: 800x400 on 800x600 gives top 100 and bottom
  // 500.
  if (w / r >= h) {
    *left = int32_t((w - h * r) / 2);
    *right = int32_t(float(*left) + h * r);
  } else {
    *top = int32_t((h - w * float(appHeight) / float(appWidth)) / 2);
    *bottom = int32_t(float(*top) + w * float(appHeight) / float(appWidth));
  }
}

void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  Window_GetLetterbox(Surface_GetWidth(Run_ApplicationSurface), Surface_GetHeight(Run_ApplicationSurface),
                      GraphicsDevice.displayWidth, GraphicsDevice.displayHeight,
                      GraphicsDevice.keepAspect && LetterboxOn, left, top, right, bottom);
}

namespace {
std::string WindowCaption;
// Tells a caption never set, read back as null, from one set to empty text.
bool CaptionSet = false;
}  // namespace

void Window_SetCaption(const char* text) {
  WindowCaption = text ? text : "";
  CaptionSet = true;
}
// The pointer is into WindowCaption, so it may go stale at the next Window_SetCaption.
const char* Window_GetCaption() { return CaptionSet ? WindowCaption.c_str() : nullptr; }

// The result is in the port's own coordinates, with no letterbox offset or window scaling added.
// The rounded room point is stored first and remains the answer when the port or camera cannot be
// used.
void Window_FromRoom(int32_t slot, int32_t* windowX, int32_t* windowY, float roomX, float roomY) {
  *windowX = Rint(roomX), *windowY = Rint(roomY);
  const SWindowPort* p = DefinedPort(slot);
  if (!p || p->viewWidth == 0 || p->viewHeight == 0) return;
  if (Run_Version2) {
    const CCamera* camera = CCameraManager::Get()->FindCamera(p->camera);
    if (!camera) return;
    const float* m = camera->m_viewProj;
    // The homogeneous w for a point at depth 0; dividing by it gives clip coordinates from -1 to
    // 1. Below, 0 lands on the port's centre.
    const double q = double(m[3]) * roomX + double(m[7]) * roomY + m[15];
    const double x = (double(m[0]) * roomX + double(m[4]) * roomY + m[12]) / q;
    const double y = (double(m[1]) * roomX + double(m[5]) * roomY + m[13]) / q;
    *windowX = Trunc((x * 0.5 + 0.5) * p->portWidth + p->portX);
    *windowY = Trunc((y * 0.5 + 0.5) * p->portHeight + p->portY);
    return;
  }
  // The reverse of the scaling in ToRoom: room x 260 in a 320 wide view at 100 gives 160 * 640 /
  // 320 = 320 in a 640 wide port.
  const double a = (double(roomX) - p->viewX) * p->portWidth / p->viewWidth;
  const double b = (double(roomY) - p->viewY) * p->portHeight / p->viewHeight;
  if (std::fabs(p->angle) >= 0.01f) {
    const double r = p->angle * M_PI / 180.0, s = std::sin(r), k = std::cos(r);
    // The turn is about the port's centre, after scaling, so the half sizes are the port's and not
    // the view's.
    const double hw = p->portWidth / 2.0, hh = p->portHeight / 2.0;
    *windowX = Rint(k * (a - hw) + s * (b - hh) + p->portX + hw);
    *windowY = Rint(k * (b - hh) - s * (a - hw) + p->portY + hh);
  } else {
    *windowX = Rint(p->portX + a);
    *windowY = Rint(p->portY + b);
  }
}
