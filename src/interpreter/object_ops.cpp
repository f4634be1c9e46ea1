// The object operations of a runtime that is off, and the table in force.
#include "interpreter/object_ops.h"

#include <cmath>
#include <cstring>

#include "foundation/value_helpers.h"
#include "interpreter/vm_error.h"

CObjectBase* JS_CurrentScope = nullptr;

namespace {

// The number of a number kind or bool; false for every other kind.
bool NumberKindValue(const SValue& v, double& d) {
  // Each kind is read from its own field. An int64 becomes a double, so beyond 2^53 it may be
  // rounded.
  switch (SValue_Kind(v)) {
    case VALUE_REAL: case VALUE_BOOL: d = v.val; return true;
    case VALUE_INT32: d = v.v32; return true;
    case VALUE_INT64: d = double(v.v64); return true;
    default: return false;
  }
}

// Text is not parsed: a string "5" answers 1 and leaves out untouched, as does undefined.
int ToNumber(SValue& out, const SValue& value) {
  double d;
  if (!NumberKindValue(value, d)) return 1;
  out = SValue_MakeReal(d);
  return 0;
}

// Numbers are not formatted here; any kind but a string answers 1.
int ToString(SValue& out, const SValue& value) {
  if (SValue_Kind(value) != VALUE_STRING) return 1;
  SValue_Copy(out, value);
  return 0;
}

// The hint is ignored, since a value that is no object is already primitive and is copied whatever
// the hint. An object answers 1.
int ToPrimitive(SValue& out, const SValue& value, int32_t) {
  if (SValue_Kind(value) == VALUE_OBJECT) return 1;
  SValue_Copy(out, value);
  return 0;
}

// Numbers are false for 0 and NaN, strings only when empty, so the text "0" is true. Objects are
// true, and the kinds left over, such as undefined and null, are false.
bool ToBoolean(const SValue& value) {
  double d;
  if (NumberKindValue(value, d)) return d != 0 && !std::isnan(d);
  if (SValue_Kind(value) == VALUE_STRING) return SRefString_Text(value.pRefString)[0] != 0;
  return SValue_Kind(value) == VALUE_OBJECT;
}

// The number modulo 2^32 (NaN and the infinities as 0).
bool Modulo32(const SValue& value, double& m) {
  double d;
  if (!NumberKindValue(value, d)) return false;
  m = 0.0;
  if (std::isfinite(d) && d != 0) {
    // The fraction is dropped towards zero first. fmod keeps the sign of its dividend, so a
    // negative remainder is shifted up: -1.5 becomes -1, then 4294967295. That keeps m below 2^32
    // and never less than 0, which ToInt32 relies on.
    m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
  }
  return true;
}

int ToUint32(SValue& out, const SValue& value) {
  double m;
  if (!Modulo32(value, m)) return 1;
  out = SValue_MakeReal(m);
  return 0;
}

int ToInt32(SValue& out, const SValue& value) {
  double m;
  if (!Modulo32(value, m)) return 1;
  // The upper half of the range stands for the negative numbers: 4294967295 gives -1, and
  // 2147483648 gives -2147483648.
  out = SValue_MakeReal(m >= 2147483648.0 ? m - 4294967296.0 : m);
  return 0;
}

// There are no wrapper objects without the runtime, so even a number fails here.
int ToObject(SValue&, const SValue&) { return 1; }

// Answers left < right for number kinds and bools only; two strings answer 1. The order flag is
// unused, because reading the numbers runs no script code whose order could show.
int RelationalCompare(SValue& out, const SValue& left, const SValue& right, bool) {
  double x, y;
  if (!NumberKindValue(left, x) || !NumberKindValue(right, y)) return 1;
  // Undefined keeps "unordered" apart from false; a caller that derives >= by negating < would
  // otherwise find NaN >= 1 true.
  if (std::isnan(x) || std::isnan(y)) {
    out = SValue_MakeUndefined();
    return 0;
  }
  // A bool keeps its truth as a double in val, the field NumberKindValue reads back.
  out.val = x < y ? 1.0 : 0.0;
  out.flags = 0;
  out.kind = VALUE_BOOL;
  return 0;
}

// Number kinds compare by value across their types, so int32 3 equals real 3, but a bool equals
// only a bool: true and 1 differ. NaN equals nothing, itself included.
bool StrictEquals(const SValue& left, const SValue& right) {
  double x, y;
  if (NumberKindValue(left, x) && NumberKindValue(right, y))
    return (SValue_Kind(left) == VALUE_BOOL) == (SValue_Kind(right) == VALUE_BOOL) && x == y;
  if (SValue_Kind(left) != SValue_Kind(right)) return false;
  // Both sides have the same kind from here on. Strings compare by content, objects by identity,
  // and a kind not listed is unequal even to itself.
  switch (SValue_Kind(left)) {
    case VALUE_STRING: return std::strcmp(SRefString_Text(left.pRefString), SRefString_Text(right.pRefString)) == 0;
    case VALUE_UNDEFINED: case VALUE_NULL: return true;
    case VALUE_OBJECT: return left.pObj == right.pObj;
    default: return false;
  }
}

// Looser than StrictEquals in that true equals 1. Other mixed pairs, such as a string with a
// number or undefined with null, answer 1 instead of unequal. The outcome is a real 1 or 0, not a
// bool as in RelationalCompare.
int AbstractEquals(SValue& out, const SValue& left, const SValue& right) {
  double x, y;
  bool numbers = NumberKindValue(left, x) && NumberKindValue(right, y);
  if (!numbers && SValue_Kind(left) != SValue_Kind(right)) return 1;
  out = SValue_MakeReal((numbers ? x == y : StrictEquals(left, right)) ? 1.0 : 0.0);
  return 0;
}

// Writes undefined, so the caller has a value to go on with.
void GetMemberByKey(const SValue&, const SValue&, SValue& out) { out = SValue_MakeUndefined(); }
void PutMemberByKey(const SValue&, const SValue&, const SValue&) {}
bool DeleteMember(const SValue&, const SValue*, int32_t) { return false; }
// Leaves out untouched, which tells the caller that nothing answered to the name.
void GetOwnByPrototypeOps(CObjectBase*, SValue*, const char*) {}
CObjectBase* ArrayStore(const CObjectBase*) { return nullptr; }
SValue* FindOwnCell(CObjectBase*, int32_t) { return nullptr; }
int32_t NameId(CObjectBase*, const char*, bool) { return -1; }
bool IsCallable(const SValue&) { return false; }
// The result pointer may be null when the caller does not want the value.
void CallGetter(CObjectBase*, SValue* result, const SValue*) {
  if (result) *result = SValue_MakeUndefined();
}
void CallSetter(CObjectBase*, const SValue*, const SValue*) {}
void CreateArgumentsObject(SValue& out, CFunctionObject*, int32_t, const SValue*, int32_t) {
  out = SValue_MakeUndefined();
}
// With no runtime to create an error object, the three throws become ordinary runtime errors,
// prefixed with the error's name. A null text prints as empty.
void ThrowTypeError(const char* text) { VM_Error("TypeError: %s", text ? text : ""); }
void ThrowReferenceError(const char* text) { VM_Error("ReferenceError: %s", text ? text : ""); }
void ThrowRangeError(const char* text) { VM_Error("RangeError: %s", text ? text : ""); }
void ClearRuntime() {}
void DropIterator(const SValue&) {}
void EndGameCode() {}

// Every field needs an entry, since a null one would leave nothing to fall back on. As a
// compile-time constant the table is ready before any start-up code runs.
constexpr SObjectRuntimeOps kDefaults = {
    .toNumber = ToNumber,
    .toString = ToString,
    .toPrimitive = ToPrimitive,
    .toBoolean = ToBoolean,
    .toInt32 = ToInt32,
    .toUint32 = ToUint32,
    .toObject = ToObject,
    .relationalCompare = RelationalCompare,
    .abstractEquals = AbstractEquals,
    .strictEquals = StrictEquals,
    .getMemberByKey = GetMemberByKey,
    .putMemberByKey = PutMemberByKey,
    .deleteMember = DeleteMember,
    .getOwnByPrototypeOps = GetOwnByPrototypeOps,
    .arrayStore = ArrayStore,
    .findOwnCell = FindOwnCell,
    .nameId = NameId,
    .isCallable = IsCallable,
    .callGetter = CallGetter,
    .callSetter = CallSetter,
    .createArgumentsObject = CreateArgumentsObject,
    .throwTypeError = ThrowTypeError,
    .throwReferenceError = ThrowReferenceError,
    .throwRangeError = ThrowRangeError,
    .clearRuntime = ClearRuntime,
    .dropIterator = DropIterator,
    .endGameCode = EndGameCode,
};

// The fallback is the default, not the operation now in force.
template <typename T>
void SetGivenOrDefault(T& field, T given, T fallback) {
  field = given ? given : fallback;
}

}  // namespace

// Starts as a full copy, so the run loop can call through any field without testing for null.
SObjectRuntimeOps VM_ObjectOps = kDefaults;

const SObjectRuntimeOps& VM_DefaultObjectRuntimeOps() { return kDefaults; }

// Replaces the whole table: a second call with a null field drops what an earlier call installed
// there. A field added to the struct needs its own line here, or an operation registered for it is
// never used.
void VM_SetObjectRuntimeOps(const SObjectRuntimeOps& ops) {
  const SObjectRuntimeOps& d = kDefaults;
  SObjectRuntimeOps& o = VM_ObjectOps;
  SetGivenOrDefault(o.toNumber, ops.toNumber, d.toNumber);
  SetGivenOrDefault(o.toString, ops.toString, d.toString);
  SetGivenOrDefault(o.toPrimitive, ops.toPrimitive, d.toPrimitive);
  SetGivenOrDefault(o.toBoolean, ops.toBoolean, d.toBoolean);
  SetGivenOrDefault(o.toInt32, ops.toInt32, d.toInt32);
  SetGivenOrDefault(o.toUint32, ops.toUint32, d.toUint32);
  SetGivenOrDefault(o.toObject, ops.toObject, d.toObject);
  SetGivenOrDefault(o.relationalCompare, ops.relationalCompare, d.relationalCompare);
  SetGivenOrDefault(o.abstractEquals, ops.abstractEquals, d.abstractEquals);
  SetGivenOrDefault(o.strictEquals, ops.strictEquals, d.strictEquals);
  SetGivenOrDefault(o.getMemberByKey, ops.getMemberByKey, d.getMemberByKey);
  SetGivenOrDefault(o.putMemberByKey, ops.putMemberByKey, d.putMemberByKey);
  SetGivenOrDefault(o.deleteMember, ops.deleteMember, d.deleteMember);
  SetGivenOrDefault(o.getOwnByPrototypeOps, ops.getOwnByPrototypeOps, d.getOwnByPrototypeOps);
  SetGivenOrDefault(o.arrayStore, ops.arrayStore, d.arrayStore);
  SetGivenOrDefault(o.findOwnCell, ops.findOwnCell, d.findOwnCell);
  SetGivenOrDefault(o.nameId, ops.nameId, d.nameId);
  SetGivenOrDefault(o.isCallable, ops.isCallable, d.isCallable);
  SetGivenOrDefault(o.callGetter, ops.callGetter, d.callGetter);
  SetGivenOrDefault(o.callSetter, ops.callSetter, d.callSetter);
  SetGivenOrDefault(o.createArgumentsObject, ops.createArgumentsObject, d.createArgumentsObject);
  SetGivenOrDefault(o.throwTypeError, ops.throwTypeError, d.throwTypeError);
  SetGivenOrDefault(o.throwReferenceError, ops.throwReferenceError, d.throwReferenceError);
  SetGivenOrDefault(o.throwRangeError, ops.throwRangeError, d.throwRangeError);
  SetGivenOrDefault(o.clearRuntime, ops.clearRuntime, d.clearRuntime);
  SetGivenOrDefault(o.dropIterator, ops.dropIterator, d.dropIterator);
  SetGivenOrDefault(o.endGameCode, ops.endGameCode, d.endGameCode);
}
