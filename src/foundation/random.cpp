/*
 * Keeps one generator of sixteen state words, filled from a seed and advanced by Random_Next.
 * Random_Real and Random_Int take one draw per call, so the order of calls decides who gets which
 * number.
 */
#include "foundation/random.h"

namespace {
// At start the state is what Random_SetSeed(0) makes.
struct RandomState {
  uint32_t state[16] = {38,    162,   567,  1890, 6210,  20317, 849,  2811,
                        9218,  30140, 32927, 42028, 6212, 20324, 872,  2886};
  uint32_t index = 0;
  uint32_t seed = 0;
  bool oldVersion = false;
};
RandomState g_random;

constexpr uint32_t kMultiplier = 214013;
constexpr uint32_t kIncrement = 2531011;
}  // namespace

void Random_SetSeed(uint32_t seed) {
  // Seed 0 gives x = 2531011, and 2531011 >> 16 is 38, the first word of the start table.
  uint32_t x = seed * kMultiplier + kIncrement;
  g_random.state[0] = uint32_t(int32_t(x) >> 16) & 0x7FFFFFFF;
  for (int i = 1; i < 16; ++i) g_random.state[i] = (g_random.state[i - 1] * kMultiplier + kIncrement) >> 16;
  g_random.index = 0;
  g_random.seed = seed;
}

uint32_t Random_GetSeed() { return g_random.seed; }

void Random_UseOldVersion(bool flag) { g_random.oldVersion = flag; }

uint32_t Random_Next() {
  uint32_t* s = g_random.state;
  uint32_t i = g_random.index;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  s[i] = a;
  // The masks differ only in bit 2, and a << 5 has its low five bits clear, so d is the same under
  // both.
  uint32_t mask = g_random.oldVersion ? 0xDA442D20u : 0xDA442D24u;
  uint32_t d = a ^ ((a << 5) & mask);
  i = (i + 15) & 15;
  g_random.index = i;
  uint32_t e = s[i];
  s[i] = e ^ b ^ d ^ (e << 2) ^ (b << 18) ^ (c << 28);
  return s[i];
}

double Random_Real(double x) {
  double f = double(Random_Next()) * (1.0 / 4294967296.0);
  return x == 1.0 ? f : f * x;
}

int32_t Random_Int(int32_t n) {
  uint32_t u = Random_Next();
  // Negating as unsigned keeps the lowest int32_t defined: its magnitude is 2147483648.
  uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  return m != 0 ? int32_t(u % m) : int32_t(u);
}
