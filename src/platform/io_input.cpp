#include "platform/io_input.h"

#include <cstring>
#include <deque>

#include <string>

#include "foundation/text.h"
#include "platform/io_state.h"

namespace {

struct SKeyEvent {
  int32_t kind;
  int32_t key;
};
struct SButtonEvent {
  int32_t kind;
  int32_t button;
  int32_t device;
};

uint8_t KeyHeld[IO_KEY_COUNT], KeyPressed[IO_KEY_COUNT], KeyReleased[IO_KEY_COUNT], KeyLatch[IO_KEY_COUNT];
uint8_t MouseHeld[IO_DEVICE_COUNT * 3], MousePressed[IO_DEVICE_COUNT * 3], MouseReleased[IO_DEVICE_COUNT * 3];
uint8_t MouseLatch[IO_DEVICE_COUNT * 3];
uint8_t WheelUp[IO_DEVICE_COUNT], WheelDown[IO_DEVICE_COUNT];
uint8_t PendingWheelUp[IO_DEVICE_COUNT], PendingWheelDown[IO_DEVICE_COUNT];
int32_t RawX[IO_DEVICE_COUNT], RawY[IO_DEVICE_COUNT];
TInputSource Source = nullptr;
int64_t UpdateCount = 0;

std::deque<SKeyEvent>& KeyQueue() {
  static auto* queue = new std::deque<SKeyEvent>();
  return *queue;
}
std::deque<SButtonEvent>& ButtonQueue() {
  static auto* queue = new std::deque<SButtonEvent>();
  return *queue;
}

bool ValidKey(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ValidDevice(int32_t device) { return device >= 0 && device < IO_DEVICE_COUNT; }
int32_t ButtonSlot(int32_t button, int32_t device) {
  return button >= 1 && button <= 3 && ValidDevice(device) ? device * 3 + button - 1 : -1;
}

// Device codes of posted key events that stand for key codes.
int32_t TranslateKey(int32_t key) {
  static const int32_t kTable[][2] = {{4, 8},   {19, 38},  {20, 40}, {21, 37},  {22, 39},  {23, 32},  {82, 77},
                                      {84, 17}, {99, 83},  {100, 84}, {102, 76}, {103, 82}, {108, 161}, {109, 13}};
  for (const auto& entry : kTable)
    if (entry[0] == key) return entry[1];
  return key;
}

void ClearStepArrays() {
  std::memset(KeyPressed, 0, sizeof KeyPressed);
  std::memset(KeyReleased, 0, sizeof KeyReleased);
  std::memset(MousePressed, 0, sizeof MousePressed);
  std::memset(MouseReleased, 0, sizeof MouseReleased);
  std::memset(WheelUp, 0, sizeof WheelUp);
  std::memset(WheelDown, 0, sizeof WheelDown);
}

std::deque<uint16_t>& TypedQueue() {
  static std::deque<uint16_t> queue;
  return queue;
}

constexpr int32_t kKeyboardStringMax = 1024;

// Typed characters into the keyboard string and the last character: a
// backspace takes the last character off, other control characters are only
// the last character, the rest are appended while the string has room.
void ApplyTyped(std::deque<uint16_t>& typed) {
  std::string text = IO_GetKeyboardString();
  int32_t count = UTF8_Length(text.c_str());
  for (const uint16_t code : typed) {
    IO_SetLastChar(code);
    if (code == 8) {
      if (text.empty()) continue;
      size_t end = text.size() - 1;
      while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
      text.erase(end);
      --count;
    } else if (code >= 32 && code != 127 && count < kKeyboardStringMax) {
      char encoded[4];
      char* cursor = encoded;
      UTF8_Encode(cursor, code);
      text.append(encoded, size_t(cursor - encoded));
      ++count;
    }
  }
  IO_SetKeyboardString(text.c_str());
}

}  // namespace

void IO_Init() {
  KeyQueue().clear();
  TypedQueue().clear();
  ButtonQueue().clear();
  std::memset(KeyLatch, 0, sizeof KeyLatch);
  std::memset(MouseLatch, 0, sizeof MouseLatch);
  std::memset(PendingWheelUp, 0, sizeof PendingWheelUp);
  std::memset(PendingWheelDown, 0, sizeof PendingWheelDown);
  std::memset(MouseHeld, 0, sizeof MouseHeld);
  IO_Clear();
}

void IO_End() {
  KeyQueue().clear();
  TypedQueue().clear();
  ButtonQueue().clear();
}

void IO_Clear() {
  IO_SetKeyboardString(nullptr);
  IO_SetLastChar(0);
  IO_SetLastKey(0);
  IO_SetCurrentKey(0);
  std::memset(KeyHeld, 0, sizeof KeyHeld);
  std::memset(KeyPressed, 0, sizeof KeyPressed);
  std::memset(KeyReleased, 0, sizeof KeyReleased);
  IO_SetMouseButton(0, 0);
  IO_SetLastMouseButton(0, 0);
  for (int32_t b = 0; b < 3; ++b) MouseHeld[b] = MousePressed[b] = MouseReleased[b] = 0;
  WheelUp[0] = WheelDown[0] = 0;
}

void IO_SetInputSource(TInputSource source) { Source = source; }

void IO_Update() {
  ClearStepArrays();
  ++UpdateCount;
  if (Source) Source(UpdateCount);
  IO_ProcessEvents();
}

void IO_ProcessEvents() {
  std::memset(KeyHeld, 0, sizeof KeyHeld);
  std::memset(KeyPressed, 0, sizeof KeyPressed);
  std::memset(KeyReleased, 0, sizeof KeyReleased);
  std::memset(MouseHeld, 0, sizeof MouseHeld);
  std::memset(MousePressed, 0, sizeof MousePressed);
  std::memset(MouseReleased, 0, sizeof MouseReleased);
  // Every down event marks its key pressed, also when it was already held.
  std::deque<SKeyEvent> keys;
  keys.swap(KeyQueue());
  for (const SKeyEvent& e : keys) {
    if (!ValidKey(e.key)) continue;
    if (e.kind == 1) {
      KeyReleased[e.key] = 1;
      KeyLatch[e.key] = 0;
    } else if (e.kind == 0) {
      KeyPressed[e.key] = 1;
      KeyLatch[e.key] = 1;
    }
  }
  std::memcpy(KeyHeld, KeyLatch, sizeof KeyHeld);
  if (!TypedQueue().empty()) {
    std::deque<uint16_t> typed;
    typed.swap(TypedQueue());
    ApplyTyped(typed);
  }
  std::deque<SButtonEvent> buttons;
  buttons.swap(ButtonQueue());
  for (const SButtonEvent& e : buttons) {
    const int32_t slot = ButtonSlot(e.button, e.device);
    if (slot < 0) continue;
    if (e.kind == 1) {
      MouseReleased[slot] = 1;
      MouseLatch[slot] = 0;
    } else if (e.kind == 0) {
      MousePressed[slot] = 1;
      MouseLatch[slot] = 1;
    }
  }
  std::memcpy(MouseHeld, MouseLatch, sizeof MouseHeld);
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
    WheelUp[d] = PendingWheelUp[d];
    WheelDown[d] = PendingWheelDown[d];
    PendingWheelUp[d] = PendingWheelDown[d] = 0;
  }
}

void IO_QueueKeyEvent(int32_t kind, int32_t key) { KeyQueue().push_back({kind, TranslateKey(key)}); }
void IO_QueueSourceKeyEvent(int32_t kind, int32_t key) { KeyQueue().push_back({kind, key}); }
void IO_QueueTypedText(const char* text) {
  if (!text) return;
  for (const char* cursor = text; *cursor;) {
    const uint16_t code = UTF8_Decode(cursor);
    if (code != 0) TypedQueue().push_back(code);
  }
}
void IO_QueueTypedCharacter(uint16_t code) { TypedQueue().push_back(code); }
void IO_QueueButtonEvent(int32_t kind, int32_t button, int32_t device) {
  ButtonQueue().push_back({kind, button, device});
}
void IO_QueueWheel(int32_t device, bool up) {
  if (!ValidDevice(device)) return;
  (up ? PendingWheelUp : PendingWheelDown)[device] = 1;
}
void IO_SetRawPosition(int32_t device, int32_t x, int32_t y) {
  if (!ValidDevice(device)) return;
  RawX[device] = x;
  RawY[device] = y;
}

bool IO_KeyDown(int32_t key) { return ValidKey(key) && KeyHeld[key]; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && KeyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && KeyReleased[key]; }
bool IO_MouseButtonDown(int32_t button, int32_t device) {
  const int32_t slot = ButtonSlot(button, device);
  return slot >= 0 && MouseHeld[slot];
}
bool IO_MouseButtonPressed(int32_t button, int32_t device) {
  const int32_t slot = ButtonSlot(button, device);
  return slot >= 0 && MousePressed[slot];
}
bool IO_MouseButtonReleased(int32_t button, int32_t device) {
  const int32_t slot = ButtonSlot(button, device);
  return slot >= 0 && MouseReleased[slot];
}
bool IO_MouseWheelUp(int32_t device) { return ValidDevice(device) && WheelUp[device]; }
bool IO_MouseWheelDown(int32_t device) { return ValidDevice(device) && WheelDown[device]; }

int32_t Device_GetRawMouseX(int32_t device) { return ValidDevice(device) ? RawX[device] : 0; }
int32_t Device_GetRawMouseY(int32_t device) { return ValidDevice(device) ? RawY[device] : 0; }
float IOS_GetDPIX() { return 163.0f; }
float IOS_GetDPIY() { return 163.0f; }
void Device_RawToGUI(float rawX, float rawY, float* guiX, float* guiY) {
  if (guiX) *guiX = rawX;
  if (guiY) *guiY = rawY;
}
