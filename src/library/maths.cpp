/*
 * Supplies the arithmetic behind the maths built-ins and the triangle test. The scalar and
 * geometry functions depend only on their arguments, while the random ones share the engine's
 * generator. How many draws each random function makes, and in which order, decides every later
 * number for a given seed, so changing either alters repeatable sequences.
 */
#include "library/maths.h"

#include <cmath>

#include "foundation/random.h"
#include "foundation/timing.h"

double Math_DegToRad(double x) { return x * MATH_DEG_TO_RAD; }
double Math_RadToDeg(double x) { return x * MATH_RAD_TO_DEG; }

// NaN fails the comparison and is returned unchanged.
float Math_Snap(float x) { return std::fabs(x) < 0.00001f ? 0.0f : x; }

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
double Math_Round(double x) { return std::nearbyint(x); }

double Math_Sign(double x) {
  if (x > 0.0) return 1.0;
  if (x < 0.0 || std::isnan(x)) return -1.0;
  return x;
}

double Math_Frac(double x) {
  double whole;
  return std::modf(x, &whole);
}

float Math_PointDistance(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(std::fma(dx, dx, dy * dy));
}

float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2) {
  float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  return std::sqrt(std::fma(dx, dx, std::fma(dy, dy, dz * dz)));
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  // Vertical directions are answered directly, so they are exactly 90 or 270 and not a rounded
  // atan2 result.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  float a = Math_RadToDegF(std::atan2(dy, dx));
  // Screen y points down, so atan2 grows clockwise and is turned round: dx = 1, dy = 1 gives 45
  // and answers 315, while dy = -1 gives -45 and answers 45.
  return a > 0.0f ? 360.0f - a : -a;
}

namespace {
float WholeWhenClose(float v) {
  float whole;
  float fraction = std::modf(v, &whole);
  // modf cuts towards zero, so only values just past a whole number snap: 3.00005 becomes 3, but
  // 2.99995 stays.
  return std::fabs(fraction) < 0.0001f ? whole : v;
}
}  // namespace

float Math_LengthDirX(float length, float direction) {
  return WholeWhenClose(std::cos(Math_DegToRadF(direction)) * length);
}

float Math_LengthDirY(float length, float direction) {
  // The negative factor turns the angle for a downward y axis: length 10 at 90 degrees gives -10,
  // which is up on the screen.
  return WholeWhenClose(length * std::sin(float(double(direction) * -MATH_DEG_TO_RAD_SHORT)));
}

float Math_AngleDifference(float a, float b) {
  // fmod keeps the sign of its input, so 540 is added to make the value positive before the second
  // wrap: 10 and 350 give -340, then 200, then 20. A difference of exactly 180 answers -180.
  return std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f;
}

double Math_DotProduct(double x1, double y1, double x2, double y2) { return std::fma(x1, x2, y1 * y2); }

double Math_DotProduct3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  return std::fma(x1, x2, std::fma(y1, y2, z1 * z2));
}

float Math_DotProductNormalised(float x1, float y1, float x2, float y2) {
  float l1 = std::sqrt(x1 * x1 + y1 * y1);
  float l2 = std::sqrt(x2 * x2 + y2 * y2);
  // A vector of length zero makes this 0 / 0, which is NaN.
  return (x1 * x2 + y1 * y2) / (l2 * l1);
}

float Math_DotProduct3DNormalised(float x1, float y1, float z1, float x2, float y2, float z2) {
  float l1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
  float l2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
  return (x1 * x2 + y1 * y2 + z1 * z2) / (l2 * l1);
}

double Random_Range(double a, double b) {
  // The factor is 2^-32, so f lies in [0, 1). The bounds may come in either order: 10 and 0 with f
  // = 0.5 give 5.
  double f = double(Random_Next()) * (1.0 / 4294967296.0);
  return std::fma(std::fabs(a - b), f, std::fmin(a, b));
}

namespace {
// 63 random bits from two draws.
uint64_t Draw63() {
  // The low word is drawn first; swapping the two draws would change the results for a given seed.
  uint64_t low = Random_Next();
  uint64_t high = Random_Next() & 0x7FFFFFFFu;
  return low + (high << 32);
}
// |x| without overflow for the most negative value.
uint64_t Magnitude(int64_t x) { return x < 0 ? 0 - uint64_t(x) : uint64_t(x); }
}  // namespace

int64_t Random_Int64(int64_t n) {
  uint64_t v = Draw63();
  // |n| + 1: the count of whole numbers in [0, n]; it wraps to 0 only for the
  // most negative n, where every 63-bit value already lies in range.
  uint64_t span = Magnitude(n) + 1;
  uint64_t r = span != 0 ? v % span : v;
  // Negated as unsigned to avoid signed overflow. For n = -5 the span is 6, so v = 9 leaves 3 and
  // answers -3.
  return n < 0 ? int64_t(0 - r) : int64_t(r);
}

int64_t Random_IntRange(int64_t a, int64_t b) {
  uint64_t v = Draw63();
  int64_t low = a < b ? a : b;
  // Subtracting as unsigned holds distances too large for int64_t. For 2 and 5 the span is 4, so v
  // = 10 leaves 2 and answers 4.
  uint64_t span = (a < b ? uint64_t(b) - uint64_t(a) : uint64_t(a) - uint64_t(b)) + 1;
  uint64_t r = span != 0 ? v % span : v;
  return int64_t(uint64_t(low) + r);
}

uint32_t Random_Randomise() {
  uint64_t t = uint64_t(Timing_Time() + Timing_Origin());
  uint32_t low = uint32_t(t);
  // Adds the high word of the clock to the low one, then XORs in the low word with its halves
  // swapped, so the fast-changing low bits also reach the top of the seed.
  uint32_t seed = (uint32_t(t >> 32) + low) ^ ((low << 16) | (low >> 16));
  Random_SetSeed(seed);
  return seed;
}

bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float cx = x3 - x1, cy = y3 - y1, bx = x2 - x1, by = y2 - y1, qx = px - x1, qy = py - y1;
  const float cc = cx * cx + cy * cy, cb = cx * bx + cy * by, cp = cx * qx + cy * qy;
  const float bb = bx * bx + by * by, bp = bx * qx + by * qy;
  // Zero when the two edges from the first vertex are parallel or one has no length; returning
  // here avoids the division by zero below.
  const float det = cc * bb - cb * cb;
  if (det == 0) return false;
  const float inv = 1.0f / det;
  const float u = (bb * cp - cb * bp) * inv, v = (cc * bp - cb * cp) * inv;
  // u and v are the weights of the third and second vertices. For (0,0), (1,0), (0,1) the point
  // (0.5, 0.5) has u + v = 1 and is outside, while (0,0) is inside.
  return u >= 0 && v >= 0 && u + v < 1;
}
