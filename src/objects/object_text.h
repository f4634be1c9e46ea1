// What the text form of values asks of script objects.
#pragma once

#include <cstdint>

#include "foundation/value.h"

// For an object not yet stamped in this walk (its visit stamp below walkStart):
// stamps it with callCounter, calls its "toString" through the prototype chain
// when callable and answers true with the string result in text (which the
// caller releases). Answers false when there is no text to append.
bool Object_ToStringForText(CObjectBase* object, uint32_t walkStart, uint32_t callCounter, SValue& text);

// Calls the object's "dispose" method found through the prototype chain when
// it is callable (a member of any other kind is no method).
void Object_CallDispose(CObjectBase* object);
// Whether the object's "dispose" member found through the prototype chain is
// callable (read through the get-own operations only: no script runs).
bool Object_HasDispose(CObjectBase* object);

// True for a function object (named "method" rather than "object").
bool JS_IsFunctionObject(const CObjectBase* object);
