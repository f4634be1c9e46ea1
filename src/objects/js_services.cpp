// Least body until the script object runtime is built: native functions
// are called, script functions are not.
#include "objects/js_services.h"

#include "foundation/object.h"
#include "interpreter/vm_error.h"

namespace {
TGetOwnHook NearestHook(CObjectBase* object) {
  for (CObjectBase* o = object; o; o = o->m_pPrototype) {
    if (o->m_getOwn) return o->m_getOwn;
  }
  return nullptr;
}
}  // namespace

void JS_GetOwnByPrototypeOps(CObjectBase* object, SValue* out, const char* name) {
  out->ptr = nullptr;
  out->flags = 0;
  out->kind = VALUE_UNSET;
  for (CObjectBase* o = object; o; o = o->m_pPrototype) {
    TGetOwnHook hook = NearestHook(o);
    if (!hook) break;
    hook(o, out, name);
    if ((out->kind & KIND_MASK) != VALUE_UNSET) return;
  }
}

bool JS_IsCallable(const SValue& value) {
  return SValue_Kind(value) == VALUE_OBJECT && value.pObj && value.pObj->m_kind == OBJECT_KIND_FUNCTION;
}

int32_t JS_CallIfCallable(CObjectBase* self, SValue* result, const SValue& function, int32_t argc, SValue* args) {
  if (!JS_IsCallable(function)) return 1;
  auto* callee = static_cast<CFunctionObject*>(function.pObj);
  if (!callee->m_native) return 0;
  SValue scratch{};
  SValue& out = result ? *result : scratch;
  callee->m_native(out, reinterpret_cast<CGameInstance*>(self), reinterpret_cast<CGameInstance*>(self), argc, args);
  if (!result) SValue_Clear(scratch);
  return 0;
}

CObjectBase* JS_CurrentScope = nullptr;

void JS_CallGetter(CObjectBase*, SValue*, const SValue*) {}
void JS_CallSetter(CObjectBase*, const SValue*, const SValue*) {}
void JS_ThrowTypeError(const char* text) { VM_Error("%s", text); }
void JS_ThrowReferenceError(const char* text) { VM_Error("%s", text); }
