// The room table and order from written files, damaged room records, the
// run-time room edits, and running copies across room changes.
#include <cstring>

#include "interpreter/code_unit.h"
#include "runner/game_header.h"
#include "runner/room_switch.h"
#include "world/room_activation.h"
#include "world/room_table.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Note(int n) {
  return "    push.i " + std::to_string(n) + "\n    conv.i.v\n    call.i test_note 1\n    popz.v\n";
}

// Two rooms: the first persistent, with a persistent instance of b.
const std::string kRooms =
    "object a depth 5\n" + NoteEvent("create", 1) + NoteEvent("other 4", 4) + NoteEvent("precreate", 14) +
    "end\n"
    "object b depth -1 persistent 1\n" +
    NoteEvent("create", 2) + NoteEvent("other 4", 40) + NoteEvent("other 2", 20) +
    "end\n"
    "room first width 320 height 200 speed 60 persistent 1 caption \"First\"\n"
    "  instance a 10 20\n"
    "  instance_code\n" +
    Note(7) +
    "  end\n"
    "  instance b 0 0\n"
    "  creation_code\n" +
    Note(9) +
    "  end\n"
    "end\n"
    "room second\n"
    "  instance a 1 1\n"
    "end\n";

class RoomTest : public WorldTest {
 protected:
  void TearDown() override {
    Run_FreePersistentCarry();
    WorldTest::TearDown();
  }
  bool LoadBytes(const std::vector<uint8_t>& bytes) {
    UseGameFile(bytes);
    if (!LoadBothPasses()) return false;
    if (!Object_Prepare()) return false;
    Object_BuildEventLists();
    return true;
  }
  std::vector<int> Notes() {
    std::vector<int> n;
    for (const SNote& note : WorldNotes) n.push_back(note.n);
    return n;
  }
  static std::vector<CGameInstance*> Active() {
    std::vector<CGameInstance*> list;
    for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) list.push_back(i);
    return list;
  }
};

// Offset of room record i in the file.
uint32_t RoomRecord(const std::vector<uint8_t>& bytes, uint32_t i) {
  size_t at = FindChunk(bytes, "ROOM");
  return GetU32(bytes, at + 8 + 4 + 4 * i);
}

TEST_F(RoomTest, RoomsLoadAtEveryFormatLevel) {
  for (int level : {17, 14, 10, 9, 6, 5}) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(Load("format " + std::to_string(level) + "\n" + kRooms));
    ASSERT_EQ(Room_Count(), 2);
    EXPECT_STREQ(Room_GetName(0), "first");
    EXPECT_EQ(Room_Find("second"), 1);
    EXPECT_EQ(Room_Find("Second"), -1);
    CGameRoom* first = Room_Get(0);
    EXPECT_EQ(first->m_width, 320);
    EXPECT_EQ(first->m_height, 200);
    EXPECT_EQ(first->m_speed, 60);
    EXPECT_TRUE(first->m_persistent);
    EXPECT_STREQ(first->m_pCaption, "First");
    EXPECT_NE(first->m_pCreationCode, nullptr);
    EXPECT_EQ(Room_Get(1)->m_pCreationCode, nullptr);
    ASSERT_EQ(first->m_instanceRecords.size(), 2u);
    EXPECT_EQ(first->m_instanceRecords[0].x, 10);
    EXPECT_EQ(first->m_instanceRecords[0].objectIndex, Object_Find("a"));
    EXPECT_NE(Code_GetCodeUnit(first->m_instanceRecords[0].creationCode), nullptr);
    EXPECT_EQ(Code_GetCodeUnit(first->m_instanceRecords[1].creationCode), nullptr);
    EXPECT_EQ(first->m_backgrounds[0].index, -1);
    EXPECT_EQ(first->m_views[0].wview, 320);
    // The writer's physics settings (gravity 0, 10) are read from level 6 on.
    EXPECT_EQ(first->m_gravityY, level >= 6 ? 10 : 0);
    EXPECT_EQ(Room_First(), 0);
    EXPECT_EQ(Room_Last(), 1);
    EXPECT_TRUE(IsInGameData(GameFile.data));
    EXPECT_TRUE(IsInGameData(GameFile.end));
    EXPECT_FALSE(IsInGameData(GameFile.end + 1));
    EXPECT_FALSE(IsInGameData(first));
    TearDown();
    SetUp();
  }
}

TEST_F(RoomTest, FlagsGravityAndEmptySlotsFromTheRecord) {
  std::vector<uint8_t> bytes = WriteGame(kRooms);
  const uint32_t r = RoomRecord(bytes, 0);
  SetU32(bytes, r + 36, 0x00010001);
  float gx = 9.8f, gy = -2.5f;
  std::memcpy(&bytes[r + 76], &gx, 4);
  std::memcpy(&bytes[r + 80], &gy, 4);
  SetU32(bytes, FindChunk(bytes, "ROOM") + 8 + 8, 0);  // room 1 left empty
  ASSERT_TRUE(LoadBytes(bytes));
  CGameRoom* room = Room_Get(0);
  EXPECT_EQ(room->m_viewsEnabled, 1);
  EXPECT_EQ(room->m_clearDisplayBuffer, 1);
  EXPECT_EQ(room->m_gravityX, 9);
  EXPECT_EQ(room->m_gravityY, -2);
  EXPECT_EQ(Room_Count(), 2);
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_EQ(Room_Get(1), nullptr);
  EXPECT_STREQ(Room_GetName(1), "<undefined>");
  EXPECT_STREQ(Room_GetName(7), "<undefined>");
  EXPECT_EQ(Room_Find("second"), -1);
}

TEST_F(RoomTest, DamagedRoomRecordsFailTheLoad) {
  const std::vector<uint8_t> good = WriteGame(kRooms);
  const uint32_t r = RoomRecord(good, 0);
  struct SCase {
    const char* what;
    uint32_t at, value;
  };
  const SCase cases[] = {
      {"nine backgrounds", GetU32(good, r + 40), 9},
      {"nine views", GetU32(good, r + 44), 9},
      {"views list outside", r + 44, 0xFFFFFF00u},
      {"instance count past the file", GetU32(good, r + 48), 0x10000000u},
      {"instance record outside", GetU32(good, r + 48) + 4, uint32_t(good.size() - 8)},
      {"tiles list outside", r + 52, uint32_t(good.size())},
      {"creation code index", r + 32, 5000},
      {"room count", uint32_t(FindChunk(good, "ROOM") + 8), 0x40000000u},
      {"name outside", r, 0xFFFFFFF0u},
      {"layers outside", r + 36, 0x00020000u},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    SetU32(bytes, c.at, c.value);
    if (std::strcmp(c.what, "layers outside") == 0) SetU32(bytes, r + 88, 0xFFFFFFF0u);
    EXPECT_FALSE(LoadBytes(bytes));
    TearDown();
    SetUp();
  }
}

TEST_F(RoomTest, OrderPreviousAndNext) {
  std::string rooms;
  for (int i = 0; i < 5; ++i) rooms += "room r" + std::to_string(i) + "\nend\n";
  ASSERT_TRUE(Load("room_order 3 1 4\n" + rooms));
  EXPECT_EQ(Room_First(), 3);
  EXPECT_EQ(Room_Last(), 4);
  EXPECT_EQ(Room_Previous(1), 3);
  EXPECT_EQ(Room_Previous(4), 1);
  EXPECT_EQ(Room_Next(3), 1);
  EXPECT_EQ(Room_Next(1), 4);
  EXPECT_EQ(Room_Previous(3), -1);
  EXPECT_EQ(Room_Next(4), -1);
  EXPECT_EQ(Room_Next(0), -1) << "a room outside the order has no next room";
}

TEST_F(RoomTest, RunTimeRoomsAndRecords) {
  std::string rooms;
  for (int i = 0; i < 5; ++i) rooms += "room r" + std::to_string(i) + "\nend\n";
  ASSERT_TRUE(Load("object a\nend\n" + rooms));
  EXPECT_EQ(Room_Add(), 5);
  EXPECT_EQ(Room_Add(), 6);
  EXPECT_STREQ(Room_GetName(5), "__newroom5");
  EXPECT_STREQ(Room_GetName(6), "__newroom6");
  EXPECT_EQ(Room_Find("__newroom6"), 6);
  CGameRoom* added = Room_Get(6);
  EXPECT_EQ(added->m_width, 640);
  EXPECT_EQ(added->m_height, 480);
  EXPECT_EQ(added->m_speed, 30);

  // A loaded room without instance records gets its list from the first add.
  CGameRoom* r0 = Room_Get(0);
  EXPECT_FALSE(r0->m_hasInstanceRecords);
  const int32_t last = Room_LastInstanceId;
  EXPECT_EQ(r0->AddInstanceRecord(Object_Find("a"), 12.9f, -3.5f), last + 1);
  ASSERT_EQ(r0->m_instanceRecords.size(), 1u);
  EXPECT_EQ(r0->m_instanceRecords[0].x, 12);
  EXPECT_EQ(r0->m_instanceRecords[0].y, -3);
  EXPECT_EQ(Code_GetCodeUnit(r0->m_instanceRecords[0].creationCode), nullptr);
  EXPECT_EQ(r0->AddTileRecord(0, 0, 0, 16, 16, 4, 5, 100, 1, 1, 0xFFFFFFFF), Room_LastTileId);

  // A duplicate copies settings and records but makes no instances; an
  // assigned room stays a template too.
  r0->m_width = 123;
  EXPECT_EQ(Room_Duplicate(0), 7);
  CGameRoom* copy = Room_Get(7);
  EXPECT_EQ(copy->m_width, 123);
  EXPECT_EQ(copy->m_instanceRecords.size(), 1u);
  EXPECT_EQ(copy->m_tileRecords.size(), 1u);
  EXPECT_EQ(copy->m_pFirstActive, nullptr);
  EXPECT_EQ(Room_Duplicate(42), -1);
  EXPECT_TRUE(Room_Assign(2, 0));
  EXPECT_EQ(Room_Get(2)->m_width, 123);
  EXPECT_EQ(Room_Get(2)->m_pFirstActive, nullptr);
  EXPECT_STREQ(Room_GetName(2), "r2");
  EXPECT_FALSE(Room_Assign(2, 99));
  EXPECT_FALSE(Room_Assign(99, 0));
  r0->ClearInstanceRecords();
  r0->ClearTileRecords();
  EXPECT_TRUE(r0->m_instanceRecords.empty());
  EXPECT_TRUE(r0->m_tileRecords.empty());
}

TEST_F(RoomTest, StartingTheFirstRoomRunsCreationInOrder) {
  ASSERT_TRUE(Load(kRooms));
  Run_StartFirstRoom();
  ASSERT_NE(Run_Room, nullptr);
  EXPECT_EQ(Run_CurrentRoom, 0);
  EXPECT_NE(Run_Room, Room_Get(0)) << "a template never runs";
  EXPECT_EQ(Run_Room->m_activeCount, 2);
  // Pre-create, instance code and create per record, then game start, the
  // room's creation code and room start.
  EXPECT_EQ(Notes(), (std::vector<int>{14, 1, 7, 2, 20, 9, 40, 4}));
  std::vector<CGameInstance*> active = Active();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0]->m_objectIndex, Object_Find("b")) << "depth -1 first";
  EXPECT_EQ(active[1]->m_x, 10);
  EXPECT_EQ(Instance_Find(active[1]->m_id), active[1]);
  EXPECT_TRUE(active[1]->m_created);
}

TEST_F(RoomTest, PersistentRoomsAndInstancesAcrossARoomChange) {
  ASSERT_TRUE(Load(kRooms));
  Run_StartFirstRoom();
  CGameRoom* firstCopy = Run_Room;
  CGameInstance* a = Active()[1];
  const int32_t aId = a->m_id, bId = Active()[0]->m_id;
  Active()[0]->m_x = 55;  // the persistent instance's state travels with it
  WorldNotes.clear();

  SwitchRoom(1);
  EXPECT_EQ(Run_CurrentRoom, 1);
  EXPECT_NE(Run_Room, firstCopy);
  EXPECT_EQ(Run_RunningRoom(0), firstCopy) << "a persistent room keeps its copy";
  // The second room's a is created; the carried b gets no create event.
  EXPECT_EQ(Notes(), (std::vector<int>{14, 1, 40, 4}));
  CGameInstance* carried = Instance_Find(bId);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->m_x, 55);
  EXPECT_EQ(Instance_Find(aId), nullptr) << "the kept room's instances leave the id hash";
  EXPECT_EQ(Object_Get(Object_Find("a"))->m_Instances.count, 1);

  WorldNotes.clear();
  SwitchRoom(0);
  EXPECT_EQ(Run_Room, firstCopy);
  EXPECT_EQ(Run_RunningRoom(1), nullptr) << "the second room is not persistent";
  // No creation again, only room start; b comes back once.
  EXPECT_EQ(Notes(), (std::vector<int>{40, 4}));
  EXPECT_EQ(Instance_Find(aId), a);
  EXPECT_EQ(Run_Room->m_activeCount, 2);
  EXPECT_EQ(Object_Get(Object_Find("a"))->m_Instances.count, 1);
  EXPECT_EQ(Object_Get(Object_Find("b"))->m_Instances.count, 1);
  EXPECT_EQ(Instance_Find(bId)->m_x, 55);

  // An instance destroyed before leaving stays destroyed.
  a->m_marked = 1;
  SwitchRoom(1);
  SwitchRoom(0);
  EXPECT_EQ(Instance_Find(aId), nullptr);
  EXPECT_EQ(Run_Room->m_activeCount, 1);
}

TEST_F(RoomTest, DeactivationPendingAtARoomChangeIsNotRelinkedTwice) {
  ASSERT_TRUE(Load(kRooms));
  Run_StartFirstRoom();
  CGameInstance* a = Active()[1];
  Instance_DeactivateObject(nullptr, nullptr, a->m_id);
  SwitchRoom(1);
  SwitchRoom(0);
  EXPECT_EQ(Instance_Find(a->m_id), a);
  // The kept room applied the deactivation as it left.
  EXPECT_EQ(Object_Get(Object_Find("a"))->m_Instances.count, 0);
  EXPECT_EQ(a->m_pActiveRoom, nullptr);
  Instance_ActivateAll();
  UpdateActiveLists();
  EXPECT_EQ(Object_Get(Object_Find("a"))->m_Instances.count, 1);
}

TEST_F(RoomTest, EmptyOrderOrMissingRoomNeverRuns) {
  ASSERT_TRUE(Load("room_order 7\nroom r\nend\n"));
  Run_StartFirstRoom();
  EXPECT_EQ(Run_PendingRoom, -400);
  EXPECT_EQ(Run_CurrentRoom, -1);
  EXPECT_TRUE(ErrorFatalShown);

  // An empty order names no first room at all.
  Error_ResetState();
  Run_PendingRoom = -1;
  Game_RoomOrder.clear();
  Room_LoadOrder(Game_RoomOrder);
  EXPECT_EQ(Room_First(), -1);
  EXPECT_EQ(Room_Last(), -1);
  Run_StartFirstRoom();
  EXPECT_EQ(Run_PendingRoom, -400);
  EXPECT_EQ(Run_Room, nullptr);
}

TEST_F(RoomTest, DepthOrderAcrossCreationActivationAndChanges) {
  ASSERT_TRUE(Load("object a\nend\n"));
  const int32_t a = Object_Find("a");
  CGameRoom* room = Room_Running();
  CGameInstance* i0 = room->CreateInstanceDepth(0, a, 0, 0);
  CGameInstance* i10 = room->CreateInstanceDepth(10, a, 0, 0);
  CGameInstance* j0 = room->CreateInstanceDepth(0, a, 0, 0);
  CGameInstance* i5 = room->CreateInstanceDepth(5, a, 0, 0);
  EXPECT_EQ(Active(), (std::vector<CGameInstance*>{i0, j0, i5, i10}));
  CGameInstance* low = room->CreateInstanceDepth(-3, a, 0, 0);
  EXPECT_EQ(Active().front(), low);

  // Deactivated instances go to the end of the deactivated list; activated
  // again they follow the instances of equal sorted depth.
  Instance_DeactivateObject(nullptr, nullptr, i0->m_id);
  EXPECT_TRUE(i0->m_deactivated);
  EXPECT_EQ(Active().size(), 5u) << "lists change after the phase";
  UpdateActiveLists();
  EXPECT_EQ(Active(), (std::vector<CGameInstance*>{low, j0, i5, i10}));
  EXPECT_EQ(room->m_pFirstDeactivated, i0);
  EXPECT_EQ(Object_Get(a)->m_Instances.count, 4);
  Instance_ActivateObject(nullptr, nullptr, a);
  UpdateActiveLists();
  EXPECT_EQ(Active(), (std::vector<CGameInstance*>{low, j0, i0, i5, i10}));
  EXPECT_EQ(Object_Get(a)->m_Instances.count, 5);

  // A depth change shows in the list only after the phase.
  i10->m_depth = -10;
  PendingDepthList.push_back(i10);
  EXPECT_EQ(Active().back(), i10);
  UpdateActiveLists();
  EXPECT_EQ(Active().front(), i10);

  // Removal takes marked instances out of the pending lists too.
  Instance_MarkRemoved(i5);
  PendingDepthList.push_back(i5);
  PendingObjectChangeList.push_back(i5);
  room->RemoveMarkedInstances();
  EXPECT_TRUE(PendingDepthList.empty());
  EXPECT_TRUE(PendingObjectChangeList.empty());
  EXPECT_EQ(room->m_activeCount, 4);
}

// The removal pass takes the instances marked since the last pass, in the
// order they were marked; one that is not on the active list stays listed
// until a pass finds it there. One marked without being listed (as a kept
// room's instances may be) goes at a pass that walks the list.
TEST_F(RoomTest, RemovalPassTakesTheListedMarkedInstances) {
  ASSERT_TRUE(Load("object a\nend\n"));
  CGameRoom* room = Room_Running();
  CGameInstance* made[5];
  for (CGameInstance*& i : made) i = room->CreateInstance(Object_Find("a"), 0, 0);
  const int32_t deactivatedId = made[1]->m_id;
  Instance_DeactivateObject(nullptr, nullptr, deactivatedId);
  UpdateActiveLists();
  Instance_MarkRemoved(made[3]);
  Instance_MarkRemoved(made[1]);  // deactivated
  Instance_MarkRemoved(made[0]);
  made[4]->Mark();  // not listed
  room->RemoveMarkedInstances();
  EXPECT_EQ(Active(), (std::vector<CGameInstance*>{made[2], made[4]}));
  EXPECT_EQ(PendingRemovalList.size(), 1u);
  EXPECT_EQ(Instance_RemovedCount, 0);
  EXPECT_EQ(Instance_Find(deactivatedId), made[1]);

  // Active again (activation skips marked instances; a saved game may hold
  // one), it goes at the next pass; the walk takes the unlisted one.
  made[1]->SetDeactivated(false);
  PendingActivationList.push_back(made[1]);
  UpdateActiveLists();
  room->RemoveMarkedInstances(true);
  EXPECT_EQ(Active(), (std::vector<CGameInstance*>{made[2]}));
  EXPECT_EQ(PendingRemovalList.size(), 0u);
  EXPECT_EQ(Instance_Find(deactivatedId), nullptr);

  // An instance deleted outside a pass leaves the list at once.
  auto* loose = new CGameInstance(0, 0, false, 0, 0);
  Instance_MarkRemoved(loose);
  EXPECT_EQ(PendingRemovalList.size(), 1u);
  delete loose;
  EXPECT_EQ(PendingRemovalList.size(), 0u);

  // A room's deactivated instances deleted together leave it at once; the
  // listed ones of other lists stay.
  CGameInstance* other = room->CreateInstance(Object_Find("a"), 0, 0);
  std::vector<CGameInstance*> asleep;
  for (int k = 0; k < 3; ++k) {
    asleep.push_back(room->CreateInstance(Object_Find("a"), 0, 0));
    Instance_DeactivateObject(nullptr, nullptr, asleep.back()->m_id);
  }
  UpdateActiveLists();
  for (CGameInstance* i : asleep) Instance_MarkRemoved(i);
  Instance_MarkRemoved(other);
  room->DeleteDeactivatedInstances();
  EXPECT_EQ(PendingRemovalList.size(), 1u);
  room->RemoveMarkedInstances();
  EXPECT_EQ(Active(), (std::vector<CGameInstance*>{made[2]}));
  EXPECT_EQ(PendingRemovalList.size(), 0u);
}

TEST_F(RoomTest, ActivationByRegionAndObjectWithNotMe) {
  ASSERT_TRUE(Load("object a\nend\nobject b parent a\nend\nobject c\nend\n"));
  CGameRoom* room = Room_Running();
  CGameInstance* near = room->CreateInstance(Object_Find("a"), 10, 10);
  CGameInstance* far = room->CreateInstance(Object_Find("b"), 500, 500);
  CGameInstance* other = room->CreateInstance(Object_Find("c"), 20, 20);
  CGameInstance* self = room->CreateInstance(Object_Find("c"), 30, 30);

  // Inside: the instances whose box meets the region, except self with notme.
  Instance_DeactivateRegion(self, 0, 0, 100, 100, true, true);
  UpdateActiveLists();
  EXPECT_TRUE(near->m_deactivated);
  EXPECT_TRUE(other->m_deactivated);
  EXPECT_FALSE(self->m_deactivated);
  EXPECT_FALSE(far->m_deactivated);
  EXPECT_EQ(room->m_activeCount, 2);
  EXPECT_EQ(room->m_deactivatedCount, 2);

  // Activating a region outside brings back what lies outside it.
  Instance_ActivateRegion(0, 0, 15, 15, false);
  UpdateActiveLists();
  EXPECT_TRUE(near->m_deactivated);
  EXPECT_FALSE(other->m_deactivated);

  // Outside (inside false) without notme takes self too.
  Instance_DeactivateRegion(self, 0, 0, 100, 100, false, false);
  EXPECT_TRUE(far->m_deactivated);
  EXPECT_FALSE(self->m_deactivated);
  UpdateActiveLists();

  // By object: a parent names its children; all with notme keeps self.
  Instance_ActivateObject(nullptr, nullptr, Object_Find("a"));
  UpdateActiveLists();
  EXPECT_FALSE(near->m_deactivated);
  EXPECT_FALSE(far->m_deactivated);
  Instance_DeactivateAll(self, true);
  UpdateActiveLists();
  EXPECT_EQ(room->m_activeCount, 1);
  EXPECT_EQ(room->m_pFirstActive, self);
  Instance_ActivateObject(self, other, -2);
  Instance_ActivateObject(nullptr, nullptr, far->m_id);
  UpdateActiveLists();
  EXPECT_EQ(room->m_activeCount, 3);
  Instance_DeactivateObject(self, nullptr, Object_Find("a"));
  UpdateActiveLists();
  EXPECT_TRUE(far->m_deactivated) << "the child of a";
  Instance_ActivateAll();
  UpdateActiveLists();
  EXPECT_EQ(room->m_activeCount, 4);
  EXPECT_EQ(room->m_deactivatedCount, 0);
}

RoomTile Tile(float x, float y, int32_t w, int32_t h, float depth, float xscale = 1) {
  RoomTile t;
  t.x = x;
  t.y = y;
  t.width = w;
  t.height = h;
  t.depth = depth;
  t.xscale = xscale;
  return t;
}

TEST_F(RoomTest, RunningCopiesMakeTilesAndInstancesFromRecords) {
  ASSERT_TRUE(Load("object a depth 4\nend\n"));
  CGameRoom* t = Room_Get(Room_Add());
  const int32_t tileId = t->AddTileRecord(2, 1, 2, 16, 8, 10.7f, 20, 50, 2, -1, 0x80123456);
  const int32_t id = t->AddInstanceRecord(Object_Find("a"), 5, 6);
  t->m_instanceRecords[0].colour = 0x40FF0000;
  t->m_instanceRecords[0].xscale = 2;
  t->m_instanceRecords[0].rotation = 90;
  t->AddInstanceRecord(-1, 0, 0);  // makes nothing

  CGameRoom copy;
  copy.CopyFrom(t, true);
  ASSERT_EQ(copy.TileCount(), 1);
  const RoomTile& tile = copy.Tiles()[0];
  EXPECT_EQ(tile.id, tileId);
  EXPECT_EQ(tile.x, 10);
  EXPECT_EQ(tile.depth, 50);
  EXPECT_EQ(tile.yscale, -1);
  EXPECT_EQ(tile.blend, 0x123456u);
  EXPECT_FLOAT_EQ(tile.alpha, 128 / 255.0f);
  EXPECT_EQ(tile.visible, 1);
  ASSERT_EQ(copy.m_activeCount, 1);
  CGameInstance* i = copy.m_pFirstActive;
  EXPECT_EQ(i->m_id, id);
  EXPECT_EQ(i->m_depth, 4);
  EXPECT_EQ(i->m_imageXScale, 2);
  EXPECT_EQ(i->m_imageAngle, 90);
  EXPECT_EQ(i->m_imageBlend, 0xFF0000u);
  EXPECT_FLOAT_EQ(i->m_imageAlpha, 64 / 255.0f);
  EXPECT_EQ(Instance_Find(id), i);
  ASSERT_EQ(copy.m_createdIds.size(), 1u);
  EXPECT_EQ(copy.m_createdIds[0].id, id);
  EXPECT_EQ(t->m_pFirstActive, nullptr) << "the template makes no instances";

  // A copy without creation shares the settings only.
  CGameRoom plain;
  plain.CopyFrom(t, false);
  EXPECT_EQ(plain.m_activeCount, 0);
  EXPECT_EQ(plain.TileCount(), 0);
  EXPECT_EQ(plain.m_instanceRecords.size(), 2u);
}

TEST_F(RoomTest, LegacyTiles) {
  CGameRoom room;
  const int32_t firstId = Room_LastTileId + 1;
  EXPECT_EQ(room.AddTile(Tile(100, 0, 16, 16, 1, -1)), 0);
  EXPECT_EQ(room.Tiles()[0].id, firstId);
  EXPECT_EQ(room.TileCapacity(), 10);
  // A negative scale spans 84 <= px < 100.
  EXPECT_EQ(room.FindTileInLayer(1, 84, 5), 0);
  EXPECT_EQ(room.FindTileInLayer(1, 99.5f, 5), 0);
  EXPECT_EQ(room.FindTileInLayer(1, 100, 5), -1);
  EXPECT_EQ(room.FindTileInLayer(2, 90, 5), -1);
  // Nearest centre wins; on equal distance the lower index.
  room.DeleteTileLayer(1);
  EXPECT_EQ(room.TileCapacity(), 0);
  room.AddTile(Tile(0, 0, 20, 20, 3));   // centre (10, 10), distance 5 from (13, 14)
  room.AddTile(Tile(4, 4, 20, 20, 3));   // centre (14, 14), distance 1
  room.AddTile(Tile(4, 4, 20, 20, 3));   // same as the one before
  EXPECT_EQ(room.TileCapacity(), 10);
  EXPECT_EQ(room.FindTileInLayer(3, 13, 14), 1);
  EXPECT_EQ(room.FindTile(room.Tiles()[2].id), 2);
  room.DeleteTilesAt(3, 22, 22);
  EXPECT_EQ(room.TileCount(), 1);
  room.ShiftTileLayer(3, 5, -5);
  EXPECT_EQ(room.Tiles()[0].x, 5);
  room.HideTileLayer(3);
  EXPECT_EQ(room.Tiles()[0].visible, 0);
  room.DeleteTileAt(4);
  room.DeleteTileAt(0);
  EXPECT_EQ(room.TileCount(), 0);
  EXPECT_EQ(room.TileCapacity(), 0);

  // Sorting: [10, 5, 5] stays; [5, 10, 5] becomes [10, 5, 5], stable.
  for (float d : {5.0f, 10.0f, 5.0f}) room.AddTile(Tile(0, 0, 1, 1, d));
  const int32_t a = room.Tiles()[0].id, c = room.Tiles()[2].id;
  room.SortTiles();
  EXPECT_EQ(room.Tiles()[0].depth, 10);
  EXPECT_EQ(room.Tiles()[1].id, a);
  EXPECT_EQ(room.Tiles()[2].id, c);
  room.SetTileLayerDepth(5, 7);
  EXPECT_EQ(room.Tiles()[2].depth, 7);
}

}  }  // namespace
