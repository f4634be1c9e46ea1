// The engine's input state: keys, the buttons and wheels of ten pointing
// devices (fingers on a touch screen, the mouse as device 0) and their raw
// positions, rebuilt once per step by IO_Update from what the input sources
// delivered since the last update; record and playback of the state step by
// step. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t IO_DEVICE_COUNT = 10;
constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_KEYBOARD_STRING_MAX = 1024;
// The bytes of one recorded step.
constexpr int32_t IO_RECORD_FRAME_BYTES = 3034;

// Start-up and end of a run: the state cleared, the key queue emptied, the
// record or playback file opened (IO_SetRecordPlayback before) and closed.
void IO_Init();
void IO_End();
// Clears all input state (keyboard string, last character and key, key
// down/pressed/released arrays, device 0's buttons and wheel). Keys and
// buttons still held show as held again at the next update.
void IO_Clear();
// Once per step: in playback the next recorded step; otherwise the input
// source delivers its events, IO_ProcessEvents turns them into this step's
// arrays, the gamepads and the virtual keys are updated; in record mode the
// step is written out.
void IO_Update();
void IO_ProcessEvents();

// Record (the state of every step written to the file) or playback (the
// state read back from it instead of the events); read by the next IO_Init.
// A playback file that ends (or holds less than a step) leaves the last step
// played in place.
void IO_SetRecordPlayback(const char* file, bool record, bool playback);

// The input source: called at the start of every update with the update's
// number (1 for the first update of the process). It feeds the events below.
using TInputSource = void (*)(int64_t update);
void IO_SetInputSource(TInputSource source);

// Events a source (or a script through keyboard_key_press) feeds.
// kind 0 down, 1 up. Script key events translate a few device codes to key
// codes; source events carry key codes already. A key outside 0..255 is ignored.
void IO_QueueKeyEvent(int32_t kind, int32_t key);
void IO_QueueSourceKeyEvent(int32_t kind, int32_t key);
int32_t IO_TranslateKey(int32_t key);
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

// The double-tap test of a device's word (bit 0 a finger down, bit 1 the
// right button): a new touch within 300000 microseconds of the device's last
// first tap becomes 0x80000002, the right button until it ends. Returns the
// word to use; without the setting the word unchanged.
int32_t IO_DoubleTapWord(int32_t device, int32_t word);
void IO_SetDoubleTapEnabled(bool on);
bool IO_GetDoubleTapEnabled();
// The clock of the double-tap test (null: the engine clock); for tests.
void IO_SetDoubleTapClock(int64_t (*clock)());

// This step's state. Keys 0..255, buttons 1..3, devices 0..9; false outside.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
// keyboard_clear and mouse_clear: this step's bytes of a key or button (not
// what keeps it held for the next update).
void IO_ClearKey(int32_t key);
void IO_ClearMouseButton(int32_t button, int32_t device);
// OR into this step's arrays (the virtual keys).
void IO_MergeKey(int32_t key, bool pressed, bool held, bool released);
void IO_MergeMouseButton(int32_t button, int32_t device, bool pressed, bool held, bool released);

// The key map of keyboard_set_map: kept and answered, never applied to input.
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();

// Raw position of a device in window pixels (0 for a device outside 0..9).
int32_t Device_GetRawMouseX(int32_t device);
int32_t Device_GetRawMouseY(int32_t device);
// Dots per inch of the display. The host has no device model table: a
// standard-density display (163).
float IOS_GetDPIX();
float IOS_GetDPIY();
// Maps a raw position into GUI coordinates for the gestures: the raw ones.
void Device_RawToGUI(float rawX, float rawY, float* guiX, float* guiY);
// The window-to-GUI transform that the virtual keys are hit through (a 4 x 4
// column-major matrix, translation in 12 and 13), registered by the world;
// the identity while none is.
void IO_SetWindowToGUIHook(void (*transform)(float* matrix));
void IO_GetWindowToGUI(float* matrix);
