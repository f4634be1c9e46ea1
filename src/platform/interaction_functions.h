// The keyboard, mouse, input-clearing and stub built-ins of the interaction
// area, over the input state (io_input.h).
#pragma once

#include <cstdint>

// Registers them in their order (the joystick names for games without
// version-2 content only).
void Interaction_RegisterInputFunctions();

// The rule of the check built-ins over a step array: 0 none set, 1 (keys) or
// -1 (buttons) any set, else the entry's own flag; anything else 0.
bool IO_CheckKey(int32_t key, bool (*read)(int32_t key));
bool IO_CheckMouseButton(int32_t button, bool (*read)(int32_t button, int32_t device));

// The file-name dialogs: this platform has none (null).
const char* IOS_GetOpenFileName();
const char* IOS_GetSaveFileName();
