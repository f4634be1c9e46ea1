// The object runtime's library: String, Array, Math and Number calls
// against the values Node.js gives (a table generated once), the places
// where this runtime departs from them, and Object, Function, Boolean,
// error and callback behaviour.
#include <cstring>

#include "library_table.h"
#include "objects/unicode_tables.h"
#include "objects/utf16_text.h"

namespace { namespace VANTOR_UNITY_ID {

const SLibraryCase kNodeCases[] = {
#include "library_node_table.inc"
};

// Where this runtime's results differ from the standard's.
const SLibraryCase kOwnCases[] = {
    {"String", "sabc", "charCodeAt", {"n99"}, "n0"},
    {"String", "sabc", "charCodeAt", {"n-1"}, "n0"},
    {"String", "sabc", "lastIndexOf", {"sa", "n-1"}, "n-1"},
    {"String", "sstra\303\237e", "toUpperCase", {}, "s\"STRA\303\237E\""},
    {"String", "s\013x\357\273\277", "trim", {}, "s\"\\u000bx\357\273\277\""},
    {"String", "s\360\237\230\200", "slice", {"n0", "n1"}, "s\"\355\240\275\""},  // a lone high surrogate
    {"String.", "N", "fromCharCode", {"n65", "n0", "n66"}, "s\"A\""},
    {"String", "sabc", "replace", {"sb", "sx$"}, "s\"ax$c\""},
    {"String", "sabc", "replace", {"sb", "s$x"}, "s\"a$xc\""},
    {"String", "sabc", "toLocaleUpperCase", {}, "throws ReferenceError: unimplemented function"},
    {"Array", "An1.5\001sa", "join", {"u"}, "s\"1.5undefineda\""},
    {"Number", "n123.456", "toExponential", {}, "s\"1.23456e+02\""},
    {"Number", "n0", "toExponential", {"n2"}, "s\"0.00e+00\""},
    {"Number", "nInfinity", "toExponential", {"n2"}, "s\"inf\""},
    {"Number", "n1", "toExponential", {"n21"},
     "throws RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
    {"Number", "n5", "toPrecision", {"n3"}, "s\"5.00\""},
    {"Number", "n-5", "toPrecision", {"n3"}, "s\"-5.0\""},
    {"Number", "n0.5", "toPrecision", {"n3"}, "s\"0.5\""},
    {"Number", "n0", "toPrecision", {"n0"},
     "throws RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
    {"Number", "nNaN", "toPrecision", {"n2"}, "s\"NaN\""},
    {"Number", "n-0", "toLocaleString", {}, "s\"0\""},  // the value's text, not a locale's
    {"Number", "n2.5", "toFixed", {"n0"}, "s\"2\""},
    {"Number", "n1", "toFixed", {"n21"}, "throws RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
    {"Number", "nNaN", "toFixed", {"n2"}, "s\"NaN\""},
    {"Number", "n255", "toString", {"n1"},
     "throws RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
    {"Number", "n255", "toString", {"n37"},
     "throws RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
    {"Number", "nInfinity", "toString", {"n2"}, "s\"Infinity\""},
    {"Math", "N", "round", {"n0.5"}, "n0"},
    {"Math", "N", "round", {"n2.5"}, "n2"},
    {"Math", "N", "round", {"n3.5"}, "n4"},
    {"Array!", "An1\001n2", "splice", {"n1"}, "a[]|a[1,2]"},  // without a delete count nothing goes
    {"Array", "An1\001n2", "concat", {"n3", "An4\001n5"}, "a[1,2,\"3\",4,5]"},  // a non-array joins as its text
    {"Array", "An1\001n2\001n3\001n2", "lastIndexOf", {"n2", "n-1"}, "n-1"},
    {"Array", "An1\001n2", "indexOf", {"n2", "n-1"}, "n1"},
    {"Array", "An1", "sort", {"u"}, "throws TypeError: Could not call comparison function from Array.prototype.sort"},
    {"Array", "An1", "every", {}, "throws TypeError: Could not call comparison function from Array.prototype.every"},
    {"Array", "An1", "map", {"n3"}, "throws TypeError: Could not call comparison function from Array.prototype.map"},
};

using Library = LibraryTest;

TEST_F(Library, CallsGiveTheValuesNodeGives) { RunTable(kNodeCases, std::size(kNodeCases)); }

TEST_F(Library, CallsWhereTheRuntimeDeparts) { RunTable(kOwnCases, std::size(kOwnCases)); }

TEST_F(Library, RadixFractionsStopAtTheirDigitBound) {
  std::string text = JS_NumberToRadix(0.1, 3);
  EXPECT_EQ(text.substr(0, 4), "0.00");
  EXPECT_LE(text.size(), 1110u);
  EXPECT_EQ(JS_NumberToRadix(1.7976931348623157e308, 2).size(), 1024u);
  EXPECT_EQ(JS_NumberToRadix(-0.0, 16), "0");
}

TEST_F(Library, LocaleCompareIsAByteComparison) {
  SLibraryCase same{"String", "sab", "localeCompare", {"sab"}, "n0"};
  EXPECT_EQ(Call(same), "n0");
  SLibraryCase less{"String", "sa", "localeCompare", {"sb"}, ""};
  EXPECT_LT(std::strtod(Call(less).c_str() + 1, nullptr), 0);
}

// ---------------------------------------------------------------- UTF-16 and Unicode data

TEST_F(Library, Utf16TextCountsSurrogatePairsAndEncodesLoneHalves) {
  UTF16Text text("a\360\237\230\200\342\202\254");
  ASSERT_EQ(text.count, 4);
  EXPECT_EQ(text.units[1], 0xD83D);
  EXPECT_EQ(text.units[2], 0xDE00);
  EXPECT_EQ(UTF16_Encode(text.units, 1, 2), "\360\237\230\200");
  EXPECT_EQ(UTF16_Encode(text.units, 2, 1), "\355\270\200");
  EXPECT_EQ(UTF16_CodeUnitAt("a\360\237\230\200", 2), 0xDE00);
  EXPECT_EQ(UTF16_CodeUnitAt("a", 5), 0);
  // A sequence cut short by the end stays one unit per byte, and nothing is read past the end.
  UTF16Text cut("\342\202");
  EXPECT_EQ(cut.count, 2);
}

TEST_F(Library, UnicodeTablesMapCaseAndCategories) {
  EXPECT_EQ(Unicode_ToLower(0x3A9), 0x3C9u);   // Omega
  EXPECT_EQ(Unicode_ToUpper(0x1C6), 0x1C4u);   // dz with caron: the simple mapping
  EXPECT_EQ(Unicode_ToUpper(0xDF), 0xDFu);     // sharp s has no one-to-one upper case
  EXPECT_EQ(Unicode_ToUpper(0x10428), 0x10400u);
  EXPECT_EQ(Unicode_ToUpper(0x1F80), 0x1F88u);  // simple mappings where the full ones give two letters
  EXPECT_EQ(Unicode_ToUpper(0x1F88), 0x1F88u);
  EXPECT_EQ(Unicode_ToLower(0x130), 0x69u);
  EXPECT_EQ(Unicode_Category('A'), UNICODE_LU);
  EXPECT_EQ(Unicode_Category('7'), UNICODE_ND);
  EXPECT_EQ(Unicode_Category(' '), UNICODE_ZS);
  EXPECT_EQ(Unicode_Category(0x2028), UNICODE_ZL);
  EXPECT_EQ(Unicode_Category(0x1F600), UNICODE_SO);
  EXPECT_EQ(Unicode_Category(0xD800), UNICODE_CS);
  EXPECT_EQ(Unicode_Category(0x110000), UNICODE_CN);
}

// ---------------------------------------------------------------- Function prototype

struct SRecorded {
  CObjectBase* self = nullptr;
  std::vector<std::string> args;
};
SRecorded Recorded;

void Recorder(SValue& result, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  Recorded.self = reinterpret_cast<CObjectBase*>(self);
  Recorded.args.clear();
  for (int i = 0; i < argc; ++i) Recorded.args.push_back(RuntimeTest::Text(args[i]));
  SValue_Clear(result);
  JS_SetReal(result, argc);
}

SValue FunctionValue(TBuiltinHandler native, double length) {
  SValue v;
  JS_SetObject(v, JS_NewFunctionObject(native, length));
  return v;
}

TEST_F(Library, ApplyCallAndBindChooseThisAndArguments) {
  SValue f = FunctionValue(Recorder, 3);
  CObjectBase* o = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  SValue ov;
  JS_SetObject(ov, o);
  // apply with an array-like object.
  CObjectBase* list = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddRealProperty(list, "length", 2, 7);
  JS_AddStringProperty(list, "0", "x", 7);
  JS_AddRealProperty(list, "1", 5, 7);
  SValue applyArgs[2] = {ov, {}};
  JS_SetObject(applyArgs[1], list);
  SValue out = Num(0);
  JS_FunctionApply(out, reinterpret_cast<CGameInstance*>(f.pObj), nullptr, 2, applyArgs);
  EXPECT_EQ(Recorded.self, o);
  EXPECT_EQ(Recorded.args, (std::vector<std::string>{"x", "5"}));
  // apply with a number: TypeError.
  applyArgs[1] = Num(5);
  JS_FunctionApply(out, reinterpret_cast<CGameInstance*>(f.pObj), nullptr, 2, applyArgs);
  EXPECT_EQ(ThrownText(), "TypeError: Second argument to Function.prototype.apply is not an object");
  JS_ResetExceptionState();
  // call(null) uses the global object; call on a non-function throws.
  SValue callArgs[2] = {Kind(VALUE_NULL), Str("y")};
  JS_FunctionCall(out, reinterpret_cast<CGameInstance*>(f.pObj), nullptr, 2, callArgs);
  EXPECT_EQ(Recorded.self, GlobalObject);
  EXPECT_EQ(Recorded.args, std::vector<std::string>{"y"});
  JS_FunctionCall(out, reinterpret_cast<CGameInstance*>(o), nullptr, 0, nullptr);
  EXPECT_EQ(ThrownText(), "TypeError: Using Function.prototype.call on a non-callable object");
  JS_ResetExceptionState();
  // bind: the bound this, "length" reduced, the bound arguments kept.
  SValue bindArgs[3] = {ov, Str("a"), Str("b")};
  SValue bound;
  JS_SetUndefined(bound);
  JS_FunctionBind(bound, reinterpret_cast<CGameInstance*>(f.pObj), nullptr, 3, bindArgs);
  ASSERT_TRUE(JS_IsObjectValue(bound));
  SValue length;
  JS_GetProperty(bound.pObj, &length, "length");
  EXPECT_EQ(Number(length), 1);
  SValue bag;
  JS_GetOwnProperty(bound.pObj, &bag, "[[BoundArgs]]");
  ASSERT_TRUE(JS_IsObjectValue(bag));
  EXPECT_EQ(JS_ArrayLength(bag.pObj), 2u);
  JS_CallFunction(nullptr, &out, static_cast<CFunctionObject*>(bound.pObj), 0, nullptr);
  EXPECT_EQ(Recorded.self, o);
  SValue caller;
  JS_GetProperty(bound.pObj, &caller, "caller");
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
  JS_ResetExceptionState();
  // Five bound arguments: "length" 0.
  SValue many[6] = {ov, Num(1), Num(2), Num(3), Num(4), Num(5)};
  SValue bound5;
  JS_SetUndefined(bound5);
  JS_FunctionBind(bound5, reinterpret_cast<CGameInstance*>(f.pObj), nullptr, 6, many);
  JS_GetProperty(bound5.pObj, &length, "length");
  EXPECT_EQ(Number(length), 0);
  SValue_Free(callArgs[1]);
  for (SValue* v : {&bindArgs[1], &bindArgs[2], &bound, &bound5, &out}) SValue_Clear(*v);
}

TEST_F(Library, FunctionToStringNeedsAFunction) {
  SValue f = FunctionValue(Recorder, 0), out;
  JS_SetUndefined(out);
  JS_FunctionToString(out, reinterpret_cast<CGameInstance*>(f.pObj), nullptr, 0, nullptr);
  EXPECT_EQ(Text(out).rfind("function ", 0), 0u);
  EXPECT_EQ(Text(out).substr(Text(out).size() - 5), "() {}");
  SValue_Clear(out);
  JS_FunctionToString(out, reinterpret_cast<CGameInstance*>(JS_Runtime.functionPrototype), nullptr, 0, nullptr);
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

// ---------------------------------------------------------------- Object

struct ObjectCalls : LibraryTest {
  SValue Static(const char* name, std::vector<SValue> args) {
    CFunctionObject* f = Lookup("Object.", name);
    SValue out;
    JS_SetUndefined(out);
    JS_CallFunction(nullptr, &out, f, int32_t(args.size()), args.data());
    held.push_back(out);
    return out;
  }
  SValue Descriptor(const char* fields) {  // "v=1,e,c,w"
    CObjectBase* d = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
    for (const char* p = fields; *p; ++p) {
      if (*p == 'v') JS_AddRealProperty(d, "value", std::strtod(p + 2, nullptr), 7);
      if (*p == 'e') JS_AddBoolProperty(d, "enumerable", true, 7);
      if (*p == 'c') JS_AddBoolProperty(d, "configurable", true, 7);
      if (*p == 'w') JS_AddBoolProperty(d, "writable", true, 7);
      while (p[1] && *p != ',') ++p;
    }
    SValue v;
    JS_SetObject(v, d);
    return v;
  }
  static SValue Obj(CObjectBase* o) {
    SValue v;
    JS_SetObject(v, o);
    return v;
  }
};

TEST_F(ObjectCalls, CreateDefinesOnTheNewObjectOnly) {
  CObjectBase* proto = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  CObjectBase* props = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddValueProperty(props, "x", Descriptor("v=1"), 7);
  SValue made = Static("create", {Obj(proto), Obj(props)});
  ASSERT_TRUE(JS_IsObjectValue(made));
  EXPECT_EQ(made.pObj->m_pPrototype, proto);
  SValue x;
  JS_GetOwnProperty(made.pObj, &x, "x");
  EXPECT_EQ(Number(x), 1);
  EXPECT_EQ(x.flags, 0u);
  JS_GetOwnProperty(proto, &x, "x");
  EXPECT_EQ(SValue_Kind(x), VALUE_UNSET);
  SValue bare = Static("create", {Kind(VALUE_NULL)});
  SValue none = Static("getPrototypeOf", {bare});
  EXPECT_EQ(SValue_Kind(none), VALUE_OBJECT);
  EXPECT_EQ(none.pObj, nullptr);
  Static("create", {Num(3)});
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

TEST_F(ObjectCalls, KeysNamesAndDescriptors) {
  CObjectBase* o = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddRealProperty(o, "a", 1, 7);
  JS_AddRealProperty(o, "b", 2, 7);
  Static("defineProperty", {Obj(o), Str("hidden"), Descriptor("v=3,w")});
  SValue keys = Static("keys", {Obj(o)});
  EXPECT_EQ(JS_ArrayLength(keys.pObj), 2u);
  EXPECT_EQ(Show(keys).find("hidden"), std::string::npos);
  SValue names = Static("getOwnPropertyNames", {Obj(o)});
  EXPECT_EQ(JS_ArrayLength(names.pObj), 3u);
  SValue d = Static("getOwnPropertyDescriptor", {Obj(o), Str("hidden")});
  ASSERT_TRUE(JS_IsObjectValue(d));
  SValue field;
  JS_GetProperty(d.pObj, &field, "writable");
  EXPECT_EQ(Text(field), "true");
  JS_GetProperty(d.pObj, &field, "enumerable");
  EXPECT_EQ(Text(field), "false");
  EXPECT_EQ(Show(Static("getOwnPropertyDescriptor", {Obj(o), Str("nope")})), "u");
  // Redefining a non-configurable property differently is refused.
  Static("defineProperty", {Obj(o), Str("hidden"), Descriptor("v=4,e")});
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
  JS_ResetExceptionState();
  Static("defineProperty", {Obj(o), Str("x"), Num(1)});
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

TEST_F(ObjectCalls, FreezeSealAndExtensibility) {
  CObjectBase* o = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddRealProperty(o, "a", 1, 7);
  Static("preventExtensions", {Obj(o)});
  EXPECT_EQ(Show(Static("isExtensible", {Obj(o)})), "bfalse");
  EXPECT_EQ(Show(Static("isFrozen", {Obj(o)})), "bfalse");
  EXPECT_EQ(Show(Static("isSealed", {Obj(o)})), "bfalse");
  Static("seal", {Obj(o)});
  EXPECT_EQ(Show(Static("isSealed", {Obj(o)})), "btrue");
  EXPECT_EQ(Show(Static("isFrozen", {Obj(o)})), "bfalse");
  Static("freeze", {Obj(o)});
  EXPECT_EQ(Show(Static("isFrozen", {Obj(o)})), "btrue");
  SValue v = Num(9);
  JS_PutProperty(o, v, "a", false);
  SValue a;
  JS_GetProperty(o, &a, "a");
  EXPECT_EQ(Number(a), 1);
  Static("freeze", {Num(1)});
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

namespace {

void GetterA(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) { JS_SetReal(result, 1); }
void GetterB(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) { JS_SetReal(result, 2); }

}  // namespace

// Redefining an accessor as an accessor: a configurable one takes the new
// halves, one that is not keeps its own (the same halves are accepted).
TEST_F(ObjectCalls, AccessorsRedefinedAsAccessors) {
  CObjectBase* o = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  const SValue a = FunctionValue(GetterA, 0), b = FunctionValue(GetterB, 0);
  auto accessor = [&](const SValue& getter, bool configurable) {
    CObjectBase* d = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
    JS_AddValueProperty(d, "get", getter, 7);
    if (configurable) JS_AddBoolProperty(d, "configurable", true, 7);
    return Obj(d);
  };
  auto read = [&](const char* name) {
    SValue v;
    JS_GetProperty(o, &v, name);
    return Number(v);
  };
  Static("defineProperty", {Obj(o), Str("open"), accessor(a, true)});
  Static("defineProperty", {Obj(o), Str("open"), accessor(b, true)});
  EXPECT_FALSE(VMErrorRaised);
  EXPECT_EQ(read("open"), 2);
  Static("defineProperty", {Obj(o), Str("fixed"), accessor(a, false)});
  Static("defineProperty", {Obj(o), Str("fixed"), accessor(a, false)});
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  Static("defineProperty", {Obj(o), Str("fixed"), accessor(b, false)});
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
  JS_ResetExceptionState();
  EXPECT_EQ(read("fixed"), 1);
  VMErrorRaised = false;  // the uncaught throw is reported too
  Static("freeze", {Obj(o)});
  EXPECT_EQ(Show(Static("isFrozen", {Obj(o)})), "btrue");
  EXPECT_FALSE(VMErrorRaised);
}

// A frozen array keeps its elements and length and takes no new element; a
// sealed one keeps its elements (writable still) and takes none.
TEST_F(ObjectCalls, FrozenAndSealedArrays) {
  auto put = [](const SValue& a, const char* name, double value) {
    JS_PutProperty(a.pObj, Num(value), name, false);
  };
  auto removed = [](const SValue& a, const char* name) {
    SValue done;
    JS_DeleteProperty(a.pObj, &done, name, false);
    return done.val != 0;
  };
  VMErrorRaised = false;
  SValue frozen = Decode("An1n2n3");
  Static("freeze", {frozen});
  EXPECT_FALSE(VMErrorRaised);
  EXPECT_EQ(Show(Static("isFrozen", {frozen})), "btrue");
  put(frozen, "0", 9);
  put(frozen, "5", 9);
  put(frozen, "length", 0);
  EXPECT_FALSE(removed(frozen, "1"));
  EXPECT_EQ(Show(frozen), "a[1,2,3]");
  Static("defineProperty", {frozen, Str("1"), Descriptor("v=2")});  // the same value and attributes
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  for (const char* name : {"1", "3"}) {
    Static("defineProperty", {frozen, Str(name), Descriptor("v=8")});
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage") << name;
    JS_ResetExceptionState();
  }
  EXPECT_EQ(Show(frozen), "a[1,2,3]");

  SValue sealed = Decode("An1n2");
  Static("seal", {sealed});
  EXPECT_EQ(Show(Static("isSealed", {sealed})), "btrue");
  put(sealed, "0", 7);
  put(sealed, "2", 7);
  EXPECT_FALSE(removed(sealed, "0"));  // also after its write
  EXPECT_EQ(Show(sealed), "a[7,2]");
  EXPECT_EQ(Show(Static("isSealed", {sealed})), "btrue");
}

TEST_F(ObjectCalls, DefinePropertiesChecksItsArgument) {
  CObjectBase* o = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  Static("defineProperties", {Obj(o), Str("s")});
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
  JS_ResetExceptionState();
  CObjectBase* props = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddValueProperty(props, "p", Descriptor("v=1,e"), 7);
  JS_AddValueProperty(props, "q", Descriptor("v=2"), 7);
  SValue same = Static("defineProperties", {Obj(o), Obj(props)});
  EXPECT_EQ(same.pObj, o);
  EXPECT_EQ(Show(Static("keys", {Obj(o)})), "a[\"p\"]");
  // A value that is not a descriptor object: nothing of the list is defined.
  CObjectBase* bad = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddValueProperty(bad, "r", Descriptor("v=1"), 7);
  JS_AddRealProperty(bad, "s", 5, 7);
  Static("defineProperties", {Obj(o), Obj(bad)});
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
  SValue r;
  JS_GetOwnProperty(o, &r, "r");
  EXPECT_EQ(SValue_Kind(r), VALUE_UNSET);
}

TEST_F(ObjectCalls, PrototypeMethods) {
  CObjectBase* o = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddRealProperty(o, "e", 1, 7);
  JS_AddRealProperty(o, "n", 1, 6);
  auto call = [&](const char* method, CObjectBase* self, std::vector<SValue> args) {
    SLibraryCase c{"Object", "u", method, {}, ""};
    CFunctionObject* f = Lookup("Object", c.method);
    SValue out;
    JS_SetUndefined(out);
    JS_CallFunction(self, &out, f, int32_t(args.size()), args.data());
    std::string shown = Show(out);
    SValue_Clear(out);
    return shown;
  };
  EXPECT_EQ(call("propertyIsEnumerable", o, {Str("e")}), "n1");
  EXPECT_EQ(call("propertyIsEnumerable", o, {Str("n")}), "n0");
  EXPECT_EQ(call("hasOwnProperty", o, {Str("n")}), "btrue");
  EXPECT_EQ(call("hasOwnProperty", o, {Str("toString")}), "bfalse");
  EXPECT_EQ(call("isPrototypeOf", JS_Runtime.objectPrototype, {Num(5)}), "bfalse");
  EXPECT_EQ(call("isPrototypeOf", JS_Runtime.objectPrototype, {Obj(o)}), "btrue");
  EXPECT_EQ(call("isPrototypeOf", o, {Obj(o)}), "bfalse");
  EXPECT_EQ(call("toString", o, {}), "s\"[object Object]\"");
  SValue array = Decode("An1");
  EXPECT_EQ(call("toString", array.pObj, {}), "s\"[object Array]\"");
  EXPECT_EQ(call("toLocaleString", o, {}), "s\"[object Object]\"");
}

TEST_F(ObjectCalls, ObjectCalledAndConstructed) {
  CFunctionObject* object = Lookup("Object", "constructor");
  ASSERT_NE(object, nullptr);
  SValue out;
  JS_SetUndefined(out);
  SValue five = Num(5);
  JS_ObjectCall(out, nullptr, nullptr, 1, &five);
  ASSERT_TRUE(JS_IsObjectValue(out));
  EXPECT_STREQ(out.pObj->m_pClassName, "Number");
  JS_ObjectConstruct(out, nullptr, nullptr, 0, nullptr);
  EXPECT_STREQ(out.pObj->m_pClassName, "Object");
  SValue undefinedArg = Kind(VALUE_UNDEFINED);
  JS_ObjectCall(out, nullptr, nullptr, 1, &undefinedArg);
  EXPECT_STREQ(out.pObj->m_pClassName, "Object");
}

// ---------------------------------------------------------------- Array with callbacks

void Subtract(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue_Clear(result);
  JS_SetReal(result, argc >= 2 ? RuntimeTest::Number(args[0]) - RuntimeTest::Number(args[1]) : 0);
}
void Half(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SValue_Clear(result);
  JS_SetReal(result, 0.5);
}
void Sum(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue_Clear(result);
  JS_SetReal(result, RuntimeTest::Number(args[0]) + RuntimeTest::Number(args[1]));
  Recorded.args.assign(1, argc == 4 && JS_IsObjectValue(args[3]) ? "array" : "missing");
}
void Double(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  SValue_Clear(result);
  JS_SetReal(result, RuntimeTest::Number(args[0]) * 2);
}
void IsOdd(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  SValue_Clear(result);
  JS_SetBool(result, int(RuntimeTest::Number(args[0])) % 2 == 1);
}
void PushesMore(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  SValue x = RuntimeTest::Num(0);
  JS_Array_push(result, reinterpret_cast<CGameInstance*>(args[2].pObj), nullptr, 1, &x);
  Recorded.args.push_back(RuntimeTest::Text(args[0]));
}
void Throws(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { JS_ThrowRangeError("inside"); }
CObjectBase* SortedArray = nullptr;
// A comparison that empties the array it sorts.
void Empties(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SValue zero = RuntimeTest::Num(0);
  JS_ArrayLengthSetter(result, reinterpret_cast<CGameInstance*>(SortedArray), nullptr, 1, &zero);
  SValue_Clear(result);
  JS_SetReal(result, -1);
}
void Pointer(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SValue_Clear(result);
  result.ptr = nullptr;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

struct ArrayCalls : LibraryTest {
  std::string Method(const char* method, SValue self, std::vector<SValue> args) {
    CFunctionObject* f = Lookup("Array", method);
    SValue out;
    JS_SetUndefined(out);
    JS_CallFunction(self.pObj, &out, f, int32_t(args.size()), args.data());
    if (JS_ExceptionState.inFlight) {
      std::string text = "throws " + ThrownText();
      JS_ResetExceptionState();
      return text;
    }
    std::string shown = Show(out);
    SValue_Clear(out);
    return shown;
  }
};

TEST_F(ArrayCalls, SortWithComparisons) {
  SValue a = Decode("An5\001n1\001n4\001n10");
  EXPECT_EQ(Method("sort", a, {FunctionValue(Subtract, 2)}), "a[1,4,5,10]");
  SValue b = Decode("An3\001n1\001n2");
  Method("sort", b, {FunctionValue(Half, 2)});  // 0.5 truncates to 0: every pair is equal
  EXPECT_EQ(Show(b), "a[1,3,2]");  // the middle element was swapped to the front, then nothing moves
  SValue c = Decode("An3\001n1");
  EXPECT_EQ(Method("sort", c, {FunctionValue(Throws, 2)}), "throws RangeError: inside");
  // A comparison that frees the store being sorted ends the sort.
  SValue victim = Decode("An3\001n1\001n2\001n5");
  SortedArray = victim.pObj;
  EXPECT_EQ(Method("sort", victim, {FunctionValue(Empties, 2)}),
            "throws TypeError: Could not convert array entry to string in call to Array.prototype.sort.");
  EXPECT_EQ(JS_ArrayLength(victim.pObj), 0u);
  // A large default sort (the prepared-text path) gives text order.
  SValue big = Decode("A");
  CObjectBase* store = JS_ArrayStore(big.pObj);
  for (uint32_t i = 0; i < 2000; ++i) ArrayStore_SetElement(store, i, Num(double((i * 7919) % 2000)));
  Method("sort", big, {});
  for (uint32_t i = 1; i < 2000; ++i)
    ASSERT_LE(Text(store->m_slots[i - 1]), Text(store->m_slots[i])) << i;
  // Many equal elements in the default order (a plain quicksort would take
  // quadratic time here).
  SValue same = Decode("A");
  CObjectBase* sameStore = JS_ArrayStore(same.pObj);
  for (uint32_t i = 0; i < 200000; ++i) ArrayStore_SetElement(sameStore, i, Num(i % 3 == 0 ? 7 : 5));
  Method("sort", same, {});
  EXPECT_EQ(Text(sameStore->m_slots[0]), "5");
  EXPECT_EQ(Text(sameStore->m_slots[199999]), "7");
  // Holes sort last instead of failing their text conversion.
  SValue holes = Decode("An3\001n1\001n2");
  JS_ArrayStore(holes.pObj)->m_slots[0].kind = VALUE_UNSET;
  EXPECT_EQ(Method("sort", holes, {}), "a[1,2,null]");
  EXPECT_EQ(SValue_Kind(JS_ArrayStore(holes.pObj)->m_slots[2]), VALUE_UNSET);
  // Mixed kinds go through the plain comparison.
  SValue mixed = Decode("An2\001btrue\001n10");
  EXPECT_EQ(Method("sort", mixed, {}), "a[10,2,true]");
}

TEST_F(ArrayCalls, IterationMethods) {
  SValue a = Decode("An1\001n2\001n3");
  EXPECT_EQ(Method("reduce", a, {FunctionValue(Sum, 2)}), "n6");
  EXPECT_EQ(Recorded.args, std::vector<std::string>{"array"});
  EXPECT_EQ(Method("reduce", a, {FunctionValue(Sum, 2), Num(10)}), "n16");
  EXPECT_EQ(Method("reduceRight", a, {FunctionValue(Sum, 2)}), "n6");
  EXPECT_EQ(Method("map", a, {FunctionValue(Double, 1)}), "a[2,4,6]");
  EXPECT_EQ(Method("filter", a, {FunctionValue(IsOdd, 1)}), "a[1,3]");
  EXPECT_EQ(Method("every", a, {FunctionValue(IsOdd, 1)}), "bfalse");
  EXPECT_EQ(Method("some", a, {FunctionValue(IsOdd, 1)}), "btrue");
  EXPECT_EQ(Method("map", a, {FunctionValue(Throws, 1)}), "throws RangeError: inside");
  // A result without a truth value is reported; every counts it false, some and filter ignore it.
  VMErrorRaised = false;
  EXPECT_EQ(Method("every", a, {FunctionValue(Pointer, 1)}), "bfalse");
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_EQ(Method("some", a, {FunctionValue(Pointer, 1)}), "bfalse");
  EXPECT_EQ(Method("filter", a, {FunctionValue(Pointer, 1)}), "a[]");
  SValue empty = Decode("A");
  EXPECT_EQ(Method("reduce", empty, {FunctionValue(Sum, 2)}).rfind("throws TypeError", 0), 0u);
  EXPECT_EQ(Method("reduce", empty, {FunctionValue(Sum, 2), Num(4)}), "n4");
  // forEach visits the elements present when it starts.
  Recorded.args.clear();
  EXPECT_EQ(Method("forEach", a, {FunctionValue(PushesMore, 1)}), "u");
  EXPECT_EQ(Recorded.args, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(JS_ArrayLength(a.pObj), 6u);
  // Holes are skipped and stay holes in map's result.
  SValue holes = Decode("An1\001n2\001n3");
  JS_ArrayStore(holes.pObj)->m_slots[1].kind = VALUE_UNSET;
  EXPECT_EQ(Method("map", holes, {FunctionValue(Double, 1)}), "a[2,null,6]");
  SValue trailing = Decode("An1\001n2");
  JS_ArrayStore(trailing.pObj)->m_slots[1].kind = VALUE_UNSET;
  EXPECT_EQ(Method("map", trailing, {FunctionValue(Double, 1)}), "a[2,null]");  // the length stays
  EXPECT_EQ(SValue_Kind(JS_ArrayStore(holes.pObj)->m_slots[1]), VALUE_UNSET);
  EXPECT_EQ(Method("join", holes, {}), "s\"1,3\"");
  SValue undefinedInside = Decode("An1\001u\001n3");
  EXPECT_EQ(Method("join", undefinedInside, {}), "s\"1,,3\"");
}

// unshift's elements take assignments as every other element does; on an
// array closed to new elements the store-bound writers throw.
TEST_F(ArrayCalls, UnshiftedElementsAndClosedArrays) {
  SValue a = Decode("An1");
  EXPECT_EQ(Method("unshift", a, {Num(0)}), "n2");
  JS_PutProperty(a.pObj, Num(5), "0", false);
  EXPECT_EQ(Show(a), "a[5,1]");
  a.pObj->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;  // preventExtensions
  EXPECT_EQ(Method("sort", a, {}), "a[1,5]");  // its elements stay writable
  EXPECT_EQ(Method("push", a, {Num(2)}), "throws TypeError: Cannot add property 2, object is not extensible");
  EXPECT_EQ(Method("unshift", a, {Num(2)}), "throws TypeError: Cannot add property 2, object is not extensible");
  EXPECT_EQ(Show(a), "a[1,5]");
}

TEST_F(ArrayCalls, ConstructorForms) {
  auto make = [&](std::vector<SValue> args) {
    SValue out;
    JS_SetUndefined(out);
    JS_ArrayConstructor(out, nullptr, nullptr, int(args.size()), args.data());
    if (JS_ExceptionState.inFlight) {
      std::string text = "throws " + ThrownText();
      JS_ResetExceptionState();
      return text;
    }
    held.push_back(out);
    return Show(out);
  };
  EXPECT_EQ(make({Num(3)}), "a[null,null,null]");
  EXPECT_EQ(make({Int(2)}), "a[null,null]");
  EXPECT_EQ(make({Num(3.5)}), "throws RangeError: NoMessage");
  EXPECT_EQ(make({Num(-1)}), "throws RangeError: NoMessage");
  EXPECT_EQ(make({Str("3")}), "a[\"3\"]");
  EXPECT_EQ(make({}), "a[]");
  EXPECT_EQ(make({Num(1), Str("b")}), "a[1,\"b\"]");
  SValue holes;
  JS_SetUndefined(holes);
  SValue three = Num(3);
  JS_ArrayConstructor(holes, nullptr, nullptr, 1, &three);
  EXPECT_EQ(SValue_Kind(JS_ArrayStore(holes.pObj)->m_slots[2]), VALUE_UNSET);
  // The generic methods work on array-like objects.
  CObjectBase* like = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_AddRealProperty(like, "length", 2, 7);
  JS_AddStringProperty(like, "0", "p", 7);
  JS_AddStringProperty(like, "1", "q", 7);
  SValue likeValue;
  JS_SetObject(likeValue, like);
  EXPECT_EQ(Method("join", likeValue, {Str("+")}), "s\"p+q\"");
  EXPECT_EQ(Method("push", likeValue, {Str("r"), Str("s")}), "n4");
  EXPECT_EQ(Method("pop", likeValue, {}), "s\"s\"");
  EXPECT_EQ(Method("join", likeValue, {}), "s\"p,q,r\"");
  EXPECT_EQ(Method("unshift", likeValue, {Num(1)}), "throws TypeError: NoMessage");
}

TEST_F(ArrayCalls, EngineArrayLiteral) {
  SValue values[2] = {Num(4), Str("x")};
  SValue out;
  JS_SetUndefined(out);
  F_JS_NewVNLArray(out, nullptr, nullptr, 2, values);
  ASSERT_EQ(SValue_Kind(out), VALUE_ARRAY);
  SValue* second = SValue_ElementPtr(out, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Text(*second), "x");
  SValue_Free(values[1]);
  SValue_Clear(out);
}

// ---------------------------------------------------------------- Boolean and errors

TEST_F(Library, BooleanCalledAndItsPrototype) {
  auto truth = [&](SValue v) {
    SValue out;
    JS_SetUndefined(out);
    JS_BooleanCall(out, nullptr, nullptr, 1, &v);
    return Show(out);
  };
  EXPECT_EQ(truth(Decode("s")), "bfalse");
  EXPECT_EQ(truth(Decode("s0")), "btrue");
  EXPECT_EQ(truth(Num(JS_NaN())), "bfalse");
  EXPECT_EQ(truth(Int(0)), "bfalse");
  SValue zero = Num(0), wrapped;
  JS_SetUnset(wrapped);
  F_JS_ToObject(wrapped, zero);
  EXPECT_EQ(truth(wrapped), "btrue");
  SValue out;
  JS_SetUndefined(out);
  JS_BooleanCall(out, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Show(out), "bfalse");
  SValue f = Bool(false), boxed;
  JS_SetUnset(boxed);
  F_JS_ToObject(boxed, f);
  JS_Boolean_toString(out, reinterpret_cast<CGameInstance*>(boxed.pObj), nullptr, 0, nullptr);
  EXPECT_EQ(Show(out), "s\"false\"");
  JS_Boolean_valueOf(out, reinterpret_cast<CGameInstance*>(boxed.pObj), nullptr, 0, nullptr);
  EXPECT_EQ(Show(out), "bfalse");
  JS_Boolean_toString(out, reinterpret_cast<CGameInstance*>(wrapped.pObj), nullptr, 0, nullptr);
  EXPECT_EQ(ThrownText(), "TypeError: Boolean.toString : object is not a Boolean");
  JS_ResetExceptionState();
  JS_Boolean_valueOf(out, reinterpret_cast<CGameInstance*>(wrapped.pObj), nullptr, 0, nullptr);
  EXPECT_EQ(ThrownText(), "TypeError: Boolean.valueOf : object is not a Boolean");
}

TEST_F(Library, ErrorTexts) {
  SValue message = Str("x"), error;
  JS_SetUndefined(error);
  JS_ErrorConstructorCommon(JS_TYPE_ERROR, error, 1, &message);
  SValue out;
  JS_SetUndefined(out);
  JS_ErrorToString(out, reinterpret_cast<CGameInstance*>(error.pObj), nullptr, 0, nullptr);
  EXPECT_EQ(Show(out), "s\"TypeError: x\"");
  JS_AddStringProperty(error.pObj, "name", "", 7);
  JS_ErrorToString(out, reinterpret_cast<CGameInstance*>(error.pObj), nullptr, 0, nullptr);
  EXPECT_EQ(Show(out), "s\"x\"");
  // Every error prototype has its own toString; on a prototype it throws.
  SValue own;
  JS_GetOwnProperty(JS_Runtime.errorPrototypes[JS_RANGE_ERROR], &own, "toString");
  EXPECT_NE(JS_FunctionOf(own), nullptr);
  JS_ErrorToString(out, reinterpret_cast<CGameInstance*>(JS_Runtime.errorPrototypes[0]), nullptr, 0, nullptr);
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
  // The error object's own texts and the type's constructor and prototype links.
  SValue cell;
  JS_GetOwnProperty(error.pObj, &cell, "message");
  EXPECT_EQ(cell.flags, 0u);
  JS_GetOwnProperty(error.pObj, &cell, "callstack");
  EXPECT_EQ(SValue_Kind(cell), VALUE_STRING);
  SValue holder = *JS_FindOwnCell(error.pObj, 0);
  ASSERT_TRUE(JS_IsObjectValue(holder));
  JS_GetOwnProperty(holder.pObj, &cell, "constructor");
  EXPECT_EQ(cell.pObj, error.pObj);
  CObjectBase* prototype = JS_Runtime.errorPrototypes[JS_URI_ERROR];
  JS_GetOwnProperty(prototype, &cell, "constructor");
  ASSERT_NE(JS_FunctionOf(cell), nullptr);
  EXPECT_EQ(cell.flags, 0u);
  CObjectBase* constructor = cell.pObj;
  SValue* link = JS_FindOwnCell(constructor, 0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->pObj, prototype);
  EXPECT_EQ(link->flags, 6u);
  EXPECT_EQ(prototype->m_pPrototype, JS_Runtime.errorPrototypes[JS_ERROR]);
  SValue_Free(message);
  SValue_Clear(out);
}

}  }  // namespace
