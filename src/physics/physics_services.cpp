#include "physics/physics_services.h"

void InitPhysicsFunctions() {}
void Physics_InstallAssertHook(int32_t value) {}
