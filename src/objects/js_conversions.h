// Conversions and comparisons of the script object runtime that the
// interpreter's object-runtime instructions call. Each answers 0, or 1 on
// failure. Least bodies until the runtime's own objects exist: objects have
// no primitive form yet, so converting one fails.
#pragma once

#include <cstdint>

#include "foundation/value.h"
#include "objects/to_number.h"

int JS_ToPrimitive(SValue& out, const SValue& value, int32_t hint);
int JS_ToString(SValue& out, const SValue& value);
int JS_ToInt32(SValue& out, const SValue& value);
int JS_ToUint32(SValue& out, const SValue& value);
bool JS_ToBoolean(const SValue& value);
// out: the bool true or false, or undefined when either side is NaN.
int JS_RelationalCompare(SValue& out, const SValue& left, const SValue& right, bool leftFirst);
int JS_AbstractEquals(SValue& out, const SValue& left, const SValue& right);
bool JS_StrictEquals(const SValue& left, const SValue& right);
int F_JS_ToObject(SValue& out, const SValue& value);

class CFunctionObject;
// Makes the "Arguments" object of a call: class "Arguments", a "length"
// property = argc, and in slot 1 an object whose slots hold the argument
// values (as many as the larger of the function's "length" and argc).
void JS_CreateArgumentsObject(SValue& out, CFunctionObject* function, int32_t argc, const SValue* args, int32_t flags);
