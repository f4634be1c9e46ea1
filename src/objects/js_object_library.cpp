// The Object constructor, its statics, the Object prototype's methods and
// the Function prototype's apply, call, bind and toString; also the helpers
// every library file shares.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_library.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

// ---------------------------------------------------------------- shared helpers

const SValue& JS_Arg(int argc, const SValue* args, int i) {
  // One shared undefined value stands in for a missing argument, so callers can read index i
  // without checking argc: with argc 1, asking for index 1 yields it. It is static because the
  // function returns a reference, which must outlive the call.
  static const SValue kUndefined{{0}, 0, VALUE_UNDEFINED};
  return i < argc && args ? args[i] : kUndefined;
}

void JS_ResultString(SValue& result, const char* text, size_t length) {
  // The text is copied before the result is cleared, because it may point into the string that the
  // result itself holds. The copy also supplies a terminator, since text is a range of the given
  // length and SValue_InitString receives no length.
  std::string copy(text, length);
  SValue_Clear(result);
  SValue_InitString(result, copy.c_str());
}

void JS_ResultString(SValue& result, const std::string& text) {
  SValue_Clear(result);
  SValue_InitString(result, text.c_str());
}

void JS_ResultReal(SValue& result, double d) {
  SValue_Clear(result);
  JS_SetReal(result, d);
}

void JS_ResultBool(SValue& result, bool b) {
  SValue_Clear(result);
  JS_SetBool(result, b);
}

void JS_ResultObject(SValue& result, CObjectBase* object) {
  SValue_Clear(result);
  JS_SetObject(result, object);
}

int JS_ToIntegerArg(const SValue& value, double& out) {
  SValue n;
  JS_SetReal(n, 0);
  int r = JS_ToNumber(n, value);
  if (r != 0) {
    if (r == 1) JS_ThrowTypeError("NoMessage");
    return r;
  }
  double d = n.val;
  // NaN becomes 0 and the infinities pass through, so a caller still has to clamp before casting
  // to an integer type. Other values are cut toward zero: -2.7 gives -2.
  out = std::isnan(d) ? 0.0 : std::isinf(d) ? d : std::trunc(d);
  return 0;
}

// On failure out is cleared again, so a caller has a string to release only after a 0. Nothing is
// thrown here; callers turn code 1 into their own TypeError.
int JS_ToStringValue(SValue& out, const SValue& value) {
  JS_SetUnset(out);
  int r = JS_ToString(out, value);
  if (r != 0) SValue_Clear(out);
  return r;
}

CFunctionObject* JS_FunctionOf(const SValue& value) {
  if (SValue_Kind(value) != VALUE_OBJECT || !value.pObj || value.pObj->m_kind != OBJECT_KIND_FUNCTION) return nullptr;
  return static_cast<CFunctionObject*>(value.pObj);
}

uint32_t JS_LengthOf(CObjectBase* object) {
  // An array's length is read from its element store, which skips the "length" accessor. Other
  // objects are asked by name, which may run a getter, and a length that is missing or will not
  // convert counts as 0.
  if (JS_ClassIs(object, "Array")) return JS_ArrayLength(object);
  SValue length;
  JS_GetProperty(object, &length, "length");
  SValue n;
  JS_SetReal(n, 0);
  uint32_t count = 0;
  if (SValue_Kind(length) != VALUE_UNSET && JS_ToUint32(n, length) == 0) count = uint32_t(n.val);
  SValue_Clear(length);
  return count;
}

bool JS_HasIndex(CObjectBase* object, uint32_t index) {
  if (JS_ClassIs(object, "Array")) {
    // Fast path for an element that is present. An empty slot does not settle the question, since
    // the lookup by name below also walks the prototype chain, where an inherited element counts.
    CObjectBase* store = JS_ArrayStore(object);
    if (store && store->m_slots && index < store->m_slotCount && SValue_Kind(store->m_slots[index]) != VALUE_UNSET)
      return true;
  }
  char name[16];
  std::snprintf(name, sizeof name, "%u", index);
  SValue own;
  JS_GetOwnByPrototypeOps(object, &own, name);
  return SValue_Kind(own) != VALUE_UNSET;
}

// Chooses the this object for apply, call and bind. No argument, an object value with a null
// pointer, or a value that will not convert gives the global object; a primitive that converts
// gives its wrapper.
CObjectBase* JS_ThisFromArgument(int argc, const SValue* args) {
  if (argc < 1) return GlobalObject;
  const SValue& a = args[0];
  switch (SValue_Kind(a)) {
    case VALUE_OBJECT: return a.pObj ? a.pObj : GlobalObject;
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64: case VALUE_NULL:
    case VALUE_BOOL: {
      SValue object;
      JS_SetUnset(object);
      if (F_JS_ToObject(object, a) == 0 && JS_IsObjectValue(object)) return object.pObj;
      return GlobalObject;
    }
    default: return GlobalObject;
  }
}

namespace {

// Own property names of an object, in for-in order (mask 1: enumerable only).
std::vector<std::string> OwnNames(CObjectBase* object, uint32_t mask) {
  // The names are copied into strings before the caller acts on them, so Restrict or
  // DefineFromObject can change properties without disturbing a running iterator. Mask 0 lists the
  // non-enumerable names too.
  std::vector<std::string> names;
  SForInIterator it;
  JS_ForInIterator_Init(it, object, mask);
  SValue name;
  while (JS_ForInIterator_Next(it, name)) {
    names.emplace_back(JS_TextOf(name));
    SValue_Clear(name);
  }
  JS_ForInIterator_Free(it.sub);
  return names;
}

void NamesArray(SValue& result, const std::vector<std::string>& names) {
  SValue array;
  JS_CreateArray(array, uint32_t(names.size()));
  // Only this local refers to the new array while the strings are made, so it is held against
  // collection until the result takes it over.
  CGCOwnerHold hold(array.pObj);
  CObjectBase* store = JS_ArrayStore(array.pObj);
  for (size_t i = 0; i < names.size(); ++i) {
    SValue text;
    SValue_InitString(text, names[i].c_str());
    ArrayStore_SetElement(store, uint32_t(i), text);
    // ArrayStore_SetElement has just set writable and configurable on the cell, whatever flags the
    // value carried, so the final flags must be written after it.
    store->m_slots[i].flags = 7;
    SValue_Free(text);
  }
  SValue_Clear(result);
  result = array;
}

// The first argument as an object, or a TypeError (null allowed when asked).
CObjectBase* ObjectArgument(int argc, SValue* args, bool allowNull, bool* isNull = nullptr) {
  // A null return has two meanings when allowNull is set: an accepted null argument, reported
  // through isNull, or a TypeError already thrown. Callers that do not allow null just return on
  // it.
  const SValue& a = JS_Arg(argc, args, 0);
  if (JS_IsObjectValue(a)) return a.pObj;
  if (allowNull && SValue_Kind(a) == VALUE_NULL) {
    if (isNull) *isNull = true;
    return nullptr;
  }
  JS_ThrowTypeError("NoMessage");
  return nullptr;
}

// ToString of a property-name argument: 0 done (name set), else ended
// (an exception is pending or a TypeError was thrown).
int PropertyName(const SValue& key, SValue& name) {
  // After a 0 the caller owns name and must clear it on each of its exits; after another code
  // there is nothing to clear and nothing more to throw.
  int r = JS_ToStringValue(name, key);
  if (r == 1) JS_ThrowTypeError("Could not convert property name to a string");
  return r;
}

// The descriptor is held as a plain value that the vector does not release, so the list goes
// through FreeDescriptors on each way out of DefineFromObject.
struct SDescriptorEntry {
  std::string name;
  SValue descriptor;
};

void FreeDescriptors(std::vector<SDescriptorEntry>& list) {
  for (auto& e : list) SValue_Clear(e.descriptor);
  list.clear();
}

// defineProperties' work once Properties is known to be an object.
bool DefineFromObject(CObjectBase* target, CObjectBase* properties) {
  // Works in two passes: the descriptors are all converted first, and only then is the target
  // touched. A malformed descriptor therefore leaves the target as it was, whereas a refusal in
  // the second pass leaves the properties defined before it in place.
  std::vector<SDescriptorEntry> list;
  for (const std::string& name : OwnNames(properties, JS_ENUMERABLE)) {
    SValue value;
    JS_GetProperty(properties, &value, name.c_str());
    if (SValue_Kind(value) == VALUE_UNSET) continue;
    SValue descriptor;
    JS_SetUndefined(descriptor);
    int r = JS_ToPropertyDescriptor(descriptor, value);
    SValue_Clear(value);
    if (r != 0) {
      FreeDescriptors(list);
      JS_ThrowTypeError("NoMessage");
      return false;
    }
    list.push_back({name, descriptor});
  }
  for (auto& e : list) {
    if (JS_DefineOwnProperty(target, e.name.c_str(), e.descriptor, true) == 2) {
      FreeDescriptors(list);
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  FreeDescriptors(list);
  return true;
}

// Only a real object gets through. Null, undefined, a number or a string falls out of the switch,
// the last two after a console message, and ends in the TypeError below.
bool DefineProperties(CObjectBase* target, const SValue& properties) {
  switch (SValue_Kind(properties)) {
    case VALUE_OBJECT:
      if (properties.pObj) return DefineFromObject(target, properties.pObj);
      break;
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64:
      DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
      break;
    case VALUE_STRING:
      DebugConsole->Output("should be converting this to a String but they don't exist yet\n");
      break;
    case VALUE_UNDEFINED: case VALUE_NULL: break;
    default: VM_Error("unhandled type for F_JS_ToObject"); break;
  }
  JS_ThrowTypeError("NoMessage");
  return false;
}

// seal and freeze: clears bits on every own property, then extensibility.
// An array's elements keep their bits in the element store's slots, and its
// "length" (an accessor standing for a data property) loses the writable
// bit as a data property does, which its setter then obeys.
bool Restrict(CObjectBase* object, uint32_t clear) {
  const bool array = JS_IsArray(object);
  for (const std::string& name : OwnNames(object, 0)) {
    if (array && JS_IsDigitName(name.c_str(), nullptr)) continue;
    SValue own;
    JS_GetOwnProperty(object, &own, name.c_str());
    if (SValue_Kind(own) == VALUE_UNSET) continue;
    SValue copy = own;
    const bool accessor = JS_IsAccessorValue(own) && !(array && name == "length");
    // freeze passes configurable and writable, seal only configurable. For an accessor the
    // writable bit is masked out of clear first, so freezing takes just configurable from it.
    copy.flags &= ~(accessor ? (clear & ~uint32_t(JS_WRITABLE)) : clear);
    if (JS_DefaultPut(object, name.c_str(), copy, true) == 2) {
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  if (CObjectBase* store = array ? JS_ArrayStore(object) : nullptr) {
    for (uint32_t i = 0; store->m_slots && i < store->m_slotCount; ++i) store->m_slots[i].flags &= ~clear;
  }
  // Extensibility has to go last: JS_DefaultPut treats a property holding undefined as absent and
  // refuses it on an object that can no longer be extended.
  object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  return true;
}

// Serves as both getter and setter of a bound function's "caller" and "arguments", so reading or
// assigning either throws.
void ThrowingAccessorHalf(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { JS_ThrowTypeError("NoMessage"); }

}  // namespace

// ---------------------------------------------------------------- Function prototype

VANTOR_BUILTIN(JS_FunctionToString) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  if (!JS_ClassIs(o, "Function") || o->m_kind != OBJECT_KIND_FUNCTION) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  auto* f = static_cast<CFunctionObject*>(o);
  std::string text = "function ";
  if (f->m_pScript) {
    // A script named foo gives "function foo() {}"; a native function has no script, so its
    // handler's address stands where the name would be.
    text += f->m_pScript->name ? f->m_pScript->name : "";
  } else {
    char address[32];
    std::snprintf(address, sizeof address, "%p", reinterpret_cast<void*>(f->m_native));
    text += address;
  }
  JS_ResultString(result, text + "() {}");
}

namespace {

CFunctionObject* CallTarget(CGameInstance* self, const char* message) {
  CObjectBase* o = JS_SelfObject(self);
  if (!o || o->m_kind != OBJECT_KIND_FUNCTION) {
    JS_ThrowTypeError(message);
    return nullptr;
  }
  return static_cast<CFunctionObject*>(o);
}

void CallInto(SValue& result, CObjectBase* thisObject, CFunctionObject* f, int32_t argc, SValue* args) {
  SValue out;
  // A function that sets no value answers undefined. The call writes to this local, and the result
  // is cleared only once the call has returned, so its old value stays valid while script code
  // runs.
  JS_SetUndefined(out);
  CGCOwnerHold hold(f);
  JS_CallFunction(thisObject, &out, f, argc, args);
  SValue_Clear(result);
  result = out;
}

}  // namespace

VANTOR_BUILTIN(JS_FunctionApply) {
  (void)other;
  CFunctionObject* f = CallTarget(self, "Using Function.prototype.apply on a non-callable object");
  if (!f) return;
  CObjectBase* thisObject = JS_ThisFromArgument(argc, args);
  const SValue& list = JS_Arg(argc, args, 1);
  uint32_t k = SValue_Kind(list);
  if (k == VALUE_UNDEFINED || k == VALUE_NULL || k == VALUE_UNSET) {
    CallInto(result, thisObject, f, 0, nullptr);
    return;
  }
  if (!JS_IsObjectValue(list)) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  CObjectBase* source = list.pObj;
  SValue length;
  JS_GetProperty(source, &length, "length");
  double n = 0;
  if (SValue_Kind(length) != VALUE_UNSET) {
    SValue number;
    JS_SetReal(number, 0);
    // Only a positive length counts: 2.9 gives 2, while NaN, a negative length or one that fails
    // to convert leaves n at 0.
    if (JS_ToNumber(number, length) == 0 && number.val > 0) n = std::floor(number.val);
  }
  SValue_Clear(length);
  // Every argument is read and held at once: a list past the call's limit
  // is refused before any is read.
  if (n > JS_MAX_CALL_ARGUMENTS) {
    // An infinite length is refused here as well, before the cast to size_t below, which has no
    // defined result for infinity.
    JS_ThrowRangeError("Too many arguments in function call");
    return;
  }
  std::vector<SValue> values(static_cast<size_t>(n));
  for (size_t i = 0; i < values.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(i));
    JS_GetProperty(source, &values[i], name);
    if (SValue_Kind(values[i]) == VALUE_UNSET) JS_SetUndefined(values[i]);
  }
  CallInto(result, thisObject, f, int32_t(values.size()), values.data());
  for (SValue& v : values) SValue_Clear(v);
}

VANTOR_BUILTIN(JS_FunctionCall) {
  (void)other;
  CFunctionObject* f = CallTarget(self, "Using Function.prototype.call on a non-callable object");
  if (!f) return;
  CObjectBase* thisObject = JS_ThisFromArgument(argc, args);
  // The first argument was the this object, so the rest shift down by one: call(o, 1, 2) has argc
  // 3 and passes two arguments from args + 1. With argc 0 or 1 the function gets none.
  CallInto(result, thisObject, f, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

VANTOR_BUILTIN(JS_FunctionBind) {
  (void)other;
  CFunctionObject* target = CallTarget(self, "Using Function.prototype.bind on a non-callable object");
  if (!target) return;
  // The bound function is a function object in its own right that shares the target's script,
  // native handler, scope and construct hook. What sets it apart is stored on it: the this object,
  // the leading arguments and its own "length".
  auto* bound = JS_NewFunctionObject(target->m_native, 0);
  CGCOwnerHold hold(bound);
  bound->CopyProperties(target);
  bound->m_pScript = target->m_pScript;
  bound->m_native = target->m_native;
  SValue_Copy(bound->m_scope, target->m_scope);
  bound->m_constructHook = target->m_constructHook;
  bound->m_pPrototype = JS_Runtime.functionPrototype;
  bound->m_pClassName = "Function";
  bound->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  CObjectBase* thisObject = JS_ThisFromArgument(argc, args);
  JS_SetObject(bound->m_boundThis, thisObject);
  GC_WriteBarrier(bound, thisObject);
  int32_t extra = argc > 1 ? argc - 1 : 0;
  // "length": the target's less the bound arguments.
  SValue length;
  JS_GetOwnProperty(bound, &length, "length");
  int32_t l = 0;
  if (SValue_Kind(length) != VALUE_UNSET) {
    SValue copy = length;
    l = SValue_ToInt32(copy);
  }
  // The difference is floored at 0: a target of length 3 with two bound arguments reports 1, and a
  // target of length 1 with two reports 0.
  JS_AddRealProperty(bound, "length", l - extra > 0 ? l - extra : 0, 0);
  SValue bag;
  JS_CreateArray(bag, uint32_t(extra));
  CObjectBase* store = JS_ArrayStore(bag.pObj);
  for (int32_t i = 0; i < extra; ++i) ArrayStore_SetElement(store, uint32_t(i), args[i + 1]);
  JS_StoreByName(bound, "[[BoundArgs]]", bag, 0);
  SValue accessor;
  JS_SetObject(accessor, JS_CreateNativeFunctionAccessor(ThrowingAccessorHalf, ThrowingAccessorHalf));
  JS_StoreByName(bound, "caller", accessor, 0);
  JS_SetObject(accessor, JS_CreateNativeFunctionAccessor(ThrowingAccessorHalf, ThrowingAccessorHalf));
  JS_StoreByName(bound, "arguments", accessor, 0);
  JS_ResultObject(result, bound);
}

// ---------------------------------------------------------------- Object constructor

VANTOR_BUILTIN(JS_ObjectCall) {
  (void)self, (void)other;
  const SValue& a = JS_Arg(argc, args, 0);
  uint32_t k = SValue_Kind(a);
  if (argc > 0 && k != VALUE_UNDEFINED && k != VALUE_NULL) {
    SValue object;
    JS_SetUnset(object);
    if (JS_ToObjectForCall(object, a, argc) != 0 || !JS_IsObjectValue(object)) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    JS_ResultObject(result, object.pObj);
    return;
  }
  JS_ResultObject(result, JS_NewPlainObject("Object", JS_Runtime.objectPrototype));
}

VANTOR_BUILTIN(JS_ObjectConstruct) {
  (void)self, (void)other;
  const SValue& a = JS_Arg(argc, args, 0);
  switch (SValue_Kind(a)) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: {
      SValue object;
      JS_SetUnset(object);
      if (F_JS_ToObject(object, a) != 0 || !JS_IsObjectValue(object)) {
        JS_ThrowTypeError("Could not convert argument to new Object");
        return;
      }
      JS_ResultObject(result, object.pObj);
      return;
    }
    case VALUE_OBJECT:
      // An object comes back as itself, not as a copy. A null pointer breaks out to the new empty
      // object, as undefined and null do.
      if (a.pObj) {
        JS_ResultObject(result, a.pObj);
        return;
      }
      break;
    default: break;
  }
  JS_ResultObject(result, JS_NewPlainObject("Object", JS_Runtime.objectPrototype));
}

// ---------------------------------------------------------------- Object statics

VANTOR_BUILTIN(JS_Object_getPrototypeOf) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (!o) return;
  SValue_Clear(result);
  // Filled in by hand because the prototype may be null: the result is then an object value with a
  // null pointer, and it stays of the object kind.
  result.pObj = o->m_pPrototype;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

VANTOR_BUILTIN(JS_Object_getOwnPropertyDescriptor) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (!o) return;
  SValue name;
  if (PropertyName(JS_Arg(argc, args, 1), name) != 0) return;
  SValue own;
  JS_GetOwnProperty(o, &own, JS_TextOf(name));
  SValue_Clear(name);
  SValue out;
  JS_SetUndefined(out);
  JS_FromPropertyDescriptor(out, own);
  SValue_Clear(result);
  result = out;
}

VANTOR_BUILTIN(JS_Object_getOwnPropertyNames) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (o) NamesArray(result, OwnNames(o, 0));
}

VANTOR_BUILTIN(JS_Object_keys) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (o) NamesArray(result, OwnNames(o, JS_ENUMERABLE));
}

VANTOR_BUILTIN(JS_Object_create) {
  (void)self, (void)other;
  bool isNull = false;
  CObjectBase* prototype = ObjectArgument(argc, args, true, &isNull);
  // A null prototype goes on only if null was passed; otherwise the TypeError is already out.
  // Object.create() with no argument is such a case, since a missing argument reads as undefined.
  if (!prototype && !isNull) return;
  CObjectBase* object = JS_NewPlainObject("Object", prototype);
  CGCOwnerHold hold(object);
  // Only undefined skips the properties. An explicit null goes to DefineProperties and is refused
  // there with a TypeError.
  if (argc > 1 && SValue_Kind(args[1]) != VALUE_UNDEFINED) {
    if (!DefineProperties(object, args[1])) return;
  }
  JS_ResultObject(result, object);
}

VANTOR_BUILTIN(JS_Object_defineProperty) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (!o) return;
  SValue name;
  if (PropertyName(JS_Arg(argc, args, 1), name) != 0) return;
  SValue descriptor;
  JS_SetUndefined(descriptor);
  if (JS_ToPropertyDescriptor(descriptor, JS_Arg(argc, args, 2)) != 0) {
    SValue_Clear(name);
    JS_ThrowTypeError("NoMessage");
    return;
  }
  int r = JS_DefineOwnProperty(o, JS_TextOf(name), descriptor, true);
  SValue_Clear(name);
  SValue_Clear(descriptor);
  if (r == 2) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_ResultObject(result, o);
}

VANTOR_BUILTIN(JS_Object_defineProperties) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (!o) return;
  if (!DefineProperties(o, JS_Arg(argc, args, 1))) return;
  JS_ResultObject(result, o);
}

VANTOR_BUILTIN(JS_Object_seal) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (o && Restrict(o, JS_CONFIGURABLE)) JS_ResultObject(result, o);
}

VANTOR_BUILTIN(JS_Object_freeze) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (o && Restrict(o, JS_CONFIGURABLE | JS_WRITABLE)) JS_ResultObject(result, o);
}

VANTOR_BUILTIN(JS_Object_preventExtensions) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (!o) return;
  o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  JS_ResultObject(result, o);
}

namespace {

// isSealed (frozen false) and isFrozen (frozen true).
bool CheckRestricted(CObjectBase* o, bool frozen) {
  for (const std::string& name : OwnNames(o, JS_ENUMERABLE)) {
    SValue own;
    JS_GetOwnProperty(o, &own, name.c_str());
    if (own.flags & JS_CONFIGURABLE) return false;
    // An accessor is exempt from the writable test, since what an assignment does is up to its
    // setter.
    if (frozen && !JS_IsAccessorValue(own) && (own.flags & JS_WRITABLE)) return false;
  }
  return !o->IsExtensible();
}

}  // namespace

VANTOR_BUILTIN(JS_Object_isSealed) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (o) JS_ResultBool(result, CheckRestricted(o, false));
}

VANTOR_BUILTIN(JS_Object_isFrozen) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (o) JS_ResultBool(result, CheckRestricted(o, true));
}

VANTOR_BUILTIN(JS_Object_isExtensible) {
  (void)self, (void)other;
  CObjectBase* o = ObjectArgument(argc, args, false);
  if (o) JS_ResultBool(result, o->IsExtensible());
}

// ---------------------------------------------------------------- Object prototype

VANTOR_BUILTIN(JS_ObjectProto_toString) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  const char* cls = o && o->m_pClassName ? o->m_pClassName : "Object";
  JS_ResultString(result, std::string("[object ") + cls + "]");
}

VANTOR_BUILTIN(JS_ObjectProto_toLocaleString) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  SValue method;
  // Finds toString anywhere along the prototype chain and takes the stored value as it is; a
  // getter would not be run.
  JS_GetOwnByPrototypeOps(o, &method, "toString");
  uint32_t k = SValue_Kind(method);
  if (k == VALUE_OBJECT && JS_FunctionOf(method)) {
    CallInto(result, o, JS_FunctionOf(method), 0, nullptr);
    return;
  }
  if (k != VALUE_UNSET && k != VALUE_OBJECT && k != VALUE_REAL && k != VALUE_STRING && k != VALUE_UNDEFINED &&
      k != VALUE_INT32 && k != VALUE_INT64 && k != VALUE_NULL && k != VALUE_BOOL)
    VM_Error("unhandled type for JS_IsCallable %d", int(k));
  JS_ThrowTypeError("NoMessage");
}

VANTOR_BUILTIN(JS_ObjectProto_valueOf) {
  (void)other, (void)argc, (void)args;
  if (CObjectBase* o = JS_SelfObject(self)) JS_ResultObject(result, o);
}

VANTOR_BUILTIN(JS_ObjectProto_hasOwnProperty) {
  (void)other;
  SValue name;
  int r = JS_ToStringValue(name, JS_Arg(argc, args, 0));
  if (r != 0) {
    if (r == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  SValue own;
  JS_GetOwnProperty(JS_SelfObject(self), &own, JS_TextOf(name));
  SValue_Clear(name);
  // Only unset means absent, so a property that holds undefined counts as owned.
  JS_ResultBool(result, SValue_Kind(own) != VALUE_UNSET);
}

VANTOR_BUILTIN(JS_ObjectProto_isPrototypeOf) {
  (void)other;
  const SValue& v = JS_Arg(argc, args, 0);
  bool found = false;
  if (JS_IsObjectValue(v)) {
    CObjectBase* me = JS_SelfObject(self);
    // The walk starts at the prototype, not at the value, so an object is not its own prototype;
    // objects are compared by address. A non-object argument skips the walk and gives false.
    for (CObjectBase* p = v.pObj->m_pPrototype; p && !found; p = p->m_pPrototype) found = p == me;
  }
  JS_ResultBool(result, found);
}

VANTOR_BUILTIN(JS_ObjectProto_propertyIsEnumerable) {
  (void)other;
  SValue name;
  int r = JS_ToStringValue(name, JS_Arg(argc, args, 0));
  if (r != 0) {
    if (r == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  SValue own;
  JS_GetOwnProperty(JS_SelfObject(self), &own, JS_TextOf(name));
  SValue_Clear(name);
  uint32_t k = SValue_Kind(own);
  bool yes = k != VALUE_UNSET && k != VALUE_UNDEFINED && (own.flags & JS_ENUMERABLE);
  JS_ResultReal(result, yes ? 1 : 0);
}
