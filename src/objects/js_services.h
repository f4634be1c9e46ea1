// Services of the script object runtime that the interpreter calls.
#pragma once

#include "foundation/value.h"

class CObjectBase;

// The innermost object of the scope chain (null when none); outer scopes
// follow through each object's scope link.
extern CObjectBase* JS_CurrentScope;

// Runs an accessor's getter (leaves its value in result) or setter.
void JS_CallGetter(CObjectBase* self, SValue* result, const SValue* accessor);
void JS_CallSetter(CObjectBase* self, const SValue* value, const SValue* accessorCell);
// Throws a script exception with the message.
void JS_ThrowTypeError(const char* text);
void JS_ThrowReferenceError(const char* text);
