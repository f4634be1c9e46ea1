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
// [[Get]] "length" as an unsigned 32-bit count.
uint32_t JS_LengthOf(CObjectBase* object);
// Whether an index exists on the object's chain (get-own operations).
bool JS_HasIndex(CObjectBase* object, uint32_t index);
// The this-argument rule of apply, call and bind.
CObjectBase* JS_ThisFromArgument(int argc, const SValue* args);
// The most arguments apply spreads into one call (more: a RangeError).
constexpr uint32_t JS_MAX_CALL_ARGUMENTS = 1u << 17;

// ---------------------------------------------------------------- Object and Function
VANTOR_BUILTIN(JS_FunctionToString);
VANTOR_BUILTIN(JS_FunctionApply);
VANTOR_BUILTIN(JS_FunctionCall);
VANTOR_BUILTIN(JS_FunctionBind);
VANTOR_BUILTIN(JS_ObjectCall);
VANTOR_BUILTIN(JS_ObjectConstruct);
VANTOR_BUILTIN(JS_Object_getPrototypeOf);
VANTOR_BUILTIN(JS_Object_getOwnPropertyDescriptor);
VANTOR_BUILTIN(JS_Object_getOwnPropertyNames);
VANTOR_BUILTIN(JS_Object_create);
VANTOR_BUILTIN(JS_Object_defineProperty);
VANTOR_BUILTIN(JS_Object_defineProperties);
VANTOR_BUILTIN(JS_Object_seal);
VANTOR_BUILTIN(JS_Object_freeze);
VANTOR_BUILTIN(JS_Object_preventExtensions);
VANTOR_BUILTIN(JS_Object_isSealed);
VANTOR_BUILTIN(JS_Object_isFrozen);
VANTOR_BUILTIN(JS_Object_isExtensible);
VANTOR_BUILTIN(JS_Object_keys);
VANTOR_BUILTIN(JS_ObjectProto_toString);
VANTOR_BUILTIN(JS_ObjectProto_toLocaleString);
VANTOR_BUILTIN(JS_ObjectProto_valueOf);
VANTOR_BUILTIN(JS_ObjectProto_hasOwnProperty);
VANTOR_BUILTIN(JS_ObjectProto_isPrototypeOf);
VANTOR_BUILTIN(JS_ObjectProto_propertyIsEnumerable);

// ---------------------------------------------------------------- Array
VANTOR_BUILTIN(JS_ArrayConstructor);
VANTOR_BUILTIN(JS_Array_isArray);
VANTOR_BUILTIN(JS_Array_toString);
VANTOR_BUILTIN(JS_Array_toLocaleString);
VANTOR_BUILTIN(JS_Array_concat);
VANTOR_BUILTIN(JS_Array_join);
VANTOR_BUILTIN(JS_Array_pop);
VANTOR_BUILTIN(JS_Array_push);
VANTOR_BUILTIN(JS_Array_reverse);
VANTOR_BUILTIN(JS_Array_shift);
VANTOR_BUILTIN(JS_Array_slice);
VANTOR_BUILTIN(JS_Array_sort);
VANTOR_BUILTIN(JS_Array_splice);
VANTOR_BUILTIN(JS_Array_unshift);
VANTOR_BUILTIN(JS_Array_indexOf);
VANTOR_BUILTIN(JS_Array_lastIndexOf);
VANTOR_BUILTIN(JS_Array_every);
VANTOR_BUILTIN(JS_Array_some);
VANTOR_BUILTIN(JS_Array_forEach);
VANTOR_BUILTIN(JS_Array_map);
VANTOR_BUILTIN(JS_Array_filter);
VANTOR_BUILTIN(JS_Array_reduce);
VANTOR_BUILTIN(JS_Array_reduceRight);
VANTOR_BUILTIN(F_JS_NewVNLArray);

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
VANTOR_BUILTIN(JS_StringCall);
VANTOR_BUILTIN(JS_String_fromCharCode);
VANTOR_BUILTIN(JS_String_toString);
VANTOR_BUILTIN(JS_String_charAt);
VANTOR_BUILTIN(JS_String_charCodeAt);
VANTOR_BUILTIN(JS_String_concat);
VANTOR_BUILTIN(JS_String_indexOf);
VANTOR_BUILTIN(JS_String_lastIndexOf);
VANTOR_BUILTIN(JS_String_localeCompare);
VANTOR_BUILTIN(JS_String_slice);
VANTOR_BUILTIN(JS_String_substring);
VANTOR_BUILTIN(JS_String_toLowerCase);
VANTOR_BUILTIN(JS_String_toUpperCase);
VANTOR_BUILTIN(JS_String_trim);
VANTOR_BUILTIN(JS_String_split);
VANTOR_BUILTIN(JS_String_replace);

// ---------------------------------------------------------------- Math, Number, Boolean, errors
VANTOR_BUILTIN(JS_Math_abs);
VANTOR_BUILTIN(JS_Math_acos);
VANTOR_BUILTIN(JS_Math_asin);
VANTOR_BUILTIN(JS_Math_atan);
VANTOR_BUILTIN(JS_Math_atan2);
VANTOR_BUILTIN(JS_Math_ceil);
VANTOR_BUILTIN(JS_Math_cos);
VANTOR_BUILTIN(JS_Math_exp);
VANTOR_BUILTIN(JS_Math_floor);
VANTOR_BUILTIN(JS_Math_log);
VANTOR_BUILTIN(JS_Math_max);
VANTOR_BUILTIN(JS_Math_min);
VANTOR_BUILTIN(JS_Math_pow);
VANTOR_BUILTIN(JS_Math_random);
VANTOR_BUILTIN(JS_Math_round);
VANTOR_BUILTIN(JS_Math_sin);
VANTOR_BUILTIN(JS_Math_sqrt);
VANTOR_BUILTIN(JS_Math_tan);
VANTOR_BUILTIN(JS_NumberCall);
VANTOR_BUILTIN(JS_Number_toString);
VANTOR_BUILTIN(JS_Number_toLocaleString);
VANTOR_BUILTIN(JS_Number_valueOf);
VANTOR_BUILTIN(JS_Number_toFixed);
VANTOR_BUILTIN(JS_Number_toExponential);
VANTOR_BUILTIN(JS_Number_toPrecision);
VANTOR_BUILTIN(JS_BooleanCall);
VANTOR_BUILTIN(JS_Boolean_toString);
VANTOR_BUILTIN(JS_Boolean_valueOf);
VANTOR_BUILTIN(JS_ErrorToString);
// Makes an error type: its prototype (class "[[Error]]", under parent; also
// stored through out) and its constructor (native and construct operation
// both function), linked both ways.
CFunctionObject* JS_RegisterErrorType(const char* name, TBuiltinHandler function, CObjectBase** out,
                                      CObjectBase* parent);

// Math.pow's rules on two numbers.
double JS_MathPow(double x, double y);
// The text of a number in a radix 2 .. 36 (fraction digits bounded).
std::string JS_NumberToRadix(double value, int radix);

