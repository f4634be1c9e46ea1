/*
 * Maps a pointing device's raw window position through Window_MouseToRoom, which yields both
 * coordinates at once; each getter keeps one, and a device outside 0..9 gives 0.
 */
#include "platform/io_state.h"

#include "platform/io_input.h"
#include "rendering/window_mapping.h"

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
