// The window's SDL events reaching the engine: keys as key codes in the
// input state, mouse and fingers through the touch slots into the devices'
// buttons and raw positions (a click between two frames still counts),
// the wheel, and quit ending the application.
#include "platform/window_events.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/app_delegate.h"
#include "platform/frame_driver.h"
#include "platform/gl_view_touches.h"
#include "platform/io_input.h"

namespace { namespace VANTOR_UNITY_ID {

SDL_Event Key(uint32_t type, SDL_Keycode key, uint8_t repeat = 0) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.sym = key;
  event.key.repeat = repeat;
  return event;
}

SDL_Event Button(uint32_t type, int32_t x, int32_t y, uint8_t button = SDL_BUTTON_LEFT) {
  SDL_Event event{};
  event.type = type;
  event.button.x = x;
  event.button.y = y;
  event.button.button = button;
  return event;
}

SDL_Event Finger(uint32_t type, SDL_FingerID finger, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.touchId = 7;
  event.tfinger.fingerId = finger;
  event.tfinger.x = x;
  event.tfinger.y = y;
  return event;
}

// One frame as the window runs it: the touch scan, what changed delivered,
// then the step's input update.
void Frame() {
  IOS_ScanTouches();
  WindowEvents_DeliverDevices();
  IO_Update();
}

class WindowEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_SetInputSource(nullptr);
    IO_Init();
    // Clicks here follow each other within microseconds: without the setting
    // a second one stays the left button (input_state_test.cpp has double taps).
    IO_SetDoubleTapEnabled(false);
    GLView_ResetTouches();
    WindowEvents_Reset();
    WindowEvents_SetSizeSource([](int32_t* w, int32_t* h) { *w = 100, *h = 50; },
                               [](int32_t* w, int32_t* h) { *w = 200, *h = 100; });
    WindowEvents_UpdateSize();  // content scale 2
  }
  void TearDown() override {
    WindowEvents_SetSizeSource(nullptr, nullptr);
    GLView_ResetTouches();
    GLView_SetWindowSize(0, 0, 0, 0);
    WindowEvents_Reset();
    IO_SetDoubleTapEnabled(true);
    IO_End();
  }
};

TEST(WindowKeys, SdlKeysAsTheEnginesKeyCodes) {
  struct SCase {
    SDL_Keycode sdl;
    int32_t code;
  } const cases[] = {
      {SDLK_a, 65},        {SDLK_z, 90},       {SDLK_0, 48},        {SDLK_9, 57},        {SDLK_F1, 112},
      {SDLK_F12, 123},     {SDLK_KP_0, 96},    {SDLK_KP_1, 97},     {SDLK_KP_9, 105},    {SDLK_KP_ENTER, 13},
      {SDLK_RETURN, 13},   {SDLK_ESCAPE, 27},  {SDLK_SPACE, 32},    {SDLK_LEFT, 37},     {SDLK_UP, 38},
      {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},    {SDLK_LSHIFT, 16},   {SDLK_RSHIFT, 16},   {SDLK_RCTRL, 17},
      {SDLK_LALT, 18},     {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},      {SDLK_DELETE, 46},   {SDLK_KP_DIVIDE, 111},
      {SDLK_PRINTSCREEN, 0}, {SDLK_a - 1, 0},
  };
  for (const SCase& c : cases) EXPECT_EQ(WindowEvents_KeyCode(c.sdl), c.code) << c.sdl;
}

TEST_F(WindowEventsTest, KeysReachTheInputStateAndRepeatsDoNot) {
  EXPECT_FALSE(WindowEvents_Handle(Key(SDL_KEYDOWN, SDLK_a)));
  EXPECT_FALSE(WindowEvents_Handle(Key(SDL_KEYDOWN, SDLK_a, 1)));
  Frame();
  EXPECT_TRUE(IO_KeyPressed(65));
  EXPECT_TRUE(IO_KeyDown(65));
  WindowEvents_Handle(Key(SDL_KEYDOWN, SDLK_a, 1));  // held: the system repeats it
  Frame();
  EXPECT_FALSE(IO_KeyPressed(65));
  EXPECT_TRUE(IO_KeyDown(65));
  WindowEvents_Handle(Key(SDL_KEYUP, SDLK_a));
  WindowEvents_Handle(Key(SDL_KEYDOWN, SDLK_PRINTSCREEN));  // no key code: nothing
  Frame();
  EXPECT_TRUE(IO_KeyReleased(65));
  EXPECT_FALSE(IO_KeyDown(65));
  for (int32_t key = 0; key < IO_KEY_COUNT; ++key) EXPECT_FALSE(IO_KeyPressed(key)) << key;
}

TEST_F(WindowEventsTest, ClicksAndFingersBecomeButtonsAndPositionsOfTheirDevices) {
  // A click that begins and ends between two frames: pressed and released in one step.
  WindowEvents_Handle(Button(SDL_MOUSEBUTTONDOWN, 10, 5));
  WindowEvents_Handle(Button(SDL_MOUSEBUTTONUP, 10, 5));
  Frame();
  EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
  EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  EXPECT_EQ(Device_GetRawMouseX(0), 20);  // points times the content scale
  EXPECT_EQ(Device_GetRawMouseY(0), 10);
  Frame();
  EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
  EXPECT_FALSE(IO_MouseButtonReleased(1, 0));
  // Held across frames, with the right button too; then both let go.
  WindowEvents_Handle(Button(SDL_MOUSEBUTTONDOWN, 30, 10));
  WindowEvents_Handle(Button(SDL_MOUSEBUTTONDOWN, 30, 10, SDL_BUTTON_RIGHT));
  Frame();
  Frame();
  EXPECT_TRUE(IO_MouseButtonDown(1, 0));
  EXPECT_TRUE(IO_MouseButtonDown(2, 0));
  EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
  WindowEvents_Handle(Button(SDL_MOUSEBUTTONUP, 30, 10));
  WindowEvents_Handle(Button(SDL_MOUSEBUTTONUP, 30, 10, SDL_BUTTON_RIGHT));
  Frame();
  EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
  EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
  // Two fingers hold devices 0 and 1 at their own positions.
  WindowEvents_Handle(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
  WindowEvents_Handle(Finger(SDL_FINGERDOWN, 2, 0.25f, 0.1f));
  Frame();
  EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
  EXPECT_TRUE(IO_MouseButtonPressed(1, 1));
  EXPECT_EQ(Device_GetRawMouseX(0), 100);
  EXPECT_EQ(Device_GetRawMouseX(1), 50);
  EXPECT_EQ(Device_GetRawMouseY(1), 10);
  WindowEvents_Handle(Finger(SDL_FINGERUP, 2, 0.25f, 0.1f));
  Frame();
  EXPECT_TRUE(IO_MouseButtonReleased(1, 1));
  EXPECT_TRUE(IO_MouseButtonDown(1, 0));
}

TEST_F(WindowEventsTest, TheWheelMovesDeviceZeroAndQuitEndsTheApplication) {
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  EXPECT_FALSE(WindowEvents_Handle(wheel));
  Frame();
  EXPECT_TRUE(IO_MouseWheelDown(0));
  EXPECT_FALSE(IO_MouseWheelUp(0));
  GLView_FrameDriver = CFrameDriver();
  GLView_FrameDriver.Start();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(WindowEvents_Handle(quit));
  EXPECT_FALSE(GLView_FrameDriver.IsAnimating());
  GLView_FrameDriver = CFrameDriver();
}

}  }  // namespace
