// Constructors of object values.
#pragma once

#include "foundation/value.h"

class CObjectBase;

// A new plain object with one unset slot per instance variable; the value's
// previous content is not released.
CObjectBase* SValue_NewObject(SValue& value);
// A new function object with the same slot count, every slot unset.
CObjectBase* SValue_NewFunctionObject(SValue& value);
