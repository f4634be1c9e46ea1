// What the engine core asks of the script object runtime.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/value.h"
#include "interpreter/object_ops.h"  // JS_CurrentScope

class CObjectBase;

// From the object through its prototypes: asks each with the nearest get-own
// hook on its chain until the value is set; unset when nothing answers.
void JS_GetOwnByPrototypeOps(CObjectBase* object, SValue* out, const char* name);
// True for an object value whose object is a function object; primitives
// and unset are false; other kinds are reported as a runtime error.
bool JS_IsCallable(const SValue& value);
// Calls a function object with that self and arguments (result stored when
// given): 0, or 2 when a script exception is pending; 1 when the value is
// not a function object.
int32_t JS_CallIfCallable(CObjectBase* self, SValue* result, const SValue& function, int32_t argc, SValue* args);

// Runs an accessor's getter (leaves its value in result) or setter.
void JS_CallGetter(CObjectBase* self, SValue* result, const SValue* accessor);
void JS_CallSetter(CObjectBase* self, const SValue* value, const SValue* accessorCell);
// Throws a script error object of that type with the message: the
// handler is chosen at once and the interpreter resumes there after the
// native callers return; with no handler anywhere it is reported as the
// runtime error "Unable to find a handler for exception ...".
void JS_ThrowTypeError(const char* text);
void JS_ThrowReferenceError(const char* text);
void JS_ThrowSyntaxError(const char* text);
void JS_ThrowRangeError(const char* text);
// For texts being built by the string and array methods: true while a text
// of bytes may be made; past TEXT_MAX_BYTES throws the RangeError "Invalid
// string length" and answers false (the method then stops).
bool JS_TextLengthAllowed(size_t bytes);

// Members by key (obj[key]) of object values: arrays by index, other
// objects by the key's text through [[Get]] and [[Put]].
void JS_GetMemberByKey(const SValue& object, const SValue& key, SValue& out);
void JS_PutMemberByKey(const SValue& object, const SValue& key, const SValue& value);
// delete obj[key] (key given) or obj.name (the name's variable slot): the
// object's delete operation, not strict; false for a value that is not an object.
bool JS_DeleteMember(const SValue& object, const SValue* key, int32_t slot);
