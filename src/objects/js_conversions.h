// Conversions and comparisons of the script object runtime. Results: 0 done,
// 1 failed (the caller throws its TypeError), 2 a script exception is
// pending. Out values start unset or undefined and are not released first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/value.h"

class CObjectBase;
#include "objects/to_number.h"

// hint 0 (and 7, 10) Number, 1 String.
int F_JS_ToPrimitive(SValue& out, const SValue& value, int32_t hint);
int JS_ToPrimitive(SValue& out, const SValue& value, int32_t hint);
int JS_Object_DefaultValue(CObjectBase* object, SValue& out, int32_t hint);
int JS_ToString(SValue& out, const SValue& value);
// Room for the text of every number ToString writes.
constexpr size_t JS_NUMBER_TEXT_SIZE = 64;
// The ToString text of a number in buffer (JS_NUMBER_TEXT_SIZE bytes):
// "NaN", "Infinity", "-Infinity", "0" for zero of either sign, else the
// shortest digits that read back as d. Every number-to-text path of the
// runtime goes through here. Answers buffer.
const char* JS_NumberText(double d, char* buffer);
int JS_ToInt32(SValue& out, const SValue& value);
int JS_ToUint32(SValue& out, const SValue& value);
bool JS_ToBoolean(const SValue& value);
// out: the bool true or false, or undefined when either side is NaN.
int JS_RelationalCompare(SValue& out, const SValue& left, const SValue& right, bool leftFirst);
int JS_AbstractEquals(SValue& out, const SValue& left, const SValue& right);
bool JS_StrictEquals(const SValue& left, const SValue& right);
int F_JS_ToObject(SValue& out, const SValue& value);
int JS_ToObjectForCall(SValue& out, const SValue& value, int32_t argc);
bool JS_IsNotFinite(double d);

class CGameInstance;
// Wrapper construction (the native-function signature).
void JS_NewBooleanObject(SValue& out, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_NewNumberObject(SValue& out, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_NewStringObject(SValue& out, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// Global functions.
void JS_IsNaN(SValue& out, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_IsFinite(SValue& out, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_ParseInt(SValue& out, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_ParseFloat(SValue& out, CGameInstance* self, CGameInstance* other, int argc, SValue* args);

class CFunctionObject;
// Makes the "Arguments" object of a call: class "Arguments", a "length"
// property = argc, and in slot 1 an object whose slots hold the argument
// values (as many as the larger of the function's "length" and argc).
void JS_CreateArgumentsObject(SValue& out, CFunctionObject* function, int32_t argc, const SValue* args, int32_t flags);
