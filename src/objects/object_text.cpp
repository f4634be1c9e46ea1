/*
 * Lets text building and disposal call script methods on objects. Each helper looks the member up
 * by name through the prototype operations, then calls it with no arguments and the object as its
 * receiver.
 */
#include "objects/object_text.h"

#include "foundation/object.h"
#include "objects/js_services.h"

bool Object_ToStringForText(CObjectBase* object, uint32_t walkStart, uint32_t callCounter, SValue& text) {
  if (!object || static_cast<uint32_t>(object->m_visitStamp) >= walkStart) return false;
  // The stamp goes on before the call, so with callCounter at or above walkStart, a "toString"
  // that leads back to this object is refused instead of recursing without end.
  object->m_visitStamp = static_cast<int32_t>(callCounter);
  SValue method{};
  JS_GetOwnByPrototypeOps(object, &method, "toString");
  bool called = JS_CallIfCallable(object, &text, method, 0, nullptr) == 0;
  SValue_Clear(method);
  return called && SValue_Kind(text) == VALUE_STRING;
}

bool Object_HasDispose(CObjectBase* object) {
  SValue dispose;
  JS_GetOwnByPrototypeOps(object, &dispose, "dispose");
  return SValue_Kind(dispose) == VALUE_OBJECT && JS_IsCallable(dispose);
}

void Object_CallDispose(CObjectBase* object) {
  SValue dispose;
  JS_GetOwnByPrototypeOps(object, &dispose, "dispose");
  if (SValue_Kind(dispose) == VALUE_OBJECT && JS_IsCallable(dispose)) {
    SValue result{};
    JS_CallIfCallable(object, &result, dispose, 0, nullptr);
    SValue_Clear(result);
  }
  // The member is read without a reference of its own: the object's cells keep it.
}

bool JS_IsFunctionObject(const CObjectBase* object) { return object && object->m_kind == OBJECT_KIND_FUNCTION; }
