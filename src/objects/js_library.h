// The script object runtime's library functions (Object and Function,
// Array, String, Math, Number, Boolean and the error types) and the small
// helpers their handlers share. Every handler has the built-in handler
// signature; the this object arrives as self.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/builtins.h"
#include "foundation/value.h"

class CObjectBase;
class CGameInstance;

#define JS_NATIVE(name) void name(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

// ---------------------------------------------------------------- shared helpers

inline CObjectBase* JS_SelfObject(CGameInstance* self) { return reinterpret_cast<CObjectBase*>(self); }
// The argument at i, or undefined when the call did not supply it.
const SValue& JS_Arg(int argc, const SValue* args, int i);
// Replaces the result with a new string / a real / a bool / an object.
void JS_ResultString(SValue& result, const char* text, size_t length);
void JS_ResultString(SValue& result, const std::string& text);
void JS_ResultReal(SValue& result, double d);
void JS_ResultBool(SValue& result, bool b);
void JS_ResultObject(SValue& result, CObjectBase* object);
// ToNumber, then NaN 0 and truncation toward zero (infinities stay):
// 0 done, else the conversion's code (TypeError already thrown for 1).
int JS_ToIntegerArg(const SValue& value, double& out);
// The text of ToString of value in out (a string value the caller frees):
// 0 done, 1 failed, 2 exception pending.
int JS_ToStringValue(SValue& out, const SValue& value);
// The function object a value holds, or null.
class CFunctionObject;
CFunctionObject* JS_FunctionOf(const SValue& value);
// True when object's class name is name.
bool JS_ClassIs(const CObjectBase* object, const char* name);
// [[Get]] "length" as an unsigned 32-bit count.
uint32_t JS_LengthOf(CObjectBase* object);
// Whether an index exists on the object's chain (get-own operations).
bool JS_HasIndex(CObjectBase* object, uint32_t index);
// The this-argument rule of apply, call and bind.
CObjectBase* JS_ThisFromArgument(int argc, const SValue* args);

// ---------------------------------------------------------------- Object and Function
JS_NATIVE(JS_FunctionToString);
JS_NATIVE(JS_FunctionApply);
JS_NATIVE(JS_FunctionCall);
JS_NATIVE(JS_FunctionBind);
JS_NATIVE(JS_ObjectCall);
JS_NATIVE(JS_ObjectConstruct);
JS_NATIVE(JS_Object_getPrototypeOf);
JS_NATIVE(JS_Object_getOwnPropertyDescriptor);
JS_NATIVE(JS_Object_getOwnPropertyNames);
JS_NATIVE(JS_Object_create);
JS_NATIVE(JS_Object_defineProperty);
JS_NATIVE(JS_Object_defineProperties);
JS_NATIVE(JS_Object_seal);
JS_NATIVE(JS_Object_freeze);
JS_NATIVE(JS_Object_preventExtensions);
JS_NATIVE(JS_Object_isSealed);
JS_NATIVE(JS_Object_isFrozen);
JS_NATIVE(JS_Object_isExtensible);
JS_NATIVE(JS_Object_keys);
JS_NATIVE(JS_ObjectProto_toString);
JS_NATIVE(JS_ObjectProto_toLocaleString);
JS_NATIVE(JS_ObjectProto_valueOf);
JS_NATIVE(JS_ObjectProto_hasOwnProperty);
JS_NATIVE(JS_ObjectProto_isPrototypeOf);
JS_NATIVE(JS_ObjectProto_propertyIsEnumerable);

// ---------------------------------------------------------------- Array
JS_NATIVE(JS_ArrayConstructor);
JS_NATIVE(JS_Array_isArray);
JS_NATIVE(JS_Array_toString);
JS_NATIVE(JS_Array_toLocaleString);
JS_NATIVE(JS_Array_concat);
JS_NATIVE(JS_Array_join);
JS_NATIVE(JS_Array_pop);
JS_NATIVE(JS_Array_push);
JS_NATIVE(JS_Array_reverse);
JS_NATIVE(JS_Array_shift);
JS_NATIVE(JS_Array_slice);
JS_NATIVE(JS_Array_sort);
JS_NATIVE(JS_Array_splice);
JS_NATIVE(JS_Array_unshift);
JS_NATIVE(JS_Array_indexOf);
JS_NATIVE(JS_Array_lastIndexOf);
JS_NATIVE(JS_Array_every);
JS_NATIVE(JS_Array_some);
JS_NATIVE(JS_Array_forEach);
JS_NATIVE(JS_Array_map);
JS_NATIVE(JS_Array_filter);
JS_NATIVE(JS_Array_reduce);
JS_NATIVE(JS_Array_reduceRight);
JS_NATIVE(F_JS_NewVNLArray);

// The sort of element slots first .. last (inclusive) with a comparison:
// 0 done, -4 an exception is pending, -5 a conversion or call failed.
using TJSSortCompare = int (*)(void* context, const SValue* a, const SValue* b);
int JS_SortRange(SValue* slots, int64_t first, int64_t last, void* context, TJSSortCompare compare);
int JS_SortCompareDefault(void* context, const SValue* a, const SValue* b);
// The context of the comparisons (null for none): the comparison function
// (JS_SortCompareUser) and the store whose slots [0, count) are being
// sorted (null store: not watched; a store that changed ends the sort).
struct SJSUserSort {
  CFunctionObject* function;
  CObjectBase* store;
  SValue* slots;
  uint32_t count;
};
int JS_SortCompareUser(void* context, const SValue* a, const SValue* b);

// ---------------------------------------------------------------- String
JS_NATIVE(JS_StringCall);
JS_NATIVE(JS_String_fromCharCode);
JS_NATIVE(JS_String_toString);
JS_NATIVE(JS_String_charAt);
JS_NATIVE(JS_String_charCodeAt);
JS_NATIVE(JS_String_concat);
JS_NATIVE(JS_String_indexOf);
JS_NATIVE(JS_String_lastIndexOf);
JS_NATIVE(JS_String_localeCompare);
JS_NATIVE(JS_String_slice);
JS_NATIVE(JS_String_substring);
JS_NATIVE(JS_String_toLowerCase);
JS_NATIVE(JS_String_toUpperCase);
JS_NATIVE(JS_String_trim);
JS_NATIVE(JS_String_split);
JS_NATIVE(JS_String_replace);

// ---------------------------------------------------------------- Math, Number, Boolean, errors
JS_NATIVE(JS_Math_abs);
JS_NATIVE(JS_Math_acos);
JS_NATIVE(JS_Math_asin);
JS_NATIVE(JS_Math_atan);
JS_NATIVE(JS_Math_atan2);
JS_NATIVE(JS_Math_ceil);
JS_NATIVE(JS_Math_cos);
JS_NATIVE(JS_Math_exp);
JS_NATIVE(JS_Math_floor);
JS_NATIVE(JS_Math_log);
JS_NATIVE(JS_Math_max);
JS_NATIVE(JS_Math_min);
JS_NATIVE(JS_Math_pow);
JS_NATIVE(JS_Math_random);
JS_NATIVE(JS_Math_round);
JS_NATIVE(JS_Math_sin);
JS_NATIVE(JS_Math_sqrt);
JS_NATIVE(JS_Math_tan);
JS_NATIVE(JS_NumberCall);
JS_NATIVE(JS_Number_toString);
JS_NATIVE(JS_Number_toLocaleString);
JS_NATIVE(JS_Number_valueOf);
JS_NATIVE(JS_Number_toFixed);
JS_NATIVE(JS_Number_toExponential);
JS_NATIVE(JS_Number_toPrecision);
JS_NATIVE(JS_BooleanCall);
JS_NATIVE(JS_Boolean_toString);
JS_NATIVE(JS_Boolean_valueOf);
JS_NATIVE(JS_ErrorToString);
// Makes an error type: its prototype (class "[[Error]]", under parent; also
// stored through out) and its constructor (native and construct operation
// both function), linked both ways.
CFunctionObject* JS_RegisterErrorType(const char* name, TBuiltinHandler function, CObjectBase** out,
                                      CObjectBase* parent);

// Math.pow's rules on two numbers.
double JS_MathPow(double x, double y);
// The text of a number in a radix 2 .. 36 (fraction digits bounded).
std::string JS_NumberToRadix(double value, int radix);

