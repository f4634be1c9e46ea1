// Property operations of script objects: the default get-own, delete and
// put operations, descriptors, [[Get]], [[CanPut]], [[Put]], keys, and the
// objects backed by their own storage (arrays, "Arguments", String wrappers).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/builtins.h"
#include "foundation/object.h"
#include "foundation/value.h"

class CObjectBase;
class CGameInstance;

// True when object's class name is name.
inline bool JS_ClassIs(const CObjectBase* object, const char* name) {
  return object && object->m_pClassName && std::strcmp(object->m_pClassName, name) == 0;
}

// Default operations.
void JS_DefaultGetOwn(CObjectBase* object, SValue* out, const char* name);
void JS_DefaultDelete(CObjectBase* object, SValue* out, const char* name, bool strict);
int JS_DefaultPut(CObjectBase* object, const char* name, const SValue& descriptor, bool strict);

// The operations found from an object along its prototype chain.
// The get-own operation itself (null when the chain has none).
TGetOwnHook JS_GetOwnOperation(CObjectBase* object);
void JS_GetOwnProperty(CObjectBase* object, SValue* out, const char* name);
void JS_DeleteProperty(CObjectBase* object, SValue* out, const char* name, bool strict);
int JS_DefineOwnProperty(CObjectBase* object, const char* name, const SValue& value, bool strict);

// Descriptors: 0 done, 1 not a descriptor object.
int JS_ToPropertyDescriptor(SValue& out, const SValue& value);
void JS_FromPropertyDescriptor(SValue& out, const SValue& descriptor);
// An accessor object of two native functions (either may be null).
CObjectBase* JS_CreateNativeFunctionAccessor(TBuiltinHandler getter, TBuiltinHandler setter);
bool JS_IsAccessorValue(const SValue& value);

// [[Get]], [[CanPut]], [[Put]].
void JS_GetProperty(CObjectBase* object, SValue* out, const char* name);
bool JS_CanPut(CObjectBase* object, const char* name);
int JS_PutProperty(CObjectBase* object, const SValue& value, const char* name, bool strict);
// 1 when out was set; 0 when nothing was found or the value is not an object.
int JS_GetByKey(const SValue& object, const SValue& key, SValue& out);

// Arrays.
constexpr uint32_t JS_ARRAY_MAX_LENGTH = 1u << 26;  // elements one store may hold
bool JS_IsDigitName(const char* name, uint64_t* index);
void JS_CreateArray(SValue& out, uint32_t capacity);
bool JS_IsArray(const CObjectBase* object);
CObjectBase* JS_ArrayStore(const CObjectBase* array);
// 1 written; 0 refused (an index beyond the limit: a RangeError is thrown).
int ArrayStore_SetElement(CObjectBase* store, uint32_t index, const SValue& value);
uint32_t JS_ArrayLength(const CObjectBase* array);
void JS_ArrayLengthGetter(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_ArrayLengthSetter(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_ArrayGetOwn(CObjectBase* object, SValue* out, const char* name);
int JS_ArrayDefine(CObjectBase* object, const char* name, const SValue& value, bool strict);
int JS_PutArrayElementByName(CObjectBase* array, const SValue& value, const char* name);

// Arguments objects and String wrappers.
void JS_ArgumentsGetOwn(CObjectBase* object, SValue* out, const char* name);
int JS_PutArgumentByName(CObjectBase* arguments, const SValue& value, const char* name);
void JS_StringGetOwn(CObjectBase* object, SValue* out, const char* name);
// UTF-16 helpers of String wrappers.
int32_t JS_Utf16Length(const char* text);
// The text of the one UTF-16 code unit at index k (UTF-8; a lone surrogate
// half is written as its three-byte form).
bool JS_Utf16CharAt(const char* text, int32_t k, char out[8]);
// All the text's code units in one pass, as JS_Utf16Length counts them.
void JS_Utf16Units(const char* text, std::u16string& out);
// The UTF-16 copy of its text that a String wrapper owns
// ("[[PrimitiveValue_UTF16]]"): its characters are read from here.
struct SUtf16Text : SValueOwned {
  std::u16string text;
  bool indexesListed = false;  // the placeholders of its indexes are made
};
// Makes a String wrapper's placeholder properties, named by the indexes of
// its text, the first time something lists its properties (a wrapper made
// for one member read never needs them); nothing for any other object.
void JS_StringListIndexes(CObjectBase* object);
