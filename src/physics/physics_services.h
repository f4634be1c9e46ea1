// Services of the physics subsystem that the runner calls.
#pragma once

#include <cstdint>

#include "physics/physics_functions.h"

void Physics_InstallAssertHook(int32_t value);
