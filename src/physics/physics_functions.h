// The physics built-ins: the world of the running room, fixture templates and
// their binds, and the bodies of instances.
#pragma once

#include "foundation/builtins.h"

void InitPhysicsFunctions();
