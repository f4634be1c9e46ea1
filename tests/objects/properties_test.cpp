// Default property operations, descriptors, [[Get]]/[[Put]] and arrays.
#include <cstring>

#include "runtime_fixture.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

using Properties = RuntimeTest;

CObjectBase* NewObject() { return JS_NewPlainObject("Object", JS_Runtime.objectPrototype); }

SValue Flagged(SValue v, uint32_t flags) {
  v.flags = flags;
  return v;
}

double RealOf(CObjectBase* o, const char* name) {
  SValue v;
  JS_GetProperty(o, &v, name);
  return SValue_Kind(v) == VALUE_REAL ? v.val : -12345;
}

SValue NewArray(std::initializer_list<double> values) {
  std::vector<SValue> args;
  for (double d : values) args.push_back(RuntimeTest::Num(d));
  SValue array;
  F_JS_NewArray(array, nullptr, nullptr, int(args.size()), args.data());
  return array;
}

TEST_F(Properties, DeleteRules) {
  SValue array = NewArray({1, 2, 3, 4, 5});
  SValue out;
  JS_DeleteProperty(array.pObj, &out, "3", false);
  EXPECT_EQ(out.val, 1.0);
  EXPECT_EQ(JS_ArrayLength(array.pObj), 5u);
  SValue element;
  JS_GetProperty(array.pObj, &element, "3");
  EXPECT_EQ(SValue_Kind(element), VALUE_UNDEFINED);
  JS_DeleteProperty(array.pObj, &out, "7", false);
  EXPECT_EQ(out.val, 0.0);

  CObjectBase* o = NewObject();
  JS_DefineOwnProperty(o, "fixed", Flagged(Num(1), 0), false);
  JS_DeleteProperty(o, &out, "fixed", false);
  EXPECT_EQ(out.val, 0.0);
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  JS_DeleteProperty(o, &out, "fixed", true);
  EXPECT_EQ(out.val, 0.0);
  EXPECT_EQ(ThrownText(), "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
  JS_DefineOwnProperty(o, "loose", Flagged(Num(1), 7), false);
  JS_DeleteProperty(o, &out, "loose", true);
  EXPECT_EQ(out.val, 1.0);
  SValue gone;
  JS_GetOwnProperty(o, &gone, "loose");
  EXPECT_EQ(SValue_Kind(gone), VALUE_UNSET);
  JS_DeleteProperty(o, &out, "never_named_anywhere", false);
  EXPECT_EQ(out.val, 1.0);
}

TEST_F(Properties, DefineOnExistingAndNonExtensible) {
  CObjectBase* o = NewObject();
  o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  EXPECT_EQ(JS_DefineOwnProperty(o, "a", Flagged(Num(1), 7), false), 0);
  EXPECT_EQ(JS_DefineOwnProperty(o, "a", Flagged(Num(1), 7), true), 2);
  o->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_DefineOwnProperty(o, "held", Flagged(Kind(VALUE_UNDEFINED), 0), false);
  JS_DefineOwnProperty(o, "k", Flagged(Num(4), 0), false);
  o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  // A property holding undefined counts as absent.
  EXPECT_EQ(JS_DefineOwnProperty(o, "held", Flagged(Num(2), 7), false), 0);
  // Non-configurable, non-writable: same value and flags pass; others fail.
  EXPECT_EQ(JS_DefineOwnProperty(o, "k", Flagged(Num(4), 0), false), 1);
  EXPECT_EQ(JS_DefineOwnProperty(o, "k", Flagged(Num(5), 0), false), 0);
  EXPECT_EQ(JS_DefineOwnProperty(o, "k", Flagged(Num(4), 4), false), 0);
  EXPECT_EQ(RealOf(o, "k"), 4);

  // A configurable data property turned into an accessor keeps its
  // enumerable bit only when the new descriptor has it too.
  CObjectBase* p = NewObject();
  JS_DefineOwnProperty(p, "x", Flagged(Num(1), 7), false);
  SValue accessor;
  JS_SetObject(accessor, JS_CreateNativeFunctionAccessor(nullptr, nullptr), 2);
  EXPECT_EQ(JS_DefineOwnProperty(p, "x", accessor, false), 1);
  SValue now;
  JS_GetOwnProperty(p, &now, "x");
  EXPECT_TRUE(JS_IsAccessorValue(now));
  EXPECT_EQ(now.flags, 2u);
}

TEST_F(Properties, Descriptors) {
  auto descriptorOf = [](std::initializer_list<std::pair<const char*, SValue>> fields, SValue& out) {
    SValue object;
    F_JS_NewObject(object, nullptr, nullptr, 0, nullptr);
    for (const auto& [name, value] : fields) JS_StoreByName(object.pObj, name, value, 7);
    JS_SetUnset(out);
    return JS_ToPropertyDescriptor(out, object);
  };
  SValue d;
  EXPECT_EQ(descriptorOf({{"value", Num(3)}, {"writable", Bool(true)}, {"enumerable", Num(1)}}, d), 0);
  EXPECT_EQ(d.val, 3);
  EXPECT_EQ(d.flags, 5u);
  SValue getter;
  getter.pObj = JS_NewFunctionObject(nullptr, 0);
  getter.flags = 0;
  getter.kind = VALUE_OBJECT;
  EXPECT_EQ(descriptorOf({{"value", Num(3)}, {"get", getter}}, d), 1);
  EXPECT_EQ(descriptorOf({{"get", Kind(VALUE_UNDEFINED)}}, d), 0);
  ASSERT_TRUE(JS_IsAccessorValue(d));
  EXPECT_EQ(SValue_Kind(*JS_FindOwnCell(d.pObj, 0)), VALUE_UNSET);
  EXPECT_EQ(descriptorOf({{"get", Num(1)}}, d), 1);
  EXPECT_EQ(JS_ToPropertyDescriptor(d, Num(1)), 1);

  // Inherited fields apply.
  CObjectBase* base = NewObject();
  JS_StoreByName(base, "enumerable", Bool(true), 7);
  CObjectBase* derived = JS_NewPlainObject("Object", base);
  SValue dv;
  JS_SetObject(dv, derived);
  ASSERT_EQ(JS_ToPropertyDescriptor(d, dv), 0);
  EXPECT_EQ(d.flags, 1u);

  SValue back;
  JS_FromPropertyDescriptor(back, Flagged(Num(9), 4));
  ASSERT_TRUE(JS_IsObjectValue(back));
  EXPECT_EQ(RealOf(back.pObj, "value"), 9);
  SValue w;
  JS_GetProperty(back.pObj, &w, "writable");
  EXPECT_EQ(SValue_Kind(w), VALUE_BOOL);
  EXPECT_EQ(w.val, 1.0);
  JS_FromPropertyDescriptor(back, Kind(VALUE_UNSET));
  EXPECT_EQ(SValue_Kind(back), VALUE_UNDEFINED);
}

int g_getterCalls = 0;
CObjectBase* g_getterThis = nullptr;
void CountingGetter(SValue& result, CGameInstance* self, CGameInstance*, int, SValue*) {
  ++g_getterCalls;
  g_getterThis = reinterpret_cast<CObjectBase*>(self);
  SValue_SetReal(result, 77);
}

TEST_F(Properties, GetAndPutThroughTheChain) {
  CObjectBase* proto = NewObject();
  SValue accessor;
  JS_SetObject(accessor, JS_CreateNativeFunctionAccessor(CountingGetter, nullptr), 7);
  JS_DefineOwnProperty(proto, "x", accessor, false);
  JS_DefineOwnProperty(proto, "y", Flagged(Num(5), 7), false);
  CObjectBase* o = JS_NewPlainObject("Object", proto);
  g_getterCalls = 0;
  EXPECT_EQ(RealOf(o, "x"), 77);
  EXPECT_EQ(g_getterThis, o);  // the getter runs with o, not the prototype
  // An own undefined stops the walk.
  JS_DefineOwnProperty(o, "y", Flagged(Kind(VALUE_UNDEFINED), 7), false);
  SValue y;
  JS_GetProperty(o, &y, "y");
  EXPECT_EQ(SValue_Kind(y), VALUE_UNDEFINED);
  // An inherited accessor without a setter ignores the assignment.
  EXPECT_TRUE(JS_CanPut(o, "x"));
  JS_PutProperty(o, Num(1), "x", true);
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  EXPECT_EQ(RealOf(o, "x"), 77);
  // A read-only own property: ignored, or in strict mode a TypeError.
  JS_DefineOwnProperty(o, "w", Flagged(Num(1), 0), false);
  EXPECT_FALSE(JS_CanPut(o, "w"));
  EXPECT_EQ(JS_PutProperty(o, Num(2), "w", false), 0);
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  JS_PutProperty(o, Num(2), "w", true);
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
  EXPECT_EQ(RealOf(o, "w"), 1);
  JS_ResetExceptionState();
  // Non-extensible object, writable inherited data property: CanPut is
  // true but the define refuses.
  CObjectBase* frozen = JS_NewPlainObject("Object", proto);
  frozen->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  EXPECT_TRUE(JS_CanPut(frozen, "y"));
  EXPECT_EQ(JS_PutProperty(frozen, Num(3), "y", true), 2);
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  // A plain put adds an enumerable, configurable, writable property.
  EXPECT_EQ(JS_PutProperty(o, Num(8), "z", true), 1);
  SValue z;
  JS_GetOwnProperty(o, &z, "z");
  EXPECT_EQ(z.flags, 7u);
}

TEST_F(Properties, ArrayIndexesAndLength) {
  SValue empty;
  JS_CreateArray(empty, 0);
  JS_PutProperty(empty.pObj, Num(9), "3", false);
  EXPECT_EQ(JS_ArrayLength(empty.pObj), 4u);
  for (const char* name : {"0", "1", "2"}) {
    SValue v;
    JS_GetProperty(empty.pObj, &v, name);
    EXPECT_EQ(SValue_Kind(v), VALUE_UNDEFINED) << name;
  }
  EXPECT_EQ(RealOf(empty.pObj, "length"), 4);
  // 01 is element 1; 1.0, -1 and the empty name are named properties.
  JS_PutProperty(empty.pObj, Num(5), "01", false);
  EXPECT_EQ(RealOf(empty.pObj, "1"), 5);
  for (const char* name : {"1.0", "-1", ""}) JS_PutProperty(empty.pObj, Num(6), name, false);
  EXPECT_EQ(JS_ArrayLength(empty.pObj), 4u);
  EXPECT_EQ(RealOf(empty.pObj, "-1"), 6);
  SValue element;
  JS_GetOwnProperty(empty.pObj, &element, "3");
  EXPECT_EQ(element.flags, 6u);

  SValue three = NewArray({1, 2, 3});
  SValue n = Num(1);
  JS_PutProperty(three.pObj, n, "length", false);
  EXPECT_EQ(JS_ArrayLength(three.pObj), 1u);
  JS_PutProperty(three.pObj, Num(5), "length", false);
  EXPECT_EQ(JS_ArrayLength(three.pObj), 5u);
  SValue e4;
  JS_GetProperty(three.pObj, &e4, "4");
  EXPECT_EQ(SValue_Kind(e4), VALUE_UNDEFINED);
  // By key: a real index is truncated; out of range is undefined.
  SValue out;
  EXPECT_EQ(JS_GetByKey(three, Num(0.9), out), 1);
  EXPECT_EQ(out.val, 1);
  EXPECT_EQ(JS_GetByKey(three, Num(-1), out), 1);
  EXPECT_EQ(SValue_Kind(out), VALUE_UNDEFINED);
  EXPECT_EQ(JS_GetByKey(Num(1), Num(0), out), 0);
}

TEST_F(Properties, HugeIndexesAndLengthsAreRangeErrorsNotAllocations) {
  SValue array = NewArray({1});
  EXPECT_EQ(JS_PutProperty(array.pObj, Num(1), "2000000000", false), 0);
  EXPECT_EQ(ThrownText(), "RangeError: Invalid array length");
  EXPECT_EQ(JS_ArrayLength(array.pObj), 1u);
  JS_ResetExceptionState();
  JS_PutProperty(array.pObj, Num(4294967295.0), "length", false);
  EXPECT_EQ(ThrownText(), "RangeError: Invalid array length");
  EXPECT_EQ(JS_ArrayLength(array.pObj), 1u);
  JS_ResetExceptionState();
  // An index past the signed 32-bit range is an ordinary name.
  EXPECT_EQ(JS_PutProperty(array.pObj, Num(2), "99999999999", false), 1);
  EXPECT_EQ(JS_ArrayLength(array.pObj), 1u);
}

TEST_F(Properties, StringWrapperIndexes) {
  SValue text = Str("h\xC3\xA9llo"), wrapper;  // the second character is accented
  F_JS_ToObject(wrapper, text);
  SValue_Free(text);
  SValue v;
  JS_GetProperty(wrapper.pObj, &v, "1");
  EXPECT_EQ(Text(v), "\xC3\xA9");
  SValue_Clear(v);
  JS_GetOwnProperty(wrapper.pObj, &v, "7");
  EXPECT_EQ(SValue_Kind(v), VALUE_UNDEFINED);  // beyond the length
  for (const char* name : {"01", "-0"}) {
    JS_StringGetOwn(wrapper.pObj, &v, name);
    EXPECT_EQ(SValue_Kind(v), VALUE_UNSET) << name;
  }
}

}  // namespace

// Freeing an object looks up its "dispose" member: a member that is no
// function is neither called nor released there (the property map owns it).
TEST_F(Properties, FreeingAnObjectWithADisposeMemberThatIsNoFunction) {
  ObjectBase_DisposeCalls = true;
  CObjectBase* object = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddStringProperty(object, "dispose", "not a method", 0);
  CObjectBase::Free(object);  // the sanitizers catch a second release of the text
  EXPECT_EQ(object->m_pPropertyMap, nullptr);
}

}  }  // namespace
