#include "physics/physics_services.h"

// Box2D has no replaceable assertion function: every value bound for it is
// checked before it reaches the library, so there is nothing to install.
void Physics_InstallAssertHook(int32_t) {}
