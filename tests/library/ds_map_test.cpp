#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ds_fixture.h"
#include "foundation/text.h"
#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_list_functions.h"
#include "library/ds_map.h"
#include "library/ds_map_functions.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

using namespace dstest;

namespace {

struct DsMap : DsTest {
  double NewMap() { return CallReal(F_DS_Map_Create, {}); }
  double Size(double id) { return CallReal(F_DS_Map_Size, {Real(id)}); }
};

// A one-byte string key whose CRC lands in the given bucket of 256.
std::string KeyInBucket(uint32_t bucket) {
  for (int c = 1; c < 256; ++c) {
    char text[2] = {char(c), 0};
    if ((CRC32_String(text) & 255) == bucket) return text;
  }
  for (int c = 1; c < 256; ++c)
    for (int d = 1; d < 256; ++d) {
      char text[3] = {char(c), char(d), 0};
      if ((CRC32_String(text) & 255) == bucket) return text;
    }
  return "";
}

TEST_F(DsMap, AddSetReplaceAndDelete) {
  double id = NewMap();
  EXPECT_EQ(CallReal(F_DS_Map_Add, {Real(id), Text("a"), Real(1)}), 1);
  EXPECT_EQ(CallReal(F_DS_Map_Add, {Real(id), Text("a"), Real(2)}), 0);
  SValue v = Call(F_DS_Map_FindValue, {Real(id), Text("a")});
  EXPECT_EQ(v.val, 1);
  Call(F_DS_Map_Set, {Real(id), Text("a"), Real(3)});
  EXPECT_EQ(Size(id), 1);
  v = Call(F_DS_Map_FindValue, {Real(id), Text("a")});
  EXPECT_EQ(v.val, 3);
  EXPECT_EQ(CallReal(F_DS_Map_Replace, {Real(id), Text("b"), Real(4)}), 0);  // had to add
  EXPECT_EQ(CallReal(F_DS_Map_Replace, {Real(id), Text("b"), Real(5)}), 1);
  SValue post = Call(F_DS_Map_SetPost, {Real(id), Text("c"), Text("new")});
  EXPECT_EQ(TextOf(post), "new");  // absent: the new value
  SValue_Clear(post);
  post = Call(F_DS_Map_SetPost, {Real(id), Text("c"), Real(6)});
  EXPECT_EQ(TextOf(post), "new");
  SValue_Clear(post);
  SValue pre = Call(F_DS_Map_SetPre, {Real(99), Text("c"), Real(7)});
  EXPECT_EQ(pre.val, 7);  // made before the id check
  EXPECT_EQ(Reported("Data structure with index does not exist."), 1);
  Call(F_DS_Map_Delete, {Real(id), Text("a")});
  EXPECT_EQ(CallReal(F_DS_Map_Exists, {Real(id), Text("a")}), 0);
  EXPECT_EQ(CallReal(F_DS_Map_Exists, {Real(id), Text("b")}), 1);
  v = Call(F_DS_Map_FindValue, {Real(id), Text("zz")});
  EXPECT_EQ(v.kind, VALUE_UNDEFINED);
  EXPECT_EQ(CallReal(F_DS_Map_Add, {Real(77), Text("x"), Real(1)}), 0);
  EXPECT_EQ(Reported("Data structure with index does not exist."), 1);
}

TEST_F(DsMap, NumericKeysHashByTheirDouble) {
  CDsMap map;
  map.Add(Real(7), Text("seven"));
  SValue key = Int32(7);
  ASSERT_NE(map.FindValue(key), nullptr);
  EXPECT_EQ(TextOf(*map.FindValue(key)), "seven");
  EXPECT_EQ(map.FindValue(Real(1.0000000001)), nullptr);
  map.Add(Real(1.0), Real(1));
  EXPECT_EQ(map.FindValue(Real(1.0000000001)), nullptr);  // equal by comparison, another hash
  map.Clear();
}

TEST_F(DsMap, IterationFollowsBuckets) {
  const std::string k3 = KeyInBucket(3), k200 = KeyInBucket(200);
  ASSERT_FALSE(k3.empty());
  ASSERT_FALSE(k200.empty());
  double id = NewMap();
  Call(F_DS_Map_Add, {Real(id), Text(k200), Real(1)});
  Call(F_DS_Map_Add, {Real(id), Text(k3), Real(2)});
  EXPECT_EQ(CallText(F_DS_Map_FindFirst, {Real(id)}), k3);
  EXPECT_EQ(CallText(F_DS_Map_FindNext, {Real(id), Text(k3)}), k200);
  EXPECT_EQ(CallText(F_DS_Map_FindLast, {Real(id)}), k200);
  EXPECT_EQ(CallText(F_DS_Map_FindPrevious, {Real(id), Text(k200)}), k3);
  SValue none = Call(F_DS_Map_FindPrevious, {Real(id), Text(k3)});
  EXPECT_EQ(none.kind, VALUE_UNDEFINED);
  none = Call(F_DS_Map_FindNext, {Real(id), Text(k200)});
  EXPECT_EQ(none.kind, VALUE_UNDEFINED);
  double empty = NewMap();
  none = Call(F_DS_Map_FindFirst, {Real(empty)});
  EXPECT_EQ(none.kind, VALUE_UNDEFINED);
}

TEST_F(DsMap, InsertionOrderWithinABucketSurvivesDeletes) {
  // Four buckets and many keys: the same walk as a plain chained table.
  CDsMap map(4);
  std::vector<std::string> keys;
  for (int i = 0; i < 200; ++i) keys.push_back("k" + std::to_string(i));
  for (const std::string& k : keys) {
    SValue key = Text(k);
    map.Add(key, Real(1));
    SValue_Clear(key);
  }
  for (int i = 0; i < 200; i += 3) {
    SValue key = Text(keys[size_t(i)]);
    EXPECT_EQ(map.Delete(key), 1);
    SValue_Clear(key);
  }
  std::vector<std::string> expected;
  for (uint32_t b = 0; b < 4; ++b)
    for (int i = 0; i < 200; ++i)
      if (i % 3 != 0 && (CRC32_String(keys[size_t(i)].c_str()) & 3) == b) expected.push_back(keys[size_t(i)]);
  std::vector<std::string> walked;
  map.ForEach([&](SDsMapEntry& e) { walked.push_back(TextOf(e.key)); });
  EXPECT_EQ(walked, expected);
  for (int i = 0; i < 200; ++i) {
    SValue key = Text(keys[size_t(i)]);
    EXPECT_EQ(map.Exists(key), i % 3 != 0) << keys[size_t(i)];
    SValue_Clear(key);
  }
  // find-next walks the same order.
  std::vector<std::string> stepped;
  for (SDsMapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(e->key)) stepped.push_back(TextOf(e->key));
  EXPECT_EQ(stepped, expected);
  map.Clear();
}

// Entries live in blocks the map keeps: a map grown over several blocks,
// thinned, refilled through the freed places, cleared and filled again keeps
// every value under its key and the walk of a plain chained table, and its
// text form reads back into another map (which takes the read entries'
// blocks) unchanged.
TEST_F(DsMap, EntriesSurviveGrowthDeletesRefillsAndClears) {
  CDsMap map(64);
  // The model: per bucket, the keys in the order they went in.
  std::vector<std::vector<double>> buckets(64);
  auto add = [&](double k) {
    if (map.Add(Real(k), Real(k * 2)) == 1) buckets[CDsMap::HashKey(Real(k)) & 63].push_back(k);
  };
  auto remove = [&](double k) {
    EXPECT_EQ(map.Delete(Real(k)), 1) << k;
    auto& b = buckets[CDsMap::HashKey(Real(k)) & 63];
    b.erase(std::find(b.begin(), b.end(), k));
  };
  auto check = [&](const char* when) {
    std::vector<double> expected;
    for (const auto& b : buckets) expected.insert(expected.end(), b.begin(), b.end());
    std::vector<double> walked;
    map.ForEach([&](SDsMapEntry& e) {
      walked.push_back(e.key.val);
      EXPECT_EQ(e.value.val, e.key.val * 2) << when;
    });
    EXPECT_EQ(walked, expected) << when;
    EXPECT_EQ(map.Count(), int32_t(expected.size())) << when;
    for (double k : expected) EXPECT_NE(map.FindValue(Real(k)), nullptr) << when << " " << k;
  };
  for (int i = 0; i < 3000; ++i) add(i * 0.5);
  check("grown");
  for (int i = 0; i < 3000; i += 3) remove(i * 0.5);
  check("thinned");
  for (int i = 0; i < 1500; ++i) add(10000 + i);  // into the freed places first
  check("refilled");
  // The text form of a map with a string value, read into another map.
  SValue key = Text("key"), text = Text("value");
  map.Add(key, text);
  SValue_Clear(key);
  SValue_Clear(text);
  const std::string written = map.WriteToString();
  CDsMap other(64);
  other.Add(Real(7), Real(7));
  ASSERT_EQ(other.ReadFromString(written.c_str()), 1);
  EXPECT_EQ(other.WriteToString(), written);
  for (int i = 1; i < 3000; i += 3) EXPECT_EQ(other.Delete(Real(i * 0.5)), 1);
  other.Add(Real(-5), Real(-10));
  EXPECT_EQ(other.Count(), map.Count() - 1000 + 1);
  map.Clear();
  for (auto& b : buckets) b.clear();
  check("cleared");
  for (int i = 0; i < 40; ++i) add(i);
  check("filled again");
}

TEST_F(DsMap, WalkingKeysThatCompareEqualEnds) {
  // 1.0 and 1.0 + 1e-9 compare equal but hash apart: both are stored, and a
  // find-next walk visits each once instead of cycling.
  CDsMap map;
  for (double k : {1.0, 1.0 + 1e-9, 5.0, 7.0}) map.Add(Real(k), Real(k));
  int steps = 0;
  for (SDsMapEntry* e = map.FindFirst(); e != nullptr && steps < 100; e = map.FindNext(e->key)) ++steps;
  EXPECT_EQ(steps, 4);
  // A key the map does not hold steps from the first entry comparing equal.
  SDsMapEntry* next = map.FindNext(Int32(5));
  SDsMapEntry* expected = nullptr;
  bool seen = false;
  map.ForEach([&](SDsMapEntry& e) {
    if (seen && expected == nullptr) expected = &e;
    if (e.key.val == 5.0) seen = true;
  });
  EXPECT_EQ(next, expected);
}

TEST_F(DsMap, MapsMadeOnOtherThreadsGetTheirOwnIds) {
  std::vector<int32_t> ids[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < 200; ++i) {
        SDsPair pair{"n", double(i), nullptr};
        ids[t].push_back(DsMap_CreateFromPairs(&pair, 1));
      }
    });
  std::vector<int32_t> mine;
  for (int i = 0; i < 200; ++i) mine.push_back(int32_t(CallReal(F_DS_Map_Create, {})));
  for (std::thread& thread : threads) thread.join();
  std::set<int32_t> all(mine.begin(), mine.end());
  for (auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 1000u);
  for (int32_t id : all) EXPECT_NE(DsMap_Get(id), nullptr);
}

TEST_F(DsMap, CreateBucketCounts) {
  double id = CallReal(F_DS_Map_Create, {Real(16)});
  EXPECT_EQ(DsMap_Get(int32_t(id))->BucketCount(), 16);
  for (double n : {0.0, -5.0}) {
    double bad = CallReal(F_DS_Map_Create, {Real(n)});
    EXPECT_EQ(DsMap_Get(int32_t(bad))->BucketCount(), 256);
    EXPECT_EQ(CallReal(F_DS_Map_Add, {Real(bad), Text("k"), Real(1)}), 1);
  }
}

TEST_F(DsMap, NestedContainersAndTheirRefusals) {
  double outer = NewMap();
  double inner = NewMap();
  double list = CallReal(F_DS_List_Create, {});
  EXPECT_EQ(CallReal(F_DS_Map_AddMap, {Real(outer), Text("m"), Real(inner)}), 1);
  EXPECT_EQ(CallReal(F_DS_Map_AddList, {Real(outer), Text("l"), Real(list)}), 1);
  EXPECT_EQ(CallReal(F_DS_Map_AddMap, {Real(outer), Text("x"), Real(55)}), 0);
  EXPECT_EQ(Reported("Invalid map index for value"), 1);
  EXPECT_EQ(CallReal(F_DS_Map_AddList, {Real(outer), Text("x"), Text("0")}), 0);
  EXPECT_EQ(Reported("Invalid list index for value"), 1);
  // A map never holds itself.
  EXPECT_EQ(CallReal(F_DS_Map_AddMap, {Real(outer), Text("self"), Real(outer)}), 0);
  EXPECT_EQ(Reported("Invalid map index for value"), 1);
  EXPECT_EQ(CallReal(F_DS_Map_ReplaceMap, {Real(outer), Text("self"), Real(outer)}), 0);
  EXPECT_EQ(Reported("Unable to use same map for replace"), 1);
  SValue found = Call(F_DS_Map_FindValue, {Real(outer), Text("m")});
  EXPECT_EQ(found.kind, VALUE_REAL);
  EXPECT_EQ(found.val, inner);

  // Delete leaves the nested map; clear destroys what is still held.
  Call(F_DS_Map_Delete, {Real(outer), Text("m")});
  EXPECT_NE(DsMap_Get(int32_t(inner)), nullptr);
  Call(F_DS_Map_Clear, {Real(outer)});
  EXPECT_NE(DsMap_Get(int32_t(inner)), nullptr);
  EXPECT_EQ(DsList_Get(int32_t(list)), nullptr);

  // A cycle of two maps: clearing and destroying finish.
  EXPECT_EQ(CallReal(F_DS_Map_AddMap, {Real(outer), Text("i"), Real(inner)}), 1);
  EXPECT_EQ(CallReal(F_DS_Map_ReplaceMap, {Real(inner), Text("o"), Real(outer)}), 0);
  Call(F_DS_Map_Clear, {Real(outer)});
  EXPECT_EQ(DsMap_Get(int32_t(inner)), nullptr);
  EXPECT_NE(DsMap_Get(int32_t(outer)), nullptr);
  double again = NewMap();
  Call(F_DS_Map_AddMap, {Real(outer), Text("a"), Real(again)});
  Call(F_DS_Map_AddMap, {Real(again), Text("b"), Real(outer)});
  Call(F_DS_Map_Destroy, {Real(outer)});
  EXPECT_EQ(DsMap_Get(int32_t(outer)), nullptr);
  EXPECT_EQ(DsMap_Get(int32_t(again)), nullptr);
}

// A clear releases every entry once, however the nodes lie in their blocks:
// maps of one to several blocks of nodes, with no entry ever deleted, and
// with a deleted entry whose node waits for reuse or was reused.
TEST_F(DsMap, ClearsReleaseEveryNestedListHeldAndNoOther) {
  struct SCase {
    int entries;
    int deleted;  // key deleted before the clear, or -1
    bool refill;  // one more entry added after the delete (reusing its node)
  };
  const SCase cases[] = {{1, -1, false}, {8, -1, false}, {9, -1, false}, {1500, -1, false},
                         {1500, 6, false}, {1500, 9, true}, {40, 0, true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.entries);
    double map = NewMap();
    std::vector<double> lists(size_t(c.entries), -1);
    for (int i = 0; i < c.entries; ++i) {
      if (i % 3 == 0) {
        lists[size_t(i)] = CallReal(F_DS_List_Create, {});
        ASSERT_EQ(CallReal(F_DS_Map_AddList, {Real(map), Real(i), Real(lists[size_t(i)])}), 1);
      } else {
        Call(F_DS_Map_Add, {Real(map), Real(i), Text("v" + std::to_string(i))});
      }
    }
    if (c.deleted >= 0) Call(F_DS_Map_Delete, {Real(map), Real(c.deleted)});
    if (c.refill) Call(F_DS_Map_Add, {Real(map), Text("again"), Real(1)});
    Call(F_DS_Map_Clear, {Real(map)});
    EXPECT_EQ(Size(map), 0);
    for (int i = 0; i < c.entries; ++i)
      if (lists[size_t(i)] >= 0) {
        // A deleted entry's list is no longer held; every other goes with the clear.
        EXPECT_EQ(DsList_Get(int32_t(lists[size_t(i)])) != nullptr, i == c.deleted) << i;
        if (i == c.deleted) Call(F_DS_List_Destroy, {Real(lists[size_t(i)])});
      }
    Call(F_DS_Map_Add, {Real(map), Real(2), Real(7)});
    EXPECT_EQ(CallReal(F_DS_Map_FindValue, {Real(map), Real(2)}), 7);
    Call(F_DS_Map_Destroy, {Real(map)});
  }
  EXPECT_EQ(Reported("Data structure with index does not exist."), 0);
}

TEST_F(DsMap, CopyOntoItselfKeepsTheData) {
  double id = NewMap();
  Call(F_DS_Map_Add, {Real(id), Text("score"), Real(10)});
  Call(F_DS_Map_Copy, {Real(id), Real(id)});
  EXPECT_EQ(Size(id), 1);
  double other = NewMap();
  Call(F_DS_Map_Add, {Real(other), Text("x"), Real(1)});
  Call(F_DS_Map_Copy, {Real(other), Real(id)});
  EXPECT_EQ(Size(other), 1);
  EXPECT_EQ(CallReal(F_DS_Map_Exists, {Real(other), Text("score")}), 1);
}

TEST_F(DsMap, TextFormExactAndReadBack) {
  double id = NewMap();
  Call(F_DS_Map_Add, {Real(id), Text("a"), Real(1)});
  const std::string hex = CallText(F_DS_Map_Write, {Real(id)});
  EXPECT_EQ(hex, "92010000" "01000000" "01000000" "01000000" "61" "00000000" "000000000000F03F");
  double other = NewMap();
  Call(F_DS_Map_Add, {Real(other), Text("old"), Real(1)});
  Call(F_DS_Map_Read, {Real(other), Text(hex)});
  EXPECT_EQ(CallText(F_DS_Map_Write, {Real(other)}), hex);
  // 401 reads as 402; the third argument changes nothing.
  std::string older = hex;
  older[1] = '1';
  Call(F_DS_Map_Read, {Real(other), Text(older), Real(1)});
  EXPECT_EQ(CallText(F_DS_Map_Write, {Real(other)}), hex);
  // Repeated keys: the first wins.
  Call(F_DS_Map_Read, {Real(other), Text("92010000" "02000000"
                                         "01000000" "01000000" "61" "00000000" "000000000000F03F"
                                         "01000000" "01000000" "61" "00000000" "0000000000000040")});
  EXPECT_EQ(Size(other), 1);
  EXPECT_EQ(Call(F_DS_Map_FindValue, {Real(other), Text("a")}).val, 1);
  // Too short or empty: emptied.
  for (const char* text : {"", "9"}) {
    Call(F_DS_Map_Add, {Real(other), Text("k"), Real(1)});
    Call(F_DS_Map_Read, {Real(other), Text(text)});
    EXPECT_EQ(Size(other), 0);
  }
}

TEST_F(DsMap, ColonForm) {
  double id = NewMap();
  Call(F_DS_Map_Read, {Real(id), Text("1:41:3FF0")});
  ASSERT_EQ(Size(id), 1);
  SValue v = Call(F_DS_Map_FindValue, {Real(id), Text("A")});
  EXPECT_EQ(v.kind, VALUE_REAL);
  EXPECT_EQ(v.val, 1.0);
  // Real key and string value, then a string key twice (both kept; lookups find the first).
  Call(F_DS_Map_Read, {Real(id), Text("2:4000:6869,1:42:3FF0,1:42:4000")});
  EXPECT_EQ(Size(id), 3);
  EXPECT_EQ(CallText(F_DS_Map_FindValue, {Real(id), Real(2)}), "hi");
  EXPECT_EQ(Call(F_DS_Map_FindValue, {Real(id), Text("B")}).val, 1.0);
  // Odd digits and missing value fields read without touching memory past the text.
  for (const char* text : {"0:123:4", "3:4", "1:", "1:41", "0:FFFFFFFFFFFFFFFFFFFFFFFF:1"}) {
    Call(F_DS_Map_Read, {Real(id), Text(text)});
    EXPECT_GE(Size(id), 0) << text;
  }
}

TEST_F(DsMap, HostileTextsLeaveTheMapUnchanged) {
  double id = NewMap();
  Call(F_DS_Map_Add, {Real(id), Text("keep"), Real(1)});
  for (const char* text : {"92010000FFFFFFFF", "92010000FFFFFF7F0000", "920100000100000001000000FFFFFF7F"}) {
    Call(F_DS_Map_Read, {Real(id), Text(text)});
    EXPECT_EQ(Size(id), 1) << text;
    EXPECT_EQ(CallReal(F_DS_Map_Exists, {Real(id), Text("keep")}), 1) << text;
  }
}

TEST_F(DsMap, ByIdFunctions) {
  int32_t id = DsMap_Create();
  EXPECT_EQ(DsMap_AddRealById(id, "r", 2.5), 1);
  EXPECT_EQ(DsMap_AddRealById(id, "r", 3.5), 0);
  EXPECT_EQ(DsMap_AddStringById(id, "s", "text"), 1);
  EXPECT_EQ(DsMap_TryAddRealById(id, "r", 9), 1);
  EXPECT_EQ(DsMap_TryAddRealById(id, nullptr, 9), 0);
  EXPECT_EQ(DsMap_TryAddRealById(-1, "r", 9), 0);
  EXPECT_EQ(DsMap_GetById(100000), nullptr);
  EXPECT_EQ(CallText(F_DS_Map_FindValue, {Real(id), Text("s")}), "text");
  EXPECT_EQ(Call(F_DS_Map_FindValue, {Real(id), Text("r")}).val, 2.5);

  SDsPair pairs[] = {{"a", 1, nullptr}, {"a", 2, nullptr}, {"b", 5, "five"}};
  int32_t made = DsMap_CreateFromPairs(pairs, 3);
  EXPECT_EQ(Size(made), 2);
  EXPECT_EQ(Call(F_DS_Map_FindValue, {Real(made), Text("a")}).val, 1);
  EXPECT_EQ(CallText(F_DS_Map_FindValue, {Real(made), Text("b")}), "five");
  int32_t empty = DsMap_CreateFromPairs(nullptr, 0);
  EXPECT_EQ(Size(empty), 0);
  int32_t variadic = DsMap_CreateFromPairsV(2, "x", 1.0, (const char*)nullptr, "y", 0.0, "why");
  EXPECT_EQ(CallText(F_DS_Map_FindValue, {Real(variadic), Text("y")}), "why");

  // A map destroyed and its id reused: the old serial no longer names it.
  uint32_t serial = DsMap_Get(made)->Serial();
  Call(F_DS_Map_Destroy, {Real(made)});
  int32_t reused = DsMap_Create();
  ASSERT_EQ(reused, made);
  DsMap_DestroyIfSerial(made, serial);
  EXPECT_NE(DsMap_Get(reused), nullptr);
  DsMap_DestroyIfSerial(reused, DsMap_Get(reused)->Serial());
  EXPECT_EQ(DsMap_Get(reused), nullptr);
}

TEST_F(DsMap, FreeAllEndsEveryContainer) {
  double map = NewMap();
  double list = CallReal(F_DS_List_Create, {});
  Call(F_DS_Map_AddList, {Real(map), Text("l"), Real(list)});
  DS_FreeAll();
  EXPECT_EQ(DsMap_Get(int32_t(map)), nullptr);
  EXPECT_EQ(DsList_Get(int32_t(list)), nullptr);
  EXPECT_EQ(NewMap(), 0);
}

}  // namespace

}  }  // namespace
