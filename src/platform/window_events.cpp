/*
 * Routes SDL events into the input state. Each event is offered to the application delegate first,
 * then sorted by type; those without a case of their own go to the GL view's touch slots. Whatever
 * the view accepts is passed on by WindowEvents_DeliverDevices, which compares each device with
 * the copy last delivered and queues only the differences.
 */
#include "platform/window_events.h"

#include <SDL2/SDL_events.h>

#include "host/gl_context.h"
#include "platform/app_delegate.h"
#include "platform/gl_view_touches.h"
#include "platform/io_input.h"
#include "rendering/window_mapping.h"

namespace {

// What the input state was last told, for each device.
int32_t g_deliveredWords[kTouchDeviceCount];
int32_t g_deliveredX[kTouchDeviceCount], g_deliveredY[kTouchDeviceCount];
void (*g_windowSize)(int32_t*, int32_t*) = nullptr;
void (*g_drawableSize)(int32_t*, int32_t*) = nullptr;

// Queues event 0 for a press or 1 for a release, only when the bit changed. Just this bit is
// recorded, so the other button's change is still seen: with word 3 and delivered 1, bit 1 is
// skipped and bit 2 queues a press.
void DeliverButton(int32_t device, int32_t bit, int32_t button) {
  const int32_t now = GLView_DeviceWords[device] & bit, before = g_deliveredWords[device] & bit;
  if (now == before) return;
  IO_QueueButtonEvent(now != 0 ? 0 : 1, button, device);
  g_deliveredWords[device] = (g_deliveredWords[device] & ~bit) | now;
}

}  // namespace

// SDL reports letters in lower case, so 'a' (97) becomes 65. F1 to F12 give 112 to 123 and keypad
// 1 to 9 give 97 to 105; keypad 0 needs its own case because SDL places it after 9. Left and right
// modifiers share one code.
int32_t WindowEvents_KeyCode(int32_t key) {
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= '0' && key <= '9') return key;
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    default: return 0;
  }
}

void WindowEvents_DeliverDevices() {
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) {
    // A second tap soon after the first is the right button until it ends.
    GLView_DeviceWords[d] = IO_DoubleTapWord(d, GLView_DeviceWords[d]);
    DeliverButton(d, 1, 1);
    DeliverButton(d, 2, 2);
    if (GLView_RawX[d] != g_deliveredX[d] || GLView_RawY[d] != g_deliveredY[d]) {
      g_deliveredX[d] = GLView_RawX[d];
      g_deliveredY[d] = GLView_RawY[d];
      IO_SetRawPosition(d, g_deliveredX[d], g_deliveredY[d]);
    }
  }
}

// A button still down after this is queued as a new press at the next delivery.
void WindowEvents_Reset() {
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) g_deliveredWords[d] = g_deliveredX[d] = g_deliveredY[d] = 0;
}

void WindowEvents_SetSizeSource(void (*windowSize)(int32_t*, int32_t*), void (*drawableSize)(int32_t*, int32_t*)) {
  g_windowSize = windowSize;
  g_drawableSize = drawableSize;
}

// Does nothing until both size sources are set.
void WindowEvents_UpdateSize() {
  if (g_windowSize == nullptr || g_drawableSize == nullptr) return;
  int32_t width = 0, height = 0, drawableWidth = 0, drawableHeight = 0;
  g_windowSize(&width, &height);
  g_drawableSize(&drawableWidth, &drawableHeight);
  GLView_SetWindowSize(width, height, drawableWidth, drawableHeight);
  // The window fills its screen: drawing and the mouse follow its drawable.
  if (Host_GLContext_FollowWindow()) Window_SetDisplaySize(drawableWidth, drawableHeight);
}

bool WindowEvents_Handle(const SDL_Event& event) {
  if (App_HandleSdlEvent(event) == EAppEvent::kTerminate) return true;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Backspace edits the typed text, once for every repeat as well.
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_BACKSPACE) IO_QueueTypedCharacter(8);
      // Auto-repeat stops here, so a key held down queues a single press.
      if (event.key.repeat != 0) return false;
      const int32_t key = WindowEvents_KeyCode(event.key.keysym.sym);
      if (key != 0) IO_QueueSourceKeyEvent(event.type == SDL_KEYDOWN ? 0 : 1, key);
      return false;
    }
    case SDL_TEXTINPUT:
      IO_QueueTypedText(event.text.text);
      return false;
    case SDL_MOUSEWHEEL:
      // Wheel events that SDL makes from touches are skipped. Each event queues one notch in its
      // direction, however large y is.
      if (event.wheel.which != SDL_TOUCH_MOUSEID && event.wheel.y != 0) IO_QueueWheel(0, event.wheel.y > 0);
      return false;
    case SDL_WINDOWEVENT:
      // SDL sends this one for size changes made by the program as well as by the user.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) WindowEvents_UpdateSize();
      return false;
    default:
      if (GLView_HandleSdlEvent(event)) WindowEvents_DeliverDevices();
      return false;
  }
}
