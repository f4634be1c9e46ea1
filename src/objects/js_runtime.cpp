#include "objects/js_runtime.h"

#include <cstring>

#include "foundation/variable_names.h"
#include "objects/js_calls.h"
#include "objects/js_properties.h"

SJSRuntime JS_Runtime;

const char* const JS_ErrorTypeNames[7] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                                          "SyntaxError", "TypeError", "URIError"};

void JS_ClearRuntime() { JS_Runtime = SJSRuntime{}; }

double JS_NaN() {
  uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

double JS_Infinity() {
  uint64_t bits = 0x7FF0000000000000ull;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void JS_SetObject(SValue& out, CObjectBase* object, uint32_t flags) {
  out.pObj = object;
  out.flags = flags;
  out.kind = VALUE_OBJECT;
}

void JS_SetBool(SValue& out, bool b) {
  out.val = b ? 1.0 : 0.0;
  out.flags = 0;
  out.kind = VALUE_BOOL;
}

void JS_SetReal(SValue& out, double d) {
  out.val = d;
  out.flags = 0;
  out.kind = VALUE_REAL;
}

void JS_SetUndefined(SValue& out) {
  out.v64 = 0;
  out.flags = 0;
  out.kind = VALUE_UNDEFINED;
}

void JS_SetUnset(SValue& out) {
  out.v64 = 0;
  out.flags = 0;
  out.kind = VALUE_UNSET;
}

void JS_SetNull(SValue& out) {
  out.v64 = 0;
  out.flags = 0;
  out.kind = VALUE_NULL;
}

bool JS_IsObjectValue(const SValue& v) { return SValue_Kind(v) == VALUE_OBJECT && v.pObj; }

bool JS_IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

double JS_NumberOf(const SValue& v) {
  switch (SValue_Kind(v)) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return double(v.v64);
    default: return v.val;
  }
}

const char* JS_TextOf(const SValue& string) {
  return string.pRefString && string.pRefString->m_pString ? string.pRefString->m_pString : "";
}

void JS_SetDefaultOperations(CObjectBase* object) {
  object->m_getOwn = JS_DefaultGetOwn;
  object->m_deleteOwn = JS_DefaultDelete;
  object->m_put = JS_DefaultPut;
}

CObjectBase* JS_NewPlainObject(const char* className, CObjectBase* prototype, uint32_t n) {
  CObjectBase* object = CObjectBase::Alloc(n, VALUE_UNSET, false);
  object->m_pClassName = className;
  object->m_pPrototype = prototype;
  object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetDefaultOperations(object);
  return object;
}

CFunctionObject* JS_NewFunctionObject(TBuiltinHandler native, double length) {
  auto* function = new CFunctionObject(0, VALUE_UNSET);
  function->m_pClassName = "Function";
  function->m_pPrototype = JS_Runtime.functionPrototype;
  function->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetDefaultOperations(function);
  function->m_native = native;
  function->m_pExtra = reinterpret_cast<void*>(&JS_FunctionHasInstance);
  function->AddRealProperty("length", length, 0);
  return function;
}

CFunctionObject* JS_NewNativeFunction(CObjectBase* owner, const char* name, TBuiltinHandler native, double length,
                                      uint32_t flags) {
  CFunctionObject* function = JS_NewFunctionObject(native, length);
  if (owner) owner->AddObjectProperty(name, function, flags);
  return function;
}

int32_t JS_NameId(CObjectBase* object, const char* name, bool add) {
  if (!name) return -1;
  return add ? Code_Variable_FindOrAddSlot(object, name) : Code_Variable_FindSlot(object, name);
}

const char* JS_NameOfId(int32_t id) {
  const cARRAY_CLASS<char*>& list = Code_Variable_InstanceNames;
  if (id < 0 || id >= list.used || id >= list.capacity) return nullptr;
  return list.items[id];
}

SValue* JS_FindOwnCell(CObjectBase* object, int32_t id) {
  if (!object || id < 0) return nullptr;
  if (object->m_slots) {
    if (uint32_t(id) < object->m_slotCount) return &object->m_slots[id];
  }
  if (object->m_pPropertyMap) {
    if (SValue** cell = object->m_pPropertyMap->Find(id)) return *cell;
  }
  return nullptr;
}

SValue* JS_OwnCell(CObjectBase* object, int32_t id) {
  if (SValue* cell = JS_FindOwnCell(object, id)) return cell;
  return object->m_slots ? object->GetVarRef(id) : object->GetOrAddMapValue(id);
}

void JS_StoreById(CObjectBase* object, int32_t id, const SValue& value, uint32_t flags) {
  if (!object || id < 0) return;
  SValue copy{};
  copy.kind = VALUE_UNDEFINED;
  SValue_Copy(copy, value);  // before the old value goes: value may be that cell
  SValue* cell = JS_OwnCell(object, id);
  if (SValue_NeedsRelease(*cell)) SValue_Free(*cell);
  *cell = copy;
  cell->flags = flags;
  if (SValue_Kind(copy) == VALUE_OBJECT || SValue_Kind(copy) == VALUE_ACCESSOR) GC_WriteBarrier(object, copy.pObj);
}

void JS_StoreByName(CObjectBase* object, const char* name, const SValue& value, uint32_t flags) {
  JS_StoreById(object, JS_NameId(object, name, true), value, flags);
}
