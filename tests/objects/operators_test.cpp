// Equality, relational comparison, typeof, instanceof, new, for-in and calls.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "objects/js_services.h"
#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using Operators = RuntimeTest;

bool Equals(const SValue& a, const SValue& b) {
  SValue out;
  JS_SetUndefined(out);
  // A status of 0 means the comparison itself completed; the answer comes back separately, as a
  // number in out.
  EXPECT_EQ(JS_AbstractEquals(out, a, b), 0);
  return out.val != 0;
}

// 1: less, 0: not less, -1: undefined (a NaN was involved).
int Less(const SValue& a, const SValue& b) {
  SValue out;
  JS_SetUndefined(out);
  EXPECT_EQ(JS_RelationalCompare(out, a, b, true), 0);
  // The kind is tested before val, since an undefined answer carries no truth value to read.
  return SValue_Kind(out) == VALUE_UNDEFINED ? -1 : out.val != 0 ? 1 : 0;
}

TEST_F(Operators, EqualityTable) {
  SValue one = Str("1"), ab = Str("ab"), abc = Str("abc");
  EXPECT_TRUE(Equals(Num(1), one));
  EXPECT_TRUE(Equals(one, Num(1)));
  EXPECT_TRUE(Equals(Kind(VALUE_NULL), Kind(VALUE_UNDEFINED)));
  // Null loosely equals undefined but is not converted to a number, so it differs from 0.
  EXPECT_FALSE(Equals(Kind(VALUE_NULL), Num(0)));
  EXPECT_TRUE(Equals(Int(5), Num(5)));
  EXPECT_TRUE(Equals(Bool(true), Num(1)));
  EXPECT_TRUE(Equals(Bool(false), Str("")));
  EXPECT_FALSE(Equals(Num(std::nan("")), Num(std::nan(""))));
  EXPECT_TRUE(Equals(Num(0.0), Num(-0.0)));
  EXPECT_TRUE(JS_StrictEquals(Int(5), Int(5)));
  EXPECT_TRUE(JS_StrictEquals(Num(1), Bool(true)));  // the runtime's own rule: bools are number-like
  EXPECT_FALSE(JS_StrictEquals(Num(1), one));
  EXPECT_FALSE(JS_StrictEquals(Num(std::nan("")), Num(std::nan(""))));
  // An object against a number goes through its primitive value.
  SValue wrapped;
  // Loose equality unwraps the object to 7 from either side, while strict equality does no
  // conversion and sees an object against a number.
  F_JS_ToObject(wrapped, Num(7));
  EXPECT_TRUE(Equals(wrapped, Num(7)));
  EXPECT_TRUE(Equals(Num(7), wrapped));
  EXPECT_FALSE(JS_StrictEquals(wrapped, Num(7)));
  EXPECT_EQ(Less(ab, abc), 1);
  EXPECT_EQ(Less(abc, ab), 0);
  EXPECT_EQ(Less(Num(std::nan("")), Num(1)), -1);
  EXPECT_EQ(Less(Num(-0.0), Num(0)), 0);
  // A string against a number is compared numerically: 10 < 9 is false, giving 0. Compared as
  // texts, "10" would sort before "9" and give 1.
  EXPECT_EQ(Less(Str("10"), Num(9)), 0);
  // After the shared "a" the code points are 0xE9 and 0x20AC, so the first text is less.
  EXPECT_EQ(Less(Str("a\xC3\xA9"), Str("a\xE2\x82\xAC")), 1);  // code points decide
  for (SValue* v : {&one, &ab, &abc}) SValue_Free(*v);
}

// Takes its argument by value because the built-in wants a pointer to a modifiable SValue. The
// text is copied out before result is cleared, so the returned string does not depend on the
// runtime's value.
std::string TypeOf(SValue v) {
  SValue result = RuntimeTest::Num(0);
  F_JS_Typeof(result, nullptr, nullptr, 1, &v);
  std::string text = JS_TextOf(result);
  SValue_Clear(result);
  return text;
}

TEST_F(Operators, TypeofInstanceofAndNew) {
  SValue function;
  // The function has no native code behind it, which is enough here because it is only classified
  // and not called.
  JS_SetObject(function, JS_NewFunctionObject(nullptr, 0));
  EXPECT_EQ(TypeOf(function), "function");
  EXPECT_EQ(TypeOf(Kind(VALUE_NULL)), "object");
  EXPECT_EQ(TypeOf(Int(3)), "number");
  // An unset value is merely "undefined" to typeof, whereas constructing from one below raises a
  // ReferenceError.
  EXPECT_EQ(TypeOf(Kind(VALUE_UNSET)), "undefined");
  EXPECT_EQ(TypeOf(Bool(true)), "boolean");
  EXPECT_EQ(TypeOf(Kind(VALUE_VEC3)), "[[unknown]]");

  SValue result = Num(0);
  SValue args[2] = {Num(3), Num(1)};
  F_JS_New(result, nullptr, nullptr, 1, args);
  EXPECT_EQ(ThrownText(), "TypeError: Trying to construct something which isn't an object");
  // Clears the recorded exception so that the next ThrownText check reports its own case and not
  // this one.
  JS_ResetExceptionState();
  SValue unset = Kind(VALUE_UNSET);
  F_JS_New(result, nullptr, nullptr, 1, &unset);
  EXPECT_EQ(ThrownText(), "ReferenceError: Trying to find a constructor which does not exist");
  JS_ResetExceptionState();

  // new Error("x") instanceof Error, and a plain object is not.
  SValue errorConstructor;
  // The constructor fetched is TypeError, so the instanceof check against Error below has to climb
  // the prototype chain instead of matching at the first step.
  JS_GetProperty(GlobalObject, &errorConstructor, "TypeError");
  SValue message = Str("x");
  // The constructor comes first and the arguments meant for it follow, so argc is 2 for a single
  // message.
  SValue newArgs[2] = {errorConstructor, message};
  SValue made = Num(0);
  F_JS_New(made, nullptr, nullptr, 2, newArgs);
  ASSERT_TRUE(JS_IsObjectValue(made));
  EXPECT_EQ(Text(made), "TypeError: x");
  SValue errorBase;
  JS_GetProperty(GlobalObject, &errorBase, "Error");
  // The order is the reverse of the script expression: the constructor first, then the value being
  // tested.
  SValue instArgs[2] = {errorBase, made};
  SValue is = Num(0);
  F_JS_Instanceof(is, nullptr, nullptr, 2, instArgs);
  EXPECT_EQ(is.val, 1.0);
  SValue plain;
  F_JS_NewObject(plain, nullptr, nullptr, 0, nullptr);
  instArgs[1] = plain;
  F_JS_Instanceof(is, nullptr, nullptr, 2, instArgs);
  EXPECT_EQ(is.val, 0.0);
  // A primitive on the left is simply not an instance; the answer is 0.
  instArgs[1] = Num(1);
  F_JS_Instanceof(is, nullptr, nullptr, 2, instArgs);
  EXPECT_EQ(is.val, 0.0);
  SValue_Free(message);
}

// Drives the iterator built-ins in the order a for-in loop needs: create, fetch names until they
// run out, delete. Names are returned in the order the runtime yields them.
std::vector<std::string> ForIn(const SValue& value) {
  std::vector<std::string> names;
  SValue it = RuntimeTest::Num(0);
  SValue arg = value;
  F_JS_ForInIterator(it, nullptr, nullptr, 1, &arg);
  // Undefined and null produce no iterator, so there is nothing to walk or delete and the list
  // stays empty.
  if (SValue_Kind(it) != VALUE_ITERATOR) return names;
  for (;;) {
    // A fresh number each pass means that anything other than a string written by the call, or no
    // write at all, ends the loop.
    SValue name = RuntimeTest::Num(0);
    F_JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &it);
    if (SValue_Kind(name) != VALUE_STRING) break;
    names.push_back(JS_TextOf(name));
    SValue_Clear(name);
  }
  SValue ignored = RuntimeTest::Num(0);
  // Must follow the last fetch, since it disposes of the iterator that the loop was reading.
  F_JS_ForInIteratorDelete(ignored, nullptr, nullptr, 1, &it);
  return names;
}

TEST_F(Operators, ForInSkipsInternalDeletedAndHiddenNames) {
  CObjectBase* proto = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  // The last argument holds the property flags; 7 and 6 differ in the lowest bit, which marks a
  // name as enumerable.
  JS_StoreByName(proto, "shared", Num(1), 7);
  JS_StoreByName(proto, "hidden", Num(1), 7);
  CObjectBase* o = JS_NewPlainObject("Object", proto);
  JS_StoreByName(o, "own", Num(2), 7);
  // The same name exists on the prototype, so the walk meets it twice but must report it once.
  JS_StoreByName(o, "hidden", Num(3), 7);
  JS_StoreByName(o, "[[Internal]]", Num(4), 7);
  JS_StoreByName(o, "quiet", Num(5), 6);  // not enumerable
  JS_StoreByName(o, "gone", Num(6), 7);
  SValue out;
  JS_DeleteProperty(o, &out, "gone", false);
  SValue ov;
  JS_SetObject(ov, o);
  std::vector<std::string> names = ForIn(ov);
  // Sorting keeps the check independent of the order in which the object and its prototype are
  // walked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hidden", "own", "shared"}));
  EXPECT_TRUE(ForIn(Kind(VALUE_UNDEFINED)).empty());
  EXPECT_TRUE(ForIn(Kind(VALUE_NULL)).empty());
  // Looping over undefined or null is an empty loop, not an error, so no exception may be left
  // behind.
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  // Elements of array literals are enumerable (flags 7) and listed by index;
  // elements written later through the store carry flags 6 and are not.
  SValue values[2] = {Num(1), Num(2)};
  SValue array = SValue_MakeUndefined();
  F_JS_NewArray(array, nullptr, nullptr, 2, values);
  EXPECT_EQ(ForIn(array), (std::vector<std::string>{"0", "1"}));
  ArrayStore_SetElement(JS_ArrayStore(array.pObj), 2, Num(3));
  EXPECT_EQ(ForIn(array), (std::vector<std::string>{"0", "1"}));
}

TEST_F(Operators, ObjectLiteralKeepsTheLastValueOfAName) {
  SValue a = Str("a");
  // Arguments are name and value pairs: the first stores 1 under "a", the second replaces it with
  // 2, and the fifth has no partner.
  SValue args[5] = {a, Num(1), a, Num(2), a};  // a trailing unpaired name is ignored
  SValue o;
  F_JS_NewObject(o, nullptr, nullptr, 5, args);
  SValue v;
  JS_GetProperty(o.pObj, &v, "a");
  EXPECT_EQ(v.val, 2);
  SValue_Free(a);
}

int g_nativeCalls = 0;
// Doubles its first argument, or gives -1 without one. A second argument makes it throw after the
// result has already been set, which lets one function serve both the normal and the throwing
// call.
void CallingBack(SValue& result, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  ++g_nativeCalls;
  JS_SetReal(result, argc > 0 ? JS_NumberOf(args[0]) * 2 : -1);
  if (argc > 1) JS_ThrowTypeError("from the callback");
  (void)self;
}

TEST_F(Operators, NativeCallsReportPendingExceptions) {
  CFunctionObject* f = JS_NewFunctionObject(CallingBack, 1);
  SValue fv;
  JS_SetObject(fv, f);
  SValue result = Num(0);
  SValue args[2] = {Num(4), Num(1)};
  // The return value tells only whether the value could be called: 0 for a function, even one that
  // throws, and 1 for the plain number below. Exceptions have to be read from the runtime's state.
  EXPECT_EQ(JS_CallIfCallable(nullptr, &result, fv, 1, args), 0);
  EXPECT_EQ(result.val, 8);
  EXPECT_EQ(JS_CallIfCallable(nullptr, &result, Num(1), 1, args), 1);
  // Without an interpreter frame there is no handler: the throw is
  // reported at once and nothing is left pending.
  EXPECT_EQ(JS_CallIfCallable(nullptr, &result, fv, 2, args), 0);
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_EQ(ThrownText(), "TypeError: from the callback");
  EXPECT_FALSE(JS_ExceptionState.deliveryPending);
}

TEST_F(Operators, ArgumentsObjectsHoldTheFunctionLength) {
  CFunctionObject* f = JS_NewFunctionObject(nullptr, 3);
  SValue one = Num(1), arguments;
  // One argument is passed to a function declared with three, so the length property and the size
  // of the store differ. Reading the unfilled index 2 gives undefined.
  JS_CreateArgumentsObject(arguments, f, 1, &one, 0);
  SValue length, last, callee;
  JS_GetProperty(arguments.pObj, &length, "length");
  EXPECT_EQ(length.val, 1);  // the count given; the store has room for 3
  EXPECT_EQ(JS_ArrayStore(arguments.pObj)->m_slotCount, 3u);
  JS_GetProperty(arguments.pObj, &last, "2");
  EXPECT_EQ(SValue_Kind(last), VALUE_UNDEFINED);
  JS_GetProperty(arguments.pObj, &callee, "callee");
  EXPECT_EQ(callee.pObj, f);
  // Index names reach the elements for writing as well as reading, so the 9 stored here replaces
  // the original argument 1.
  JS_PutProperty(arguments.pObj, Num(9), "0", false);
  SValue first;
  JS_GetProperty(arguments.pObj, &first, "0");
  EXPECT_EQ(first.val, 9);
}

TEST_F(Operators, SetUpBindsGlobalsAndUnimplementedFunctionsThrow) {
  SValue global, math, abs, length;
  JS_GetProperty(GlobalObject, &global, "global");
  EXPECT_EQ(global.pObj, GlobalObject);
  JS_GetProperty(GlobalObject, &math, "Math");
  // Guards the use of math.pObj on the next line, which needs an object.
  ASSERT_TRUE(JS_IsObjectValue(math));
  JS_GetOwnProperty(math.pObj, &abs, "abs");
  // A property fetched this way carries its flags along. Neither 0 here nor 6 for push has the
  // enumerable bit, so for-in would list neither name.
  EXPECT_EQ(abs.flags, 0u);
  SValue push;
  JS_GetOwnProperty(JS_Runtime.arrayPrototype, &push, "push");
  EXPECT_EQ(push.flags, 6u);
  JS_GetProperty(abs.pObj, &length, "length");
  // The runtime reports 0 here, where the standard gives Math.abs a length of 1.
  EXPECT_EQ(length.val, 0);
  SValue result = Num(0);
  JS_CallIfCallable(nullptr, &result, abs, 0, nullptr);
  EXPECT_TRUE(std::isnan(result.val));  // Math.abs() is NaN
  SValue localeUpper;
  JS_GetOwnProperty(JS_Runtime.stringPrototype, &localeUpper, "toLocaleUpperCase");
  // The name is bound to a callable value, so looking it up succeeds and the ReferenceError
  // appears only when it is called.
  JS_CallIfCallable(nullptr, &result, localeUpper, 0, nullptr);
  EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function");
  // Built-in variable names are matched with regard to case.
  EXPECT_TRUE(JS_IsGlobalBuiltinVariable("room"));
  EXPECT_FALSE(JS_IsGlobalBuiltinVariable("Room"));
  EXPECT_EQ(GlobalObject->m_pScopeLink, JS_Runtime.namespaceObject);
}

}  }  // namespace
