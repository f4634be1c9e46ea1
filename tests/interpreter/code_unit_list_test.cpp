// The global list of code units: newest first, and intact whatever order
// units are released in.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interpreter/code_unit.h"

namespace { namespace VANTOR_UNITY_ID {

// The indexes of the listed units from the head, stopping at the first unit
// that is not one of these (units of other tests may lie beyond).
std::vector<int32_t> ListedIndexes(const std::vector<std::unique_ptr<CCodeUnit>>& units) {
  std::vector<int32_t> indexes;
  for (CCodeUnit* u = Code_UnitList; u; u = u->next) {
    bool ours = false;
    for (const auto& p : units) ours = ours || p.get() == u;
    if (!ours) break;
    indexes.push_back(u->index);
  }
  return indexes;
}

// The list read backwards along the newer-neighbour links, from its oldest unit.
std::vector<int32_t> BackwardIndexes() {
  CCodeUnit* last = Code_UnitList;
  while (last && last->next) last = last->next;
  std::vector<int32_t> indexes;
  for (CCodeUnit* u = last; u; u = u->prev) indexes.insert(indexes.begin(), u->index);
  return indexes;
}

TEST(CodeUnitList, ReleasesInAnyOrderKeepTheRestInOrder) {
  struct Case {
    const char* what;
    std::vector<int> released;  // positions in creation order
    std::vector<int32_t> left;  // indexes from the head
  };
  const Case cases[] = {
      {"newest", {4}, {13, 12, 11, 10}},
      {"oldest", {0}, {14, 13, 12, 11}},
      {"middle", {2}, {14, 13, 11, 10}},
      {"neighbours", {1, 2, 3}, {14, 10}},
      {"all oldest first", {0, 1, 2, 3, 4}, {}},
      {"all newest first", {4, 3, 2, 1, 0}, {}},
  };
  for (const Case& c : cases) {
    const int32_t before = Code_UnitCount;
    const CCodeUnit* head = Code_UnitList;
    std::vector<std::unique_ptr<CCodeUnit>> units;
    for (int32_t i = 0; i < 5; ++i) units.push_back(std::make_unique<CCodeUnit>(10 + i, false));
    ASSERT_EQ(Code_UnitCount, before + 5) << c.what;
    EXPECT_EQ(ListedIndexes(units), (std::vector<int32_t>{14, 13, 12, 11, 10})) << c.what;
    for (int at : c.released) units[size_t(at)].reset();
    EXPECT_EQ(ListedIndexes(units), c.left) << c.what;
    EXPECT_EQ(Code_UnitCount, before + int32_t(c.left.size())) << c.what;
    if (head == nullptr) { EXPECT_EQ(BackwardIndexes(), c.left) << c.what; }
    units.clear();
    EXPECT_EQ(Code_UnitCount, before) << c.what;
    EXPECT_EQ(Code_UnitList, head) << c.what;
  }
}

TEST(CodeUnitList, UnitsWithoutAnEntryIndexAreNotListed) {
  const int32_t before = Code_UnitCount;
  const CCodeUnit* head = Code_UnitList;
  {
    CCodeUnit listed(3, false);
    CCodeUnit unlisted(-1, false);
    EXPECT_EQ(Code_UnitCount, before + 1);
    EXPECT_EQ(Code_UnitList, &listed);
    EXPECT_EQ(unlisted.prev, nullptr);
    EXPECT_EQ(unlisted.next, nullptr);
  }
  EXPECT_EQ(Code_UnitCount, before);
  EXPECT_EQ(Code_UnitList, head);
}

// Large games hold tens of thousands of units and release them in the order
// they were made, the oldest first: each release must not walk the list.
TEST(CodeUnitList, FiftyThousandUnitsReleasedOldestFirst) {
  const int32_t before = Code_UnitCount;
  const CCodeUnit* head = Code_UnitList;
  std::vector<CCodeUnit*> units;
  for (int32_t i = 0; i < 50000; ++i) units.push_back(new CCodeUnit(i, false));
  EXPECT_EQ(Code_UnitCount, before + 50000);
  for (CCodeUnit* u : units) delete u;
  EXPECT_EQ(Code_UnitCount, before);
  EXPECT_EQ(Code_UnitList, head);
}

}  }  // namespace
