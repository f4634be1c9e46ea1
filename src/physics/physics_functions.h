// The physics built-ins: the world of the running room, fixture templates and
// their binds, and the bodies of instances.
#pragma once

#include "foundation/builtins.h"

void InitPhysicsFunctions();
// The handlers in the order of physics_function_list.h.
const TBuiltinHandler* Physics_FunctionHandlers();
