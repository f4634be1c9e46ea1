/*
 * Checks the hash map and the text hash beneath it. One shared driver, run once with integer keys
 * and once with text keys, applies the same random operations to the map and to a standard map and
 * compares the answers. The other tests pin details the driver can't see: slot positions, growth
 * limits, the empty text and equal texts at different addresses. Text keys are passed as pointers,
 * so the strings behind them must stay in place while the map is in use.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <unordered_map>

#include "foundation/hash_map.h"
#include "foundation/string_hash.h"

namespace { namespace VANTOR_UNITY_ID {

using IntMap = CHashMap<SIntKeyTraits, int32_t>;

TEST(StringHash, MatchesReferenceVectors) {
  struct Case { const char* text; uint32_t hash; };
  const Case cases[] = {
      {"", 0x00000000u},       {"a", 0x3c2569b2u},     {"abc", 0xb3dd93fau},
      {"abcd", 0x43ed676au},   {"Hello, world!", 0xc0363e43u},
      {"The quick brown fox jumps over the lazy dog", 0x2e4ff723u},
  };
  for (const Case& c : cases) EXPECT_EQ(CalcStringHash(c.text), c.hash) << '"' << c.text << '"';
}

// Random inserts, lookups and removals checked against std::unordered_map;
// the key range is small enough that probe chains collide and wrap, and
// includes keys whose masked hash is 0.
template <typename Map, typename MakeKey>
void RunAgainstModel(Map& map, int keyRange, MakeKey makeKey, uint32_t seed) {
  // The model is keyed by the small number k, not by the map's key, so makeKey must give a
  // distinct key for each k and the same one every time.
  std::unordered_map<int, int32_t> model;
  std::mt19937 rng(seed);
  for (int step = 0; step < 200000; ++step) {
    int k = int(rng() % uint32_t(keyRange));
    auto key = makeKey(k);
    // Half of the steps insert, a quarter look up and a quarter remove, so the map fills up yet
    // entries keep being erased from the middle of probe chains.
    switch (rng() % 4) {
      case 0:
      case 1: {
        int32_t v = int32_t(rng());
        map.Insert(key, v);
        model[k] = v;
        break;
      }
      case 2: {
        int32_t* found = map.Find(key);
        auto it = model.find(k);
        ASSERT_EQ(found != nullptr, it != model.end()) << "step " << step << " key " << k;
        if (found) {
          ASSERT_EQ(*found, it->second) << "step " << step;
        }
        break;
      }
      case 3:
        ASSERT_EQ(map.Remove(key), model.erase(k) == 1) << "step " << step << " key " << k;
        break;
    }
    ASSERT_EQ(map.m_numUsed, int32_t(model.size())) << "step " << step;
  }
  for (const auto& [k, v] : model) {
    int32_t* found = map.Find(makeKey(k));
    ASSERT_NE(found, nullptr) << k;
    EXPECT_EQ(*found, v);
  }
  // Growth waits until the count has passed the threshold, so one entry above it is allowed.
  EXPECT_LE(map.m_numUsed, map.m_growThreshold + 1);
}

TEST(HashMap, IntegerKeysBehaveLikeAStandardMap) {
  IntMap map(8);
  // Keys -1 and 0x7FFFFFFF hash to 0 before masking is mended.
  auto makeKey = [](int k) -> int32_t {
    if (k == 0) return -1;
    if (k == 1) return 0x7FFFFFFF;
    // Multiples of 8 from -584 to 4192, so none equals the two special keys above.
    return k * 8 - 600;  // many keys share home entries
  };
  RunAgainstModel(map, 600, makeKey, 1234);
}

TEST(HashMap, TextKeysBehaveLikeAStandardMap) {
  // Interned texts: one stable pointer per distinct text, the empty text included.
  std::deque<std::string> texts;
  std::mt19937 rng(99);
  texts.emplace_back("");
  for (int i = 1; i < 900; ++i) {
    std::string s;
    int length = int(rng() % 12);
    for (int j = 0; j < length; ++j) s += char('a' + rng() % 26);
    // The prefix holds letters only, so the number at the end makes each text distinct.
    s += std::to_string(i);
    texts.push_back(s);
  }
  CStringHashMap map(128);
  RunAgainstModel(map, int(texts.size()), [&](int k) { return texts[size_t(k)].c_str(); }, 4321);
}

TEST(HashMap, EmptyTextKeyIsStoredAndFound) {
  CStringHashMap map(128);
  const char* empty = "";
  map.Insert(empty, 7);
  ASSERT_NE(map.Find(""), nullptr);
  EXPECT_EQ(*map.Find(""), 7);
  map.Insert("x", 8);
  EXPECT_TRUE(map.Remove(""));
  EXPECT_EQ(map.Find(""), nullptr);
  EXPECT_EQ(*map.Find("x"), 8);
}

TEST(HashMap, GrowsToDoubleWhenCountExceedsThreshold) {
  CStringHashMap map(128);
  EXPECT_EQ(map.m_growThreshold, 76);
  // A deque never moves its elements when it grows at the end, so earlier c_str() pointers stay
  // valid.
  std::deque<std::string> names;
  for (int i = 0; i < 77; ++i) map.Insert(names.emplace_back("v" + std::to_string(i)).c_str(), i);
  EXPECT_EQ(map.m_curSize, 128);
  // The 77th entry passed the threshold of 76 without growing the table; this 78th insert doubles
  // it.
  map.Insert(names.emplace_back("v77").c_str(), 77);
  EXPECT_EQ(map.m_curSize, 256);
  EXPECT_EQ(map.m_curMask, 255);
  EXPECT_EQ(map.m_growThreshold, 153);
  for (int i = 0; i < 78; ++i) EXPECT_EQ(*map.Find(names[size_t(i)].c_str()), i);
}

TEST(HashMap, SamePointerReplacesEqualTextAddsASecondEntry) {
  CStringHashMap map(128);
  // Two arrays give two addresses for certain, while equal literals may share one. Insert matches
  // by address, Find by text.
  char first[] = "speed";
  char second[] = "speed";
  map.Insert(first, 1);
  map.Insert(first, 2);
  EXPECT_EQ(map.m_numUsed, 1);
  EXPECT_EQ(*map.Find("speed"), 2);
  map.Insert(second, 3);
  EXPECT_EQ(map.m_numUsed, 2);
  EXPECT_EQ(*map.Find("speed"), 2);  // the entry met first
}

TEST(HashMap, CollidingIntegerKeysProbeForward) {
  IntMap map(8);
  map.Insert(0, 10);
  map.Insert(8, 18);
  EXPECT_EQ(map.m_elements[1].k, 0);
  EXPECT_EQ(map.m_elements[2].k, 8);
  // Keys 0 and 8 share home entry 1, so 8 sits one step away in entry 2.
  EXPECT_EQ(map.Distance(2, map.m_elements[2].hash), 1);
}

}  }  // namespace
