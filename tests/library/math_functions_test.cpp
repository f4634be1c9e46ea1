/*
 * Calls the math, statistics, type-test, conversion and random handlers the way a script would,
 * and compares their answers with worked values. Arguments pass through CallReal or CallText,
 * which also check the kind of the result, or through SCall where the kind or the raw value
 * matters. The LibraryTest fixture resets the error state around each test, so a handler that
 * reports an error still returns and Reported can look at the last message. Math_Epsilon and the
 * random seed are global and not reset by the fixture, so the tests that change them have to set
 * or restore them themselves.
 */
#include <cmath>
#include <limits>

#include "foundation/random.h"
#include "interpreter/math_epsilon.h"
#include "library/array_functions.h"
#include "library/math_functions.h"
#include "library/maths.h"
#include "library_call.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;
using MathTest = LibraryTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Stricter than == in two ways: two NaNs count as the same, and 0.0 differs from -0.0. Without the
// sign check, a round that lost the sign of -0.0 would pass unnoticed.
bool Same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

TEST_F(MathTest, ScalarEdgeValues) {
  struct SCase {
    TBuiltinHandler handler;
    const char* name;
    double x;
    double expected;
  };
  // Ties in round go to the even neighbour, so 0.5 gives 0 and 2.5 gives 2, while 1.5 gives 2. The
  // log2 and angle rows repeat the multiplication by a constant because the comparison is exact,
  // with no tolerance.
  const SCase cases[] = {
      {F_Round, "round", 0.5, 0.0},       {F_Round, "round", 1.5, 2.0},     {F_Round, "round", 2.5, 2.0},
      {F_Round, "round", 3.5, 4.0},       {F_Round, "round", -2.5, -2.0},   {F_Round, "round", -0.0, -0.0},
      {F_Round, "round", kInf, kInf},     {F_Round, "round", kNaN, kNaN},   {F_Sign, "sign", -0.5, -1.0},
      {F_Sign, "sign", 0.0, 0.0},         {F_Sign, "sign", -0.0, -0.0},     {F_Sign, "sign", kNaN, -1.0},
      {F_Sign, "sign", kInf, 1.0},        {F_Abs, "abs", -0.0, 0.0},        {F_Abs, "abs", -kInf, kInf},
      {F_Abs, "abs", kNaN, kNaN},         {F_Frac, "frac", -2.75, -0.75},   {F_Frac, "frac", 3.25, 0.25},
      {F_Frac, "frac", kInf, 0.0},        {F_Floor, "floor", -0.5, -1.0},   {F_Ceil, "ceil", -0.5, -0.0},
      {F_Sqr, "sqr", -3.0, 9.0},          {F_Sqrt, "sqrt", 9.0, 3.0},       {F_Sqrt, "sqrt", -0.0, -0.0},
      {F_Log2, "log2", 8.0, std::log(8.0) * 1.4426950408889634},             {F_Ln, "ln", 0.0, -kInf},
      {F_DegToRad, "degtorad", 180.0, 180.0 * 0.017453293005625408},
      {F_RadToDeg, "radtodeg", 1.0, 57.29577791868205},
  };
  for (const SCase& c : cases) {
    double got = CallReal(c.handler, {Real(c.x)});
    EXPECT_TRUE(Same(got, c.expected)) << c.name << "(" << c.x << ") = " << got << ", expected " << c.expected;
  }
}

TEST_F(MathTest, SqrtOfANegativeNumberReportsAndAnswersZero) {
  EXPECT_EQ(CallReal(F_Sqrt, {Real(-4)}), 0.0);
  // Reported sees just the last error kept, so it has to follow the call it checks before another
  // call can report.
  EXPECT_TRUE(Reported("Cannot apply sqrt to negative number."));
  EXPECT_EQ(Run_PendingRoom, -1);  // not fatal
}

TEST_F(MathTest, TrigonometrySnapsTinyResultsAndChecksItsDomain) {
  // M_PI is not exactly pi, so its plain sine is a tiny nonzero number; an exact 0.0 shows that
  // the handler snaps it.
  EXPECT_EQ(CallReal(F_Sin, {Real(M_PI)}), 0.0);
  EXPECT_EQ(CallReal(F_DCos, {Real(90)}), 0.0);
  // The expected value narrows the angle to float before std::sin, which picks the float overload.
  // A sine computed in double would differ in its low digits and fail this exact comparison.
  EXPECT_EQ(CallReal(F_DSin, {Real(30)}), double(std::sin(float(30.0 * 0.017453292))));
  EXPECT_EQ(CallReal(F_DArcTan2, {Real(1), Real(1)}), double(float(std::atan2(1.0f, 1.0f) * 57.295776)));
  EXPECT_EQ(CallReal(F_ArcTan2, {Real(0), Real(-1)}), double(std::atan2(0.0f, -1.0f)));
  EXPECT_EQ(CallReal(F_DArcSin, {Real(1)}), double(float(std::asin(1.0f) * 57.295776)));
  // 1.5 lies outside -1 to 1, so the answer is 0 together with a report. The degree variant below
  // reports under the name arcsin().
  EXPECT_EQ(CallReal(F_ArcCos, {Real(1.5)}), 0.0);
  EXPECT_TRUE(Reported("Error in function arccos()."));
  EXPECT_EQ(CallReal(F_DArcSin, {Real(-2)}), 0.0);
  EXPECT_TRUE(Reported("Error in function arcsin()."));
  EXPECT_EQ(CallReal(F_ArcSin, {Real(kNaN)}), 0.0);
}

TEST_F(MathTest, Geometry) {
  // Angles run counterclockwise on a y axis that points down: going to (1, -1) is up and right,
  // hence 45, and going to (0, 1) is straight down, hence 270. LengthDir_Y follows the same rule,
  // so 90 degrees gives -10.
  EXPECT_EQ(CallReal(F_Point_Direction, {Real(0), Real(0), Real(1), Real(-1)}), 45.0);
  EXPECT_EQ(CallReal(F_Point_Direction, {Real(0), Real(0), Real(0), Real(1)}), 270.0);
  EXPECT_EQ(CallReal(F_Point_Direction, {Real(0), Real(0), Real(0), Real(-1)}), 90.0);
  EXPECT_EQ(CallReal(F_Point_Direction, {Real(3), Real(3), Real(3), Real(3)}), 0.0);
  EXPECT_EQ(CallReal(F_Point_Direction, {Real(0), Real(0), Real(-1), Real(0)}), 180.0);
  EXPECT_EQ(CallReal(F_Point_Distance, {Real(1), Real(1), Real(4), Real(5)}), 5.0);
  EXPECT_EQ(CallReal(F_Point_Distance_3D, {Real(0), Real(0), Real(0), Real(2), Real(3), Real(6)}), 7.0);
  EXPECT_EQ(CallReal(F_LengthDir_X, {Real(10), Real(60)}), 5.0);
  EXPECT_EQ(CallReal(F_LengthDir_Y, {Real(10), Real(90)}), -10.0);
  EXPECT_EQ(CallReal(F_LengthDir_X, {Real(10), Real(45)}), double(std::cos(float(45 * 0.017453292)) * 10.0f));
  EXPECT_EQ(CallReal(F_Dot_Product, {Real(1), Real(2), Real(3), Real(4)}), 11.0);
  EXPECT_EQ(CallReal(F_Dot_Product_3D, {Real(1), Real(2), Real(3), Real(4), Real(5), Real(6)}), 32.0);
  EXPECT_FLOAT_EQ(float(CallReal(F_Dot_Product_Normalised, {Real(2), Real(0), Real(0), Real(5)})), 0.0f);
  EXPECT_FLOAT_EQ(float(CallReal(F_Dot_Product_3D_Normalised, {Real(0), Real(0), Real(2), Real(0), Real(0), Real(9)})), 1.0f);
  // A zero-length vector has no direction, and the result is NaN rather than an error or 0.
  EXPECT_TRUE(std::isnan(CallReal(F_Dot_Product_Normalised, {Real(0), Real(0), Real(1), Real(1)})));
  EXPECT_EQ(CallReal(F_Angle_Difference, {Real(10), Real(350)}), 20.0);
  EXPECT_EQ(CallReal(F_Angle_Difference, {Real(350), Real(10)}), -20.0);
  // Differences are wrapped into -180 up to but not including 180. 10 - 350 = -340 becomes 20, and
  // exactly 180 comes out as -180.
  EXPECT_EQ(CallReal(F_Angle_Difference, {Real(180), Real(0)}), -180.0);
}

TEST_F(MathTest, StatisticsAnswerTheChosenArgumentItself) {
  {
    // The winning argument is returned with its own kind, here the string "2", so SCall is used;
    // CallReal would fail on a result that is not a real.
    SCall call(F_Min, {Real(3), Text("2"), Real(5)});
    EXPECT_EQ(call.String(), "2");
  }
  {
    SCall call(F_Max, {Int32(4), Real(4), Int64(4)});
    EXPECT_EQ(call.Kind(), uint32_t(VALUE_INT32));  // the first of equal values
  }
  {
    SCall call(F_Min, {Real(1), Real(kNaN), Real(0)});
    EXPECT_EQ(call.Number(), 0.0);  // NaN replaced 1, then 0 replaced NaN
  }
  {
    SCall call(F_Max, {Real(kNaN), Real(7)});
    EXPECT_TRUE(std::isnan(call.Number()));  // a NaN chosen first stays
  }
  // An even count takes the upper of the two middle values: 1, 2, 3, 4 gives 3, not the average
  // 2.5.
  EXPECT_EQ(CallReal(F_Median, {Real(4), Real(1), Real(3), Real(2)}), 3.0);
  EXPECT_EQ(CallReal(F_Median, {Real(5)}), 5.0);
  EXPECT_EQ(CallReal(F_Mean, {Real(1), Real(2), Real(6)}), 3.0);
  // With no arguments SCall passes a count of 0 and a null pointer, so the handler has to answer
  // before it reads any argument.
  EXPECT_EQ(CallReal(F_Mean, {}), 0.0);
  EXPECT_EQ(CallReal(F_Median, {}), 0.0);
  EXPECT_EQ(CallReal(F_Min, {}), 0.0);
  // With the bounds reversed, the upper one wins: 5 is raised to 8, then lowered to 2.
  EXPECT_EQ(CallReal(F_Clamp, {Real(5), Real(8), Real(2)}), 2.0);
  EXPECT_EQ(CallReal(F_Clamp, {Real(kNaN), Real(1), Real(2)}), 1.0);
  EXPECT_EQ(CallReal(F_Lerp, {Real(10), Real(20), Real(0.25)}), 12.5);
  EXPECT_EQ(CallReal(F_Power, {Real(2), Real(10)}), 1024.0);
  EXPECT_EQ(CallReal(F_LogN, {Real(2), Real(8)}), std::log(8.0) / std::log(2.0));
}

TEST_F(MathTest, TypeTestsCompareTheWholeKindWord) {
  SValue flagged = Real(1);
  // Sets the top bit of the kind and leaves the rest as VALUE_REAL. Is_Real then answers 0, so it
  // does not mask the kind before comparing.
  flagged.kind |= 0x80000000u;
  EXPECT_EQ(CallReal(F_Is_Real, {Real(1)}), 1.0);
  EXPECT_EQ(CallReal(F_Is_Real, {flagged}), 0.0);
  EXPECT_EQ(CallReal(F_Is_String, {Text("x")}), 1.0);
  EXPECT_EQ(CallReal(F_Is_Bool, {Bool(true)}), 1.0);
  EXPECT_EQ(CallReal(F_Is_Int64, {Int64(1)}), 1.0);
  EXPECT_EQ(CallReal(F_Is_Int32, {Int64(1)}), 0.0);
  EXPECT_EQ(CallReal(F_Is_Undefined, {Undefined()}), 1.0);
  EXPECT_EQ(CallReal(F_Is_Array, {}), 0.0);
  EXPECT_EQ(CallText(F_Typeof, {Int32(1)}), "int32");
  EXPECT_EQ(CallText(F_Typeof, {Undefined()}), "undefined");
  EXPECT_EQ(CallText(F_Typeof, {Text("")}), "string");
}

TEST_F(MathTest, Conversions) {
  {
    SCall call(F_Bool, {Real(0.6)});
    EXPECT_EQ(call.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(call.Number(), 1.0);
  }
  {
    SCall call(F_Int64, {Real(-7.9)});
    EXPECT_EQ(call.Kind(), uint32_t(VALUE_INT64));
    // Truncation goes toward zero; rounding down would give -8. The integer is read from v64
    // because Number() would read the val member instead.
    EXPECT_EQ(call.result.v64, -7);
  }
  {
    SCall call(F_Ptr, {Text("ff")});
    EXPECT_EQ(call.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(call.result.v64, 255);
  }
  EXPECT_EQ(CallReal(F_Real, {Text("2.5")}), 2.5);
  EXPECT_EQ(CallReal(F_Real, {Bool(true)}), 1.0);
  EXPECT_EQ(CallText(F_String, {Real(3)}), "3");
  // A whole number prints without decimals, a fraction with two.
  EXPECT_EQ(CallText(F_String, {Real(2.5)}), "2.50");
  EXPECT_EQ(CallText(F_String, {Undefined()}), "undefined");
  EXPECT_EQ(CallText(F_String, {Bool(false)}), "0");
}

TEST_F(MathTest, EpsilonKeepsItsRange) {
  double saved = Math_Epsilon;
  struct SCase {
    double set;
    double expected;
  };
  // The order of the rows matters, since the value carries over from one to the next. 1.0, -0.5
  // and NaN are refused and leave the 0.001 set first; 0.0 is accepted but raised to 1e-11.
  const SCase cases[] = {{0.001, 0.001}, {1.0, 0.001}, {-0.5, 0.001}, {kNaN, 0.001}, {0.0, 1e-11}, {0.5, 0.5}};
  for (const SCase& c : cases) {
    SCall set(F_Math_Set_Epsilon, {Real(c.set)});
    EXPECT_EQ(CallReal(F_Math_Get_Epsilon, {}), c.expected) << c.set;
  }
  Math_Epsilon = saved;
}

TEST_F(MathTest, RandomSequencesRepeatFromASeed) {
  // Seeds first, then makes four rounds of five draws, giving 20 values. Each call to draw must
  // therefore produce the same list.
  auto draw = [] {
    SCall seed(F_Random_Set_Seed, {Real(12345)});
    std::vector<double> values;
    for (int i = 0; i < 4; ++i) {
      values.push_back(CallReal(F_Random, {Real(100)}));
      values.push_back(CallReal(F_IRandom, {Real(1000)}));
      values.push_back(CallReal(F_Choose, {Real(1), Real(2), Real(3)}));
      values.push_back(CallReal(F_Random_Range, {Real(5), Real(-5)}));
      values.push_back(CallReal(F_IRandom_Range, {Real(5), Real(2)}));
    }
    return values;
  };
  std::vector<double> first = draw();
  std::vector<double> second = draw();
  EXPECT_EQ(first, second);
  // The seed reads back as it was set, even after all the draws.
  EXPECT_EQ(CallReal(F_Random_Get_Seed, {}), 12345.0);
  // The step of 5 must match the number of values pushed per round in draw. Both range functions
  // get their bounds in reverse order here; the real range excludes its upper end, while the
  // integer ones include it.
  for (size_t i = 0; i < first.size(); i += 5) {
    EXPECT_TRUE(first[i] >= 0 && first[i] < 100);
    EXPECT_TRUE(first[i + 1] >= 0 && first[i + 1] <= 1000 && first[i + 1] == std::floor(first[i + 1]));
    EXPECT_TRUE(first[i + 2] == 1 || first[i + 2] == 2 || first[i + 2] == 3);
    EXPECT_TRUE(first[i + 3] >= -5 && first[i + 3] < 5);
    EXPECT_TRUE(first[i + 4] >= 2 && first[i + 4] <= 5);
  }
}

TEST_F(MathTest, RandomIntegersFromTheirDraws) {
  // irandom builds 63 bits from two draws and reduces them by |n| + 1.
  Random_SetSeed(7);
  // Low comes from the first draw and high from the second, so their order is part of the check.
  // The mask keeps 31 bits of high, which makes 63 in total.
  uint64_t low = Random_Next(), high = Random_Next() & 0x7FFFFFFF;
  uint64_t v = low + (high << 32);
  Random_SetSeed(7);
  EXPECT_EQ(CallReal(F_IRandom, {Real(1000000)}), double(v % 1000001));
  Random_SetSeed(7);
  // For -3 the divisor is 3 + 1 = 4, so the remainder is 0 to 3 and is then negated.
  EXPECT_EQ(CallReal(F_IRandom, {Real(-3)}), -double(v % 4));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(CallReal(F_IRandom, {Real(0)}), 0.0);
    double r = CallReal(F_IRandom, {Real(-3)});
    EXPECT_TRUE(r >= -3 && r <= 0) << r;
  }
  // Extreme bounds do not overflow.
  double r = CallReal(F_IRandom_Range, {Int64(INT64_MIN), Int64(INT64_MAX)});
  EXPECT_TRUE(std::isfinite(r));
  r = CallReal(F_IRandom, {Int64(INT64_MIN)});
  EXPECT_LE(r, 0.0);
  Random_SetSeed(7);
  // Peeks at the first draw, then seeds again so that choose consumes the same one. Its remainder
  // by the argument count picks the index: a remainder of 1 means "b".
  uint32_t first = Random_Next();
  Random_SetSeed(7);
  SCall choice(F_Choose, {Text("a"), Text("b"), Text("c")});
  EXPECT_EQ(choice.String(), std::string(1, char('a' + first % 3)));
  // Randomize answers the seed it installed; a 32-bit value passes through a double without loss.
  uint32_t seed = uint32_t(CallReal(F_Randomize, {}));
  EXPECT_EQ(Random_GetSeed(), seed);
  // Replaces the seed from Randomize with a fixed one, since TearDown leaves the generator alone.
  Random_SetSeed(0);
}

}  }  // namespace
