// The input and collision passes of the step.
#pragma once

#include <cstdint>

#include "world/collision_pass.h"  // HandleCollision

void HandleKeyboard();
// The input hook of the step: nothing on this platform.
void HandleInputHook(int32_t);
void HandleMouse();
