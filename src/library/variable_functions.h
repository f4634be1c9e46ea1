// Handlers of the built-ins that test, read and write global and instance
// variables by name (registered by InitMiscFunctions).
#pragma once

#include "library/builtin_handler.h"

VANTOR_BUILTIN(F_Variable_Global_Exists);
VANTOR_BUILTIN(F_Variable_Global_Get);
VANTOR_BUILTIN(F_Variable_Global_Set);
VANTOR_BUILTIN(F_Variable_Instance_Exists);
VANTOR_BUILTIN(F_Variable_Instance_Get);
VANTOR_BUILTIN(F_Variable_Instance_Set);
VANTOR_BUILTIN(F_Variable_Instance_Get_Names);
