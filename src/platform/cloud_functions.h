// The cloud and text-codec built-ins of the device services.
#pragma once

#include "foundation/builtins.h"

VANTOR_BUILTIN(F_BASE64_Encode);
VANTOR_BUILTIN(F_BASE64_Decode);
