// The input and collision passes of the step (least bodies until input and
// collisions land).
#pragma once

#include <cstdint>

void HandleKeyboard();
// The input hook of the step: nothing on this platform.
void HandleInputHook(int32_t);
void HandleMouse();
// The collision pass (world/collision_pass.cpp).
void HandleCollision();
