#include "platform/io_state.h"

#include "platform/io_input.h"
#include "rendering/window_mapping.h"

namespace {
int32_t MouseButton = 0, LastMouseButton = 0;
int32_t CurrentKey = 0, LastKey = 0;
uint16_t LastChar = 0;
std::string& KeyboardString() {
  static auto* held = new std::string();
  return *held;
}
}  // namespace

int32_t IO_GetMouseButton(int32_t) { return MouseButton; }
int32_t IO_GetLastMouseButton(int32_t) { return LastMouseButton; }
void IO_SetMouseButton(int32_t, int32_t button) { MouseButton = button; }
void IO_SetLastMouseButton(int32_t, int32_t button) { LastMouseButton = button; }
int32_t IO_GetCurrentKey() { return CurrentKey; }
int32_t IO_GetLastKey() { return LastKey; }
void IO_SetCurrentKey(int32_t key) { CurrentKey = key; }
void IO_SetLastKey(int32_t key) { LastKey = key; }
uint16_t IO_GetLastChar() { return LastChar; }
void IO_SetLastChar(int32_t character) { LastChar = static_cast<uint16_t>(character); }
const std::string& IO_GetKeyboardString() { return KeyboardString(); }
void IO_SetKeyboardString(const char* text) { KeyboardString() = text ? text : ""; }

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
