/*
 * Implements the script-facing type tests, conversions, random numbers, scalar maths, trigonometry
 * and geometry. Each built-in reads its arguments through the Arg_ or SValue_ converters, computes
 * directly or through library/maths and foundation/random, and writes its answer into result.
 * Scalar maths runs in double precision; trigonometry and most geometry narrow their arguments to
 * float first, so the two groups differ in their last digits. Choose, min, max, mean and median
 * take any number of arguments and leave result untouched when there are none.
 */
#include "library/math_functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/random.h"
#include "interpreter/math_epsilon.h"
#include "library/builtin_handler.h"
#include "library/maths.h"
#include "library/strings.h"

namespace {

// Type tests compare the whole kind word, flag bits included.
void IsKind(SValue& result, int argc, const SValue* args, uint32_t kind) {
  // A missing argument answers 0. A real that carries a nested map or list mark in its kind word
  // is not equal to VALUE_REAL, so it fails the test for reals.
  SValue_SetReal(result, argc >= 1 && args[0].kind == kind ? 1.0 : 0.0);
}


}  // namespace

VANTOR_BUILTIN(F_Is_Bool) { IsKind(result, argc, args, VALUE_BOOL); }
VANTOR_BUILTIN(F_Is_Real) { IsKind(result, argc, args, VALUE_REAL); }
VANTOR_BUILTIN(F_Is_String) { IsKind(result, argc, args, VALUE_STRING); }
VANTOR_BUILTIN(F_Is_Array) { IsKind(result, argc, args, VALUE_ARRAY); }
VANTOR_BUILTIN(F_Is_Undefined) { IsKind(result, argc, args, VALUE_UNDEFINED); }
VANTOR_BUILTIN(F_Is_Int32) { IsKind(result, argc, args, VALUE_INT32); }
VANTOR_BUILTIN(F_Is_Int64) { IsKind(result, argc, args, VALUE_INT64); }
VANTOR_BUILTIN(F_Is_Ptr) { IsKind(result, argc, args, VALUE_PTR); }
VANTOR_BUILTIN(F_Is_Vec3) { IsKind(result, argc, args, VALUE_VEC3); }
VANTOR_BUILTIN(F_Is_Vec4) { IsKind(result, argc, args, VALUE_VEC4); }
VANTOR_BUILTIN(F_Is_Matrix) { IsKind(result, argc, args, VALUE_VEC44); }

VANTOR_BUILTIN_ARGS(F_Typeof, 1) { SValue_SetString(result, SValue_KindName(args[0])); }

VANTOR_BUILTIN_ARGS(F_Real, 1) {
  // Compared through SValue_Kind, so unlike the type test above, a real with mark bits also takes
  // this path and gives its number.
  if (SValue_Kind(args[0]) == VALUE_REAL) {
    SValue_SetReal(result, args[0].val);
    return;
  }
  double d = SValue_ToReal(args[0]);
  SValue_SetReal(result, d);
}

VANTOR_BUILTIN_ARGS(F_Bool, 1) { Builtin_SetBool(result, SValue_ToBool(args[0])); }

VANTOR_BUILTIN_ARGS(F_String, 1) { Value_ToString(result, args[0]); }

VANTOR_BUILTIN_ARGS(F_Int64, 1) {
  // Converted before result is freed: were result and the argument the same value, freeing first
  // would destroy the input.
  int64_t v = SValue_ToInt64(args[0]);
  SValue_Free(result);
  result.v64 = v;
  result.flags = 0;
  result.kind = VALUE_INT64;
}

VANTOR_BUILTIN_ARGS(F_Ptr, 1) {
  // The same order as in F_Int64: read the argument, release the old result, then write the
  // fields.
  int64_t v = SValue_ToPtr(args[0]);
  SValue_Free(result);
  result.v64 = v;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

// Random numbers.

VANTOR_BUILTIN_ARGS(F_Random, 1) { SValue_SetReal(result, Random_Real(Arg_GetReal(args, 0))); }

VANTOR_BUILTIN_ARGS(F_Random_Range, 2) { SValue_SetReal(result, Random_Range(Arg_GetReal(args, 0), Arg_GetReal(args, 1))); }

// The 64-bit draw is answered as a real, so whole numbers beyond 2^53 are rounded to the nearest
// double.
VANTOR_BUILTIN_ARGS(F_IRandom, 1) { SValue_SetReal(result, double(Random_Int64(Arg_GetInt64(args, 0)))); }

VANTOR_BUILTIN_ARGS(F_IRandom_Range, 2) {
  int64_t a = Arg_GetInt64(args, 0);
  int64_t b = Arg_GetInt64(args, 1);
  SValue_SetReal(result, double(Random_IntRange(a, b)));
}

// Only a number above 0 turns the old version on; 0, negative numbers and NaN turn it off.
VANTOR_BUILTIN_ARGS(F_Random_Use_Old_Version, 1) { Random_UseOldVersion(Arg_GetReal(args, 0) > 0.0); }

VANTOR_BUILTIN_ARGS(F_Random_Set_Seed, 1) { Random_SetSeed(Arg_GetUInt32(args, 0)); }

VANTOR_BUILTIN(F_Random_Get_Seed) { SValue_SetReal(result, double(Random_GetSeed())); }

// Answers the seed just set. It is a 32-bit number, which a double holds exactly, so a script can
// keep it and pass it to F_Random_Set_Seed to repeat the sequence.
VANTOR_BUILTIN(F_Randomize) { SValue_SetReal(result, double(Random_Randomise())); }

VANTOR_BUILTIN(F_Choose) {
  if (argc <= 0) return;
  // One draw picks the position: with three arguments a draw of 7 gives 7 % 3 = 1, the second
  // argument. The unsigned type keeps the remainder from being negative.
  uint32_t index = Random_Next() % uint32_t(argc);
  if (index > uint32_t(argc - 1)) index = uint32_t(argc - 1);
  Builtin_SetCopy(result, args[index]);
}

// Scalar maths in double precision.

namespace {
// Takes a plain function pointer, which lambdas without captures convert to. The lambdas below
// wrap std functions that are overloaded for several types and pin the double form.
void Unary(SValue& result, const SValue* args, double (*f)(double)) { SValue_SetReal(result, f(Arg_GetReal(args, 0))); }
}  // namespace

VANTOR_BUILTIN_ARGS(F_Abs, 1) { Unary(result, args, [](double x) { return std::fabs(x); }); }
VANTOR_BUILTIN_ARGS(F_Round, 1) { Unary(result, args, Math_Round); }
VANTOR_BUILTIN_ARGS(F_Floor, 1) { Unary(result, args, [](double x) { return std::floor(x); }); }
VANTOR_BUILTIN_ARGS(F_Ceil, 1) { Unary(result, args, [](double x) { return std::ceil(x); }); }
VANTOR_BUILTIN_ARGS(F_Sign, 1) { Unary(result, args, Math_Sign); }
VANTOR_BUILTIN_ARGS(F_Frac, 1) { Unary(result, args, Math_Frac); }
VANTOR_BUILTIN_ARGS(F_Sqr, 1) { Unary(result, args, [](double x) { return x * x; }); }
VANTOR_BUILTIN_ARGS(F_Exp, 1) { Unary(result, args, [](double x) { return std::exp(x); }); }
// Nothing is reported here, unlike in F_Sqrt: 0 gives minus infinity and a negative number gives
// NaN.
VANTOR_BUILTIN_ARGS(F_Ln, 1) { Unary(result, args, [](double x) { return std::log(x); }); }
// The factor is 1 / ln 2, so 8 gives about 2.0794 * 1.4427 = 3. The rounded product may miss a
// whole number by the last bit, which matters to scripts that compare exactly.
VANTOR_BUILTIN_ARGS(F_Log2, 1) { Unary(result, args, [](double x) { return std::log(x) * 1.4426950408889634; }); }
VANTOR_BUILTIN_ARGS(F_Log10, 1) { Unary(result, args, [](double x) { return std::log10(x); }); }
VANTOR_BUILTIN_ARGS(F_DegToRad, 1) { Unary(result, args, Math_DegToRad); }
VANTOR_BUILTIN_ARGS(F_RadToDeg, 1) { Unary(result, args, Math_RadToDeg); }

VANTOR_BUILTIN_ARGS(F_Sqrt, 1) {
  double x = Arg_GetReal(args, 0);
  // NaN is not below 0, so it passes this test and comes back as NaN without a report.
  if (x < 0.0) {
    Error_ShowRuntime("Cannot apply sqrt to negative number.", false);
    SValue_SetReal(result, 0.0);
    return;
  }
  SValue_SetReal(result, std::sqrt(x));
}

VANTOR_BUILTIN_ARGS(F_Power, 2) { SValue_SetReal(result, std::pow(Arg_GetReal(args, 0), Arg_GetReal(args, 1))); }

// The base comes first: arguments 2 and 8 give ln 8 / ln 2, about 3. A base of 1 divides by zero.
VANTOR_BUILTIN_ARGS(F_LogN, 2) {
  double n = Arg_GetReal(args, 0);
  double x = Arg_GetReal(args, 1);
  SValue_SetReal(result, std::log(x) / std::log(n));
}

VANTOR_BUILTIN_ARGS(F_Clamp, 3) {
  double x = Arg_GetReal(args, 0);
  double low = Arg_GetReal(args, 1);
  double high = Arg_GetReal(args, 2);
  // The upper bound is applied last and wins when the bounds are swapped: x = 5, low = 10, high =
  // 0 gives 10 and then 0. A NaN x is dropped by fmax, which leaves low.
  SValue_SetReal(result, std::fmin(std::fmax(x, low), high));
}

VANTOR_BUILTIN_ARGS(F_Lerp, 3) {
  double a = Arg_GetReal(args, 0);
  double b = Arg_GetReal(args, 1);
  double t = Arg_GetReal(args, 2);
  // Computes a + (b - a) * t with a single rounding. The factor is not limited to [0, 1]: from 10
  // to 20 with t = 1.5 gives 25.
  SValue_SetReal(result, std::fma(b - a, t, a));
}

// min and max answer the chosen argument itself, whatever its kind.
VANTOR_BUILTIN(F_Min) {
  if (argc <= 0) return;
  int chosen = 0;
  double current = Arg_GetReal(args, 0);
  for (int i = 1; i < argc; ++i) {
    double v = Arg_GetReal(args, i);
    // On a tie the earlier argument stays. The negated test is also true when either side is NaN,
    // so a NaN replaces the current choice and is itself replaced by the next argument: 1, NaN, 5
    // answers 5. Writing it as v < current would change that.
    if (!(current <= v)) {
      chosen = i;
      current = v;
    }
  }
  Builtin_SetCopy(result, args[chosen]);
}

VANTOR_BUILTIN(F_Max) {
  if (argc <= 0) return;
  int chosen = 0;
  double current = Arg_GetReal(args, 0);
  for (int i = 1; i < argc; ++i) {
    double v = Arg_GetReal(args, i);
    // Ties keep the earlier argument here too, but NaN behaves differently from F_Min: a later NaN
    // is never chosen, while a NaN in first place stays to the end.
    if (current < v) {
      chosen = i;
      current = v;
    }
  }
  Builtin_SetCopy(result, args[chosen]);
}

VANTOR_BUILTIN(F_Mean) {
  if (argc <= 0) return;
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
  SValue_SetReal(result, sum / argc);
}

VANTOR_BUILTIN(F_Median) {
  if (argc <= 0) return;
  // Sorts a copy of the numbers, so the caller's arguments keep their order.
  std::vector<double> values(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) values[size_t(i)] = Arg_GetReal(args, i);
  // NaNs would break the ordering the sort needs: they go last.
  std::sort(values.begin(), values.end(), [](double a, double b) {
    // Two NaNs compare as equal and a NaN is never less than a number, which gives std::sort the
    // strict weak ordering it requires.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
  });
  // An even count answers the upper of the two middle values, not their average: 1, 2, 3, 4 takes
  // index 2, which is 3.
  SValue_SetReal(result, values[size_t(argc / 2)]);
}

// Trigonometry in single precision.

namespace {
void Trig(SValue& result, const SValue* args, float (*f)(float)) {
  // The snap hides single-precision noise: the sine of pi as a float is about -0.00000009 and is
  // answered as 0.
  SValue_SetReal(result, Math_Snap(f(Arg_GetFloat(args, 0))));
}

// arcsin and arccos of x outside [-1, 1] report (not fatal) and answer 0.
void Inverse(SValue& result, const SValue* args, float (*f)(float), bool degrees, const char* message) {
  float x = Arg_GetFloat(args, 0);
  // Written as a test for being inside the range, so NaN fails it and is reported like any other
  // bad argument. With degrees set, the conversion precedes the snap, so the 0.00001 threshold is
  // measured in degrees.
  if (x >= -1.0f && x <= 1.0f) {
    SValue_SetReal(result, Math_Snap(degrees ? Math_RadToDegF(f(x)) : f(x)));
    return;
  }
  Error_ShowRuntime(message, false);
  SValue_SetReal(result, 0.0);
}

// These wrappers select the float overloads and give Trig and Inverse one unambiguous function to
// point to.
float Sin(float x) { return std::sin(x); }
float Cos(float x) { return std::cos(x); }
float Tan(float x) { return std::tan(x); }
float ASin(float x) { return std::asin(x); }
float ACos(float x) { return std::acos(x); }
}  // namespace

VANTOR_BUILTIN_ARGS(F_Sin, 1) { Trig(result, args, Sin); }
VANTOR_BUILTIN_ARGS(F_Cos, 1) { Trig(result, args, Cos); }
VANTOR_BUILTIN_ARGS(F_Tan, 1) { Trig(result, args, Tan); }
// The degree forms convert inside the lambda, so the snap still sees the final value: 180 degrees
// gives a sine near 0.00000015, answered as 0.
VANTOR_BUILTIN_ARGS(F_DSin, 1) { Trig(result, args, [](float x) { return Sin(Math_DegToRadF(x)); }); }
VANTOR_BUILTIN_ARGS(F_DCos, 1) { Trig(result, args, [](float x) { return Cos(Math_DegToRadF(x)); }); }
VANTOR_BUILTIN_ARGS(F_DTan, 1) { Trig(result, args, [](float x) { return Tan(Math_DegToRadF(x)); }); }
VANTOR_BUILTIN_ARGS(F_ArcSin, 1) { Inverse(result, args, ASin, false, "Error in function arcsin()."); }
VANTOR_BUILTIN_ARGS(F_ArcCos, 1) { Inverse(result, args, ACos, false, "Error in function arccos()."); }
VANTOR_BUILTIN_ARGS(F_DArcSin, 1) { Inverse(result, args, ASin, true, "Error in function arcsin()."); }
VANTOR_BUILTIN_ARGS(F_DArcCos, 1) { Inverse(result, args, ACos, true, "Error in function arccos()."); }
VANTOR_BUILTIN_ARGS(F_ArcTan, 1) { Trig(result, args, [](float x) { return std::atan(x); }); }
// Every number has an arctangent, so this goes through Trig without the range check of Inverse.
// The snap applies to the angle in degrees.
VANTOR_BUILTIN_ARGS(F_DArcTan, 1) { Trig(result, args, [](float x) { return Math_RadToDegF(std::atan(x)); }); }

VANTOR_BUILTIN_ARGS(F_ArcTan2, 2) {
  // The y component is the first argument. In the degree form below, y = 1 and x = 0 give 90; the
  // sign of y is not flipped for the screen as it is in Math_PointDirection.
  float y = Arg_GetFloat(args, 0), x = Arg_GetFloat(args, 1);
  SValue_SetReal(result, Math_Snap(std::atan2(y, x)));
}

VANTOR_BUILTIN_ARGS(F_DArcTan2, 2) {
  float y = Arg_GetFloat(args, 0), x = Arg_GetFloat(args, 1);
  SValue_SetReal(result, Math_Snap(Math_RadToDegF(std::atan2(y, x))));
}

// Geometry.

VANTOR_BUILTIN_ARGS(F_Point_Distance, 4) {
  // Coordinates are narrowed to float before subtracting, so whole numbers above 16777216 may
  // already be rounded.
  SValue_SetReal(result, Math_PointDistance(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                            Arg_GetFloat(args, 3)));
}

VANTOR_BUILTIN_ARGS(F_Point_Distance_3D, 6) {
  SValue_SetReal(result, Math_PointDistance3D(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                              Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5)));
}

VANTOR_BUILTIN_ARGS(F_Point_Direction, 4) {
  SValue_SetReal(result, Math_PointDirection(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                             Arg_GetFloat(args, 3)));
}

VANTOR_BUILTIN_ARGS(F_LengthDir_X, 2) { SValue_SetReal(result, Math_LengthDirX(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1))); }

VANTOR_BUILTIN_ARGS(F_LengthDir_Y, 2) { SValue_SetReal(result, Math_LengthDirY(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1))); }

VANTOR_BUILTIN_ARGS(F_Dot_Product, 4) {
  // The plain dot products keep double precision, while the normalised ones below work in float.
  SValue_SetReal(result, Math_DotProduct(Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2),
                                         Arg_GetReal(args, 3)));
}

VANTOR_BUILTIN_ARGS(F_Dot_Product_3D, 6) {
  SValue_SetReal(result, Math_DotProduct3D(Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2),
                                           Arg_GetReal(args, 3), Arg_GetReal(args, 4), Arg_GetReal(args, 5)));
}

VANTOR_BUILTIN_ARGS(F_Dot_Product_Normalised, 4) {
  SValue_SetReal(result, Math_DotProductNormalised(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                                   Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)));
}

VANTOR_BUILTIN_ARGS(F_Dot_Product_3D_Normalised, 6) {
  SValue_SetReal(result, Math_DotProduct3DNormalised(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                                     Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                                                     Arg_GetFloat(args, 4), Arg_GetFloat(args, 5)));
}

VANTOR_BUILTIN_ARGS(F_Angle_Difference, 2) {
  SValue_SetReal(result, Math_AngleDifference(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_Math_Set_Epsilon, 1) { Math_SetEpsilon(Arg_GetReal(args, 0)); }

VANTOR_BUILTIN(F_Math_Get_Epsilon) { SValue_SetReal(result, Math_Epsilon); }
