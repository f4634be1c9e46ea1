#include "objects/objects_hooks.h"

#include "foundation/object.h"
#include "objects/object_text.h"
#include "objects/to_number.h"

void ObjectRuntime_RegisterHooks() {
  ObjectBase_SetRuntimeHooks({Object_ToStringForText, JS_ToNumber, Object_CallDispose});
}
