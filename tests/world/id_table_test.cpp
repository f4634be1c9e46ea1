// The room's flat id tables: after any mix of stores, replacements and
// removals (removal moves later entries of a probe back), every id finds what
// a plain map holds for it, across growth and after Clear. The live-id bits
// hold what a plain set holds.
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "world/id_bits.h"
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

// Ids given out in runs (as instance and element ids are) share home runs of
// slots: whatever the stride and sign of the ids and the order they leave
// in, each finds its own entry and a removed one finds nothing.
TEST(IdTableTest, RunsOfIdsLeaveInAnyOrder) {
  struct SCase {
    const char* name;
    int32_t first, stride, count;
    int32_t removeEvery;  // every nth, from the last added back; 1 removes all
  };
  const SCase cases[] = {
      {"one after another", 100001, 1, 5000, 2},
      {"one after another, all", 1, 1, 3000, 1},
      {"eight apart", 0, 8, 4000, 3},
      {"a table apart", 5, 1 << 12, 2000, 2},
      {"negative, down", -1, -1, 3000, 5},
      {"near the largest", 2147483647 - 1000, 1, 1000, 2},
      // Grows through tables of 2 and 4 MiB, which lie on huge pages.
      {"a large table", 1, 1, 70000, 3},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    TIdTable<const SCase> table;
    std::vector<int32_t> ids;
    int64_t id = c.first;
    for (int32_t k = 0; k < c.count; ++k, id += c.stride) {
      ids.push_back(int32_t(id));
      table.Set(int32_t(id), &c);
    }
    std::map<int32_t, bool> kept;
    for (int32_t k = c.count - 1; k >= 0; --k) {
      const bool removed = (c.count - 1 - k) % c.removeEvery == 0;
      if (removed) {
        ASSERT_TRUE(table.Erase(ids[size_t(k)])) << ids[size_t(k)];
      }
      kept[ids[size_t(k)]] = !removed;
    }
    size_t left = 0;
    for (const auto& [key, held] : kept) {
      ASSERT_EQ(table.Find(key), held ? &c : nullptr) << key;
      left += held;
    }
    EXPECT_EQ(table.Count(), left);
  }
}

// The live-id bits against a plain set: ids in a run and far apart, on both
// sides of page edges, pages emptied (and freed) and filled again; a
// negative id is never held.
TEST(IdTableTest, IdBitsHoldWhatASetHolds) {
  CIdBits bits;
  std::set<int32_t> expected;
  const std::vector<int32_t> probes = {0, 1, 63, 64, 32767, 32768, 32769, 65535, 100000, 100001, 2147483647};
  uint32_t seed = 777;
  for (int32_t step = 0; step < 20000; ++step) {
    seed = seed * 1103515245u + 12345u;
    int32_t id = step % 7 == 6 ? probes[(seed >> 8) % probes.size()] : 32700 + int32_t((seed >> 8) % 200);
    if (step > 15000) id = 32700 + step % 200;  // the last rounds take every id out again
    const bool on = step <= 15000 && (seed >> 20) % 3 != 0;
    bits.Set(id, on);
    if (on) expected.insert(id);
    else expected.erase(id);
    if (step % 1999 == 0 || step == 19999) {
      for (int32_t k = 32600; k < 33000; ++k) ASSERT_EQ(bits.Test(k), expected.count(k) == 1) << k << " " << step;
      for (int32_t k : probes) ASSERT_EQ(bits.Test(k), expected.count(k) == 1) << k << " " << step;
    }
  }
  // Every page emptied, then one made again.
  for (int32_t k : probes) bits.Set(k, false);
  for (int32_t k : probes) EXPECT_FALSE(bits.Test(k));
  bits.Set(32768, true);
  EXPECT_TRUE(bits.Test(32768));
  EXPECT_FALSE(bits.Test(32769));
  bits.Set(-5, true);
  EXPECT_FALSE(bits.Test(-5));
  bits.Clear();
  for (int32_t k : probes) EXPECT_FALSE(bits.Test(k));
}

}  }  // namespace
