// The keyboard and mouse phases of the step: the keyboard, key press and key
// release events, and the mouse events (held, pressed, released on the
// instances under the mouse and globally, enter and leave, the wheel) after
// the touch-gesture phase.
#pragma once

#include <cstdint>

class CGameInstance;

// Mouse event subtypes (type 6).
constexpr int32_t MOUSE_NO_BUTTON = 3;
constexpr int32_t MOUSE_ENTER = 10;
constexpr int32_t MOUSE_LEAVE = 11;
constexpr int32_t MOUSE_GLOBAL_PRESS = 12;
constexpr int32_t MOUSE_GLOBAL_RELEASE = 13;
constexpr int32_t MOUSE_WHEEL_UP = 60;
constexpr int32_t MOUSE_WHEEL_DOWN = 61;

// The whole phases (called by the step).
void HandleKeyboard();
void HandleMouse();

// Event (type, subtype) on every eligible instance of the types listed for it.
void Run_KeyboardEvent(int32_t subtype);
void Run_KeyPressEvent(int32_t subtype);
void Run_KeyReleaseEvent(int32_t subtype);
void Run_MouseEvent(int32_t subtype);
// Event (6, subtype) only on the eligible listed instances under the mouse.
void Run_MouseInstanceEvent(int32_t subtype);
// Updates the hover states and fires mouse enter (6, 10) and leave (6, 11).
void Run_MouseEnterLeave();

// The visible flag of the window (window_get_visible); nothing clears it here.
extern bool Window_Visible;
