// The engine's input state: keyboard, mouse buttons and touches.
#pragma once

// Clears all input state (keyboard string, last character and key, key
// down/pressed/released arrays, mouse buttons and touches).
void IO_Clear();
