// The Array constructor, Array.isArray, the Array prototype's methods and
// the engine-array literal helper. The generic methods work through
// "length" and indexed names; the store-bound ones index the element store.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "library/arrays.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_library.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// The decimal name of an index, in the form the by-name property calls take. The 64-bit argument
// lets push and splice name positions past the 32-bit range: on a length of 4294967295 a two-item
// push writes "4294967295" and "4294967296", ten digits each, which fit the 16 bytes with their
// terminator. The text lives inside the object, so that of a temporary is valid only within the
// full expression that makes it.
struct SIndexName {
  char text[16];
  explicit SIndexName(uint64_t i) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(i)); }
};

// [[Get]] of an index (a copy the caller clears); unset when absent.
void GetIndex(CObjectBase* o, uint32_t i, SValue& out) {
  // A present slot is read straight from the store. A hole, an index past the end or an object of
  // another class goes by name through JS_GetProperty, so the lookup can still find a value that
  // the store does not hold.
  if (JS_ClassIs(o, "Array")) {
    CObjectBase* store = JS_ArrayStore(o);
    if (store && store->m_slots && i < store->m_slotCount && SValue_Kind(store->m_slots[i]) != VALUE_UNSET) {
      out.kind = VALUE_UNDEFINED;
      SValue_Copy(out, store->m_slots[i]);
      return;
    }
  }
  JS_GetProperty(o, &out, SIndexName(i).text);
}

// The writes of the methods that work through [[Put]] and delete: one the
// object refuses is a TypeError, as it is for the methods that index the
// element store, and the method stops there (false; also when a setter
// threw).
bool Stopped() { return JS_ExceptionState.deliveryPending; }

bool PutMember(CObjectBase* o, const char* name, const SValue& value) {
  // A false JS_CanPut and a 2 from JS_PutProperty both lead to the TypeError below; any other
  // outcome succeeds unless an exception is pending. After a refusal the own property is read only
  // to choose the wording of the message.
  if (JS_CanPut(o, name) && JS_PutProperty(o, value, name, true) != 2) return !Stopped();
  SValue own;
  JS_GetOwnProperty(o, &own, name);
  const uint32_t k = SValue_Kind(own);
  char message[96];
  if (!o->IsExtensible() && (k == VALUE_UNSET || k == VALUE_UNDEFINED))
    std::snprintf(message, sizeof message, "Cannot add property %s, object is not extensible", name);
  else
    std::snprintf(message, sizeof message, "Cannot assign to read only property '%s' of object", name);
  JS_ThrowTypeError(message);
  return false;
}

bool PutIndex(CObjectBase* o, uint64_t i, const SValue& value) { return PutMember(o, SIndexName(i).text, value); }

// A strict delete: the one it refuses throws (false answers an index that
// was not there).
bool DeleteIndex(CObjectBase* o, uint64_t i) {
  SValue done;
  JS_DefaultDelete(o, &done, SIndexName(i).text, true);
  // The answer in done is not looked at, since deleting an absent index is no failure; only a
  // pending exception stops the caller.
  return !Stopped();
}

// An array's "length" refuses a write without a word (a frozen array's, or
// one that would remove elements a seal keeps): here that is a TypeError too.
bool SetLength(CObjectBase* o, double n) {
  SValue v;
  JS_SetReal(v, n);
  if (!PutMember(o, "length", v)) return false;
  // Reads the length back, because the put does not report an array's refusal. Taking a frozen
  // array from 3 to 2 leaves 3, which differs from n and raises the error. The flags of the own
  // "length" choose the message: if it is still writable, an element that cannot be removed stood
  // in the way.
  if (!JS_IsArray(o) || double(JS_ArrayLength(o)) == n) return true;
  SValue own;
  JS_GetOwnProperty(o, &own, "length");
  JS_ThrowTypeError((own.flags & JS_WRITABLE) ? "Trying to delete a non-configurable variable in a strict mode script."
                                              : "Cannot assign to read only property 'length' of object");
  return false;
}

// Moves index from to index to: put when the source exists, else delete.
bool MoveIndex(CObjectBase* o, uint64_t from, uint64_t to) {
  // JS_HasIndex takes 32 bits, so a larger source counts as absent instead of wrapping round to a
  // low index. Deleting the target of an absent source carries holes along: moving [a, hole, c]
  // down by one deletes index 0, then puts c at index 1.
  if (from <= 0xFFFFFFFFu && JS_HasIndex(o, uint32_t(from))) {
    SValue v;
    GetIndex(o, uint32_t(from), v);
    const bool done = PutIndex(o, to, v);
    SValue_Clear(v);
    return done;
  }
  return DeleteIndex(o, to);
}

// The holder owns the new array; the returned pointer is only a shortcut to it. Callers that may
// run script code before handing the array over also take a CGCOwnerHold on it.
CObjectBase* NewArray(SValue& holder, uint32_t capacity) {
  JS_CreateArray(holder, capacity);
  return holder.pObj;
}

// The engine's 32-bit integer reading of an argument (numbers by value,
// other kinds through ToNumber; out of range saturates).
int32_t Int32Arg(const SValue& v, int32_t fallback) {
  double d;
  if (JS_IsNumberKind(SValue_Kind(v)) || SValue_Kind(v) == VALUE_BOOL) {
    d = SValue_Kind(v) == VALUE_BOOL ? v.val : JS_NumberOf(v);
  } else {
    SValue n;
    JS_SetReal(n, 0);
    // The fallback alone does not tell a failed conversion from a real value, so indexOf and
    // lastIndexOf test for a pending exception after the call.
    if (JS_ToNumber(n, v) != 0) return fallback;
    d = n.val;
  }
  // NaN becomes 0 and both ends are clamped before the cast, which is undefined for a double
  // outside the range of int32_t. So 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return INT32_MIN;
  return int32_t(d);
}

// The array this object of a store-bound method, or a TypeError.
CObjectBase* ArrayThis(CGameInstance* self) {
  CObjectBase* o = JS_SelfObject(self);
  // A null answer means the TypeError is already raised, so the caller just returns and leaves its
  // result untouched.
  if (JS_ClassIs(o, "Array") && JS_ArrayStore(o)) return o;
  JS_ThrowTypeError("NoMessage");
  return nullptr;
}

// The store-bound writers on an array that a preventExtensions, seal or
// freeze closed: adding an element is a TypeError, and so is rewriting a
// read-only element.
bool CanAddElement(CObjectBase* o, uint64_t index) {
  if (o->IsExtensible()) return true;
  char message[80];
  std::snprintf(message, sizeof message, "Cannot add property %llu, object is not extensible",
                static_cast<unsigned long long>(index));
  JS_ThrowTypeError(message);
  return false;
}

// Sort calls this before it moves anything, so a refusal leaves the order as it was. Only a closed
// array is scanned; holes are passed over, and the first present slot without JS_WRITABLE raises
// the error with its index.
bool CanRewriteElements(CObjectBase* o) {
  CObjectBase* store = JS_ArrayStore(o);
  if (o->IsExtensible() || !store || !store->m_slots) return true;
  for (uint32_t i = 0; i < store->m_slotCount; ++i) {
    const SValue& slot = store->m_slots[i];
    if (SValue_Kind(slot) == VALUE_UNSET || (slot.flags & JS_WRITABLE)) continue;
    char message[80];
    std::snprintf(message, sizeof message, "Cannot assign to read only property '%u' of object", i);
    JS_ThrowTypeError(message);
    return false;
  }
  return true;
}

// Appends a value's ToString text: 0 done, else the conversion's code.
int AppendText(std::string& out, const SValue& value) {
  // Strings and reals are appended without a temporary value. Other kinds go through
  // JS_ToStringValue, which may run a script toString and so may fail; nothing is appended then.
  if (SValue_Kind(value) == VALUE_STRING) {
    out += JS_TextOf(value);
    return 0;
  }
  if (SValue_Kind(value) == VALUE_REAL) {
    char buffer[JS_NUMBER_TEXT_SIZE];
    out += JS_NumberText(value.val, buffer);
    return 0;
  }
  SValue text;
  int r = JS_ToStringValue(text, value);
  if (r == 0) out += JS_TextOf(text);
  SValue_Clear(text);
  return r;
}

}  // namespace

// ---------------------------------------------------------------- constructor

VANTOR_BUILTIN(JS_ArrayConstructor) {
  (void)self, (void)other;
  SValue array;
  // A single numeric argument is a length, anything else is the list of elements: Array(3) has
  // three holes, Array("3") holds one string and Array(1, 2) holds two numbers.
  if (argc == 1 && JS_IsNumberKind(SValue_Kind(args[0]))) {
    double n = JS_NumberOf(args[0]);
    // Written as !(n >= 0) so that NaN is refused along with the negatives. The floor test refuses
    // 2.5, and the upper bound keeps n within uint32_t before the casts below.
    if (!(n >= 0) || n != std::floor(n) || n > 4294967295.0) {
      JS_ThrowRangeError("NoMessage");
      return;
    }
    if (n > JS_ARRAY_MAX_LENGTH) {
      JS_ThrowRangeError("Invalid array length");
      return;
    }
    CObjectBase* o = NewArray(array, uint32_t(n));
    JS_ArrayStore(o)->m_slotCount = uint32_t(n);  // every element a hole
  } else {
    CObjectBase* o = NewArray(array, uint32_t(argc));
    CObjectBase* store = JS_ArrayStore(o);
    for (int i = 0; i < argc; ++i) {
      ArrayStore_SetElement(store, uint32_t(i), args[i]);
      // Set after the write, so that the element does not keep the flags word of the argument.
      store->m_slots[i].flags = 6;
    }
  }
  // What result held is released first, because the plain assignment only overwrites it. The
  // assignment hands the new array over, so the local holder must not be cleared afterwards. The
  // other methods that return a built value end in the same way.
  SValue_Clear(result);
  result = array;
}

VANTOR_BUILTIN(JS_Array_isArray) {
  (void)self, (void)other;
  const SValue& v = JS_Arg(argc, args, 0);
  // The test goes by class, so an object that merely has a length and indexed names answers false.
  JS_ResultBool(result, JS_IsObjectValue(v) && JS_ClassIs(v.pObj, "Array"));
}

VANTOR_BUILTIN(F_JS_NewVNLArray) {
  (void)self, (void)other;
  // Makes the engine's own kind of array value, not an Array object. It starts with no elements
  // and each argument is stored at its own position, so a call without arguments gives an empty
  // engine array.
  SValue array;
  array.v64 = 0;
  array.flags = 0;
  array.kind = VALUE_UNDEFINED;
  SValue zero;
  JS_SetReal(zero, 0);
  Array_Create(array, 0, zero);
  for (int i = 0; i < argc; ++i) SValue_SetElement(array, args[i], i);
  SValue_Clear(result);
  result = array;
}

// ---------------------------------------------------------------- generic methods

VANTOR_BUILTIN(JS_Array_toString) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  SValue join;
  // The method is looked up by name on each call, so a join that a script has replaced is the one
  // that runs. Without a callable join the text comes from JS_ObjectProto_toString.
  JS_GetProperty(o, &join, "join");
  CFunctionObject* f = JS_FunctionOf(join);
  if (!f) {
    if (SValue_Kind(join) != VALUE_UNSET) JS_IsCallable(join);  // reports an unexpected kind
    SValue_Clear(join);
    JS_ObjectProto_toString(result, self, other, 0, nullptr);
    return;
  }
  SValue out;
  JS_SetUndefined(out);
  // The hold keeps the function alive during the call, in which script code may replace the
  // property it came from.
  CGCOwnerHold hold(f);
  JS_CallFunction(o, &out, f, 0, nullptr);
  SValue_Clear(join);
  SValue_Clear(result);
  result = out;
}

namespace {

// join's and toLocaleString's walk; false when the method ended.
bool JoinInto(CObjectBase* o, const std::string& separator, bool locale, std::string& text) {
  // The length is read once, but each element is fetched when its turn comes, so script code run
  // by one conversion can still change the elements after it.
  uint32_t n = JS_LengthOf(o);
  bool previousAbsent = false;
  for (uint32_t i = 0; i < n; ++i) {
    // An absent element adds no text and also drops the separator after it, while undefined and
    // null add no text but keep theirs. With "," as separator, [1, hole, 3] gives "1,3" and [1,
    // undefined, 3] gives "1,,3".
    if (i > 0 && !previousAbsent) text += separator;
    if (!JS_TextLengthAllowed(text.size())) return false;
    SValue v;
    GetIndex(o, i, v);
    uint32_t k = SValue_Kind(v);
    previousAbsent = k == VALUE_UNSET;
    if (k == VALUE_UNSET || k == VALUE_UNDEFINED || k == VALUE_NULL) continue;
    if (!locale) {
      int r = AppendText(text, v);
      SValue_Clear(v);
      // Code 1 gets its TypeError here. Any other nonzero code ends the walk without a further
      // error.
      if (r == 1) JS_ThrowTypeError("Array.join : toString on element caused exception");
      if (r != 0 || !JS_TextLengthAllowed(text.size())) return false;
      continue;
    }
    SValue object;
    JS_SetUnset(object);
    int r = F_JS_ToObject(object, v);
    SValue_Clear(v);
    if (r != 0 || !JS_IsObjectValue(object)) {
      JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
      return false;
    }
    // A primitive element is looked up and called through the object made for it, which nothing
    // else may refer to; the hold keeps it alive while the method runs.
    CGCOwnerHold hold(object.pObj);
    SValue method;
    JS_GetProperty(object.pObj, &method, "toLocaleString");
    CFunctionObject* f = JS_FunctionOf(method);
    if (!f) {
      if (SValue_Kind(method) != VALUE_UNSET) JS_IsCallable(method);
      SValue_Clear(method);
      continue;
    }
    SValue out;
    JS_SetUndefined(out);
    int c = JS_CallFunction(object.pObj, &out, f, 0, nullptr);
    SValue_Clear(method);
    if (c == 2) {
      SValue_Clear(out);
      return false;
    }
    // Only a string answer is added. Any other kind leaves the element without text, as does an
    // element with no callable toLocaleString.
    if (SValue_Kind(out) == VALUE_STRING) text += JS_TextOf(out);
    SValue_Clear(out);
    if (!JS_TextLengthAllowed(text.size())) return false;
  }
  return true;
}

}  // namespace

VANTOR_BUILTIN(JS_Array_join) {
  (void)other;
  std::string separator = ",";
  if (argc > 0) {
    SValue s;
    int r = JS_ToStringValue(s, args[0]);
    if (r == 1) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
    if (r != 0) return;
    separator = JS_TextOf(s);
    SValue_Clear(s);
  }
  std::string text;
  // The result is written only when the whole walk succeeded; after a failure it keeps what it
  // held.
  if (JoinInto(JS_SelfObject(self), separator, false, text)) JS_ResultString(result, text);
}

VANTOR_BUILTIN(JS_Array_toLocaleString) {
  (void)other, (void)argc, (void)args;
  std::string text;
  if (JoinInto(JS_SelfObject(self), ",", true, text)) JS_ResultString(result, text);
}

VANTOR_BUILTIN(JS_Array_concat) {
  (void)other;
  SValue array;
  CObjectBase* a = NewArray(array, 8);
  // Converting an item can run script code while the new array is known only to this function, so
  // it is held until the method returns.
  CGCOwnerHold hold(a);
  CObjectBase* store = JS_ArrayStore(a);
  uint32_t at = 0;
  // Step -1 stands for the this object, which takes the same path as the arguments and so comes
  // first. The position at runs on across all items, and a failed conversion or write returns with
  // the result untouched.
  for (int i = -1; i < argc; ++i) {
    SValue item;
    if (i < 0) JS_SetObject(item, JS_SelfObject(self));
    else item = args[i];
    if (JS_IsObjectValue(item) && JS_ClassIs(item.pObj, "Array")) {
      CObjectBase* source = JS_ArrayStore(item.pObj);
      uint32_t n = JS_ArrayLength(item.pObj);
      for (uint32_t k = 0; source && k < n; ++k)
        if (SValue_Kind(source->m_slots[k]) != VALUE_UNSET && !ArrayStore_SetElement(store, at++, source->m_slots[k]))
          return;
      continue;
    }
    SValue text;
    int r = JS_ToStringValue(text, item);
    if (r == 1) JS_ThrowTypeError("Array.concat : toString on element caused exception");
    if (r != 0) return;
    int written = ArrayStore_SetElement(store, at++, text);
    SValue_Clear(text);
    if (!written) return;
  }
  SValue_Clear(result);
  result = array;
}

VANTOR_BUILTIN(JS_Array_pop) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  uint32_t n = JS_LengthOf(o);
  if (n == 0) {
    SValue_Clear(result);
    return;
  }
  // The value is fetched before the delete that would lose it, and an absent element is returned
  // as undefined. With a length of 3 this reads index 2, deletes it and writes a length of 2. If
  // either step is refused, the value is released and the result stays as it was.
  SValue v;
  GetIndex(o, n - 1, v);
  if (SValue_Kind(v) == VALUE_UNSET) JS_SetUndefined(v);
  if (!DeleteIndex(o, n - 1) || !SetLength(o, n - 1)) {
    SValue_Clear(v);
    return;
  }
  SValue_Clear(result);
  result = v;
}

VANTOR_BUILTIN(JS_Array_push) {
  (void)other;
  CObjectBase* o = JS_SelfObject(self);
  // One argument on a real array goes straight into the store at its current count, which skips
  // the by-name writes and the separate write of the length. The extensibility test has to come
  // first, since this path does not pass through PutMember. After the write m_slotCount is already
  // the new length.
  if (argc == 1 && JS_ClassIs(o, "Array") && JS_ArrayStore(o)) {
    CObjectBase* store = JS_ArrayStore(o);
    if (!CanAddElement(o, store->m_slotCount)) return;
    if (!ArrayStore_SetElement(store, store->m_slotCount, args[0])) return;
    JS_ResultReal(result, store->m_slotCount);
    return;
  }
  // Kept as a double so that the new length cannot wrap: 4294967295 plus 2 items gives 4294967297.
  // Items written before a refused one stay in place.
  double n = JS_LengthOf(o);
  for (int i = 0; i < argc; ++i)
    if (!PutIndex(o, uint64_t(n) + uint64_t(i), args[i])) return;
  if (!SetLength(o, n + argc)) return;
  JS_ResultReal(result, n + argc);
}

VANTOR_BUILTIN(JS_Array_reverse) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  uint32_t n = JS_LengthOf(o);
  // Swaps pairs from the outside in; with a length of 5 these are 0 and 4, then 1 and 3, and index
  // 2 stays. Both values are fetched before either write. When only one side exists, its value
  // moves and its old index is deleted, so a hole changes sides instead of turning into undefined.
  for (uint32_t lower = 0; lower < n / 2; ++lower) {
    uint32_t upper = n - 1 - lower;
    bool hasLower = JS_HasIndex(o, lower), hasUpper = JS_HasIndex(o, upper);
    SValue lv, uv;
    GetIndex(o, lower, lv);
    GetIndex(o, upper, uv);
    bool done = true;
    if (hasLower && hasUpper) {
      done = PutIndex(o, lower, uv) && PutIndex(o, upper, lv);
    } else if (hasUpper) {
      done = PutIndex(o, lower, uv) && DeleteIndex(o, upper);
    } else if (hasLower) {
      done = PutIndex(o, upper, lv) && DeleteIndex(o, lower);
    }
    SValue_Clear(lv);
    SValue_Clear(uv);
    if (!done) return;
  }
  JS_ResultObject(result, o);
}

VANTOR_BUILTIN(JS_Array_shift) {
  (void)other, (void)argc, (void)args;
  CObjectBase* o = JS_SelfObject(self);
  uint32_t n = JS_LengthOf(o);
  if (n == 0) {
    // An empty object still has its length written, so one without a "length" gains a 0 here.
    if (SetLength(o, 0)) SValue_Clear(result);
    return;
  }
  SValue first;
  GetIndex(o, 0, first);
  if (SValue_Kind(first) == VALUE_UNSET) JS_SetUndefined(first);
  bool done = true;
  // Moves upward from index 1, so each source is read before it is overwritten. With a length of
  // 3, index 1 goes to 0 and 2 to 1; index 2 is then left over, and is deleted before the length
  // becomes 2.
  for (uint32_t k = 1; k < n && done; ++k) done = MoveIndex(o, k, k - 1);
  if (!done || !DeleteIndex(o, n - 1) || !SetLength(o, n - 1)) {
    SValue_Clear(first);
    return;
  }
  SValue_Clear(result);
  result = first;
}

namespace {

// Defines a copy of index k of o (when it exists) on a at index to.
void CopyIndexTo(CObjectBase* o, uint32_t k, CObjectBase* a, uint32_t to) {
  // An index that does not exist is not defined on the target either, so holes stay holes in what
  // slice and splice return. One that exists but reads as unset is stored as undefined, to keep it
  // from becoming a hole. Defining the property, rather than putting it, keeps setters out of the
  // copy.
  if (!JS_HasIndex(o, k)) return;
  SValue v;
  GetIndex(o, k, v);
  if (SValue_Kind(v) == VALUE_UNSET) JS_SetUndefined(v);
  v.flags = 7;
  JS_DefineOwnProperty(a, SIndexName(to).text, v, false);
  SValue_Clear(v);
}

// Turns a script's position into one from 0 to n, counting negatives from the end. With n = 5, -2
// gives 3, -9 gives 0 and 8 gives 5.
int64_t RelativeIndex(int64_t value, int64_t n) {
  if (value < 0) return n + value > 0 ? n + value : 0;
  return value < n ? value : n;
}

}  // namespace

VANTOR_BUILTIN(JS_Array_slice) {
  (void)other;
  CObjectBase* o = JS_SelfObject(self);
  int64_t n = JS_LengthOf(o);
  // A missing or undefined end means the whole rest. On a length of 5, slice(1, -1) gives 1 and 4,
  // so indexes 1, 2 and 3 are copied to 0, 1 and 2. An end at or before the start copies nothing,
  // and the capacity is then 0 rather than a negative number cast to unsigned.
  int64_t start = RelativeIndex(argc > 0 ? Int32Arg(args[0], 0) : 0, n);
  int64_t end = argc > 1 && SValue_Kind(args[1]) != VALUE_UNDEFINED ? RelativeIndex(Int32Arg(args[1], 0), n) : n;
  SValue array;
  CObjectBase* a = NewArray(array, uint32_t(end > start ? end - start : 0));
  CGCOwnerHold hold(a);
  for (int64_t k = start; k < end; ++k) CopyIndexTo(o, uint32_t(k), a, uint32_t(k - start));
  SValue_Clear(result);
  result = array;
}

VANTOR_BUILTIN(JS_Array_splice) {
  (void)other;
  CObjectBase* o = JS_SelfObject(self);
  SValue array;
  CObjectBase* a = NewArray(array, 0);
  CGCOwnerHold hold(a);
  int64_t n = JS_LengthOf(o);
  int64_t start = argc > 0 ? Int32Arg(args[0], 0) : 0;
  int64_t actualStart = start < 0 ? (n + start > 0 ? n + start : 0) : (start < n ? start : n);
  // Without a delete count nothing is deleted.
  int64_t deleteCount = argc > 1 ? Int32Arg(args[1], 0) : 0;
  if (deleteCount < 0) deleteCount = 0;
  // Together with the clamp of the start this keeps the removed range inside the object: with a
  // length of 5, a start of 3 and a count of 10, only 2 are removed.
  if (deleteCount > n - actualStart) deleteCount = n - actualStart;
  int64_t itemCount = argc > 2 ? argc - 2 : 0;
  // The removed elements are copied out first, because the moves below overwrite them.
  for (int64_t k = 0; k < deleteCount; ++k) CopyIndexTo(o, uint32_t(actualStart + k), a, uint32_t(k));
  bool done = true;
  // The tail moves down, lowest index first, so no source is overwritten before it is read. For
  // splice(1, 2, x) on a length of 5, index 3 goes to 2 and 4 to 3, the leftover index 4 is
  // deleted, x lands on 1 and the length becomes 4.
  if (itemCount < deleteCount) {
    for (int64_t k = actualStart; k < n - deleteCount && done; ++k)
      done = MoveIndex(o, uint64_t(k + deleteCount), uint64_t(k + itemCount));
    for (int64_t k = n - 1; k >= n - deleteCount + itemCount && done; --k) done = DeleteIndex(o, uint64_t(k));
  } else if (itemCount > deleteCount) {
    // The tail moves up, so it has to start from the top. For splice(1, 1, x, y, z) on a length of
    // 5, index 4 goes to 6, 3 to 5 and 2 to 4, which frees 1 to 3 for the items. Going upward, the
    // first move would overwrite index 4 before it was read.
    for (int64_t k = n - deleteCount; k > actualStart && done; --k)
      done = MoveIndex(o, uint64_t(k + deleteCount - 1), uint64_t(k + itemCount - 1));
  }
  for (int64_t i = 0; i < itemCount && done; ++i) done = PutIndex(o, uint64_t(actualStart + i), args[2 + i]);
  // The length comes last, and the removed elements are returned only if every step went through.
  // Steps done before a refusal are not undone.
  if (!done || !SetLength(o, double(n - deleteCount + itemCount))) return;
  SValue_Clear(result);
  result = array;
}

// ---------------------------------------------------------------- store-bound methods

VANTOR_BUILTIN(JS_Array_unshift) {
  (void)other;
  CObjectBase* o = ArrayThis(self);
  if (!o) return;
  CObjectBase* store = JS_ArrayStore(o);
  uint32_t n = store->m_slotCount;
  if (argc > 0) {
    // Added in 64 bits so that the limit test sees the true sum. Nothing in the store changes
    // until both tests have passed.
    uint64_t total = uint64_t(n) + uint64_t(argc);
    if (!CanAddElement(o, total - 1)) return;
    if (total > JS_ARRAY_MAX_LENGTH) {
      JS_ThrowRangeError("Invalid array length");
      return;
    }
    // Grow by writing the last slot, then move the elements up unchanged.
    SValue undefined;
    JS_SetUndefined(undefined);
    if (!ArrayStore_SetElement(store, uint32_t(total - 1), undefined)) return;
    // The slots are moved as raw bytes, so no value is copied or released, and the ranges may
    // overlap. With 3 elements and 2 arguments, slots 0 to 2 go to 2 to 4. The pointer has to be
    // read from the store again, since the growing write may have moved the slots.
    std::memmove(store->m_slots + argc, store->m_slots, size_t(n) * sizeof(SValue));
    for (int i = 0; i < argc; ++i) {
      SValue copy;
      copy.kind = VALUE_UNDEFINED;
      SValue_Copy(copy, args[i]);
      // A plain assignment without a clear: the old bytes here belong to values that now live
      // further up, and clearing them would release those values.
      store->m_slots[i] = copy;
      // Elements as every element writer makes them (an argument's own flags
      // word would make the element read-only).
      store->m_slots[i].flags = JS_WRITABLE | JS_CONFIGURABLE;
      // The assignment above goes around ArrayStore_SetElement, so the collector is told here that
      // the store refers to the object.
      if (SValue_Kind(copy) == VALUE_OBJECT) GC_WriteBarrier(store, copy.pObj);
    }
    n = uint32_t(total);
  }
  JS_ResultReal(result, n);
}

namespace {

// The array's element count as it stands now: the start argument's
// conversion may have run script code that changed the array.
int64_t CurrentLength(CObjectBase* o) {
  CObjectBase* store = JS_ArrayStore(o);
  return store && store->m_slots ? int64_t(store->m_slotCount) : 0;
}

}  // namespace

VANTOR_BUILTIN(JS_Array_indexOf) {
  (void)other;
  CObjectBase* o = ArrayThis(self);
  if (!o) return;
  CGCOwnerHold hold(o);
  const int64_t n = JS_ArrayLength(o);
  if (n == 0) {
    JS_ResultReal(result, -1);
    return;
  }
  int64_t start = argc > 1 ? Int32Arg(args[1], 0) : 0;
  // The conversion of the start argument may have thrown, in which case no result is written.
  if (JS_ExceptionState.deliveryPending) return;
  if (start < 0) start = n + start > 0 ? n + start : 0;
  const SValue& target = JS_Arg(argc, args, 0);
  // The smaller of the two counts bounds the search, so elements added by the conversion are not
  // searched and removed ones are not read. With 5 elements and a start of -2 the search begins at
  // 3; if the conversion cut the array to 4, only index 3 is compared.
  const int64_t end = std::min(n, CurrentLength(o));
  for (int64_t i = start; i < end; ++i)
    if (JS_StrictEquals(JS_ArrayStore(o)->m_slots[i], target)) {
      JS_ResultReal(result, double(i));
      return;
    }
  JS_ResultReal(result, -1);
}

VANTOR_BUILTIN(JS_Array_lastIndexOf) {
  (void)other;
  CObjectBase* o = ArrayThis(self);
  if (!o) return;
  CGCOwnerHold hold(o);
  const int64_t n = JS_ArrayLength(o);
  if (n == 0) {
    JS_ResultReal(result, -1);
    return;
  }
  int64_t start = n - 1;
  if (argc > 1) {
    int64_t given = Int32Arg(args[1], 0);
    if (JS_ExceptionState.deliveryPending) return;
    if (given < start) start = given;
  }
  const SValue& target = JS_Arg(argc, args, 0);
  // If the conversion shortened the array, the search begins at its present last element. An
  // emptied store gives -1, so the loop does not run and the answer is -1.
  start = std::min(start, CurrentLength(o) - 1);
  for (int64_t i = start; i >= 0; --i)
    if (JS_StrictEquals(JS_ArrayStore(o)->m_slots[i], target)) {
      JS_ResultReal(result, double(i));
      return;
    }
  JS_ResultReal(result, -1);
}

namespace {

enum EIteration { ITER_EVERY, ITER_SOME, ITER_FOREACH, ITER_MAP, ITER_FILTER, ITER_REDUCE, ITER_REDUCE_RIGHT };
// Indexed by EIteration, so both lists must keep the same order. The names are used in the error
// texts.
const char* const kIterationNames[] = {"every", "some", "forEach", "map", "filter", "reduce", "reduceRight"};

// A callback result's truth: 1 true, 0 false, -1 a kind with no truth.
int Truth(const SValue& v) {
  // Iterate compares the answer with 1, so the -1 of a kind without truth has the same effect
  // there as 0.
  switch (SValue_Kind(v)) {
    case VALUE_REAL: case VALUE_BOOL: return v.val != 0 && !std::isnan(v.val);
    case VALUE_INT32: return v.v32 != 0;
    case VALUE_INT64: return v.v64 != 0;
    case VALUE_STRING: return JS_TextOf(v)[0] != '\0';
    case VALUE_UNDEFINED: case VALUE_NULL: return 0;
    case VALUE_OBJECT: return 1;
    default: VM_Error("unhandled type (%d) for JS_ToBoolean", int(SValue_Kind(v))); return -1;
  }
}

// Shared body of the seven callback methods. It checks the array and the callback, prepares out
// for those that build a value, calls the callback for each present element and converts or hands
// over the answer at the end. If a callback throws, the result is left as it was.
void Iterate(EIteration kind, SValue& result, CGameInstance* self, int argc, SValue* args) {
  std::string method = kIterationNames[kind];
  CObjectBase* o = ArrayThis(self);
  if (!o) return;
  const SValue& callbackValue = JS_Arg(argc, args, 0);
  CFunctionObject* callback = JS_FunctionOf(callbackValue);
  if (!callback) {
    if (argc > 0) JS_IsCallable(callbackValue);  // reports an unexpected kind
    JS_ThrowTypeError(("Could not call comparison function from Array.prototype." + method).c_str());
    return;
  }
  CGCOwnerHold holdCallback(callback);
  CGCOwnerHold holdThis(o);
  const bool reducing = kind == ITER_REDUCE || kind == ITER_REDUCE_RIGHT;
  CObjectBase* thisArg = !reducing && argc > 1 && JS_IsObjectValue(args[1]) ? args[1].pObj : nullptr;
  // The count is fixed before the first call, so elements a callback appends are not visited.
  int64_t n = JS_ArrayLength(o);
  SValue out;  // the new array of map and filter, or the accumulator
  JS_SetUndefined(out);
  CObjectBase* made = nullptr;
  if (kind == ITER_MAP || kind == ITER_FILTER) made = NewArray(out, kind == ITER_MAP ? uint32_t(n) : 8);
  // Gives the new array its full length at once, so the map of [1, hole, 3] has length 3 and keeps
  // its hole at index 1, which the loop skips.
  if (kind == ITER_MAP) JS_ArrayStore(made)->m_slotCount = uint32_t(n);  // holes until written
  CGCOwnerHold holdMade(made, made != nullptr);
  int64_t i = kind == ITER_REDUCE_RIGHT ? n - 1 : 0;
  const int64_t step = kind == ITER_REDUCE_RIGHT ? -1 : 1;
  // Looks the store up afresh each time, because a callback may have shrunk or replaced it; a
  // removed element or a hole gives null. The pointer must not be used after script code has run,
  // which is why the loop copies the value before the call.
  auto element = [&](int64_t k) -> SValue* {
    CObjectBase* store = JS_ArrayStore(o);
    if (!store || k < 0 || k >= int64_t(store->m_slotCount)) return nullptr;
    SValue* v = &store->m_slots[k];
    return SValue_Kind(*v) == VALUE_UNSET ? nullptr : v;
  };
  bool done = true;
  if (reducing) {
    if (argc > 1) {
      SValue_Copy(out, args[1]);
    } else {
      // The first present element starts the accumulator.
      SValue* first = nullptr;
      // The search leaves i on the element it found, and the step after it keeps that element from
      // being passed to the callback too. For reduce on [hole, 4, 5] the accumulator starts as 4
      // and the first call gets 4, 5 and index 2.
      for (; i >= 0 && i < n && !(first = element(i)); i += step) {}
      if (!first) {
        JS_ThrowTypeError(("Reduce of empty array with no initial value in Array.prototype." + method).c_str());
        return;
      }
      SValue_Copy(out, *first);
      i += step;
    }
  }
  for (; i >= 0 && i < n; i += step) {
    SValue* v = element(i);
    if (!v) continue;
    SValue call[4];
    SValue callResult;
    JS_SetUndefined(callResult);
    int32_t count;
    if (reducing) {
      // The accumulator is lent without a copy, and out still owns it. That is why only the
      // element's copy, seen, is cleared after the call and not call[0].
      call[0] = out;
      call[1].kind = VALUE_UNDEFINED;
      SValue_Copy(call[1], *v);
      JS_SetReal(call[2], double(i));
      JS_SetObject(call[3], o);
      count = 4;
    } else {
      call[0].kind = VALUE_UNDEFINED;
      SValue_Copy(call[0], *v);
      JS_SetReal(call[1], double(i));
      JS_SetObject(call[2], o);
      count = 3;
    }
    int r = JS_CallFunction(thisArg, &callResult, callback, count, call);
    // The element as the callback saw it (filter keeps it: the callback may
    // have changed or removed the array's own).
    SValue& seen = call[reducing ? 1 : 0];
    // Code 2 means that the callback threw. The walk ends and what was built so far is released
    // after the loop.
    if (r == 2) {
      SValue_Clear(seen);
      SValue_Clear(callResult);
      done = false;
      break;
    }
    bool stop = false;
    switch (kind) {
      case ITER_EVERY: stop = Truth(callResult) != 1; break;  // a kind without truth counts as false
      case ITER_SOME: stop = Truth(callResult) == 1; break;
      case ITER_MAP: ArrayStore_SetElement(JS_ArrayStore(made), uint32_t(i), callResult); break;
      case ITER_FILTER:
        // Kept elements are appended at the new array's own length, so they close up: keeping
        // indexes 1 and 3 fills 0 and 1.
        if (Truth(callResult) == 1) ArrayStore_SetElement(JS_ArrayStore(made), JS_ArrayLength(made), seen);
        break;
      case ITER_REDUCE: case ITER_REDUCE_RIGHT:
        // The old accumulator is released only now, after the call that used it. The callback's
        // answer is taken over, and callResult is reset so that the common clear below does not
        // release it a second time.
        SValue_Clear(out);
        out = callResult;
        JS_SetUndefined(callResult);
        break;
      default: break;
    }
    SValue_Clear(seen);
    SValue_Clear(callResult);
    if (stop) {
      // Only every and some can stop early: some on its first true, which answers true, and every
      // on its first failure, which answers false. A walk to the end gives the opposite, so on an
      // empty array every is true and some is false.
      JS_ResultBool(result, kind == ITER_SOME);
      return;
    }
  }
  if (!done) {
    SValue_Clear(out);
    return;
  }
  switch (kind) {
    case ITER_EVERY: JS_ResultBool(result, true); break;
    case ITER_SOME: JS_ResultBool(result, false); break;
    case ITER_FOREACH: SValue_Clear(result); break;
    default:
      SValue_Clear(result);
      result = out;
      break;
  }
}

}  // namespace

VANTOR_BUILTIN(JS_Array_every) { (void)other; Iterate(ITER_EVERY, result, self, argc, args); }
VANTOR_BUILTIN(JS_Array_some) { (void)other; Iterate(ITER_SOME, result, self, argc, args); }
VANTOR_BUILTIN(JS_Array_forEach) { (void)other; Iterate(ITER_FOREACH, result, self, argc, args); }
VANTOR_BUILTIN(JS_Array_map) { (void)other; Iterate(ITER_MAP, result, self, argc, args); }
VANTOR_BUILTIN(JS_Array_filter) { (void)other; Iterate(ITER_FILTER, result, self, argc, args); }
VANTOR_BUILTIN(JS_Array_reduce) { (void)other; Iterate(ITER_REDUCE, result, self, argc, args); }
VANTOR_BUILTIN(JS_Array_reduceRight) { (void)other; Iterate(ITER_REDUCE_RIGHT, result, self, argc, args); }

// ---------------------------------------------------------------- sort

int JS_SortRange(SValue* slots, int64_t first, int64_t last, void* context, TJSSortCompare compare) {
  // The smaller side recurses and the larger one loops, so the depth stays
  // logarithmic whatever the pivots are; the order of comparisons and swaps
  // is that of the plain recursive form.
  while (first < last) {
    // The middle element becomes the pivot and waits at first during the pass, so sorted input
    // splits evenly.
    int64_t middle = (first + last) / 2;
    std::swap(slots[first], slots[middle]);
    // During the pass the slots from first + 1 to lastSmall are below the pivot, and those after
    // lastSmall up to i are not. With [1, 3, 2] and pivot 1 nothing is below it, so it stays in
    // place and the loop goes on with 3 and 2.
    int64_t lastSmall = first;
    for (int64_t i = first + 1; i <= last; ++i) {
      int c = compare(context, &slots[i], &slots[first]);
      // Has to return before another swap: after -5 the slots may no longer belong to the store.
      // Until then elements have only been swapped, so a stopped sort leaves them reordered but
      // not lost.
      if (c == -4 || c == -5) return c;
      if (c < 0) std::swap(slots[++lastSmall], slots[i]);
    }
    // Puts the pivot between the two sides, its final place, so neither side includes it again.
    std::swap(slots[first], slots[lastSmall]);
    if (lastSmall - first < last - lastSmall) {
      int r = JS_SortRange(slots, first, lastSmall - 1, context, compare);
      if (r) return r;
      first = lastSmall + 1;
    } else {
      int r = JS_SortRange(slots, lastSmall + 1, last, context, compare);
      if (r) return r;
      last = lastSmall - 1;
    }
  }
  return 0;
}

int JS_SortCompareDefault(void* context, const SValue* a, const SValue* b) {
  // Holes (unset slots) sort with undefined, after every value.
  uint32_t ka = SValue_Kind(*a), kb = SValue_Kind(*b);
  // Two undefined values also give 1, which is harmless because the sort only asks whether the
  // answer is below 0. Neither test runs script code.
  if (ka == VALUE_UNDEFINED || ka == VALUE_UNSET) return 1;
  if (kb == VALUE_UNDEFINED || kb == VALUE_UNSET) return -1;
  // Copies first: a script toString may overwrite the elements.
  SValue va, vb;
  va.kind = vb.kind = VALUE_UNDEFINED;
  SValue_Copy(va, *a);
  SValue_Copy(vb, *b);
  SValue ta, tb;
  int r = JS_ToStringValue(ta, va);
  if (r == 0) {
    r = JS_ToStringValue(tb, vb);
    if (r != 0) SValue_Clear(ta);
  }
  SValue_Clear(va);
  SValue_Clear(vb);
  // Code 2 becomes -4, which JS_Array_sort ends on quietly; any other failure becomes -5, which it
  // reports as a TypeError.
  if (r != 0) return r == 2 ? -4 : -5;
  // Compares the texts byte by byte, so 10 sorts before 9.
  int c = std::strcmp(JS_TextOf(ta), JS_TextOf(tb));
  SValue_Clear(ta);
  SValue_Clear(tb);
  // Checked after the conversions, since a script toString may have replaced or shortened the
  // store. Then -5 stops the sort before it touches the old slots again.
  auto* sort = static_cast<SJSUserSort*>(context);
  if (sort && sort->store && (sort->store->m_slots != sort->slots || sort->store->m_slotCount < sort->count))
    return -5;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int JS_SortCompareUser(void* context, const SValue* a, const SValue* b) {
  auto* sort = static_cast<SJSUserSort*>(context);
  SValue call[2];
  call[0].kind = call[1].kind = VALUE_UNDEFINED;
  SValue_Copy(call[0], *a);  // the comparison may overwrite the elements
  SValue_Copy(call[1], *b);
  SValue out;
  JS_SetUndefined(out);
  int r = JS_CallFunction(nullptr, &out, sort->function, 2, call);
  SValue_Clear(call[0]);
  SValue_Clear(call[1]);
  if (r == 2) {
    SValue_Clear(out);
    return -4;
  }
  // A comparison that grew, shrank or replaced the store being sorted ends
  // the sort (the slots being sorted are no longer the store's).
  if (sort->store && (sort->store->m_slots != sort->slots || sort->store->m_slotCount < sort->count)) {
    SValue_Clear(out);
    return -5;
  }
  double d;
  switch (SValue_Kind(out)) {
    case VALUE_REAL: case VALUE_BOOL: d = out.val; break;
    case VALUE_INT32: d = out.v32; break;
    case VALUE_INT64: d = double(out.v64); break;
    default: d = 0; break;  // not a number: the pair counts as equal
  }
  SValue_Clear(out);
  // The fraction is dropped before the sign is taken: -1.5 counts as less, 0.5 as equal. NaN fails
  // both tests and also counts as equal.
  d = std::trunc(d);
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

namespace {

// The default order on a store whose elements are reals, strings and
// undefined: each element's text is made once and the pairs are sorted by
// text. Elements with the same text are the same value here (the text of a
// real reads back as that real; negative zero, whose text is that of zero,
// is left to the quicksort), so any order of equal texts gives the result
// the quicksort gives; std::sort keeps n log n even when many elements are
// equal.
struct SKeyed {
  // A plain copy that takes no reference of its own. Each value is written back to exactly one
  // slot, so ownership comes out even.
  SValue value;
  const char* key;  // null for undefined
};

// A hole, an object or any other kind sends the whole store to the quicksort. With the kinds let
// through, making the texts runs no script code, so the store cannot change during the sort.
bool KeyedSortable(const SValue* slots, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t k = SValue_Kind(slots[i]);
    if (k != VALUE_REAL && k != VALUE_STRING && k != VALUE_UNDEFINED) return false;
    if (k == VALUE_REAL && slots[i].val == 0 && std::signbit(slots[i].val)) return false;
  }
  return true;
}

// False means that the slots are untouched and the caller must sort them itself. That holds for
// fewer than two elements too, where the quicksort has nothing to do.
bool SortByKeys(SValue* slots, uint32_t n) {
  if (n < 2 || !KeyedSortable(slots, n)) return false;
  constexpr size_t kDigits = JS_NUMBER_TEXT_SIZE;
  std::vector<SKeyed> items(n);
  std::vector<char> digits;
  for (uint32_t i = 0; i < n; ++i)
    if (SValue_Kind(slots[i]) == VALUE_REAL) {
      // Sized once for all elements, and only if there is a real among them. The keys point into
      // this buffer, so it must not be resized after the first key is made.
      digits.resize(size_t(n) * kDigits);
      break;
    }
  for (uint32_t i = 0; i < n; ++i) {
    items[i].value = slots[i];
    items[i].key = nullptr;
    if (SValue_Kind(slots[i]) == VALUE_STRING) {
      items[i].key = JS_TextOf(slots[i]);
    } else if (SValue_Kind(slots[i]) == VALUE_REAL) {
      items[i].key = JS_NumberText(slots[i].val, &digits[size_t(i) * kDigits]);
    }
  }
  // Two undefined values give false both ways, as std::sort requires of equal elements.
  std::sort(items.begin(), items.end(), [](const SKeyed& a, const SKeyed& b) {
    if (!a.key) return false;  // undefined after everything
    if (!b.key) return true;
    return std::strcmp(a.key, b.key) < 0;
  });
  for (uint32_t i = 0; i < n; ++i) slots[i] = items[i].value;
  return true;
}

}  // namespace

VANTOR_BUILTIN(JS_Array_sort) {
  (void)other;
  CObjectBase* o = ArrayThis(self);
  if (!o) return;
  CFunctionObject* user = nullptr;
  if (argc > 0) {
    user = JS_FunctionOf(args[0]);
    if (!user) {
      JS_IsCallable(args[0]);
      JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
      return;
    }
  }
  // Comparisons and conversions can run script code that drops other references to the array, so
  // it is held for the whole sort.
  CGCOwnerHold hold(o);
  if (!CanRewriteElements(o)) return;
  CObjectBase* store = JS_ArrayStore(o);
  uint32_t n = store->m_slotCount;
  int r = 0;
  if (user) {
    CGCOwnerHold holdUser(user);
    // Records the slots and the count as they stand now; the comparison checks the store against
    // them after each call into script code.
    SJSUserSort sort{user, store, store->m_slots, n};
    r = JS_SortRange(store->m_slots, 0, int64_t(n) - 1, &sort, JS_SortCompareUser);
  } else if (!SortByKeys(store->m_slots, n)) {
    SJSUserSort sort{nullptr, store, store->m_slots, n};
    r = JS_SortRange(store->m_slots, 0, int64_t(n) - 1, &sort, JS_SortCompareDefault);
  }
  // With -4 the exception is already raised, so nothing is added. Both failures leave the result
  // untouched; success returns the same array, sorted in place.
  if (r == -4) return;
  if (r == -5) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  JS_ResultObject(result, o);
}
