// The instance iterator's visiting order for each kind of target.
#include "world/pending_lists.h"
#include "world/instance_iterator.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

class IteratorTest : public WorldTest {
 protected:
  std::vector<CGameInstance*> Visit(int32_t target, CGameInstance* self = nullptr, CGameInstance* other = nullptr) {
    std::vector<CGameInstance*> seen;
    SInstanceIterator it;
    it.Begin(target, self, other);
    for (CGameInstance* i = it.Current(); i; it.Next(), i = it.Current()) seen.push_back(i);
    // The end stays the end.
    EXPECT_EQ(it.Current(), nullptr);
    return seen;
  }
};

const char* const kFamily =
    "object parent\nend\n"
    "object child parent parent\nend\n"
    "object other\nend\n";

TEST_F(IteratorTest, EachTargetKindInItsOrder) {
  ASSERT_TRUE(Load(kFamily));
  const int32_t parent = Object_Find("parent"), child = Object_Find("child"), other = Object_Find("other");
  CGameRoom* room = Room_Running();
  CGameInstance* c1 = room->CreateInstanceDepth(5, child, 0, 0);
  CGameInstance* o1 = room->CreateInstanceDepth(0, other, 0, 0);
  CGameInstance* c2 = room->CreateInstanceDepth(-5, child, 0, 0);

  // All: the active list in depth order.
  EXPECT_EQ(Visit(-3), (std::vector<CGameInstance*>{c2, o1, c1}));
  // An object without instances of its own visits its children's, in creation order.
  EXPECT_EQ(Visit(parent), (std::vector<CGameInstance*>{c1, c2}));
  EXPECT_EQ(Visit(child), (std::vector<CGameInstance*>{c1, c2}));
  // Self, other and ids visit one instance.
  EXPECT_EQ(Visit(-1, o1, c1), (std::vector<CGameInstance*>{o1}));
  EXPECT_EQ(Visit(-2, o1, c1), (std::vector<CGameInstance*>{c1}));
  EXPECT_EQ(Visit(-1), (std::vector<CGameInstance*>{}));
  EXPECT_EQ(Visit(c2->m_id), (std::vector<CGameInstance*>{c2}));
  // Nothing for noone, a missing object or an id the hash does not hold.
  EXPECT_TRUE(Visit(-4).empty());
  EXPECT_TRUE(Visit(-7).empty());
  EXPECT_TRUE(Visit(999).empty());
  EXPECT_TRUE(Visit(c2->m_id + 1000).empty());
}

TEST_F(IteratorTest, PendingChangesAreVisibleBeforeTheRelink) {
  ASSERT_TRUE(Load(kFamily));
  const int32_t parent = Object_Find("parent"), child = Object_Find("child"), other = Object_Find("other");
  CGameRoom* room = Room_Running();
  CGameInstance* o1 = room->CreateInstance(other, 0, 0);
  CGameInstance* c1 = room->CreateInstance(child, 0, 0);
  o1->ChangeObject(child);
  ASSERT_EQ(PendingObjectChangeList.size(), 1u);
  // The change shows to a child iteration, but pending entries match exactly:
  // a parent iteration does not see it yet.
  EXPECT_EQ(Visit(child), (std::vector<CGameInstance*>{c1, o1}));
  EXPECT_EQ(Visit(parent), (std::vector<CGameInstance*>{c1}));
  // An object with no instances still visits its pending entries.
  CGameInstance* o2 = room->CreateInstance(other, 0, 0);
  PendingActivationList.push_back(o2);
  PendingActivationList.push_back(c1);
  // o1 stays in its old object's list until the relink; o2 and c1 are
  // listed and pending: each is taken once, where the list holds it.
  EXPECT_EQ(Visit(other), (std::vector<CGameInstance*>{o1, o2}));
  EXPECT_EQ(Visit(child), (std::vector<CGameInstance*>{c1, o1}));
  UpdateActiveLists();
  EXPECT_EQ(Visit(parent), (std::vector<CGameInstance*>{c1, o1}));
}

TEST_F(IteratorTest, InstancesMadeOrMarkedWhileIterating) {
  ASSERT_TRUE(Load(kFamily));
  const int32_t child = Object_Find("child");
  CGameRoom* room = Room_Running();
  CGameInstance* first = room->CreateInstance(child, 0, 0);
  CGameInstance* second = room->CreateInstance(child, 0, 0);
  std::vector<CGameInstance*> seen;
  CGameInstance* made = nullptr;
  SInstanceIterator it;
  it.Begin(child, nullptr, nullptr);
  for (CGameInstance* i = it.Current(); i; it.Next(), i = it.Current()) {
    seen.push_back(i);
    if (!made) made = room->CreateInstance(child, 0, 0);  // appended: visited later in this walk
    Instance_MarkRemoved(i);  // callers mark rather than remove
  }
  EXPECT_EQ(seen, (std::vector<CGameInstance*>{first, second, made}));
  room->RemoveMarkedInstances();
  EXPECT_EQ(room->m_activeCount, 0);
  EXPECT_TRUE(Visit(child).empty());
}

}  }  // namespace
