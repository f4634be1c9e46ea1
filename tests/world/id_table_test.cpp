// The room's flat id tables: after any mix of stores, replacements and
// removals (removal moves later entries of a probe back), every id finds what
// a plain map holds for it, across growth and after Clear.
#include <map>

#include <gtest/gtest.h>

#include "world/id_table.h"

namespace { namespace VANTOR_UNITY_ID {

TEST(IdTableTest, FindsWhatAMapHoldsThroughGrowthRemovalsAndClear) {
  static int32_t targets[4];
  TIdTable<int32_t> table;
  std::map<int32_t, int32_t*> expected;
  // Ids close together, far apart and negative; every third erased, some replaced.
  uint32_t seed = 12345;
  for (int32_t step = 0; step < 6000; ++step) {
    seed = seed * 1103515245u + 12345u;
    const int32_t id = step % 3 == 2 ? int32_t(seed >> 8) % 700 - 200 : int32_t(seed >> 4) % 3000;
    int32_t* value = &targets[step % 4];
    if (step % 5 == 4) {
      EXPECT_EQ(table.Erase(id), expected.erase(id) == 1) << "step " << step;
    } else {
      table.Set(id, value);
      expected[id] = value;
    }
    if (step % 997 == 0 || step == 5999) {
      ASSERT_EQ(table.Count(), expected.size()) << "step " << step;
      for (int32_t k = -300; k < 3100; ++k) {
        auto it = expected.find(k);
        ASSERT_EQ(table.Find(k), it == expected.end() ? nullptr : it->second) << "id " << k << " step " << step;
      }
    }
  }
  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Find(expected.begin()->first), nullptr);
  EXPECT_FALSE(table.Erase(7));
  table.Set(7, &targets[1]);
  EXPECT_EQ(table.Find(7), &targets[1]);
}

}  }  // namespace
