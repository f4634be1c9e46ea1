/*
 * Inverts the room's GUI view into a matrix from window pixels to GUI coordinates, and registers
 * it with the GUI size functions. The transform and sizes are read at each call, so a changed GUI
 * needs no new registration.
 */
#include "world/virtual_key_hooks.h"

#include <cstdint>

#include "platform/io_input.h"
#include "platform/os_functions.h"
#include "platform/virtual_keys.h"
#include "rendering/graphics_device.h"
#include "rendering/render_target.h"
#include "world/room_draw.h"

void Room_WindowToGUIMatrix(float* m) {
  int32_t w = RenderTarget_Level(0).width, h = RenderTarget_Level(0).height;
  // Without a usable target size, the device size gives the centre.
  if (w <= 0 || h <= 0) w = GraphicsDevice.deviceWidth, h = GraphicsDevice.deviceHeight;
  float sx = 1, sy = 1, ox = 0, oy = 0, area[4];
  Room_GetGUITransform(&sx, &sy, &ox, &oy, area);
  // A zero scale would divide by zero below.
  if (sx == 0) sx = 1;
  if (sy == 0) sy = 1;
  // The GUI view puts GUI point g at window pixel g * scale + offset + size / 2.
  for (int32_t i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
  m[0] = 1.0f / sx;
  m[5] = 1.0f / sy;
  // With w 800, sx 2 and ox 0 this is -200, so pixel 400 maps to 400 / 2 - 200 = 0.
  m[12] = (-float(w) / 2 - ox) / sx;
  m[13] = (-float(h) / 2 - oy) / sy;
}

void VirtualKeys_RegisterHooks() {
  IO_SetWindowToGUIHook(Room_WindowToGUIMatrix);
  IO_SetGUISizeHook([](int32_t* width, int32_t* height) {
    *width = Room_GetGUIWidth();
    *height = Room_GetGUIHeight();
  });
  OS_SetGUIHooks({Room_SetGUISize, Room_SetGUIMaximise, Room_GetGUIWidth, Room_GetGUIHeight});
}
