// Extension functions as the interpreter and the registry call them.
#pragma once

#include <cstdint>

#include "foundation/value.h"

// The id of the extension function of that name, or -1.
int Extension_FindFunction(const char* name);
// Calls extension function id with the argument values; writes its result.
void Extension_Call(int32_t id, int32_t argc, SValue* args, SValue* result);
