// Services of the physics subsystem that the runner calls.
#pragma once

#include <cstdint>

// Box2D has no replaceable assertion function: every value bound for it is
// checked before it reaches the library, so there is nothing to install.
inline void Physics_InstallAssertHook(int32_t) {}
