// JSON.parse and JSON.stringify: parsed values against Node.js (with the
// runtime's reals for true and false and undefined for null), the parser's
// errors, the printed form of json-c's spaced layout with "%lf" doubles, and
// the conversions of engine values behind them.
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_map.h"
#include "library/json_services.h"
#include "library_node_tables.h"
#include "objects/js_json.h"
#include "script_calls.h"

namespace { namespace VANTOR_UNITY_ID {

// Runs JSON.parse and JSON.stringify through the script-visible JSON object, and the json-c
// conversions beneath them directly. SetUp can fetch that object only once the base fixture has
// started the runtime. A failed Parse leaves its error in the global JS_ExceptionState, which has
// to be reset before the next case. Dump turns a parsed value into one canonical text for
// comparison, while the stringify tests set property flags by hand to see what reaches the output.
struct JsonTest : RuntimeTest {
  SValue json;
  void SetUp() override {
    RuntimeTest::SetUp();
    json = GlobalValue("JSON");
  }
  SValue Parse(const char* text) { return CallMethod(json, "parse", {Str(text)}); }
  std::string Stringify(const SValue& v) { return Text(CallMethod(json, "stringify", {v})); }

  // The canonical text the Node table uses: numbers by ToString, strings
  // quoted, arrays by element, objects by sorted own enumerable names.
  static std::string Dump(const SValue& v) {
    // Recurses without a cycle check, so it suits parsed values, which are trees, and not objects
    // linked back to themselves.
    switch (SValue_Kind(v)) {
      case VALUE_UNDEFINED: return "undefined";
      case VALUE_STRING: return Quote(JS_TextOf(v));
      case VALUE_OBJECT: break;
      default: return Text(v);
    }
    CObjectBase* o = v.pObj;
    if (JS_IsArray(o)) {
      std::string out = "[";
      // Elements are fetched by position, because parsed elements lack the enumerable flag and a
      // walk over enumerable names would miss them.
      std::vector<SValue> elements = Elements(v);
      for (size_t i = 0; i < elements.size(); ++i) out += (i ? "," : "") + Dump(elements[i]);
      return out + "]";
    }
    std::vector<std::string> names;
    SForInIterator it;
    JS_ForInIterator_Init(it, o, 1);
    SValue name;
    while (JS_ForInIterator_Next(it, name)) {
      names.push_back(JS_TextOf(name));
      // The text is already copied into names, so the value can be released before the next step.
      SValue_Clear(name);
    }
    // Sorting makes the text independent of property order: {"b":1,"a":2} dumps as {"a":2,"b":1}.
    std::sort(names.begin(), names.end());
    std::string out = "{";
    for (size_t i = 0; i < names.size(); ++i) {
      SValue member;
      JS_GetOwnProperty(o, &member, names[i].c_str());
      out += (i ? "," : "") + Quote(names[i]) + ":" + Dump(member);
    }
    return out + "}";
  }
};

TEST_F(JsonTest, ParsedValuesMatchNode) {
  for (const auto& c : kNodeParseCases) {
    SValue v = Parse(c.text);
    EXPECT_FALSE(JS_ExceptionState.inFlight) << c.text << ": " << ThrownText();
    EXPECT_EQ(Dump(v), c.dump) << c.text;
    // Reset in each round, or one failed case would make the following ones fail too.
    JS_ResetExceptionState();
  }
}

TEST_F(JsonTest, ParsedObjectsAndArraysAreOrdinaryRuntimeObjects) {
  SValue v = Parse("{\"outer\": {\"inner\": [1, 2, 3]}}");
  ASSERT_TRUE(JS_IsObjectValue(v));
  EXPECT_STREQ(v.pObj->m_pClassName, "Object");
  EXPECT_EQ(v.pObj->m_pPrototype, JS_Runtime.objectPrototype);
  EXPECT_TRUE(v.pObj->IsExtensible());
  SValue outer;
  JS_GetOwnProperty(v.pObj, &outer, "outer");
  ASSERT_TRUE(JS_IsObjectValue(outer));
  EXPECT_EQ(outer.flags, uint32_t(JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE));
  SValue inner;
  JS_GetOwnProperty(outer.pObj, &inner, "inner");
  ASSERT_TRUE(JS_IsObjectValue(inner));
  EXPECT_TRUE(JS_IsArray(inner.pObj));
  EXPECT_EQ(JS_ArrayLength(inner.pObj), 3u);
  for (const SValue& e : Elements(inner)) {
    EXPECT_EQ(SValue_Kind(e), uint32_t(VALUE_REAL));
    EXPECT_EQ(e.flags, uint32_t(JS_CONFIGURABLE | JS_WRITABLE));  // elements are not enumerable
  }
  SValue t = Parse("true"), n = Parse("null");
  EXPECT_EQ(SValue_Kind(t), uint32_t(VALUE_REAL));
  EXPECT_EQ(t.val, 1.0);
  EXPECT_EQ(SValue_Kind(n), uint32_t(VALUE_UNDEFINED));
}

TEST_F(JsonTest, ParseErrorsAreSyntaxErrorsWithTheStopOffset) {
  // 600 nested arrays go past the depth the parser accepts; the last case expects it to stop at
  // offset 512.
  std::string deep(600, '[');
  const struct {
    std::string text;
    const char* thrown;
  } cases[] = {
      {"[1, 2] x", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 7 of input"},
      {"{\"a\": 1}}", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 8 of input"},
      {"1 2", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 2 of input"},
      {"", "SyntaxError: JSON.parse - error parsing input data"},
      {"   ", "SyntaxError: JSON.parse - error parsing input data"},
      {"[1, 2", "SyntaxError: JSON.parse - error parsing input data"},
      {"tru", "SyntaxError: JSON.parse - error parsing input data"},
      // A fault inside the text: where the parser stopped.
      {"{\"a\" 1}", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 5 of input"},
      {"[1, ?]", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 4 of input"},
      {deep, "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 512 of input"},
  };
  // Offsets count from zero: in "[1, 2] x" the x is the eighth character and is reported as pos 7.
  // Text that merely ends too early, such as "[1, 2", gives the message without a position.
  for (const auto& c : cases) {
    SValue v = Parse(c.text.c_str());
    EXPECT_EQ(ThrownText(), c.thrown) << c.text.substr(0, 20);
    SValue_Free(v);
    JS_ResetExceptionState();
  }
  // No argument: the text "undefined" does not parse from its first character.
  CallMethod(json, "parse", {});
  EXPECT_EQ(ThrownText(), "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 0 of input");
}

TEST_F(JsonTest, StringifyPrintsTheSpacedFormWithSixDecimals) {
  SValue o = Parse("{\"a\": 1, \"b\": \"x\"}");
  std::string text = Stringify(o);
  // Both member orders are accepted, so only the spacing and the number format are fixed here.
  EXPECT_TRUE(text == "{ \"a\": 1.000000, \"b\": \"x\" }" || text == "{ \"b\": \"x\", \"a\": 1.000000 }") << text;
  EXPECT_EQ(Stringify(Parse("{}")), "{ }");
  EXPECT_EQ(Stringify(Num(2.5)), "2.500000");
  // The sixth decimal is rounded, not cut: 0.1234567 becomes 0.123457.
  EXPECT_EQ(Stringify(Num(-0.1234567)), "-0.123457");
  // An int32 value prints without decimals, unlike a real.
  EXPECT_EQ(Stringify(Int(-7)), "-7");
  EXPECT_EQ(Stringify(Int64(0x100000005ll)), "5");  // the low 32 bits
  EXPECT_EQ(Stringify(Bool(true)), "true");
  EXPECT_EQ(Stringify(Kind(VALUE_UNDEFINED)), "null");
  EXPECT_EQ(Stringify(Str("a\"b\\c/d\n\t\x01")), "\"a\\\"b\\\\c\\/d\\n\\t\\u0001\"");
  EXPECT_EQ(Text(CallMethod(json, "stringify", {})), "null");
  // Every integer digit of a large magnitude (json-c's own printer cuts them).
  std::string big = Stringify(Num(1e300));
  // 1e300 has 301 digits before the point; the point and six decimals add the other 7.
  EXPECT_EQ(big.size(), 301u + 7u);
  EXPECT_EQ(big.substr(0, 4), "1000");
  EXPECT_EQ(big.substr(big.size() - 7), ".000000");
  // The same text as "%lf" for every magnitude and sign.
  for (double d : {0.0, -0.0, 1e-7, -1e-7, 0.5, 2.0000005, 123.4564999, -98765.4321, 1e15 + 0.3, 1.7976931348623157e308,
                   -2.2250738585072014e-308, 4503599627370497.5}) {
    // The largest double needs 309 digits plus 7 characters, so 400 bytes are enough. The resize
    // then cuts the buffer to the length snprintf returns.
    std::string expected(400, '\0');
    expected.resize(size_t(std::snprintf(expected.data(), expected.size(), "%lf", d)));
    EXPECT_EQ(Stringify(Num(d)), expected) << d;
  }
}

TEST_F(JsonTest, ArraysBecomeObjectsOfTheirEnumerableElements) {
  // Elements written with flags 7 (array literals) are enumerable ...
  SValue literal;
  JS_CreateArray(literal, 2);
  CObjectBase* store = JS_ArrayStore(literal.pObj);
  SValue one = Num(1), two = Str("two");
  ArrayStore_SetElement(store, 0, one);
  ArrayStore_SetElement(store, 1, two);
  // The flags are set on the slots themselves, since they alone decide whether an element is
  // printed: 7 is 6 plus the enumerable bit.
  store->m_slots[0].flags = store->m_slots[1].flags = 7;
  EXPECT_EQ(Stringify(literal), "{ \"0\": 1.000000, \"1\": \"two\" }");
  // ... elements written with flags 6 (JSON.parse, push) are not.
  EXPECT_EQ(Stringify(Parse("[1, 2, 3]")), "{ }");
  // Nested objects and a named property of an array.
  JS_AddStringProperty(literal.pObj, "name", "n", 7);
  SValue o = Parse("{\"inner\": {\"k\": true}}");
  JS_AddObjectProperty(o.pObj, "list", literal.pObj, 7);
  std::string text = Stringify(o);
  // The parsed true is stored as the real 1, so it prints as 1.000000 and not as true.
  EXPECT_NE(text.find("\"inner\": { \"k\": 1.000000 }"), std::string::npos) << text;
  // The array's named property is expected ahead of its elements, although the elements were added
  // first.
  EXPECT_NE(text.find("\"list\": { \"name\": \"n\", \"0\": 1.000000, \"1\": \"two\" }"), std::string::npos) << text;
}

TEST_F(JsonTest, InternalHiddenAndCyclicMembersStayOut) {
  SValue o = Parse("{\"shown\": 1}");
  JS_AddRealProperty(o.pObj, "hidden", 2, 6);
  // Flags 7 make this property enumerable, so only its bracketed name keeps it out, whereas
  // "hidden" stays out because flags 6 lack the enumerable bit.
  JS_AddRealProperty(o.pObj, "[[Internal]]", 3, 7);
  // The object holds itself here; the link has to end as null instead of an endless descent.
  JS_AddObjectProperty(o.pObj, "self", o.pObj, 7);
  // An accessor member is written as null; its getter's result does not appear in the text.
  JS_AddObjectProperty(o.pObj, "getter", JS_CreateNativeFunctionAccessor(JS_ArrayLengthGetter, nullptr), 7);
  std::string text = Stringify(o);
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
  EXPECT_EQ(text.find("Internal"), std::string::npos) << text;
  EXPECT_NE(text.find("\"self\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"getter\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"shown\": 1.000000"), std::string::npos) << text;
}

TEST_F(JsonTest, StringWrappersAnswerTheirIndexesThroughTheirOperations) {
  std::string text = Stringify(Construct("String", {Str("ab")}));
  EXPECT_NE(text.find("\"0\": \"a\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"1\": \"b\""), std::string::npos) << text;
  EXPECT_EQ(text.find("length"), std::string::npos) << text;
}

TEST_F(JsonTest, StringifiedObjectsParseBackToTheSameValues) {
  const char* text = "{\"name\": \"box\", \"size\": {\"w\": 2.5, \"h\": -3}, \"on\": true, \"note\": \"\\u00e9\\\"q\\\"\"}";
  SValue first = Parse(text);
  SValue again = Parse(Stringify(first).c_str());
  EXPECT_FALSE(JS_ExceptionState.inFlight) << ThrownText();
  // The dumps are compared because the texts differ: 2.5 is printed as 2.500000, and true comes
  // back as 1.000000.
  EXPECT_EQ(Dump(again), Dump(first));
}

TEST_F(JsonTest, EngineValuesConvertByTheValueTable) {
  // An engine array: one flat array of its rows.
  SValue array = SValue_MakeUndefined();
  *SValue_ElementRef(array, 0) = Real(1);
  *SValue_ElementRef(array, 1) = Real(2);
  *SValue_ElementRef(array, ARRAY_INDEX_STRIDE) = Real(3);
  // Index ARRAY_INDEX_STRIDE starts the second row, so a row of two and a row of one come out as a
  // single list of three, with the row boundary lost.
  json_object* j = Json_FromValue(array);
  EXPECT_EQ(Json_Print(j), "[ 1.000000, 2.000000, 3.000000 ]");
  // The caller owns the reference Json_FromValue returns and has to put it back after printing.
  json_object_put(j);
  SValue_Free(array);
  // A map holding a list and a string, both nested through their marks.
  int32_t list = DsList_Create();
  DsList_Get(list)->Add(Real(4));
  DsList_Get(list)->Add(Str("s"));
  int32_t map = DsMap_Create();
  SValue listRef = Real(list);
  // The list is referred to by its id, stored as a real. The mark in kind is what tells it from
  // the plain number, and without it the id itself would be the value.
  listRef.kind |= DS_MARK_LIST;
  DsMap_Get(map)->Add(Str("items"), listRef);
  SValue mapRef = Real(map);
  mapRef.kind |= DS_MARK_MAP;
  j = Json_FromValue(mapRef);
  EXPECT_EQ(Json_Print(j), "{ \"items\": [ 4.000000, \"s\" ] }");
  json_object_put(j);
  // Only the map is destroyed by a call here; the list belongs to it through its mark.
  DsMap_DestroyById(map);
  // Scalars back: numbers (64-bit integers whole) and strings.
  json_object* parsed = json_tokener_parse("[5000000000, \"t\", false, null]");
  SValue out = SValue_MakeUndefined();
  // Elements got by index are borrowed from the array, so they are not put back one by one; the
  // single put of parsed at the end covers them.
  Value_FromJson(json_object_array_get_idx(parsed, 0), out);
  // 5000000000 does not fit in 32 bits, so a narrowing conversion would show up here.
  EXPECT_EQ(out.val, 5e9);
  Value_FromJson(json_object_array_get_idx(parsed, 1), out);
  EXPECT_EQ(Text(out), "t");
  Value_FromJson(json_object_array_get_idx(parsed, 2), out);
  EXPECT_EQ(out.val, 0.0);
  Value_FromJson(json_object_array_get_idx(parsed, 3), out);
  EXPECT_EQ(SValue_Kind(out), uint32_t(VALUE_UNDEFINED));
  // Only scalars convert in this direction; for an array the function returns false.
  EXPECT_FALSE(Value_FromJson(parsed, out));
  json_object_put(parsed);
}

}  }  // namespace
