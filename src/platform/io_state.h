// The input state that the built-in variables read and write (least bodies:
// plain values until the input layer lands).
#pragma once

#include <cstdint>
#include <string>

int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetMouseButton(int32_t device, int32_t button);
void IO_SetLastMouseButton(int32_t device, int32_t button);
int32_t IO_GetCurrentKey();
int32_t IO_GetLastKey();
void IO_SetCurrentKey(int32_t key);
void IO_SetLastKey(int32_t key);
uint16_t IO_GetLastChar();
void IO_SetLastChar(int32_t character);
const std::string& IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
// The mouse position of a device in the room: its raw window position mapped
// through the running room's views (0 for a device outside 0..9).
int32_t Window_ViewsMouseGetX(int32_t device);
int32_t Window_ViewsMouseGetY(int32_t device);
