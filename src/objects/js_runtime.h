// The script object runtime's conventions: attribute flags, the runtime's
// prototypes and constants, and the makers of its objects.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"
#include "foundation/object.h"
#include "foundation/value.h"

// Attribute flags in a property value's flags word.
enum JSPropertyFlags : uint32_t {
  JS_ENUMERABLE = 1,
  JS_CONFIGURABLE = 2,
  JS_WRITABLE = 4,
  JS_OWNED_POINTER = 8,
};

// Results of conversions and calls that may run script code.
enum JSResult : int { JS_DONE = 0, JS_FAILED = 1, JS_PENDING = 2 };

// The runtime's objects, rebuilt by every set-up and cleared when the
// interpreter frees every object.
struct SJSRuntime {
  CObjectBase* functionPrototype = nullptr;
  CObjectBase* objectPrototype = nullptr;
  CObjectBase* arrayPrototype = nullptr;
  CObjectBase* stringPrototype = nullptr;
  CObjectBase* booleanPrototype = nullptr;
  CObjectBase* numberPrototype = nullptr;
  CObjectBase* datePrototype = nullptr;
  CObjectBase* regexpPrototype = nullptr;
  // Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError.
  CObjectBase* errorPrototypes[7] = {};
  CObjectBase* namespaceObject = nullptr;
};
extern SJSRuntime JS_Runtime;
void JS_ClearRuntime();

enum JSErrorType : int32_t {
  JS_ERROR = 0,
  JS_EVAL_ERROR,
  JS_RANGE_ERROR,
  JS_REFERENCE_ERROR,
  JS_SYNTAX_ERROR,
  JS_TYPE_ERROR,
  JS_URI_ERROR,
};
extern const char* const JS_ErrorTypeNames[7];

double JS_NaN();
double JS_Infinity();

// Value makers (the value's previous content is not released).
void JS_SetObject(SValue& out, CObjectBase* object, uint32_t flags = 0);
void JS_SetBool(SValue& out, bool b);
void JS_SetReal(SValue& out, double d);
void JS_SetUndefined(SValue& out);
void JS_SetUnset(SValue& out);
void JS_SetNull(SValue& out);
bool JS_IsObjectValue(const SValue& v);
bool JS_IsNumberKind(uint32_t kind);
double JS_NumberOf(const SValue& v);  // a number kind or bool as a double
// A number (real, int32 or int64) read as an index, toward zero; -1, which
// no index takes, for any other kind and for a number that is not finite or
// lies beyond +-9e18 (so a reader may add or take away an offset safely).
int64_t JS_IndexOf(const SValue& v);
const char* JS_TextOf(const SValue& string);  // "" for a null text

// A plain object: class name, prototype, extensible, the default
// operations, no slot array (room for n values).
CObjectBase* JS_NewPlainObject(const char* className, CObjectBase* prototype, uint32_t n = 0);
// A function object with the Function prototype, class name "Function",
// the default operations, the has-instance operation and "length".
CFunctionObject* JS_NewFunctionObject(TBuiltinHandler native, double length);
// Makes a native function and stores it on owner under name with flags.
CFunctionObject* JS_NewNativeFunction(CObjectBase* owner, const char* name, TBuiltinHandler native, double length,
                                      uint32_t flags);
// Installs the default get-own, delete and put operations.
void JS_SetDefaultOperations(CObjectBase* object);

// Property names and ids: the variable id a name has (added when asked).
int32_t JS_NameId(CObjectBase* object, const char* name, bool add);
const char* JS_NameOfId(int32_t id);
// The object's own cell for an id without adding it (slot array or map).
SValue* JS_FindOwnCell(CObjectBase* object, int32_t id);
// The cell for an id, made (unset) when missing.
SValue* JS_OwnCell(CObjectBase* object, int32_t id);
// Stores a copy of value with flags under id, releasing what was there.
void JS_StoreById(CObjectBase* object, int32_t id, const SValue& value, uint32_t flags);
void JS_StoreByName(CObjectBase* object, const char* name, const SValue& value, uint32_t flags);

// Typed property setters (by JS_NameId; nothing happens on an object
// without the extensible bit).
void JS_AddObjectProperty(CObjectBase* object, const char* name, CObjectBase* value, uint32_t flags);
void JS_AddRealProperty(CObjectBase* object, const char* name, double value, uint32_t flags);
void JS_AddStringProperty(CObjectBase* object, const char* name, const char* value, uint32_t flags);
void JS_AddBoolProperty(CObjectBase* object, const char* name, bool value, uint32_t flags);
void JS_AddPtrProperty(CObjectBase* object, const char* name, void* value, uint32_t flags);
void JS_AddValueProperty(CObjectBase* object, const char* name, const SValue& value, uint32_t flags);
