/*
 * Implements property access for script objects: own lookup, reads along the prototype chain,
 * assignment, definition and deletion, with special cases for arrays, arguments and String
 * wrappers. Lookups, definitions and deletions go to the operation found nearest along the
 * prototype chain; those for arrays and arguments pass other names to the defaults. JS_PutProperty
 * asks JS_CanPut first, then runs a setter or stores an own property. Attributes travel in the
 * flags of a value, and a getter and setter travel as one accessor object. An array keeps its
 * elements in a separate store object whose m_slotCount is the array's length.
 */
#include "objects/js_properties.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/args.h"
#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

bool IsAccessorObject(const SValue& v) {
  return SValue_Kind(v) == VALUE_OBJECT && v.pObj && v.pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// The first operation of the kind along the prototype chain, or null.
template <typename Hook>
Hook OperationOf(CObjectBase* object, Hook SObjectOperations::*kind) {
  // An object without a table of its own uses that of its nearest prototype that has one,
  // operation by operation. The hook is still called with the original object, not the one that
  // supplied it.
  for (CObjectBase* o = object; o; o = o->m_pPrototype)
    if (o->m_pOperations && o->m_pOperations->*kind) return o->m_pOperations->*kind;
  return nullptr;
}

TGetOwnHook GetOwnOf(CObjectBase* object) { return OperationOf(object, &SObjectOperations::getOwn); }
TDeleteHook DeleteOf(CObjectBase* object) { return OperationOf(object, &SObjectOperations::deleteOwn); }
TPutHook PutOf(CObjectBase* object) { return OperationOf(object, &SObjectOperations::put); }

// The half of an accessor object (0 getter, 1 setter), or null.
CObjectBase* AccessorHalf(const SValue& accessor, int32_t id) {
  // Null for a value that is no accessor and for a missing half alike, so callers need no test of
  // their own before asking.
  if (!IsAccessorObject(accessor)) return nullptr;
  SValue* half = JS_FindOwnCell(accessor.pObj, id);
  if (!half) return nullptr;
  uint32_t k = SValue_Kind(*half);
  if ((k == VALUE_ACCESSOR || k == VALUE_OBJECT) && half->pObj) return half->pObj;
  return nullptr;
}

void SetHalf(CObjectBase* accessor, int32_t id, CObjectBase* function) {
  SValue* cell = JS_OwnCell(accessor, id);
  if (SValue_NeedsRelease(*cell)) SValue_Free(*cell);
  if (function) {
    cell->pObj = function;
    cell->flags = 0;
    cell->kind = VALUE_ACCESSOR;
    GC_WriteBarrier(accessor, function);
  } else {
    JS_SetUnset(*cell);
  }
}

// Same kind (kinds up to bool), payload and flags.
bool SameValueAndFlags(const SValue& a, const SValue& b) {
  uint32_t ka = SValue_Kind(a), kb = SValue_Kind(b);
  // Kinds past bool never count as the same, even with equal payloads, so JS_DefaultPut goes on to
  // its other checks for them.
  if (ka != kb || ka > VALUE_BOOL || a.flags != b.flags) return false;
  switch (ka) {
    case VALUE_REAL: case VALUE_BOOL: return a.val == b.val;
    case VALUE_INT32: return a.v32 == b.v32;
    case VALUE_INT64: return a.v64 == b.v64;
    case VALUE_STRING: return std::strcmp(JS_TextOf(a), JS_TextOf(b)) == 0;
    case VALUE_UNDEFINED: case VALUE_NULL: return true;
    default: return a.ptr == b.ptr;
  }
}

bool EqualValues(const SValue& a, const SValue& b) {
  // Only the kind of a is looked at, so the two must be of the same kind already; JS_DefaultPut
  // checks that just before it calls this.
  uint32_t ka = SValue_Kind(a);
  switch (ka) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: return JS_NumberOf(a) == JS_NumberOf(b);
    case VALUE_STRING: return std::strcmp(JS_TextOf(a), JS_TextOf(b)) == 0;
    case VALUE_UNDEFINED: case VALUE_NULL: return true;
    default: return a.ptr == b.ptr;
  }
}

// Whether the delete operation refuses an element of an array: a sealed or
// frozen array keeps its elements (one that holds undefined counts as absent).
bool ElementStays(const CObjectBase* array, const SValue& cell) {
  const uint32_t kind = SValue_Kind(cell);
  return !array->IsExtensible() && kind != VALUE_UNSET && kind != VALUE_UNDEFINED && !(cell.flags & JS_CONFIGURABLE);
}

}  // namespace

TGetOwnHook JS_GetOwnOperation(CObjectBase* object) { return GetOwnOf(object); }

bool JS_IsAccessorValue(const SValue& value) { return IsAccessorObject(value); }

// ---------------------------------------------------------------- default operations

void JS_DefaultGetOwn(CObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(*out);
  if (!object || !name) return;
  if (!object->m_pPropertyMap && !object->m_slots) return;
  // The cell is copied out bare, without a reference for the caller, so the answer is borrowed: it
  // must not be released, and it lasts as long as the cell keeps its value.
  if (SValue* cell = JS_FindOwnCell(object, JS_NameId(object, name, true))) *out = *cell;
}

void JS_DefaultDelete(CObjectBase* object, SValue* out, const char* name, bool strict) {
  uint64_t index;
  if ((JS_ClassIs(object, "Array") || JS_ClassIs(object, "Arguments")) && JS_IsDigitName(name, &index)) {
    CObjectBase* store = JS_ArrayStore(object);
    if (!store || !store->m_slots || index >= store->m_slotCount ||
        (JS_ClassIs(object, "Array") && index >= JS_ArrayLength(object))) {
      JS_SetBool(*out, false);
      return;
    }
    SValue& cell = store->m_slots[index];
    if (ElementStays(object, cell)) {
      if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
      JS_SetBool(*out, false);
      return;
    }
    if (SValue_NeedsRelease(cell)) SValue_Free(cell);
    // A deleted element becomes undefined and the length stays the same, whereas a deleted named
    // property below becomes unset and so counts as absent.
    JS_SetUndefined(cell);
    JS_SetBool(*out, true);
    return;
  }
  SValue* cell = JS_FindOwnCell(object, JS_NameId(object, name, false));
  if (!cell || SValue_Kind(*cell) == VALUE_UNSET) {
    JS_SetBool(*out, true);
    return;
  }
  if (!(cell->flags & JS_CONFIGURABLE)) {
    if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    JS_SetBool(*out, false);
    return;
  }
  if (SValue_NeedsRelease(*cell)) SValue_Free(*cell);
  JS_SetUnset(*cell);
  JS_SetBool(*out, true);
}

// Returns 1 when the property now is as asked and 0 or 2 on refusal. A strict caller gets 2 and
// must throw the TypeError itself; otherwise the refusal is silent.
int JS_DefaultPut(CObjectBase* object, const char* name, const SValue& descriptor, bool strict) {
  const int reject = strict ? 2 : 0;
  CGCOwnerHold hold(object);
  SValue current;
  JS_GetOwnProperty(object, &current, name);
  uint32_t ck = SValue_Kind(current);
  uint32_t f = descriptor.flags;
  // A cell that holds undefined is treated like a missing one: it takes the new value and flags
  // without further checks, as long as the object is extensible.
  if (ck == VALUE_UNSET || ck == VALUE_UNDEFINED) {
    if (!object->IsExtensible()) return reject;
    JS_StoreByName(object, name, descriptor, f);
    return 1;
  }
  // Defining what is already there succeeds even on a frozen property, so this comes before the
  // refusals.
  if (SValue_Kind(descriptor) != VALUE_UNSET && SameValueAndFlags(current, descriptor)) return 1;
  uint32_t cf = current.flags;
  // Configurable cannot be regained once lost. Clearing it passes this test, which is what lets
  // Restrict seal and freeze through this function.
  if ((!(cf & JS_CONFIGURABLE) && (f & JS_CONFIGURABLE)) || ((f & JS_ENUMERABLE) && !(cf & JS_ENUMERABLE)))
    return reject;
  bool currentAccessor = IsAccessorObject(current), newAccessor = IsAccessorObject(descriptor);
  if (currentAccessor != newAccessor) {
    // Turning a data property into an accessor, or back, needs a configurable property. Enumerable
    // and configurable then survive only if both the old flags and the new ones have them.
    if (!(cf & JS_CONFIGURABLE)) return reject;
    f = (f & ~uint32_t(JS_ENUMERABLE | JS_CONFIGURABLE)) | (f & cf & (JS_ENUMERABLE | JS_CONFIGURABLE));
  } else if (currentAccessor) {
    // Both accessors: one that cannot be configured keeps its halves.
    if (!(cf & JS_CONFIGURABLE) && (AccessorHalf(current, 0) != AccessorHalf(descriptor, 0) ||
                                    AccessorHalf(current, 1) != AccessorHalf(descriptor, 1)))
      return reject;
  } else if (!(cf & (JS_CONFIGURABLE | JS_WRITABLE))) {
    // Here the property is neither configurable nor writable: defining a read-only 1 over a 1 goes
    // through, while a 2, or the same 1 made writable, is refused.
    if ((f & JS_WRITABLE) || ck != SValue_Kind(descriptor)) return reject;
    if (!EqualValues(current, descriptor)) return reject;
  }
  JS_StoreByName(object, name, descriptor, f);
  return 1;
}

void JS_GetOwnProperty(CObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(*out);
  if (TGetOwnHook hook = GetOwnOf(object)) hook(object, out, name);
}

void JS_DeleteProperty(CObjectBase* object, SValue* out, const char* name, bool strict) {
  if (TDeleteHook hook = DeleteOf(object)) hook(object, out, name, strict);
  else JS_SetBool(*out, true);
}

int JS_DefineOwnProperty(CObjectBase* object, const char* name, const SValue& value, bool strict) {
  if (TPutHook hook = PutOf(object)) return hook(object, name, value, strict);
  return JS_DefaultPut(object, name, value, strict);
}

// Unlike JS_GetProperty, this hands back the stored value as it is: an accessor is returned
// without being run, and the answer is borrowed.
void JS_GetOwnByPrototypeOps(CObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(*out);
  for (CObjectBase* o = object; o; o = o->m_pPrototype) {
    TGetOwnHook hook = GetOwnOf(o);
    if (!hook) break;
    hook(o, out, name);
    if (SValue_Kind(*out) != VALUE_UNSET) return;
  }
}

// ---------------------------------------------------------------- descriptors

int JS_ToPropertyDescriptor(SValue& out, const SValue& value) {
  // Code 1 means not a valid descriptor, and the caller throws. On success out is the property to
  // store: {value: 5, writable: true} becomes the number 5 with just the writable flag, as
  // attributes that are left out stay off.
  if (!JS_IsObjectValue(value)) return 1;
  CObjectBase* object = value.pObj;
  JS_SetUndefined(out);
  uint32_t flags = 0;
  bool data = false;
  SValue field;
  JS_GetOwnByPrototypeOps(object, &field, "value");
  if (SValue_Kind(field) != VALUE_UNSET) {
    SValue_Copy(out, field);
    data = true;
  }
  JS_GetOwnByPrototypeOps(object, &field, "enumerable");
  if (SValue_Kind(field) != VALUE_UNSET && JS_ToBoolean(field)) flags |= JS_ENUMERABLE;
  JS_GetOwnByPrototypeOps(object, &field, "configurable");
  if (SValue_Kind(field) != VALUE_UNSET && JS_ToBoolean(field)) flags |= JS_CONFIGURABLE;
  JS_GetOwnByPrototypeOps(object, &field, "writable");
  if (SValue_Kind(field) != VALUE_UNSET) {
    data = true;
    if (JS_ToBoolean(field)) flags |= JS_WRITABLE;
  }
  CObjectBase* accessor = nullptr;
  for (int32_t half = 0; half < 2; ++half) {
    JS_GetOwnByPrototypeOps(object, &field, half == 0 ? "get" : "set");
    uint32_t k = SValue_Kind(field);
    if (k == VALUE_UNSET) continue;
    bool callable = JS_IsCallable(field);
    // A descriptor is either data or accessor, so get or set next to value or writable is refused.
    // A half given as undefined is accepted and stored as missing, but another value that cannot
    // be called is not.
    if ((!callable && k != VALUE_UNDEFINED) || data) {
      SValue_Clear(out);
      return 1;
    }
    if (!accessor) {
      accessor = CObjectBase::Alloc(2, VALUE_UNSET, false);
      accessor->m_kind = OBJECT_KIND_ACCESSOR;
    }
    SetHalf(accessor, half, callable ? field.pObj : nullptr);
  }
  if (accessor) JS_SetObject(out, accessor);
  // The flags are written last so that nothing stored into out above, the copied value or the
  // accessor, can replace them.
  out.flags = flags;
  return 0;
}

void JS_FromPropertyDescriptor(SValue& out, const SValue& descriptor) {
  uint32_t k = SValue_Kind(descriptor);
  if (k == VALUE_UNSET || k == VALUE_UNDEFINED) {
    JS_SetUndefined(out);
    return;
  }
  CObjectBase* object = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  CGCOwnerHold hold(object);
  SValue v;
  auto put = [&](const char* name, const SValue& value) {
    SValue copy = value;
    // The copy still carries the flags of the property described; without this the descriptor
    // object's own "value" would be read-only whenever that property is.
    copy.flags = 7;
    JS_DefineOwnProperty(object, name, copy, false);
  };
  if (IsAccessorObject(descriptor)) {
    for (int32_t half = 0; half < 2; ++half) {
      JS_SetObject(v, AccessorHalf(descriptor, half));
      put(half == 0 ? "get" : "set", v);
    }
  } else {
    put("value", descriptor);
    JS_SetBool(v, (descriptor.flags & JS_WRITABLE) != 0);
    put("writable", v);
  }
  JS_SetBool(v, (descriptor.flags & JS_ENUMERABLE) != 0);
  put("enumerable", v);
  JS_SetBool(v, (descriptor.flags & JS_CONFIGURABLE) != 0);
  put("configurable", v);
  JS_SetObject(out, object);
}

CObjectBase* JS_CreateNativeFunctionAccessor(TBuiltinHandler getter, TBuiltinHandler setter) {
  CObjectBase* accessor = CObjectBase::Alloc(2, VALUE_UNSET, false);
  accessor->m_kind = OBJECT_KIND_ACCESSOR;
  CGCOwnerHold hold(accessor);
  SetHalf(accessor, 0, getter ? JS_NewFunctionObject(getter, 0) : nullptr);
  SetHalf(accessor, 1, setter ? JS_NewFunctionObject(setter, 0) : nullptr);
  return accessor;
}

// ---------------------------------------------------------------- [[Get]], [[CanPut]], [[Put]]

void JS_GetProperty(CObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(*out);
  for (CObjectBase* c = object; c; c = c->m_pPrototype) {
    TGetOwnHook hook = GetOwnOf(c);
    if (!hook) return;
    SValue own;
    JS_SetUnset(own);
    hook(c, &own, name);
    if (SValue_Kind(own) == VALUE_UNSET) continue;
    if (IsAccessorObject(own)) {
      if (AccessorHalf(own, 0)) {
        // The getter runs with the object that was asked as this, not the prototype it was found
        // on.
        JS_CallGetter(object, out, &own);
      } else {
        // A missing getter ends the search with undefined; prototypes further up are not asked.
        JS_SetUndefined(*out);
      }
      return;
    }
    out->kind = VALUE_UNDEFINED;
    // The copy gives the caller a reference of its own to clear, unlike the borrowed answer of the
    // get-own functions.
    SValue_Copy(*out, own);
    return;
  }
}

bool JS_CanPut(CObjectBase* object, const char* name) {
  SValue own;
  JS_GetOwnProperty(object, &own, name);
  uint32_t k = SValue_Kind(own);
  if (k != VALUE_UNSET && k != VALUE_UNDEFINED) {
    if (IsAccessorObject(own)) return AccessorHalf(own, 1) != nullptr;
    return (own.flags & JS_WRITABLE) != 0;
  }
  if (!object->m_pPrototype) return object->IsExtensible();
  for (CObjectBase* c = object; c; c = c->m_pPrototype) {
    SValue p;
    JS_GetOwnProperty(c, &p, name);
    uint32_t pk = SValue_Kind(p);
    if (pk == VALUE_UNSET) continue;
    // A setter along the chain takes the assignment, however closed the
    // object is; one without a setter leaves it to the object.
    if (IsAccessorObject(p)) return AccessorHalf(p, 1) != nullptr || object->IsExtensible();
    if (pk == VALUE_UNDEFINED) return object->IsExtensible();
    // An inherited read-only property also blocks the assignment, even though the object has no
    // property of that name.
    return (p.flags & JS_WRITABLE) != 0;
  }
  return object->IsExtensible();
}

int JS_PutProperty(CObjectBase* object, const SValue& value, const char* name, bool strict) {
  if (!object) return 0;
  if (!JS_CanPut(object, name)) {
    if (strict) JS_ThrowTypeError("NoMessage");
    return 0;
  }
  SValue own;
  JS_GetOwnProperty(object, &own, name);
  // With no own data property, the nearest property along the chain decides: an accessor takes the
  // assignment and no property is made, while a data property is shadowed by a new own one.
  if (SValue_Kind(own) == VALUE_UNSET || IsAccessorObject(own)) {
    for (CObjectBase* c = object; c; c = c->m_pPrototype) {
      SValue p;
      JS_GetOwnProperty(c, &p, name);
      if (SValue_Kind(p) == VALUE_UNSET) continue;
      if (IsAccessorObject(p)) {
        if (AccessorHalf(p, 1)) JS_CallSetter(object, &value, &p);
        return 1;
      }
      break;
    }
    SValue copy = value;
    copy.flags = 7;
    return JS_DefineOwnProperty(object, name, copy, strict);
  }
  SValue copy = value;
  copy.flags = own.flags;
  if (JS_ClassIs(object, "Array")) return JS_PutArrayElementByName(object, copy, name);
  if (JS_ClassIs(object, "Arguments")) return JS_PutArgumentByName(object, copy, name);
  return JS_DefineOwnProperty(object, name, copy, strict);
}

int JS_GetByKey(const SValue& objectValue, const SValue& key, SValue& out) {
  // Returns 1 when out was answered and 0 when it was left untouched. Apart from arrays, only an
  // own property with a string key is served, without the prototype chain.
  if (!JS_IsObjectValue(objectValue)) return 0;
  CObjectBase* object = objectValue.pObj;
  if (!JS_ClassIs(object, "Array")) {
    if (SValue_Kind(key) != VALUE_STRING) return 0;
    int32_t id = JS_NameId(object, JS_TextOf(key), false);
    if (id < 0) return 0;
    SValue* cell = JS_FindOwnCell(object, id);
    out.kind = VALUE_UNDEFINED;
    if (cell) SValue_Copy(out, *cell);
    else JS_SetUnset(out);
    return 1;
  }
  uint32_t kk = SValue_Kind(key);
  if (kk == VALUE_UNDEFINED) {
    JS_SetUndefined(out);
    return 1;
  }
  int64_t index;
  if (kk == VALUE_REAL) {
    index = JS_IndexOf(key);
  } else {
    SValue copy = key;
    index = SValue_ToInt32(copy);
  }
  CObjectBase* store = JS_ArrayStore(object);
  if (!store || index < 0 || uint64_t(index) >= JS_ArrayLength(object) || !store->m_slots) {
    JS_SetUndefined(out);
    return 1;
  }
  out.kind = VALUE_UNDEFINED;
  SValue_Copy(out, store->m_slots[index]);
  return 1;
}

// ---------------------------------------------------------------- arrays

bool JS_IsDigitName(const char* name, uint64_t* index) {
  if (!name || !*name) return false;
  uint64_t value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // The value stops growing once it reaches 2^40, so a very long run of digits cannot wrap round
    // to a small index; it stays above the limits callers test against. Leading zeros are
    // accepted: "007" gives 7.
    if (value < (uint64_t(1) << 40)) value = value * 10 + uint64_t(*p - '0');
  }
  if (index) *index = value;
  return true;
}

bool JS_IsArray(const CObjectBase* object) { return JS_ClassIs(object, "Array"); }

CObjectBase* JS_ArrayStore(const CObjectBase* array) {
  if (!array) return nullptr;
  // Cell 1 is where JS_CreateArray puts the store. Null comes back when the cell is missing or
  // holds no object, so callers test for it.
  SValue* cell = JS_FindOwnCell(const_cast<CObjectBase*>(array), 1);
  return cell && JS_IsObjectValue(*cell) ? cell->pObj : nullptr;
}

uint32_t JS_ArrayLength(const CObjectBase* array) {
  CObjectBase* store = JS_ArrayStore(array);
  return store ? store->m_slotCount : 0;
}

namespace {

// Element stores keep their length in m_slotCount and their capacity in
// m_slotCapacity.
void ResizeStore(CObjectBase* store, uint32_t capacity, uint32_t fillKind) {
  // Changes the capacity only; the caller has to set m_slotCount so that it does not exceed it.
  uint32_t old = store->m_slots ? store->m_slotCapacity : 0;
  if (capacity == old) return;
  if (capacity < old) {
    // Cells about to be cut off are released first, as the reallocation would drop them without
    // letting go of what they own.
    for (uint32_t i = capacity; i < old; ++i)
      if (SValue_NeedsRelease(store->m_slots[i])) SValue_Free(store->m_slots[i]);
  }
  if (capacity == 0) {
    MemoryManager::Free(store->m_slots);
    store->m_slots = nullptr;
  } else {
    store->m_slots = static_cast<SValue*>(
        MemoryManager::ReAlloc(store->m_slots, uint64_t(capacity) * sizeof(SValue), __FILE__, __LINE__));
    // Reallocated memory comes uninitialised, so new cells get a kind before anything can read or
    // release them.
    for (uint32_t i = old; i < capacity; ++i) {
      store->m_slots[i].v64 = 0;
      store->m_slots[i].flags = 0;
      store->m_slots[i].kind = fillKind;
    }
  }
  store->m_slotCapacity = capacity;
}

CObjectBase* NewStore(uint32_t capacity) {
  CObjectBase* store = CObjectBase::Alloc(0, VALUE_UNSET, false);
  store->m_slotCount = 0;
  store->m_slotCapacity = 0;
  ResizeStore(store, capacity, VALUE_UNSET);
  return store;
}

}  // namespace

void JS_CreateArray(SValue& out, uint32_t capacity) {
  if (capacity > JS_ARRAY_MAX_LENGTH) capacity = JS_ARRAY_MAX_LENGTH;
  CObjectBase* array = CObjectBase::Alloc(2, VALUE_UNSET, false);
  array->m_pClassName = "Array";
  array->m_pPrototype = JS_Runtime.arrayPrototype;
  array->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  static const SObjectOperations arrayOperations = {JS_ArrayGetOwn, JS_DefaultDelete, JS_ArrayDefine};
  array->m_pOperations = &arrayOperations;
  JS_SetObject(out, array);
  // Several more objects are allocated below, and a collection during one of them must not take
  // the array.
  CGCOwnerHold hold(array);
  SValue v;
  JS_SetObject(v, NewStore(capacity));
  JS_StoreById(array, 1, v, 0);
  CObjectBase* holder = CObjectBase::Alloc(0, VALUE_UNSET, false);
  holder->m_pPrototype = JS_Runtime.objectPrototype;
  JS_SetDefaultOperations(holder);
  JS_AddObjectProperty(holder, "constructor", array, 6);
  JS_SetObject(v, holder);
  JS_StoreById(array, 0, v, 0);
  // "length" is an accessor here, so that an assignment to it reaches JS_ArrayLengthSetter and
  // resizes the store.
  JS_SetObject(v, JS_CreateNativeFunctionAccessor(JS_ArrayLengthGetter, JS_ArrayLengthSetter));
  JS_StoreByName(array, "length", v, 6);
}

// Returns 1 when stored and 0 when not. It does not look for a frozen element; JS_ArrayDefine or
// JS_CanPut has to refuse that beforehand.
int ArrayStore_SetElement(CObjectBase* store, uint32_t index, const SValue& value) {
  if (!store) return 0;
  if (index >= JS_ARRAY_MAX_LENGTH) {
    JS_ThrowRangeError("Invalid array length");
    return 0;
  }
  uint32_t capacity = store->m_slots ? store->m_slotCapacity : 0;
  if (index >= capacity) {
    // Growing by half keeps repeated appends cheap: capacity 10 with index 10 gives 15. A far
    // index takes just what it needs, so index 40 gives 41, and an empty store with index 0 gives
    // 1.
    uint64_t grown = uint64_t(capacity) * 3 / 2;
    uint64_t wanted = grown > index ? grown : uint64_t(index) + 1;
    if (wanted > JS_ARRAY_MAX_LENGTH) wanted = JS_ARRAY_MAX_LENGTH;
    ResizeStore(store, uint32_t(wanted), VALUE_UNSET);
  }
  if (index >= store->m_slotCount) {
    // Writing index 5 at length 2 turns cells 2, 3 and 4 from unset into undefined before the
    // length becomes 6.
    for (uint32_t i = store->m_slotCount; i < index; ++i)
      if (SValue_Kind(store->m_slots[i]) == VALUE_UNSET) JS_SetUndefined(store->m_slots[i]);
    store->m_slotCount = index + 1;
  }
  SValue copy{};
  copy.kind = VALUE_UNDEFINED;
  // Copied before the old cell is released, because the value may be kept alive by that very
  // element.
  SValue_Copy(copy, value);
  SValue& cell = store->m_slots[index];
  // An element that a seal made non-configurable stays so when rewritten.
  const bool sealed = (cell.flags & (JS_WRITABLE | JS_CONFIGURABLE)) == JS_WRITABLE;
  if (SValue_NeedsRelease(cell)) SValue_Free(cell);
  cell = copy;
  cell.flags = sealed ? JS_WRITABLE : JS_WRITABLE | JS_CONFIGURABLE;
  if (SValue_Kind(copy) == VALUE_OBJECT) GC_WriteBarrier(store, copy.pObj);
  return 1;
}

void JS_ArrayLengthGetter(SValue& result, CGameInstance* self, CGameInstance*, int, SValue*) {
  auto* object = reinterpret_cast<CObjectBase*>(self);
  JS_SetReal(result, JS_IsArray(object) ? double(JS_ArrayLength(object)) : 0.0);
}

void JS_ArrayLengthSetter(SValue&, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  auto* object = reinterpret_cast<CObjectBase*>(self);
  CObjectBase* store = JS_IsArray(object) ? JS_ArrayStore(object) : nullptr;
  if (!store || argc < 1) return;
  // A frozen array's "length" is read-only (its cell lost the writable bit).
  SValue* lengthCell = JS_FindOwnCell(object, JS_NameId(object, "length", false));
  if (lengthCell && !(lengthCell->flags & JS_WRITABLE)) return;
  SValue n{};
  if (JS_ToUint32(n, args[0]) != 0) return;
  double length = n.val;
  if (length > JS_ARRAY_MAX_LENGTH) {
    JS_ThrowRangeError("Invalid array length");
    return;
  }
  uint32_t newLength = uint32_t(length);
  // The elements go from the end down; one that cannot be deleted stops the
  // length just above it.
  if (!object->IsExtensible() && store->m_slots) {
    for (uint32_t i = store->m_slotCount; i > newLength; --i) {
      if (ElementStays(object, store->m_slots[i - 1])) {
        // With length 5, a requested 1 and a fixed element at index 2, the loop passes 4 and 3 and
        // stops at i = 3, so the length becomes 3.
        newLength = i;
        break;
      }
    }
  }
  uint32_t capacity = store->m_slots ? store->m_slotCapacity : 0;
  if (newLength < capacity) {
    ResizeStore(store, newLength, VALUE_UNSET);
  } else if (newLength > capacity) {
    // New cells are undefined here, not unset, because they lie within the new length at once.
    ResizeStore(store, newLength, VALUE_UNDEFINED);
  }
  store->m_slotCount = newLength;
}

void JS_ArrayGetOwn(CObjectBase* object, SValue* out, const char* name) {
  uint64_t index;
  if (JS_IsDigitName(name, &index)) {
    JS_SetUnset(*out);
    if (index >= JS_ArrayLength(object)) return;  // beyond the length: not an own property
    CObjectBase* store = JS_ArrayStore(object);
    if (store && store->m_slots) *out = store->m_slots[index];
    return;
  }
  JS_DefaultGetOwn(object, out, name);
}

int JS_ArrayDefine(CObjectBase* object, const char* name, const SValue& value, bool strict) {
  uint64_t index;
  if (JS_IsDigitName(name, &index) && index <= 0x7FFFFFFFu) {
    // A sealed or frozen array takes no new element, and a frozen one
    // keeps the values of its read-only elements.
    SValue current;
    JS_ArrayGetOwn(object, &current, name);
    const uint32_t ck = SValue_Kind(current);
    if (ck == VALUE_UNSET || ck == VALUE_UNDEFINED) {
      if (!object->IsExtensible()) return strict ? 2 : 0;
    } else if (!object->IsExtensible() && !(current.flags & (JS_WRITABLE | JS_CONFIGURABLE))) {
      return SameValueAndFlags(current, value) ? 1 : (strict ? 2 : 0);
    }
    return ArrayStore_SetElement(JS_ArrayStore(object), uint32_t(index), value) ? 1 : (strict ? 2 : 0);
  }
  return JS_DefaultPut(object, name, value, strict);
}

int JS_PutArrayElementByName(CObjectBase* array, const SValue& value, const char* name) {
  uint64_t index;
  if (JS_IsDigitName(name, &index) && index <= 0x7FFFFFFFu) {
    // Goes to the store without the checks of JS_ArrayDefine, because JS_PutProperty has asked
    // JS_CanPut before it gets here.
    return ArrayStore_SetElement(JS_ArrayStore(array), uint32_t(index), value);
  }
  return JS_DefineOwnProperty(array, name, value, false);
}

// ---------------------------------------------------------------- arguments and strings

void JS_ArgumentsGetOwn(CObjectBase* object, SValue* out, const char* name) {
  uint64_t index;
  CObjectBase* store = JS_ArrayStore(object);
  if (JS_IsDigitName(name, &index) && store && store->m_slots && index < store->m_slotCount) {
    *out = store->m_slots[index];
    return;
  }
  JS_DefaultGetOwn(object, out, name);
}

int JS_PutArgumentByName(CObjectBase* arguments, const SValue& value, const char* name) {
  uint64_t index;
  CObjectBase* store = JS_ArrayStore(arguments);
  // Only an argument that was passed is replaced; an index past the stored ones is defined by
  // name, so the store does not grow.
  if (JS_IsDigitName(name, &index) && store && store->m_slots && index < store->m_slotCount) {
    SValue copy{};
    copy.kind = VALUE_UNDEFINED;
    SValue_Copy(copy, value);
    SValue& cell = store->m_slots[index];
    if (SValue_NeedsRelease(cell)) SValue_Free(cell);
    cell = copy;
    return 1;
  }
  return JS_DefineOwnProperty(arguments, name, value, false);
}

namespace {

// Decodes one UTF-8 code point (at most 4 bytes; bad bytes read as themselves).
uint32_t NextCodePoint(const unsigned char*& p) {
  // The lead byte sets how many bytes may follow and its length bits are masked off: F0 9F 98 80
  // keeps 0 from the first byte and adds six bits from each of the others, giving 0x1F600.
  uint32_t c = *p++;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra) c &= 0x3F >> extra;
  for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
  return c;
}

// Writes at most three bytes and no terminator, so c must be at most 0xFFFF. Callers pass single
// UTF-16 units, and a lone surrogate is encoded as three bytes as well; the returned count is
// where they put the terminator.
int EncodeUtf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = char(0xE0 | (c >> 12));
  out[1] = char(0x80 | ((c >> 6) & 0x3F));
  out[2] = char(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace

int32_t JS_Utf16Length(const char* text) {
  int32_t n = 0;
  for (auto* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) n += NextCodePoint(p) > 0xFFFF ? 2 : 1;
  return n;
}

bool JS_Utf16CharAt(const char* text, int32_t k, char out[8]) {
  int32_t n = 0;
  for (auto* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) {
    uint32_t c = NextCodePoint(p);
    if (c > 0xFFFF) {
      // A code point above 0xFFFF counts as two units: for 0x1F600 v is 0xF600, which gives D83D
      // and DE00. k may pick either half.
      uint32_t v = c - 0x10000;
      uint32_t units[2] = {0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)};
      for (uint32_t u : units) {
        if (n++ == k) {
          out[EncodeUtf8(u, out)] = '\0';
          return true;
        }
      }
    } else if (n++ == k) {
      out[EncodeUtf8(c, out)] = '\0';
      return true;
    }
  }
  return false;
}

void JS_Utf16Units(const char* text, std::u16string& out) {
  out.clear();
  for (auto* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) {
    uint32_t c = NextCodePoint(p);
    if (c > 0xFFFF) {
      uint32_t v = c - 0x10000;
      out.push_back(char16_t(0xD800 + (v >> 10)));
      out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
}

namespace {

// A String wrapper's UTF-16 copy (the one it owns), or null.
SUtf16Text* WrapperUnits(CObjectBase* object) {
  SValue* cell = JS_FindOwnCell(object, JS_NameId(object, "[[PrimitiveValue_UTF16]]", false));
  // The owned flag is checked before the cast, since only an owned pointer refers to an
  // SValueOwned; the dynamic_cast then gives null if it is some other owned object.
  if (!cell || SValue_Kind(*cell) != VALUE_PTR || !cell->ptr || !(cell->flags & JS_OWNED_POINTER)) return nullptr;
  return dynamic_cast<SUtf16Text*>(static_cast<SValueOwned*>(cell->ptr));
}

// The code unit at k of a String wrapper's text, from its UTF-16 copy
// (without one, by a walk over the text).
bool WrapperCharAt(CObjectBase* object, const char* text, int32_t k, char out[8]) {
  if (const SUtf16Text* copy = WrapperUnits(object)) {
    if (k < 0 || size_t(k) >= copy->text.size()) return false;
    out[EncodeUtf8(copy->text[size_t(k)], out)] = '\0';
    return true;
  }
  return JS_Utf16CharAt(text, k, out);
}

}  // namespace

void JS_StringListIndexes(CObjectBase* object) {
  if (!object || !object->m_pOperations || object->m_pOperations->getOwn != JS_StringGetOwn) return;
  SUtf16Text* copy = WrapperUnits(object);
  if (!copy || copy->indexesListed) return;
  copy->indexesListed = true;
  SValue undefined;
  JS_SetUndefined(undefined);
  // Listing "abc" makes cells named 0, 1 and 2 that hold undefined; JS_StringGetOwn puts the
  // character in when one is first read.
  for (size_t i = 0; i < copy->text.size(); ++i) {
    char name[24];  // the digits of any size_t
    std::snprintf(name, sizeof name, "%zu", i);
    int32_t id = JS_NameId(object, name, true);
    if (!JS_FindOwnCell(object, id)) JS_StoreById(object, id, undefined, 7);  // a character read keeps its own
  }
}

void JS_StringGetOwn(CObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(*out);
  SValue* cell = JS_FindOwnCell(object, JS_NameId(object, name, true));
  // An undefined cell may be one of the placeholders, so it does not count as an answer and the
  // character is looked up below.
  if (cell && SValue_Kind(*cell) != VALUE_UNSET && SValue_Kind(*cell) != VALUE_UNDEFINED) {
    *out = *cell;
    return;
  }
  SValue nameValue, number{}, text{};
  SValue_InitString(nameValue, name);
  JS_ToNumber(number, nameValue);
  // A name is an index only if its number, written out again, gives the same text: "1" does, while
  // "01", "-1" and "1.5" all come back as "1" and are refused.
  double d = std::fabs(std::trunc(number.val));
  SValue_Free(nameValue);
  if (!std::isfinite(d) || d > 2147483647.0) return;
  int32_t k = int32_t(d);
  JS_SetReal(number, double(k));
  number.kind = VALUE_REAL;
  JS_ToString(text, number);
  bool same = std::strcmp(JS_TextOf(text), name) == 0;
  SValue_Free(text);
  if (!same) return;
  SValue* primitive = JS_FindOwnCell(object, JS_NameId(object, "[[PrimitiveValue]]", true));
  const char* s = primitive && SValue_Kind(*primitive) == VALUE_STRING ? JS_TextOf(*primitive) : "";
  char unit[8];
  if (WrapperCharAt(object, s, k, unit)) {
    // The character's placeholder cell (made now when the indexes were not
    // listed yet) keeps it, so the value the caller gets (without a
    // reference, as every get-own answers) stays owned.
    SValue* placeholder = JS_OwnCell(object, JS_NameId(object, name, true));
    SValue character;
    SValue_InitString(character, unit);
    if (placeholder) {
      if (SValue_NeedsRelease(*placeholder)) SValue_Free(*placeholder);
      *placeholder = character;
      // Enumerable alone leaves the character read-only and fixed, so assignments to it are
      // refused.
      placeholder->flags = JS_ENUMERABLE;
      *out = *placeholder;
    } else {
      SValue_Free(character);
      JS_SetUndefined(*out);
    }
  } else {
    JS_SetUndefined(*out);
  }
}

// ---------------------------------------------------------------- members by key

namespace {

bool KeyText(const SValue& key, SValue& text) {
  JS_SetUnset(text);
  return JS_ToString(text, key) == 0 && SValue_Kind(text) == VALUE_STRING;
}

}  // namespace

void JS_GetMemberByKey(const SValue& object, const SValue& key, SValue& out) {
  JS_SetUnset(out);
  if (!JS_IsObjectValue(object)) return;
  uint32_t k = SValue_Kind(key);
  // Number keys on an array go straight to the element, so arr[1] makes no string; arr["length"]
  // and other objects go by name, with prototypes and getters.
  if (JS_IsArray(object.pObj) && (JS_IsNumberKind(k) || k == VALUE_UNDEFINED)) {
    JS_GetByKey(object, key, out);
  } else {
    SValue text;
    if (!KeyText(key, text)) return;
    JS_GetProperty(object.pObj, &out, JS_TextOf(text));
    SValue_Clear(text);
  }
  if (SValue_Kind(out) == VALUE_UNSET) JS_SetUndefined(out);
}

void JS_PutMemberByKey(const SValue& object, const SValue& key, const SValue& value) {
  if (!JS_IsObjectValue(object)) return;
  SValue text;
  if (!KeyText(key, text)) return;
  {
    // A setter may run script code that drops the last reference to the object, so it is held
    // through the call.
    CGCOwnerHold hold(object.pObj);
    JS_PutProperty(object.pObj, value, JS_TextOf(text), false);
  }
  SValue_Clear(text);
}

// The name comes from the key, or from the slot id when key is null. The delete is not strict, so
// a refusal just gives false.
bool JS_DeleteMember(const SValue& object, const SValue* key, int32_t slot) {
  if (!JS_IsObjectValue(object)) return false;
  SValue text;
  JS_SetUnset(text);
  const char* name = nullptr;
  if (key) {
    if (!KeyText(*key, text)) return false;
    name = JS_TextOf(text);
  } else {
    name = JS_NameOfId(slot);
  }
  if (!name) return false;
  SValue out;
  JS_SetBool(out, false);
  JS_DeleteProperty(object.pObj, &out, name, false);
  SValue_Clear(text);
  return SValue_Kind(out) == VALUE_BOOL && out.val != 0;
}
