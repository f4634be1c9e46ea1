// Conversions and number formatting, as tables; the runtime's own values
// where they depart from the standard are named in the cases.
#include <cmath>
#include <cstring>
#include <limits>

#include "objects/number_format.h"
#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using Conversions = RuntimeTest;

// White space around the text is dropped and the rest must be a number as a whole, so "" and "   "
// give 0, while "1x" and "12 3" give NaN where ParseInt below would keep the leading digits.
TEST_F(Conversions, StringsToNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    const char* text;
    double expected;
  } cases[] = {
      {"  12  ", 12},  {"", 0},  {"   ", 0},  {"1x", nan},  {"0x1A", 26},  {"0x", nan},
      {"+Infinity", inf},  {"-Infinity", -inf},  {"Infinity", inf},  {"infinity", nan},  {".5", 0.5},  {"5.", 5},
      {"\xC2\xA0" "7\xE3\x80\x80", 7},  // no-break space and U+3000 around the number
      {"1e3", 1000},  {"-2.5e-1", -0.25},  {"abc", nan},  {"12 3", nan},
      // The runtime's own values (not the standard's):
      {"0xFFFFFFFF", -1},   // hexadecimal wraps to a signed 32-bit integer
      {"-0x10", -16},       // a sign before hexadecimal is read by strtod
      {"+inf", inf},        // strtod's own forms after a sign
      {"0x1Z", nan},
  };
  for (const auto& c : cases) {
    SValue s = Str(c.text);
    double d = Number(s);
    SValue_Free(s);
    // NaN is unequal to itself, so EXPECT_EQ would fail even on the right answer; the NaN rows
    // need isnan.
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(d)) << "'" << c.text << "' gave " << d;
    else EXPECT_EQ(d, c.expected) << "'" << c.text << "'";
  }
}

// The limit for writing a number out in full depends on n, its count of significant digits. 1e21
// and 1.5e21 both have 22 integer digits: with n = 1 the limit is 21 and the first takes an
// exponent, with n = 2 it is 22 and the second does not.
TEST_F(Conversions, NumbersToText) {
  struct {
    double value;
    const char* expected;
  } cases[] = {
      {100, "100"},  {0.1, "0.1"},  {1e21, "1e+21"},  {1.2345e-7, "1.2345e-7"},  {-0.0, "0"},
      {5e-324, "5e-324"},  {1e-7, "1e-7"},  {0.000001, "0.000001"},  {1234.5, "1234.5"},
      {1e20, "100000000000000000000"},  {-1.5, "-1.5"},  {123456789012345680000.0, "123456789012345680000"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},  {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},  {1.7976931348623157e308, "1.7976931348623157e+308"},
      // The runtime's own layout: the exponent form starts past n + 20
      // digits, so 1.5e21 (two digits) is still written out in full.
      {1.5e21, "1500000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Num(c.value)), c.expected) << c.value;
  EXPECT_EQ(Text(Int(-42)), "-42");
}

TEST_F(Conversions, FormattingNeedsRoom) {
  char small[9];
  // Nine bytes would hold "1" and its terminator, yet null is expected: the room asked for is not
  // just the length of this text.
  EXPECT_EQ(Dtoa_FormatDouble(small, 1.0, sizeof small), nullptr);
  char buffer[12];
  EXPECT_EQ(Dtoa_FormatDouble(buffer, 1.2345678901234, sizeof buffer), nullptr);
  EXPECT_NE(Dtoa_FormatDouble(buffer, -0.0, sizeof buffer), nullptr);
  // The formatter keeps the sign of negative zero, whereas Text gives "0" for the same value in
  // NumbersToText.
  EXPECT_STREQ(buffer, "-0");
}

// The value is cut toward zero and reduced modulo 2^32; the signed result is 2^32 less when that
// is 2^31 or more. So -1.5 becomes -1, which is 4294967295 unsigned, and 3 * 2^32 + 5 becomes 5.
// 9.3e18 is too large for a signed 64-bit integer, so a plain cast through one could not give its
// row.
TEST_F(Conversions, Int32AndUint32AreModularForEveryMagnitude) {
  struct {
    double value;
    double int32, uint32;
  } cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0},  {4294967295.0, -1, 4294967295.0},  {-1.5, -1, 4294967295.0},
      {-1, -1, 4294967295.0},  {1e20, 1661992960, 1661992960},  {-1e20, -1661992960, 2632974336.0},
      {9.3e18, -81657856.0, 4213309440.0},  {1.7e308, 0, 0},
      {std::numeric_limits<double>::infinity(), 0, 0},  {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {4294967296.0 * 3 + 5, 5, 5},
  };
  for (const auto& c : cases) {
    SValue i, u;
    JS_SetUnset(i);
    JS_SetUnset(u);
    ASSERT_EQ(JS_ToInt32(i, Num(c.value)), 0);
    ASSERT_EQ(JS_ToUint32(u, Num(c.value)), 0);
    EXPECT_EQ(i.val, c.int32) << c.value;
    EXPECT_EQ(u.val, c.uint32) << c.value;
  }
}

TEST_F(Conversions, BooleansAndOtherKinds) {
  EXPECT_FALSE(JS_ToBoolean(Num(0)));
  EXPECT_FALSE(JS_ToBoolean(Num(-0.0)));
  EXPECT_FALSE(JS_ToBoolean(Num(std::nan(""))));
  EXPECT_TRUE(JS_ToBoolean(Int(3)));
  // A string is judged by being empty or not, and not by its number: "0" is true although it
  // converts to 0.
  SValue empty = Str(""), text = Str("0");
  EXPECT_FALSE(JS_ToBoolean(empty));
  EXPECT_TRUE(JS_ToBoolean(text));
  SValue_Free(empty);
  SValue_Free(text);
  EXPECT_FALSE(JS_ToBoolean(Kind(VALUE_NULL)));
  EXPECT_FALSE(JS_ToBoolean(Kind(VALUE_UNDEFINED)));
  EXPECT_EQ(Text(Kind(VALUE_NULL)), "null");
  EXPECT_EQ(Text(Kind(VALUE_UNDEFINED)), "undefined");
  EXPECT_EQ(Text(Bool(true)), "true");
  EXPECT_EQ(Text(Kind(VALUE_VEC3)), "[[unknown]]");
  EXPECT_TRUE(std::isnan(Number(Kind(VALUE_UNDEFINED))));
  EXPECT_EQ(Number(Kind(VALUE_NULL)), 0);
  // The flag must still be clear here: the conversions above, even the text of a foreign kind,
  // raise nothing. The call that does raise has to stay last, or this check would see its error.
  EXPECT_FALSE(VMErrorRaised);
  EXPECT_FALSE(JS_ToBoolean(Kind(VALUE_VEC3)));  // a foreign kind is a runtime error
  EXPECT_TRUE(VMErrorRaised);
}

TEST_F(Conversions, ObjectsThroughValueOfAndToString) {
  SValue wrapped;
  ASSERT_EQ(F_JS_ToObject(wrapped, Int(5)), 0);
  SValue primitive;
  JS_GetOwnProperty(wrapped.pObj, &primitive, "[[PrimitiveValue]]");
  EXPECT_EQ(primitive.val, 5);
  EXPECT_STREQ(wrapped.pObj->m_pClassName, "Number");
  EXPECT_EQ(Number(wrapped), 5);
  EXPECT_EQ(Text(wrapped), "5");
  SValue plain;
  F_JS_NewObject(plain, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Text(plain), "[object Object]");
  EXPECT_TRUE(std::isnan(Number(plain)));
  SValue out;
  EXPECT_EQ(F_JS_ToObject(out, Kind(VALUE_UNDEFINED)), 1);
  EXPECT_EQ(F_JS_ToObject(out, Kind(VALUE_NULL)), 1);
  // An object with neither method has no primitive value.
  CObjectBase* bare = JS_NewPlainObject("Object", nullptr);
  SValue bareValue;
  JS_SetObject(bareValue, bare);
  SValue result;
  JS_SetUnset(result);
  // The null prototype leaves nowhere to inherit valueOf or toString from, and the failure shows
  // as a return of 1, as with F_JS_ToObject above.
  EXPECT_EQ(F_JS_ToPrimitive(result, bareValue, 0), 1);
}

TEST_F(Conversions, StringAndBooleanWrappers) {
  SValue ab = Str("ab"), wrapper;
  ASSERT_EQ(F_JS_ToObject(wrapper, ab), 0);
  // The wrapper is read after its source string is released, so it must hold the text by itself.
  SValue_Free(ab);
  SValue zero, one, two, length;
  JS_GetProperty(wrapper.pObj, &zero, "0");
  JS_GetProperty(wrapper.pObj, &one, "1");
  JS_GetProperty(wrapper.pObj, &two, "2");
  JS_GetProperty(wrapper.pObj, &length, "length");
  EXPECT_EQ(Text(zero), "a");
  EXPECT_EQ(Text(one), "b");
  EXPECT_EQ(SValue_Kind(two), VALUE_UNDEFINED);  // beyond the text
  EXPECT_EQ(length.val, 2);
  SValue_Clear(zero);
  SValue_Clear(one);
  SForInIterator it;
  JS_ForInIterator_Init(it, wrapper.pObj, 1);
  std::string names;
  SValue name;
  while (JS_ForInIterator_Next(it, name)) {
    names += std::string(JS_TextOf(name)) + ",";
    SValue_Clear(name);
  }
  // Two names of one character with a comma each make 4, so "length" is not listed.
  EXPECT_EQ(names.size(), 4u);  // "0" and "1", in the map's order
  EXPECT_NE(names.find("0,"), std::string::npos);
  EXPECT_NE(names.find("1,"), std::string::npos);

  SValue b;
  JS_NewBooleanObject(b, nullptr, nullptr, 0, nullptr);
  // The cell must exist and hold an object before pObj is followed; the constructor found there is
  // the wrapper itself.
  SValue* prototype = JS_FindOwnCell(b.pObj, 0);
  ASSERT_TRUE(prototype && JS_IsObjectValue(*prototype));
  SValue constructor;
  JS_GetOwnProperty(prototype->pObj, &constructor, "constructor");
  EXPECT_EQ(constructor.pObj, b.pObj);
  EXPECT_EQ(Text(b), "false");
}

TEST_F(Conversions, ParseIntAndParseFloat) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In base 3 "12" is 1 * 3 + 2 = 5, base 37 is out of range and gives NaN, and 3000000000 wraps
  // to -1294967296.
  struct {
    const char* text;
    int radixKind;  // 0 none, 1 a number
    double radix;
    double expected;
  } ints[] = {
      {"  -0x1F", 0, 0, -31},  {"12", 1, 3, 5},  {"12", 1, 37, nan},  {"3000000000", 0, 0, 3000000000.0 - 4294967296.0},
      {"\v5", 0, 0, nan},  {"-0", 0, 0, 0},  {"ff", 1, 16, 255},  {"0x10", 1, 16, 16},  {"0x10", 1, 10, 0},
      {"z", 1, 36, 35},  {"12abc", 0, 0, 12},  {"", 0, 0, nan},  {"8", 1, 0.5, 8},
  };
  for (const auto& c : ints) {
    SValue args[2] = {Str(c.text), Num(c.radix)};
    // No row expects -999, so a call that leaves out untouched fails its check.
    SValue out = Num(-999);
    JS_ParseInt(out, nullptr, nullptr, c.radixKind ? 2 : 1, args);
    SValue_Free(args[0]);
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(out.val)) << c.text;
    else EXPECT_EQ(out.val, c.expected) << c.text << " radix " << c.radix;
    // -0 and 0 compare equal, so only the sign bit shows that "-0" gives a positive zero.
    if (c.expected == 0) { EXPECT_FALSE(std::signbit(out.val)) << c.text; }
  }
  // Overflow and underflow differ: "1e999" gives NaN and not infinity, while "1e-400" gives 0.
  // Text after the number is ignored, as in "3.5abc".
  struct {
    const char* text;
    double expected;
  } floats[] = {{"1e999", nan}, {"1e-400", 0}, {"3.5abc", 3.5}, {"  -2.5", -2.5}, {"x", nan}, {".5", 0.5}};
  for (const auto& c : floats) {
    SValue arg = Str(c.text);
    SValue out = Num(-999);
    JS_ParseFloat(out, nullptr, nullptr, 1, &arg);
    SValue_Free(arg);
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(out.val)) << c.text;
    else EXPECT_EQ(out.val, c.expected) << c.text;
  }
  SValue out = Num(1);
  JS_ParseInt(out, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(std::isnan(out.val));
  SValue isnan = Num(0), arg = Str("x");
  // The argument is converted first: the string "x" becomes NaN, and the answer is a boolean whose
  // val is 1.
  JS_IsNaN(isnan, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(SValue_Kind(isnan), VALUE_BOOL);
  EXPECT_EQ(isnan.val, 1.0);
  SValue_Free(arg);
}

}  }  // namespace
