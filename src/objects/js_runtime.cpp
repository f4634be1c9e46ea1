/*
 * Builds the values, objects and property cells of the script object runtime. A named store turns
 * the name into a variable id, finds or makes the cell for that id in the object's slot array or
 * property map, and puts a copied value there with its attribute flags. The property adders go
 * through one extensibility check first, while the store functions skip it. New objects take their
 * prototypes from the shared runtime record, so that record has to be filled before objects that
 * rely on it are made.
 */
#include "objects/js_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "objects/js_calls.h"
#include "objects/js_properties.h"

SJSRuntime JS_Runtime;

// Indexed by JSErrorType, so the order must match that enum: JS_TYPE_ERROR is 5 and picks
// "TypeError".
const char* const JS_ErrorTypeNames[7] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                                          "SyntaxError", "TypeError", "URIError"};

// Drops the pointers without freeing the objects behind them.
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

// Kinds other than the two integers are read straight from val, so the caller must already know
// that the value is a number or bool.
double JS_NumberOf(const SValue& v) {
  switch (SValue_Kind(v)) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return double(v.v64);
    default: return v.val;
  }
}

int64_t JS_IndexOf(const SValue& v) {
  constexpr double kLimit = 9.0e18;
  switch (SValue_Kind(v)) {
    case VALUE_INT32: return v.v32;
    // An int64 of -1 and one out of range give the same result, so callers can't tell them apart.
    case VALUE_INT64: return v.v64 >= -int64_t(kLimit) && v.v64 <= int64_t(kLimit) ? v.v64 : -1;
    case VALUE_REAL: {
      double d = std::trunc(v.val);
      // The range test comes before the cast because converting NaN or a too large double to
      // int64_t is undefined. 2.9 gives 2, and -0.5 gives 0, which is a valid index.
      return std::isfinite(d) && std::fabs(d) < kLimit ? int64_t(d) : -1;
    }
    default: return -1;
  }
}

// The kind is not checked, so pass string values only. The text still belongs to the string value.
const char* JS_TextOf(const SValue& string) {
  return string.pRefString && string.pRefString->m_pString ? string.pRefString->m_pString : "";
}

const SObjectOperations JS_DefaultOperations = {JS_DefaultGetOwn, JS_DefaultDelete, JS_DefaultPut};

void JS_SetDefaultOperations(CObjectBase* object) { object->m_pOperations = &JS_DefaultOperations; }

CObjectBase* JS_NewPlainObject(const char* className, CObjectBase* prototype, uint32_t n) {
  // Room for every instance variable (no slot array: the cells live in the
  // property map), as the interpreter's member access expects.
  if (n == 0) n = uint32_t(std::max(2, Code_Variable_InstanceNames.capacity));
  CObjectBase* object = CObjectBase::Alloc(n, VALUE_UNSET, false);
  object->m_pClassName = className;
  object->m_pPrototype = prototype;
  object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetDefaultOperations(object);
  return object;
}

CFunctionObject* JS_NewFunctionObject(TBuiltinHandler native, double length) {
  // Counted like plain objects, so that member reads of compiled code
  // (Date.UTC, a constructor's statics) find the cells in the property map.
  auto* function = new CFunctionObject(uint32_t(std::max(2, Code_Variable_InstanceNames.capacity)), VALUE_UNSET);
  function->m_pClassName = "Function";
  function->m_pPrototype = JS_Runtime.functionPrototype;
  // Must be set before "length" is added below, since the adders silently ignore an object that is
  // not extensible.
  function->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetDefaultOperations(function);
  function->m_native = native;
  function->m_pExtra = reinterpret_cast<void*>(&JS_FunctionHasInstance);
  JS_AddRealProperty(function, "length", length, 0);
  return function;
}

// With a null owner the function is only returned. An owner that is not extensible doesn't get the
// property, yet the function is still returned.
CFunctionObject* JS_NewNativeFunction(CObjectBase* owner, const char* name, TBuiltinHandler native, double length,
                                      uint32_t flags) {
  CFunctionObject* function = JS_NewFunctionObject(native, length);
  if (owner) JS_AddObjectProperty(owner, name, function, flags);
  return function;
}

int32_t JS_NameId(CObjectBase* object, const char* name, bool add) {
  if (!name) return -1;
  // Older game data numbers every variable in one flat list; a property
  // named like a built-in variable takes a flat slot too, as a slot of the
  // instance list would be a flat slot of another name.
  if (Game_FormatLevel <= 14) return Code_Variable_FindOrAddFlatSlot(name);
  return add ? Code_Variable_FindOrAddSlot(object, name) : Code_Variable_FindSlot(object, name);
}

const char* JS_NameOfId(int32_t id) {
  if (Game_FormatLevel <= 14) return id >= 0 && id < Code_Variable_FlatCount ? Code_Variable_FlatNames[id] : nullptr;
  const cARRAY_CLASS<char*>& list = Code_Variable_InstanceNames;
  if (id < 0 || id >= list.used || id >= list.capacity) return nullptr;
  return list.items[id];
}

// Slots are tried first, then the map, so an id past m_slotCount can still be found there. A
// non-null result may be an unset cell, because growing the slots for a high id also exposes the
// ones below it.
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

// Needs a non-null object and an id of at least 0; JS_StoreById checks both before calling.
SValue* JS_OwnCell(CObjectBase* object, int32_t id) {
  if (SValue* cell = JS_FindOwnCell(object, id)) return cell;
  if (!object->m_slots) return object->GetOrAddMapValue(id);
  // Objects with a slot array (the global object, instances) grow it.
  uint32_t needed = uint32_t(id) + 1;
  // With id 9, count 4 and capacity 8, needed is 10: the array grows first, then the count becomes
  // 10 and slot 9 is valid.
  if (needed > object->m_slotCapacity) object->GrowSlots(needed);
  if (needed > object->m_slotCount) object->m_slotCount = needed;
  return &object->m_slots[id];
}

// Checks neither extensibility nor JS_WRITABLE, and replaces the cell's old flags. A negative id,
// as JS_NameId gives for a null name, stores nothing.
void JS_StoreById(CObjectBase* object, int32_t id, const SValue& value, uint32_t flags) {
  if (!object || id < 0) return;
  SValue copy{};
  copy.kind = VALUE_UNDEFINED;
  SValue_Copy(copy, value);  // before the old value goes: value may be that cell
  SValue* cell = JS_OwnCell(object, id);
  if (SValue_NeedsRelease(*cell)) SValue_Free(*cell);
  *cell = copy;
  // Set after the assignment, which brought along the copy's own flags. The cell now owns what the
  // copy held, so the copy must not be freed.
  cell->flags = flags;
  // Tells the collector about the new reference from object, which accessors hold through pObj as
  // well.
  if (SValue_Kind(copy) == VALUE_OBJECT || SValue_Kind(copy) == VALUE_ACCESSOR) GC_WriteBarrier(object, copy.pObj);
}

void JS_StoreByName(CObjectBase* object, const char* name, const SValue& value, uint32_t flags) {
  JS_StoreById(object, JS_NameId(object, name, true), value, flags);
}

namespace {

// The extensibility test also blocks updates of a property that already exists.
void AddValue(CObjectBase* object, const char* name, const SValue& value, uint32_t flags) {
  if (!object || !object->IsExtensible()) return;
  JS_StoreByName(object, name, value, flags);
}

}  // namespace

void JS_AddObjectProperty(CObjectBase* object, const char* name, CObjectBase* value, uint32_t flags) {
  SValue v;
  JS_SetObject(v, value);
  AddValue(object, name, v, flags);
}

void JS_AddRealProperty(CObjectBase* object, const char* name, double value, uint32_t flags) {
  SValue v;
  JS_SetReal(v, value);
  AddValue(object, name, v, flags);
}

void JS_AddStringProperty(CObjectBase* object, const char* name, const char* value, uint32_t flags) {
  SValue v;
  SValue_InitString(v, value);
  AddValue(object, name, v, flags);
  // The cell has its own copy, so this releases just the local one, also when the add was refused.
  SValue_Free(v);
}

void JS_AddBoolProperty(CObjectBase* object, const char* name, bool value, uint32_t flags) {
  SValue v;
  JS_SetBool(v, value);
  AddValue(object, name, v, flags);
}

void JS_AddPtrProperty(CObjectBase* object, const char* name, void* value, uint32_t flags) {
  SValue v;
  v.ptr = value;
  v.flags = 0;
  v.kind = VALUE_PTR;
  AddValue(object, name, v, flags);
}

void JS_AddValueProperty(CObjectBase* object, const char* name, const SValue& value, uint32_t flags) {
  AddValue(object, name, value, flags);
}
