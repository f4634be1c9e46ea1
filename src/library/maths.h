// The engine's scalar maths, random numbers and geometry as the maths
// built-ins compute them. Angles in degrees grow anticlockwise on a screen
// whose y axis points down.
#pragma once

#include <cstdint>

// The degree factors of the single-precision functions, and the double ones
// of degtorad/radtodeg (pi rounded to single precision, over 180 and its
// inverse).
constexpr double MATH_DEG_TO_RAD_SHORT = 0.017453292;
constexpr double MATH_RAD_TO_DEG_SHORT = 57.295776;
constexpr double MATH_DEG_TO_RAD = 0.017453293005625408;
constexpr double MATH_RAD_TO_DEG = 57.29577791868205;

double Math_DegToRad(double x);
// Single-precision conversions: the product is taken with the short factor
// and rounded to single precision.
inline float Math_DegToRadF(float degrees) { return float(double(degrees) * MATH_DEG_TO_RAD_SHORT); }
inline float Math_RadToDegF(float radians) { return float(double(radians) * MATH_RAD_TO_DEG_SHORT); }
double Math_RadToDeg(double x);

// Trigonometric results below 0.00001 in magnitude become 0.
float Math_Snap(float x);

// Round to nearest with ties to even (the current rounding mode).
double Math_Round(double x);
// 1 for x > 0, -1 for x < 0 and for NaN, x itself for a zero.
double Math_Sign(double x);
// The fractional part with the sign of x.
double Math_Frac(double x);

float Math_PointDistance(float x1, float y1, float x2, float y2);
float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2);
// Direction from the first point to the second in degrees, 0 <= d < 360
// (0 for the same point).
float Math_PointDirection(float x1, float y1, float x2, float y2);
// The components of a vector of that length and direction; a result within
// 0.0001 of a whole number towards zero is that whole number.
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
// The signed difference a - b wrapped into [-180, 180).
float Math_AngleDifference(float a, float b);
double Math_DotProduct(double x1, double y1, double x2, double y2);
double Math_DotProduct3D(double x1, double y1, double z1, double x2, double y2, double z2);
float Math_DotProductNormalised(float x1, float y1, float x2, float y2);
float Math_DotProduct3DNormalised(float x1, float y1, float z1, float x2, float y2, float z2);

// Random numbers over the engine's generator (foundation/random.h).
// a + (b - a) * f for the smaller and the larger bound, one draw.
double Random_Range(double a, double b);
// A whole number in [0, n] (or [n, 0] for negative n), two draws.
int64_t Random_Int64(int64_t n);
// A whole number between a and b inclusive, two draws.
int64_t Random_IntRange(int64_t a, int64_t b);
// Seeds the generator from the absolute clock and answers the seed.
uint32_t Random_Randomise();

// Barycentric test: points on the edges from the first vertex are inside,
// points on the edge from the second to the third are not; a degenerate
// triangle holds no point.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
