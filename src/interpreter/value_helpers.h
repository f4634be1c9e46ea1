// Text helpers of the interpreter: the foundation's (VM_StrDup, VM_StrNLen, VM_Free).
#pragma once

#include "foundation/value_helpers.h"
