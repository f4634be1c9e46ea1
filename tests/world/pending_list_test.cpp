#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "world/instance.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using PendingListTest = WorldTest;

const char* const kGame = "object plain\nend\n";

// One operation on a pending list and on a plain vector that models it.
struct SListStep {
  char op;  // 'p' push_back, 'o' AddOnce, 'r' Remove, 'c' clear, 't' TakeAll
  int32_t who;  // the instance (index into the made ones); unused for c and t
};

struct SListCase {
  const char* name;
  std::vector<SListStep> steps;
};

// The model: the same operations by searches over a vector.
void ApplyToModel(std::vector<int32_t>& model, const SListStep& s) {
  switch (s.op) {
    case 'p': model.push_back(s.who); break;
    case 'o':
      if (std::find(model.begin(), model.end(), s.who) == model.end()) model.push_back(s.who);
      break;
    case 'r': model.erase(std::remove(model.begin(), model.end(), s.who), model.end()); break;
    default: model.clear(); break;
  }
}

TEST_F(PendingListTest, AdditionsRemovalsAndEmptyingsKeepTheOrderOfASearchedList) {
  ASSERT_TRUE(Load(kGame));
  std::vector<CGameInstance*> made;
  for (int32_t k = 0; k < 4; ++k) made.push_back(Make("plain"));
  const SListCase cases[] = {
      {"added once each", {{'o', 0}, {'o', 1}, {'o', 0}, {'o', 2}, {'o', 1}}},
      {"pushes keep repeats", {{'p', 0}, {'p', 0}, {'o', 0}, {'p', 1}}},
      {"removal takes every entry", {{'p', 2}, {'p', 1}, {'p', 2}, {'r', 2}, {'o', 2}, {'o', 1}}},
      {"removal of one never added", {{'o', 1}, {'r', 3}, {'r', 0}, {'o', 3}}},
      {"emptied, then added again", {{'o', 0}, {'o', 1}, {'c', 0}, {'o', 1}, {'o', 0}, {'o', 1}}},
      {"taken, then added again", {{'o', 3}, {'o', 2}, {'t', 0}, {'o', 2}, {'o', 3}, {'o', 2}}},
      {"an empty list emptied", {{'c', 0}, {'c', 0}, {'o', 0}, {'t', 0}, {'t', 0}, {'o', 0}}},
      {"removed, then added once", {{'o', 0}, {'o', 1}, {'r', 0}, {'o', 0}, {'o', 0}, {'r', 1}, {'o', 1}}},
  };
  for (const SListCase& c : cases) {
    // A list of its own, on a bit no other list of the test uses.
    CPendingList list(PENDING_DEPTH);
    for (CGameInstance* i : made) i->m_pendingLists = 0;
    std::vector<int32_t> model;
    for (const SListStep& s : c.steps) {
      std::vector<CGameInstance*> taken;
      switch (s.op) {
        case 'p': list.push_back(made[s.who]); break;
        case 'o': list.AddOnce(made[s.who]); break;
        case 'r': list.Remove(made[s.who]); break;
        case 'c': list.clear(); break;
        default: list.TakeAll(taken); break;
      }
      if (s.op == 't') {
        std::vector<CGameInstance*> expected;
        for (int32_t w : model) expected.push_back(made[w]);
        EXPECT_EQ(taken, expected) << c.name;
      }
      ApplyToModel(model, s);
      std::vector<CGameInstance*> expected;
      for (int32_t w : model) expected.push_back(made[w]);
      EXPECT_EQ(list.Items(), expected) << c.name << ", after " << s.op << s.who;
      for (int32_t w = 0; w < 4; ++w)
        EXPECT_EQ(list.Holds(made[w]), std::find(model.begin(), model.end(), w) != model.end())
            << c.name << ", instance " << w << " after " << s.op << s.who;
    }
  }
}

TEST_F(PendingListTest, EachListKeepsItsOwnBit) {
  ASSERT_TRUE(Load(kGame));
  CGameInstance* a = Make("plain");
  CGameInstance* b = Make("plain");
  for (CGameInstance* i : {a, b}) i->m_pendingLists = 0;
  CPendingList depth(PENDING_DEPTH), change(PENDING_OBJECT_CHANGE);
  depth.AddOnce(a);
  change.AddOnce(a);
  change.AddOnce(b);
  std::vector<CGameInstance*> taken;
  change.TakeAll(taken);
  EXPECT_EQ(taken, (std::vector<CGameInstance*>{a, b}));
  EXPECT_TRUE(depth.Holds(a));
  EXPECT_FALSE(change.Holds(a));
  change.AddOnce(b);
  depth.clear();
  EXPECT_FALSE(depth.Holds(a));
  EXPECT_TRUE(change.Holds(b));
  change.Remove(b);
  EXPECT_EQ(a->m_pendingLists | b->m_pendingLists, 0);
}

TEST_F(PendingListTest, ManyDepthChangesInOneStepPlaceEachInstanceOnce) {
  ASSERT_TRUE(Load(kGame));
  // Without version-2 content (no layers to move), restored however the test ends.
  struct SVersion1 {
    SVersion1() { Run_Version2 = false; }
    ~SVersion1() { Run_Version2 = true; }
  } version1;
  std::vector<CGameInstance*> made;
  for (int32_t k = 0; k < 300; ++k) made.push_back(Room_Running()->CreateInstanceDepth(0, 0, 0, 0));
  // Each changes depth twice, in a mixed order; then some leave the room.
  for (int32_t round = 0; round < 2; ++round)
    for (int32_t k = 0; k < 300; ++k) made[(k * 7 + round) % 300]->SetDepth(float((k * 13) % 50 + round));
  EXPECT_EQ(PendingDepthList.size(), 300u);
  for (int32_t k = 0; k < 300; k += 3) Run_Room->DeleteInstance(made[k]);
  EXPECT_EQ(PendingDepthList.size(), 200u);
  UpdateActiveLists();
  EXPECT_TRUE(PendingDepthList.empty());
  // The active list: by depth, and within a depth in the order the changes were listed.
  std::vector<CGameInstance*> expected;
  std::vector<CGameInstance*> listed;
  for (int32_t k = 0; k < 300; ++k) {
    CGameInstance* i = made[(k * 7) % 300];
    if (((k * 7) % 300) % 3 != 0) listed.push_back(i);
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](CGameInstance* x, CGameInstance* y) { return x->m_depth < y->m_depth; });
  std::vector<CGameInstance*> order;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) order.push_back(i);
  EXPECT_EQ(order, listed);
  // A later change lists it again.
  made[1]->SetDepth(-5);
  EXPECT_EQ(PendingDepthList.Items(), std::vector<CGameInstance*>{made[1]});
}

}  }  // namespace
