// The room's ordered depth index: after any mix of sets, appends and
// erasures (blocks splitting, emptying and merging), every query answers
// what a std::map holds, for keys held, between held keys and past either end.
#include <cstdint>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "world/sorted_blocks.h"

namespace { namespace VANTOR_UNITY_ID {

template <typename Blocks, typename Key>
void ExpectLikeMap(const Blocks& blocks, const std::map<Key, int>& map, Key probe, int step) {
  auto above = map.upper_bound(probe), from = map.lower_bound(probe), found = map.find(probe);
  const int* a = blocks.Above(probe);
  const int* f = blocks.From(probe);
  const int* x = blocks.Find(probe);
  ASSERT_EQ(a != nullptr, above != map.end()) << "step " << step << " key " << probe;
  if (a) { EXPECT_EQ(*a, above->second) << "step " << step << " key " << probe; }
  ASSERT_EQ(f != nullptr, from != map.end()) << "step " << step << " key " << probe;
  if (f) { EXPECT_EQ(*f, from->second) << "step " << step << " key " << probe; }
  ASSERT_EQ(x != nullptr, found != map.end()) << "step " << step << " key " << probe;
  if (x) { EXPECT_EQ(*x, found->second) << "step " << step << " key " << probe; }
  // Above's second form answers the same and tells whether the probe is held.
  bool held = !x;
  EXPECT_EQ(blocks.Above(probe, held), a) << "step " << step << " key " << probe;
  EXPECT_EQ(held, x != nullptr) << "step " << step << " key " << probe;
}

struct SBlocksCase {
  const char* name;
  int32_t range;    // keys drawn from [-range, range)
  int steps;
  int erasePercent;
  bool appendFirst;  // starts from an in-order build of every even key
};

// Both built in order over every stride-th key of the case's range (values
// key x times), when the case asks for it.
template <typename Blocks>
void AppendFirst(Blocks& blocks, std::map<int32_t, int>& map, const SBlocksCase& c,
                 int32_t stride, int times) {
  if (!c.appendFirst) return;
  for (int32_t k = -c.range; k < c.range; k += stride) {
    blocks.Append(k, k * times);
    map[k] = k * times;
  }
}

// The next step's key from the seed, which moves on.
int32_t NextKey(uint32_t& seed, const SBlocksCase& c) {
  seed = seed * 1103515245u + 12345u;
  return int32_t((seed >> 8) % uint32_t(2 * c.range)) - c.range;
}

// The key erased from both, or set to the step in both, as the seed says.
template <typename Blocks>
void Change(Blocks& blocks, std::map<int32_t, int>& map, uint32_t seed, int32_t key,
            const SBlocksCase& c, int step) {
  if (int((seed >> 3) % 100) < c.erasePercent) {
    blocks.Erase(key);
    map.erase(key);
  } else {
    blocks.Set(key, step);
    map[key] = step;
  }
}

// Blocks of 4 keys in groups of 4: the same cases split, empty and merge
// groups as well (the room's sizes reach that at a hundred thousand keys).
using SSmallBlocks = TSortedBlocks<int32_t, int, 4, 4>;

template <typename Blocks>
void ExpectCasesLikeMap() {
  const SBlocksCase cases[] = {
      {"few keys, many replacements", 40, 3000, 30, false},
      {"spread keys, mostly sets (splits)", 20000, 12000, 10, false},
      {"spread keys, mostly erasures (merges)", 3000, 12000, 60, true},
      {"in-order build, then churn", 5000, 8000, 50, true},
  };
  for (const SBlocksCase& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks blocks;
    std::map<int32_t, int> map;
    AppendFirst(blocks, map, c, 2, 3);
    uint32_t seed = 2101988;
    for (int step = 0; step < c.steps; ++step) {
      const int32_t key = NextKey(seed, c);
      Change(blocks, map, seed, key, c, step);
      ASSERT_EQ(blocks.size(), map.size()) << "step " << step;
      if (step % 500 == 0 || step == c.steps - 1) {
        for (int32_t k = -c.range - 2; k < c.range + 2; ++k) ExpectLikeMap(blocks, map, k, step);
      }
    }
    // Emptied one key at a time, from the middle out.
    while (!map.empty()) {
      auto it = std::next(map.begin(), std::ptrdiff_t(map.size() / 2));
      blocks.Erase(it->first);
      map.erase(it);
      ASSERT_EQ(blocks.size(), map.size());
    }
    ExpectLikeMap(blocks, map, 0, -1);
    blocks.Set(7, 1);
    map[7] = 1;
    ExpectLikeMap(blocks, map, 6, -1);
    ExpectLikeMap(blocks, map, 7, -1);
    blocks.clear();
    map.clear();
    ExpectLikeMap(blocks, map, 7, -1);
  }
}

TEST(SortedBlocksTest, AnswersWhatAMapAnswersThroughSplitsErasuresAndMerges) {
  ExpectCasesLikeMap<TSortedBlocks<int32_t, int>>();
  ExpectCasesLikeMap<SSmallBlocks>();
}

// The room asks about one depth a few times before it changes it (is there
// a layer of it, where does a new one go) and right after: every answer
// before and after a change of a key, at the key and beside it, is the map's.
template <typename Blocks>
void ExpectAnswersAroundEachChange() {
  const SBlocksCase cases[] = {
      {"sets and erasures at few keys", 30, 2000, 40, false},
      {"sets spread (splits)", 5000, 4000, 10, false},
      {"erasures of a built range (merges)", 2000, 4000, 70, true},
  };
  for (const SBlocksCase& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks blocks;
    std::map<int32_t, int> map;
    AppendFirst(blocks, map, c, 1, 1);
    uint32_t seed = 7;
    for (int step = 0; step < c.steps; ++step) {
      const int32_t key = NextKey(seed, c);
      ExpectLikeMap(blocks, map, key, step);
      Change(blocks, map, seed, key, c, step);
      for (int32_t k = key - 1; k <= key + 1; ++k) ExpectLikeMap(blocks, map, k, step);
      ExpectLikeMap(blocks, map, key, step);
    }
  }
}

TEST(SortedBlocksTest, AnswersAroundEachChangeOfAKey) {
  ExpectAnswersAroundEachChange<TSortedBlocks<int32_t, int>>();
  ExpectAnswersAroundEachChange<SSmallBlocks>();
}

TEST(SortedBlocksTest, FloatKeysOrderAsTheirValues) {
  // Depths as the active list holds them: fractions, negatives, zero of both signs.
  const float keys[] = {-1e6f, -2.5f, -0.0f, 0.25f, 1.0f, 1.5f, 3e7f};
  TSortedBlocks<float, int> blocks;
  std::map<float, int> map;
  for (int i = 0; i < int(std::size(keys)); ++i) {
    blocks.Set(keys[6 - i], i);
    map[keys[6 - i]] = i;
  }
  blocks.Set(0.0f, 99);  // the same key as -0.0
  map[0.0f] = 99;
  const float probes[] = {-2e6f, -1e6f, -3.0f, -0.0f, 0.0f, 0.1f, 1.0f, 1.25f, 3e7f, 4e7f};
  for (float p : probes) ExpectLikeMap(blocks, map, p, 0);
}

}  }  // namespace
