/*
 * Checks how SValue arguments become C++ values, in two families with different rules. The Arg_Get
 * functions serve builtins: they take an argument array and an index, and their errors name the
 * builtin in VMCurrentBuiltin, which the fixture points at a test entry. The SValue_To functions
 * convert a single value and name only the target type. Wrong kinds end the process with code 1,
 * so those cases run as death tests, unless VMIgnoreErrors makes the getters return defaults.
 * Values made with Str or holding arrays are cleared by the test that made them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "interpreter/vm_error.h"
#include "objects/to_number.h"
#include "test_values.h"

namespace { namespace VANTOR_UNITY_ID {

// Installs its own entry as the running builtin, so that messages begin with "test_builtin". The
// old pointer must be restored, as entry dies with the fixture. Scratch texts from Arg_GetString
// are released here too, which lets tests use the returned pointers until their end.
struct ArgsTest : ::testing::Test {
  SBuiltinEntry entry{};
  const SBuiltinEntry* saved = nullptr;
  void SetUp() override {
    entry.name = "test_builtin";
    saved = VMCurrentBuiltin;
    VMCurrentBuiltin = &entry;
  }
  void TearDown() override {
    Arg_ReleaseScratch();
    VMCurrentBuiltin = saved;
  }
};
using ArgsDeathTest = ArgsTest;

// NaN never compares equal, even to itself, so the tables use it as a marker and the loops check
// such rows with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(ArgsTest, NumberGetters) {
  SValue twelve = Str("12"), letters = Str("abc");
  struct Case {
    const char* what;
    SValue arg;
    double real;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
  };
  // Narrowing differs by target. As int32, 3e9 keeps its low 32 bits: 3000000000 - 4294967296 =
  // -1294967296. 1e300 first stops at INT64_MAX, whose low 32 bits are all ones, hence -1. For
  // uint32 a negative real gives 0, yet an Int32 of -1 wraps to 4294967295. NaN becomes 0 in the
  // integer getters.
  const Case cases[] = {
      {"3e9", Real(3e9), 3e9, -1294967296, 3000000000u, 3000000000},
      {"-2.7", Real(-2.7), -2.7, -2, 0u, -2},
      {"-1.0", Real(-1.0), -1.0, -1, 0u, -1},
      {"1e300", Real(1e300), 1e300, -1, 4294967295u, INT64_MAX},
      {"NaN", Real(kNaN), kNaN, 0, 0u, 0},
      {"bool", Bool(1), 1, 1, 1u, 1},
      {"int32 -1", Int32(-1), -1, -1, 4294967295u, -1},
      {"int64", Int64(0x100000005), 4294967301.0, 5, 5u, 0x100000005},
      {"text 12", twelve, 12, 12, 12u, 12},
      {"text abc", letters, kNaN, 0, 0u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double real = Arg_GetReal(&c.arg, 0);
    if (std::isnan(c.real)) {
      EXPECT_TRUE(std::isnan(real));
    } else {
      EXPECT_EQ(real, c.real);
    }
    EXPECT_EQ(Arg_GetInt32(&c.arg, 0), c.i32);
    EXPECT_EQ(Arg_GetUInt32(&c.arg, 0), c.u32);
    EXPECT_EQ(Arg_GetInt64(&c.arg, 0), c.i64);
  }
  SValue_Clear(twelve);
  SValue_Clear(letters);
}

TEST_F(ArgsTest, OtherGetters) {
  // A real must exceed 0.5 to be true, so 0.5 itself is false. The Bool kind does not use that
  // threshold: 0.25 stored as Bool is true. The temporary arrays live to the end of the full
  // expression, long enough for the call.
  EXPECT_FALSE(Arg_GetBool(std::array{Real(0.5)}.data(), 0));
  EXPECT_TRUE(Arg_GetBool(std::array{Real(0.51)}.data(), 0));
  EXPECT_TRUE(Arg_GetBool(std::array{Bool(0.25)}.data(), 0));
  EXPECT_FALSE(Arg_GetBool(std::array{Int32(0)}.data(), 0));
  EXPECT_TRUE(Arg_GetBool(std::array{Int64(2)}.data(), 0));
  // Compared with 0.1f, because the double 0.1 is rounded to the nearest float.
  EXPECT_EQ(Arg_GetFloat(std::array{Real(0.1)}.data(), 0), 0.1f);
  EXPECT_EQ(Arg_GetFloat(std::array{Int64(-3)}.data(), 0), -3.0f);
  int target = 0;
  SValue pointer = OfKind(VALUE_PTR, reinterpret_cast<int64_t>(&target));
  EXPECT_EQ(Arg_GetPtr(&pointer, 0), &target);
  EXPECT_EQ(Arg_GetNumberOrPtr(&pointer, 0), reinterpret_cast<intptr_t>(&target));
  // The fraction is cut towards zero: -7.9 gives -7, not -8.
  EXPECT_EQ(Arg_GetNumberOrPtr(std::array{Real(-7.9)}.data(), 0), -7);
  EXPECT_EQ(Arg_GetNumberOrPtr(std::array{Int32(-3)}.data(), 0), -3);
}

TEST_F(ArgsTest, StringGetter) {
  // Str(nullptr) is a value of string kind without text. The getter accepts the kind and hands
  // back a null pointer, so callers have to expect null even for a string.
  SValue text = Str("hello"), none = Str(nullptr);
  const std::pair<SValue, const char*> cases[] = {
      {Real(3.0), "3"}, {Real(3.25), "3.25"}, {Int32(-4), "-4"}, {Int64(1) , "1"},
      {Bool(1), "1"},   {OfKind(VALUE_OBJECT), "null"}, {text, "hello"},
  };
  for (const auto& [arg, expected] : cases) EXPECT_STREQ(Arg_GetString(&arg, 0), expected);
  EXPECT_EQ(Arg_GetString(&none, 0), nullptr);
  SValue_Clear(text);
  SValue_Clear(none);
}

// Texts made for non-string arguments live until the scratch is released;
// repeated calls do not pile up memory beyond that.
TEST_F(ArgsTest, StringGetterScratchIsReleased) {
  SValue big = Real(1e300);
  for (int i = 0; i < 1000; ++i) {
    const char* text = Arg_GetString(&big, 0);
    // 1e300 has 301 digits before the point; the point and two decimals bring the length to 304.
    ASSERT_EQ(std::strlen(text), 304u);
    Arg_ReleaseScratch();
  }
}

// One wrong-kind case: get receives the whole argument array and reads index 1, where arg is
// placed.
struct MessageCase {
  const char* what;
  std::function<void(const SValue*)> get;
  SValue arg;
  const char* message;
};

TEST_F(ArgsDeathTest, WrongKindMessages) {
  SValue text = Str("s");
  // Float and bool refuse text, although the real and integer getters above read it. The tag at
  // the end of a message tells which getter failed; the int64, pointer and number-or-pointer
  // messages carry none.
  const MessageCase cases[] = {
      {"real", [](const SValue* a) { Arg_GetReal(a, 1); }, Undefined(),
       "test_builtin argument 2 incorrect type (undefined) expecting a Number (ZTGR)"},
      {"float", [](const SValue* a) { Arg_GetFloat(a, 1); }, text,
       "test_builtin argument 2 incorrect type (string) expecting a Number (ZTGF)"},
      {"int32", [](const SValue* a) { Arg_GetInt32(a, 1); }, OfKind(VALUE_PTR),
       "test_builtin argument 2 incorrect type (ptr) expecting a Number (ZTGI32)"},
      {"uint32", [](const SValue* a) { Arg_GetUInt32(a, 1); }, OfKind(VALUE_ARRAY),
       "test_builtin argument 2 incorrect type (array) expecting a Number (ZTGU32)"},
      {"int64", [](const SValue* a) { Arg_GetInt64(a, 1); }, OfKind(VALUE_UNSET),
       "test_builtin argument 2 incorrect type (unknown) expecting a Number"},
      {"bool", [](const SValue* a) { Arg_GetBool(a, 1); }, text,
       "test_builtin argument 2 incorrect type (string) expecting a Number (ZTGB)"},
      {"ptr", [](const SValue* a) { Arg_GetPtr(a, 1); }, Real(1),
       "test_builtin argument 2 incorrect type (number) expecting a Pointer"},
      {"number or ptr", [](const SValue* a) { Arg_GetNumberOrPtr(a, 1); }, Bool(1),
       "test_builtin argument 2 incorrect type (bool) expecting a Number or Pointer"},
      {"string", [](const SValue* a) { Arg_GetString(a, 1); }, Undefined(),
       "test_builtin argument 2 incorrect type (undefined) expecting a String (ZTGS)"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad value sits at index 1 behind a valid one, while the messages count from one and so
    // say "argument 2".
    const SValue args[] = {Real(0), c.arg};
    // EXPECT_EXIT runs the call in a child process, so the exit does not stop the loop. It matches
    // output as a regular expression, and the messages contain parentheses, hence Literally.
    EXPECT_EXIT(c.get(args), testing::ExitedWithCode(1), Literally(c.message) + "\n");
  }
  SValue_Clear(text);
}

TEST_F(ArgsTest, WrongKindsGiveDefaultsWhileErrorsAreIgnored) {
  // With this set, a wrong kind no longer exits: the getter records the error in VMErrorRaised and
  // returns a default. Both flags are global and outside the fixture's care, so the test puts them
  // back itself.
  VMIgnoreErrors = true;
  VMErrorRaised = false;
  SValue text = Str("s");
  const SValue undefined = Undefined();
  EXPECT_EQ(Arg_GetReal(&undefined, 0), 0.0);
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_EQ(Arg_GetFloat(&text, 0), 0.0f);
  EXPECT_EQ(Arg_GetInt32(&undefined, 0), 0);
  EXPECT_FALSE(Arg_GetBool(&text, 0));
  EXPECT_EQ(Arg_GetPtr(&text, 0), nullptr);
  // The default here is -1, unlike the 0 or null of the other getters.
  EXPECT_EQ(Arg_GetNumberOrPtr(&text, 0), -1);
  EXPECT_EQ(Arg_GetString(&undefined, 0), nullptr);
  SValue_Clear(text);
  VMIgnoreErrors = false;
  VMErrorRaised = false;
}

TEST(ConversionTest, Conversions) {
  SValue ff = Str("ff"), mixed = Str("12abc"), none = Str(nullptr), half = Str("0.6");
  // Text is read as hexadecimal for a pointer, so "ff" is 255, but as decimal for an integer,
  // where it has no leading digits and gives 0.
  EXPECT_EQ(SValue_ToPtr(ff), 255);
  EXPECT_EQ(SValue_ToInt64(ff), 0);
  // These conversions keep the leading number of "12abc" and answer 12, while the argument getters
  // turn text such as "abc" into NaN or 0.
  EXPECT_EQ(SValue_ToInt32(mixed), 12);
  EXPECT_EQ(SValue_ToReal(mixed), 12.0);
  EXPECT_EQ(SValue_ToReal(none), 0.0);
  EXPECT_TRUE(SValue_ToBool(half));
  SValue big = Real(3e9), negative = Real(-2.7), nan = Real(kNaN);
  // Out-of-range reals stop at the limit here, whereas Arg_GetInt32 wraps the same 3e9 to a
  // negative number.
  EXPECT_EQ(SValue_ToInt32(big), INT32_MAX);
  EXPECT_EQ(SValue_ToInt32(negative), -2);
  EXPECT_EQ(SValue_ToInt32(nan), 0);
  EXPECT_EQ(SValue_ToInt64(negative), -2);
  SValue pointer = OfKind(VALUE_PTR, 0x100000002), object = OfKind(VALUE_OBJECT, 0x40);
  // A pointer narrowed to int32 keeps its low half: 0x100000002 leaves 2.
  EXPECT_EQ(SValue_ToInt32(pointer), 2);
  EXPECT_EQ(SValue_ToPtr(object), 0x40);
  EXPECT_TRUE(SValue_ToBool(pointer));
  SValue undefined = Undefined(), minus = Int32(-5);
  EXPECT_EQ(SValue_ToReal(undefined), 0.0);
  EXPECT_EQ(SValue_ToInt64(minus), -5);
  EXPECT_EQ(SValue_ToPtr(minus), -5);
  for (SValue* v : {&ff, &mixed, &none, &half}) SValue_Clear(*v);
}

TEST(ConversionTest, ArraysConvertThroughTheirFirstElement) {
  SValue empty = OfKind(VALUE_ARRAY);
  // Converting an array kind that has no storage also changes it: afterwards it owns one row with
  // a single real element, which supplies the 0.
  EXPECT_EQ(SValue_ToReal(empty), 0.0);
  ASSERT_NE(empty.pRefArray, nullptr);
  ASSERT_EQ(empty.pRefArray->rowCount, 1);
  ASSERT_EQ(empty.pRefArray->rows[0].length, 1);
  EXPECT_EQ(SValue_Kind(empty.pRefArray->rows[0].items[0]), VALUE_REAL);

  SValue inner = Undefined(), outer = Undefined();
  // Assigning at index 0 turns the undefined value into an array. Outer then holds inner, and the
  // conversion follows first elements down to 42.9, cut to 42.
  SValue_Assign(inner, Real(42.9), 0);
  SValue_Assign(outer, inner, 0);
  EXPECT_EQ(SValue_ToInt32(outer), 42);
  // An array whose first element is itself ends in 0 rather than running on.
  SValue_Assign(inner, inner, 0);
  EXPECT_EQ(SValue_ToReal(inner), 0.0);
  // Overwrites the self-reference before clearing, so that the array no longer holds itself when
  // it is released.
  SValue_Assign(inner, Real(0), 0);
  for (SValue* v : {&empty, &inner, &outer}) SValue_Clear(*v);
}

// No fixture is needed, since these messages name the target type and the kind's number, not a
// builtin. An unset value has its own wording. An object fails for int32, although SValue_ToPtr
// above accepts it.
TEST(ConversionDeathTest, Messages) {
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[] { SValue v = OfKind(VALUE_PTR); SValue_ToReal(v); }, "REAL argument incorrect type 3"},
      {[] { SValue v = OfKind(VALUE_UNSET); SValue_ToReal(v); }, "REAL argument is unset"},
      {[] { SValue v = OfKind(VALUE_OBJECT); SValue_ToInt32(v); }, "I32 argument incorrect type 6"},
      {[] { SValue v = OfKind(VALUE_VEC4); SValue_ToPtr(v); }, "PTR argument incorrect type 8"},
      {[] { SValue v = OfKind(20); SValue_ToInt64(v); }, "I64 argument incorrect type 20"},
      {[] { SValue v = OfKind(VALUE_UNSET); SValue_ToBool(v); }, "bool argument is unset"},
  };
  for (const auto& [convert, message] : cases) {
    EXPECT_EXIT(convert(), testing::ExitedWithCode(1), Literally(message) + "\n");
  }
}

// A sign before "0x" leaves the text to strtod, which reads hexadecimal.
TEST(ToNumberTest, Texts) {
  const double inf = std::numeric_limits<double>::infinity();
  // Blank text counts as 0, but leftover characters make the result NaN, as in "12abc" or "1 2".
  // "inf" and "nan" are refused although strtod would take them. The no-break space, line
  // separator and byte order mark are trimmed like ordinary blanks. The literal before "7" is
  // split because a hexadecimal escape would otherwise take in that digit.
  const std::pair<const char*, double> cases[] = {
      {"12", 12},        {"  -12.5e1\t\n", -125}, {"", 0},          {" \xC2\xA0 ", 0},   {"0x1F", 31},
      {"0XfF", 255},     {"Infinity", inf},      {"-Infinity", -inf}, {"+Infinity", inf}, {".5", 0.5},
      {"5.", 5},         {"+3", 3},              {"abc", kNaN},   {"12abc", kNaN},     {"0x", kNaN},
      {"-0x10", -16},    {"1e", kNaN},           {"inf", kNaN},   {"nan", kNaN},       {"1 2", kNaN},
      {"\xE2\x80\xA8" "7\xEF\xBB\xBF", 7},
  };
  for (const auto& [text, expected] : cases) {
    double number = JS_StringToNumber(text);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(number)) << text;
    } else {
      EXPECT_EQ(number, expected) << text;
    }
  }
}

}  }  // namespace
