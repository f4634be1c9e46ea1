/*
 * Connects the object runtime to the layers that use it by handing them function pointers. The
 * interpreter gets a table of conversions, comparisons, member access, calls, throws and clean-up;
 * the JSON library gets one converter; the object base gets four hooks for text, numbers and
 * disposal.
 */
#include "objects/objects_hooks.h"

#include "foundation/object.h"
#include "interpreter/object_ops.h"
#include "library/json_services.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_json.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"
#include "objects/object_text.h"
#include "objects/to_number.h"

// The table names its fields, and C++ wants such initialisers in the order the struct declares
// them, so a new entry must go in its declared place.
void ObjectRuntime_RegisterHooks() {
  // The interpreter's object operations and the library's JSON of script objects.
  VM_SetObjectRuntimeOps({
      .toNumber = JS_ToNumber,
      .toString = JS_ToString,
      .toPrimitive = JS_ToPrimitive,
      .toBoolean = JS_ToBoolean,
      .toInt32 = JS_ToInt32,
      .toUint32 = JS_ToUint32,
      .toObject = F_JS_ToObject,
      .relationalCompare = JS_RelationalCompare,
      .abstractEquals = JS_AbstractEquals,
      .strictEquals = JS_StrictEquals,
      .getMemberByKey = JS_GetMemberByKey,
      .putMemberByKey = JS_PutMemberByKey,
      .deleteMember = JS_DeleteMember,
      .getOwnByPrototypeOps = JS_GetOwnByPrototypeOps,
      .arrayStore = JS_ArrayStore,
      .findOwnCell = JS_FindOwnCell,
      .nameId = JS_NameId,
      .isCallable = JS_IsCallable,
      .callGetter = JS_CallGetter,
      .callSetter = JS_CallSetter,
      .createArgumentsObject = JS_CreateArgumentsObject,
      .throwTypeError = JS_ThrowTypeError,
      .throwReferenceError = JS_ThrowReferenceError,
      .throwRangeError = JS_ThrowRangeError,
      .clearRuntime = JS_ClearRuntime,
      .dropIterator = JS_ForInIteratorDrop,
      .endGameCode = JS_EndGameCode,
  });
  Json_SetObjectConverter(JS_ObjectToJSON);
  // These four are bound by position, not by name: their order must follow the fields of the hooks
  // struct.
  ObjectBase_SetRuntimeHooks({Object_ToStringForText, JS_ToNumber, Object_CallDispose, Object_HasDispose});
}
