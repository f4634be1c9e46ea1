#include "objects/object_text.h"

#include "foundation/object.h"

// Plain objects carry no callable "toString" until the object runtime provides one.
bool Object_ToStringForText(CObjectBase*, uint32_t, uint32_t, SValue&) { return false; }

bool JS_IsFunctionObject(const CObjectBase* object) { return object && object->m_kind == OBJECT_KIND_FUNCTION; }
