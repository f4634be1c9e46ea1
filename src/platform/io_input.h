// The engine's input state: keys, the buttons and wheels of ten pointing
// devices (fingers on a touch screen, the mouse as device 0) and their raw
// positions, rebuilt once per step by IO_Update from what the input source
// delivered since the last update. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t IO_DEVICE_COUNT = 10;
constexpr int32_t IO_KEY_COUNT = 256;

// Start-up and end of a run: the state cleared, the key queue emptied.
void IO_Init();
void IO_End();
// Clears all input state (keyboard string, last character and key, key
// down/pressed/released arrays, device 0's buttons and wheel). Keys and
// buttons still held show as held again at the next update.
void IO_Clear();
// Once per step: the input source delivers its events, then IO_ProcessEvents
// turns them into this step's arrays.
void IO_Update();
void IO_ProcessEvents();

// The input source: called at the start of every update with the update's
// number (1 for the first update of the process). It feeds the events below.
using TInputSource = void (*)(int64_t update);
void IO_SetInputSource(TInputSource source);

// Events a source (or a script through keyboard_key_press) feeds.
// kind 0 down, 1 up. Script key events translate a few device codes to key
// codes; source events carry key codes already.
void IO_QueueKeyEvent(int32_t kind, int32_t key);
void IO_QueueSourceKeyEvent(int32_t kind, int32_t key);
// Typed text (UTF-8) and single typed characters: the next update appends
// them to the keyboard string (at most 1024 characters; a backspace, 8,
// takes the last one off) and makes each the last character.
void IO_QueueTypedText(const char* text);
void IO_QueueTypedCharacter(uint16_t code);
// Button 1 left, 2 right, 3 middle of device 0..9; kind 0 down, 1 up.
void IO_QueueButtonEvent(int32_t kind, int32_t button, int32_t device);
// The wheel of a device moved up (or down) in this step.
void IO_QueueWheel(int32_t device, bool up);
// The raw position of a device in window pixels.
void IO_SetRawPosition(int32_t device, int32_t x, int32_t y);

// This step's state. Keys 0..255, buttons 1..3, devices 0..9; false outside.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);

// Raw position of a device in window pixels (0 for a device outside 0..9).
int32_t Device_GetRawMouseX(int32_t device);
int32_t Device_GetRawMouseY(int32_t device);
// Dots per inch of the display. The host has no device model table: a
// standard-density display (163).
float IOS_GetDPIX();
float IOS_GetDPIY();
// Maps a raw position into GUI coordinates. No GUI transform is set up on
// this host yet, so GUI coordinates are the raw ones.
void Device_RawToGUI(float rawX, float rawY, float* guiX, float* guiY);
