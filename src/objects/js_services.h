// What the engine core asks of the script object runtime.
#pragma once

#include <cstdint>

#include "foundation/value.h"

class CObjectBase;

// From the object through its prototypes: asks each with the nearest get-own
// hook on its chain until the value is set; unset when nothing answers.
void JS_GetOwnByPrototypeOps(CObjectBase* object, SValue* out, const char* name);
// True for an object value whose object is a function object.
bool JS_IsCallable(const SValue& value);
// Calls a function object with that self and arguments (result stored when
// given): 0; 1 when the value is not a function object.
int32_t JS_CallIfCallable(CObjectBase* self, SValue* result, const SValue& function, int32_t argc, SValue* args);
