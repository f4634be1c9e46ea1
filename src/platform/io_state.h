// The input state that the built-in variables read and write (kept by
// io_input.cpp), and the mouse position in the room.
#pragma once

#include <cstdint>
#include <string>

// Devices 0..9; others read 0 and are not written.
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetMouseButton(int32_t device, int32_t button);
void IO_SetLastMouseButton(int32_t device, int32_t button);
int32_t IO_GetCurrentKey();
int32_t IO_GetLastKey();
// The current key takes 0..255 only; the last key any value.
void IO_SetCurrentKey(int32_t key);
void IO_SetLastKey(int32_t key);
uint16_t IO_GetLastChar();
void IO_SetLastChar(int32_t character);
// The keyboard string as UTF-8 (valid until the string changes); the setter
// keeps the first 1024 characters of a UTF-8 text (null: empty).
const std::string& IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
// The mouse position of a device in the room: its raw window position mapped
// through the running room's views (0 for a device outside 0..9).
int32_t Window_ViewsMouseGetX(int32_t device);
int32_t Window_ViewsMouseGetY(int32_t device);
