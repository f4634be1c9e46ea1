// Handlers of the event built-ins: running events by hand through the game
// world's dispatch (registered by InitMiscFunctions).
#pragma once

#include "library/builtin_handler.h"

VANTOR_BUILTIN(F_Event_Inherited);
VANTOR_BUILTIN(F_Event_Perform);
VANTOR_BUILTIN(F_Event_User);
VANTOR_BUILTIN(F_Event_Perform_Object);
