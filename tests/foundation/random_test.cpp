#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/random.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {
std::vector<uint32_t> Draw(int count) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(Random_Next());
  return out;
}
}  // namespace

// The start-up state is the state of seed 0. Checked in a fresh process,
// before anything has drawn or reseeded.
[[noreturn]] static void ExitZeroWhenFresh() {
  const std::vector<uint32_t> expected{3473694700u, 3873705934u, 1301109006u};
  std::exit(Draw(3) == expected && Random_GetSeed() == 0 ? 0 : 1);
}

TEST(RandomDeathTest, StartsAsSeedZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitZeroWhenFresh(), testing::ExitedWithCode(0), "");
}

TEST(RandomTest, SeededSequences) {
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> first;
  };
  const Case cases[] = {
      {0, {3473694700u, 3873705934u, 1301109006u, 3997463045u, 2359719656u}},
      {12345, {2388659064u, 3629959730u, 991367868u, 1503998454u, 3950007018u}},  // first word has bit 31 set in x
      {0xFFFFFFFFu, {19489714u, 3579840736u, 2750223300u, 3331136406u, 234409894u}},
      {1, {2919988226u, 2546849733u, 2232964317u, 3524868171u, 3653090644u}},
  };
  for (const Case& c : cases) {
    Random_SetSeed(c.seed);
    EXPECT_EQ(Random_GetSeed(), c.seed);
    EXPECT_EQ(Draw(5), c.first) << "seed " << c.seed;
  }
}

TEST(RandomTest, StateIndexWrapsAround) {
  Random_SetSeed(12345);
  std::vector<uint32_t> v = Draw(40);
  EXPECT_EQ(v[16], 2299403299u);
  EXPECT_EQ(v[31], 2630628507u);
  EXPECT_EQ(v[39], 1654667808u);
}

TEST(RandomTest, OldVersionGivesTheSameNumbers) {
  Random_SetSeed(77);
  std::vector<uint32_t> current = Draw(40);
  Random_UseOldVersion(true);
  Random_SetSeed(77);
  std::vector<uint32_t> old = Draw(40);
  Random_UseOldVersion(false);
  EXPECT_EQ(current, old);
}

TEST(RandomTest, IntAndRealFromOneDraw) {
  for (uint32_t seed : {0u, 12345u, 1u}) {
    Random_SetSeed(seed);
    uint32_t u = Random_Next();
    const double f = double(u) / 4294967296.0;

    Random_SetSeed(seed);
    EXPECT_EQ(Random_Int(0), int32_t(u));  // the raw draw, may read negative
    Random_SetSeed(seed);
    EXPECT_EQ(Random_Int(-6), int32_t(u % 6));
    Random_SetSeed(seed);
    EXPECT_EQ(Random_Int(6), int32_t(u % 6));
    Random_SetSeed(seed);
    EXPECT_EQ(Random_Int(INT32_MIN), int32_t(u % 2147483648u));
    Random_SetSeed(seed);
    EXPECT_EQ(Random_Real(1.0), f);
    Random_SetSeed(seed);
    EXPECT_EQ(Random_Real(0.0), 0.0);
    Random_SetSeed(seed);
    EXPECT_EQ(Random_Real(10.0), f * 10.0);
  }
}

}  }  // namespace
