// Services of the physics subsystem that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

void InitPhysicsFunctions();
void Physics_InstallAssertHook(int32_t value);
