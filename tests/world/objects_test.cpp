/*
 * Tests how game objects are read from the OBJT chunk and how the run-time tables are built from
 * them. A test writes a small game from text, may overwrite fields of the bytes at fixed record
 * offsets, and loads the result. It then checks the object table, parent links, event lists,
 * collision pairs or instance lists. Patched bytes must reach UseGameFile before LoadBothPasses;
 * plain text can go straight to Load. The tables are global, so loops that load one file per row
 * run TearDown and SetUp between rows.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using ObjectsTest = WorldTest;

// Offset of OBJT list entry i in a written file.
size_t ObjectEntry(const std::vector<uint8_t>& bytes, uint32_t i) { return FindChunk(bytes, "OBJT") + 12 + 4 * i; }

TEST_F(ObjectsTest, RecordsAtEveryFormatLevel) {
  // One row gives a format level and the physics values expected of wall. The patched awake 0 and
  // kinematic 1 are the reverse of what levels 6 to 8 take, so a value that was read cannot pass
  // for a default.
  struct SCase {
    int level;
    float friction;
    bool awake, kinematic;
  };
  // Levels 9 and above read friction, awake and kinematic (patched to 0.75,
  // 0, 1 here); levels 6 to 8 take 0.2, awake and not kinematic; below 6 the
  // physics fields are absent.
  for (const SCase& c : {SCase{17, 0.75f, false, true}, SCase{9, 0.75f, false, true}, SCase{8, 0.2f, true, false},
                         SCase{6, 0.2f, true, false}, SCase{5, 0.0f, false, false}}) {
    std::vector<uint8_t> bytes =
        WriteGame("format " + std::to_string(c.level) +
                  "\nobject wall solid 1 depth 10 visible 0 persistent 1 mask 4 sprite 2\n" + NoteEvent("create", 1) +
                  "end\n"
                  "object ball parent wall\n" +
                  NoteEvent("alarm 3", 2) + "end\n");
    if (c.level >= 9) {
      // The list entry holds the record's offset from the start of the file. Friction, awake and
      // kinematic are consecutive four-byte fields at +68, +72 and +76; friction is copied as raw
      // float bytes because SetU32 stores an integer.
      size_t record = GetU32(bytes, ObjectEntry(bytes, 0));
      float friction = 0.75f;
      std::memcpy(&bytes[record + 68], &friction, 4);
      SetU32(bytes, record + 72, 0);
      SetU32(bytes, record + 76, 1);
    }
    UseGameFile(bytes);
    ASSERT_TRUE(LoadBothPasses()) << c.level;
    CGameObject* wall = Object_Get(0);
    CGameObject* ball = Object_Get(1);
    ASSERT_TRUE(wall && ball) << c.level;
    EXPECT_EQ(wall->m_flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_COLLISIONS) << c.level;
    EXPECT_EQ(wall->m_depth, 10);
    EXPECT_EQ(wall->m_maskIndex, 4);
    EXPECT_EQ(wall->m_spriteIndex, 2);
    EXPECT_STREQ(wall->m_pName, "wall");
    // The parent is kept twice, as an index and as a pointer linked from it, and the two must
    // agree.
    EXPECT_EQ(ball->m_parentIndex, 0);
    EXPECT_EQ(ball->m_pParent, wall);
    EXPECT_EQ(ball->m_flags, 0x12u);
    EXPECT_FALSE(wall->m_usesPhysics);
    EXPECT_FLOAT_EQ(wall->m_friction, c.friction) << c.level;
    EXPECT_EQ(wall->m_awake, c.awake) << c.level;
    EXPECT_EQ(wall->m_kinematic, c.kinematic) << c.level;
    EXPECT_NE(wall->GetEvent(EVENT_CREATE, 0), nullptr) << c.level;
    EXPECT_NE(ball->GetEvent(EVENT_ALARM, 3), nullptr) << c.level;
    // A subtype without an event gives null, also one as high as 40. ball defines no create event,
    // so the one FindEvent returns below is inherited from wall.
    EXPECT_EQ(ball->GetEvent(EVENT_ALARM, 2), nullptr);
    EXPECT_EQ(ball->GetEvent(EVENT_ALARM, 40), nullptr);
    EXPECT_NE(ball->FindEvent(EVENT_CREATE, 0), nullptr);
    // The next row loads another file into the same globals, so the fixture is reset by hand here.
    TearDown();
    SetUp();
  }
}

TEST_F(ObjectsTest, AnEmptySlotKeepsLaterIndices) {
  std::vector<uint8_t> bytes = WriteGame("object a\nend\nobject b\nend\nobject c\nend\n");
  // A zero offset in the list means no object in that slot. The slot still counts, so c keeps
  // index 2 and the next added object gets 3, which also ends its generated name.
  SetU32(bytes, ObjectEntry(bytes, 1), 0);
  UseGameFile(bytes);
  ASSERT_TRUE(LoadBothPasses());
  EXPECT_EQ(Object_Count, 3);
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_STREQ(Object_GetName(2), "c");
  EXPECT_EQ(Object_Find("c"), 2);
  EXPECT_EQ(Object_Find("C"), -1);
  EXPECT_EQ(Object_Add(), 3);
  EXPECT_STREQ(Object_GetName(3), "__newobject3");
}

TEST_F(ObjectsTest, SpriteIndexLosesBit31OnlyWhenBits28To30AreClear) {
  std::vector<uint8_t> bytes = WriteGame("object a\nend\nobject b\nend\nobject c\nend\n");
  // Pairs of stored and loaded value. 0x80000005 has bits 28 to 30 clear, so bit 31 is dropped and
  // 5 remains. 0xFFFFFFFF has them set and stays -1, and bit 28 alone is enough to keep 0x90000001
  // whole.
  const std::pair<uint32_t, int32_t> cases[] = {{0x80000005u, 5}, {0xFFFFFFFFu, -1}, {0x90000001u, int32_t(0x90000001u)}};
  for (uint32_t i = 0; i < 3; ++i) SetU32(bytes, GetU32(bytes, ObjectEntry(bytes, i)) + 4, cases[i].first);
  UseGameFile(bytes);
  ASSERT_TRUE(LoadBothPasses());
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Object_Get(i)->m_spriteIndex, cases[i].second) << i;
}

// Damaged OBJT data is a load error, never a read outside the file.
TEST_F(ObjectsTest, DamagedRecordsFailTheLoad) {
  const std::string text = "object a\n" + NoteEvent("alarm 2", 1) + "end\n";
  // The name labels a failure; damage breaks one field of an otherwise good file. A plain function
  // pointer is enough because the lambdas capture nothing.
  struct SCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
  };
  // Level 17: the event block of a record starts at +80 (no shape points).
  auto record = [](const std::vector<uint8_t>& b) { return size_t(GetU32(b, ObjectEntry(b, 0))); };
  // Lambdas without captures can still name a static variable, but could not call through an
  // automatic one. The unary plus turns the closure into the function pointer stored here.
  static size_t (*recordOf)(const std::vector<uint8_t>&) = +record;
  const SCase cases[] = {
      {"count", [](std::vector<uint8_t>& b) { SetU32(b, FindChunk(b, "OBJT") + 8, 0x10000000); }},
      {"record offset", [](std::vector<uint8_t>& b) { SetU32(b, ObjectEntry(b, 0), uint32_t(b.size()) - 8); }},
      {"shape points", [](std::vector<uint8_t>& b) { SetU32(b, recordOf(b) + 64, 0x7FFFFFFF); }},
      {"type count", [](std::vector<uint8_t>& b) { SetU32(b, recordOf(b) + 80, 16); }},
      {"type list", [](std::vector<uint8_t>& b) { SetU32(b, recordOf(b) + 84 + 4 * 2, 0xFFFFFFF0u); }},
      {"event entry", [](std::vector<uint8_t>& b) {
         // The offsets of the per-type event lists start at +84, and alarm is type 2, so its list
         // offset is at +92. The word at list + 4 is the offset of the first event entry; pointing
         // it two bytes before the end leaves too little for even one four-byte field.
         size_t list = GetU32(b, recordOf(b) + 84 + 4 * 2);
         SetU32(b, list + 4, uint32_t(b.size()) - 2);
       }},
      {"negative subtype", [](std::vector<uint8_t>& b) {
         size_t list = GetU32(b, recordOf(b) + 84 + 4 * 2);
         // An event entry starts with its subtype, so this stores -1.
         SetU32(b, GetU32(b, list + 4), 0xFFFFFFFFu);
       }},
      {"action list", [](std::vector<uint8_t>& b) {
         size_t list = GetU32(b, recordOf(b) + 84 + 4 * 2);
         size_t entry = GetU32(b, list + 4);
         // The word at entry + 8 is the offset of the first action. The file size is the first
         // offset past the last byte.
         SetU32(b, entry + 8, uint32_t(b.size()));
       }},
      {"name", [](std::vector<uint8_t>& b) { SetU32(b, recordOf(b), uint32_t(b.size()) + 5); }},
  };
  for (const SCase& c : cases) {
    // The file is written anew for each row, so damages do not add up.
    std::vector<uint8_t> bytes = WriteGame(text);
    c.damage(bytes);
    UseGameFile(bytes);
    EXPECT_FALSE(LoadBothPasses()) << c.name;
    EXPECT_TRUE(GameFile_LoadFailed) << c.name;
    TearDown();
    SetUp();
  }
}

TEST_F(ObjectsTest, AnEventWithoutActionsStaysAbsent) {
  std::vector<uint8_t> bytes = WriteGame("object a\n" + NoteEvent("alarm 2", 1) + "end\n");
  size_t record = GetU32(bytes, ObjectEntry(bytes, 0));
  size_t list = GetU32(bytes, record + 84 + 4 * 2);
  // The second word of an event entry is its action count. With zero actions the load succeeds,
  // but the event is treated as if the object had never defined it.
  SetU32(bytes, GetU32(bytes, list + 4) + 4, 0);
  UseGameFile(bytes);
  ASSERT_TRUE(LoadBothPasses());
  EXPECT_EQ(Object_Get(0)->GetEvent(EVENT_ALARM, 2), nullptr);
  EXPECT_FALSE(Object_Get(0)->HasEvent(EVENT_ALARM, 2));
}

TEST_F(ObjectsTest, ACycleOfParentsIsALoadError) {
  // a refers to c, which is defined later, and the chain a, c, b, a closes on itself.
  UseGameFile(WriteGame("object a parent c\nend\nobject b parent a\nend\nobject c parent b\nend\n"));
  EXPECT_FALSE(LoadBothPasses());
  // Linked at run time, the chain is still refused and walks stay bounded.
  TearDown();
  SetUp();
  ASSERT_TRUE(Load("object a\nend\nobject b parent a\nend\n"));
  // b already has a as parent, so this closes a loop of two.
  Object_Get(0)->m_parentIndex = 1;
  EXPECT_FALSE(Object_LinkParents());
  // No object 7 and no create event exist, so neither search can stop on a match; both have to end
  // by their own limit.
  EXPECT_FALSE(Object_Get(0)->IsDescendantOf(7));
  EXPECT_EQ(Object_FindEvent(0, EVENT_CREATE, 0, nullptr), nullptr);
}

TEST_F(ObjectsTest, EventListsHoldInheritingObjectsAndPairsAreUnique) {
  ASSERT_TRUE(Load("object base\n" + NoteEvent("step", 1) + NoteEvent("other 12", 2) +
                   "end\n"
                   "object kid parent base\nend\n"
                   "object x\n" +
                   NoteEvent("collision y", 3) + NoteEvent("collision x", 4) +
                   "end\n"
                   "object y\n" +
                   NoteEvent("collision x", 5) + "end\n"));
  // Indices follow the text: base 0, kid 1, x 2, y 3. kid defines no step event but is listed
  // through base, and the list runs in ascending index order.
  ASSERT_EQ(Object_EventCounts[EVENT_STEP][0], 2);
  EXPECT_EQ(Object_EventLists[EVENT_STEP][0].items[0], 0);
  EXPECT_EQ(Object_EventLists[EVENT_STEP][0].items[1], 1);
  EXPECT_EQ(Object_EventCounts[EVENT_OTHER][12], 2);
  EXPECT_EQ(Object_EventCounts[EVENT_STEP][1], 0);
  // Collision events are left out of the event lists and appear only as pairs.
  EXPECT_EQ(Object_EventCounts[EVENT_COLLISION][2], 0);
  // Three collision events give two pairs, since x with y and y with x are the same pair. (2, 2)
  // comes before (2, 3) although x names y first, so the order follows the indices and not the
  // text.
  ASSERT_EQ(Object_CollisionPairCount, 2);
  EXPECT_EQ(Object_CollisionPairs[0].first, 2);
  EXPECT_EQ(Object_CollisionPairs[0].second, 2);
  EXPECT_EQ(Object_CollisionPairs[1].first, 2);
  EXPECT_EQ(Object_CollisionPairs[1].second, 3);
  EXPECT_TRUE(Object_Get(3)->m_flags & OBJECT_FLAG_COLLISION_PAIR);
  EXPECT_FALSE(Object_Get(0)->m_flags & OBJECT_FLAG_COLLISION_PAIR);
  // A rebuild keeps the same lists.
  Object_BuildEventLists();
  EXPECT_EQ(Object_EventCounts[EVENT_STEP][0], 2);
  EXPECT_EQ(Object_CollisionPairCount, 2);
  // With the collision tree only the flags are set.
  const bool tree = Game_Options.collisionTree;
  // The option is global, so it is put back right after the rebuild and before any check.
  Game_Options.collisionTree = true;
  Object_BuildCollisionPairs();
  Game_Options.collisionTree = tree;
  EXPECT_EQ(Object_CollisionPairCount, 0);
  EXPECT_TRUE(Object_Get(2)->m_flags & OBJECT_FLAG_COLLISION_PAIR);
  // The next game's lists start clear, whatever rows the last one reached.
  ASSERT_TRUE(Load("object lone\n" + NoteEvent("step", 6) + "end\n"));
  // This game has no other event, so a count left in row 12 would come from the game before.
  EXPECT_EQ(Object_EventCounts[EVENT_STEP][0], 1);
  EXPECT_EQ(Object_EventCounts[EVENT_OTHER][12], 0);
  EXPECT_EQ(Object_CollisionPairCount, 0);
}

// The lists and pairs are those that asking every object for every subtype
// gives, collision retries through the other object's ancestors included.
TEST_F(ObjectsTest, EventListsAndPairsMatchALookupOfEverySubtype) {
  ASSERT_TRUE(Load("object a\n" + NoteEvent("end_step", 1) + "end\n"
                   "object b parent a\n" + NoteEvent("collision a", 2) + "end\n"
                   "object c parent b\n" + NoteEvent("other 11", 3) + "end\n"
                   "object d\n" + NoteEvent("collision c", 4) + NoteEvent("begin_step", 5) + "end\n"
                   "object e parent d\n" + NoteEvent("collision d", 6) + "end\n"
                   "object f parent c\nend\n"));
  // Pairs in the order the double loop first meets them, which is also the order the built table
  // must have.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < Object_Count; ++i)
    for (int32_t j = 0; j < Object_Count; ++j)
      if (Object_Get(i)->FindEvent(EVENT_COLLISION, j)) {
        // The sorted key serves only the comparison; the pair is stored as met. b handles a, which
        // covers c too through its ancestors, so (1, 2) is stored and the later (2, 1) is dropped,
        // while (1, 0) stays in that order.
        std::pair<int32_t, int32_t> key{std::min(i, j), std::max(i, j)};
        bool seen = false;
        for (auto& p : pairs) seen = seen || (std::min(p.first, p.second) == key.first && std::max(p.first, p.second) == key.second);
        if (!seen) pairs.emplace_back(i, j);
      }
  ASSERT_EQ(Object_CollisionPairCount, int32_t(pairs.size()));
  for (size_t k = 0; k < pairs.size(); ++k) {
    EXPECT_EQ(Object_CollisionPairs[k].first, pairs[k].first) << k;
    EXPECT_EQ(Object_CollisionPairs[k].second, pairs[k].second) << k;
  }
  // Sixteen subtypes cover the begin and end step events and other 11. The end step list, for
  // example, must hold a, b, c and f, three of them by inheritance.
  for (int32_t type : {EVENT_STEP, EVENT_OTHER})
    for (int32_t subtype = 0; subtype < 16; ++subtype) {
      std::vector<int32_t> expected;
      for (int32_t i = 0; i < Object_Count; ++i)
        if (Object_Get(i)->FindEvent(type, subtype)) expected.push_back(i);
      ASSERT_EQ(Object_EventCounts[type][subtype], int32_t(expected.size())) << type << " " << subtype;
      for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(Object_EventLists[type][subtype].items[k], expected[k]);
    }
}

TEST_F(ObjectsTest, InstanceListsFollowTheParentChain) {
  ASSERT_TRUE(Load("object base\nend\nobject kid parent base\nend\nobject other\nend\n"));
  // The kid is made first, so the base instance becomes head of the recursive list only once the
  // kid is gone.
  CGameInstance* k = Make("kid");
  CGameInstance* b = Make("base");
  EXPECT_EQ(Object_Get(0)->m_Instances.count, 1);
  EXPECT_EQ(Object_Get(0)->m_InstancesRecursive.count, 2);
  EXPECT_EQ(Object_Get(1)->m_InstancesRecursive.count, 1);
  // Removal takes two steps: the instance is marked, then the room sweeps out what is marked.
  // After the sweep it must have left the ancestor's recursive list as well.
  Instance_MarkRemoved(k);
  Run_Room->RemoveMarkedInstances();
  EXPECT_EQ(Object_Get(0)->m_InstancesRecursive.count, 1);
  EXPECT_EQ(Object_Get(0)->m_InstancesRecursive.head->item, b);
  Object_ClearAllInstanceLists();
  EXPECT_EQ(Object_Get(0)->m_Instances.count, 0);
}

}  }  // namespace
