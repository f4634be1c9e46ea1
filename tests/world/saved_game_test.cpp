// Saved games at unit level: the instance and room records, the save-game
// buffer read back through its staging copy, damaged, foreign and older
// saves refused with the game untouched, and the load queued to the step.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "process_temp.h"
#include "runner/room_switch.h"
#include "runner/run_values.h"
#include "runner/saved_game.h"
#include "world/layers.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using Bytes = std::vector<uint8_t>;

Bytes Written(IBuffer& b) { return Bytes(b.m_pData, b.m_pData + b.m_Position); }

// A fixed buffer holding exactly the bytes.
struct SHeld {
  explicit SHeld(const Bytes& bytes, size_t length) : buffer(int32_t(length), BUFFER_FIXED, 1) {
    if (length > 0) std::memcpy(buffer.m_pData, bytes.data(), length);
  }
  explicit SHeld(const Bytes& bytes) : SHeld(bytes, bytes.size()) {}
  CBuffer buffer;
};

Bytes SaveNow() {
  CBuffer b(1, BUFFER_GROW, 1);
  Run_WriteSavedGame(&b);
  return Written(b);
}

// The first length bytes alone (all of them by default), in a buffer of that size.
bool LoadBytes(const Bytes& bytes, size_t length) {
  SHeld held(bytes, length);
  return Run_ReadSavedGame(&held.buffer);
}
bool LoadBytes(const Bytes& bytes) { return LoadBytes(bytes, bytes.size()); }

void PutS32(Bytes& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }
// Offset of the first record of instance id (id, deactivated flag, object index).
size_t FindInstanceRecord(const Bytes& bytes, int32_t id) {
  for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
    int32_t v;
    std::memcpy(&v, &bytes[at], 4);
    if (v == id) return at;
  }
  return std::string::npos;
}

const std::string kGame =
    "game_id 77\n"
    "global_init\n"
    "    push.i 1\n    pop.v.i global.g\n    push.i 2\n    pop.v.i global.h\n"
    "end\n"
    "object a depth 0\n"
    "  event step\n    push.i 5\n    pop.v.i self.hp\n    push.s \"x\"\n    pop.v.s self.label\n  end\n"
    "end\n"
    "object b depth 5\nend\n"
    "room r0\n"
    "  instance a 10 20\n"
    "  instance b 30 40\n"
    "  instance b 50 60\n"
    "end\n"
    "room r1 persistent 1\n"
    "  instance a 1 2\n"
    "end\n";

class SavedGameTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(Load(kGame));
    Run_ResetValues();
    Run_ClearQueuedLoad();
    Run_StartFirstRoom();
    ASSERT_NE(Run_Room, nullptr);
  }
  void TearDown() override {
    Run_ClearQueuedLoad();
    WorldTest::TearDown();
  }
  static SValue* Global(int32_t slot) { return Variable_Cell(GlobalObject, slot); }
  static std::vector<int32_t> ActiveIds(CGameRoom* room) {
    std::vector<int32_t> ids;
    for (CGameInstance* i = room->m_pFirstActive; i; i = i->m_pNext) ids.push_back(i->m_id);
    return ids;
  }
};

TEST_F(SavedGameTest, AGameSavedLoadedAndSavedAgainGivesTheSameBytes) {
  // Some state in every part of the record.
  SValue_SetString(*Global(0), "saved text");
  CGameInstance* first = Instance_Find(100001);
  ASSERT_NE(first, nullptr);
  SValue* hp = Variable_Cell(first, 0);
  ASSERT_NE(hp, nullptr);
  SValue_SetReal(*hp, 42.5);
  first->m_x = 11.25f;
  first->SetAlarm(3, 17);
  Instance_Find(100003)->m_deactivated = 1;
  Run_Room->UpdateActivation();
  RoomTile tile;
  tile.x = 8;
  Run_Room->AddTile(tile);
  Run_Room->m_views[2].xview = 10.75f;
  Run_GameScore = 1234;
  Run_GameHealth = 12.5;
  const Bytes saved = SaveNow();

  // Change all of it, then load.
  SValue_SetReal(*Global(0), 0);
  first->m_x = 500;
  SValue_SetReal(*hp, -1);
  Run_Room->DeleteInstance(Instance_Find(100002));
  Run_Room->CreateInstance(Object_Find("b"), 3, 3);
  Run_GameScore = 0;
  const int32_t lastId = Room_LastInstanceId;
  ASSERT_TRUE(LoadBytes(saved));

  EXPECT_EQ(Room_LastInstanceId, lastId - 1);
  EXPECT_EQ(Run_GameScore, 1234);
  EXPECT_DOUBLE_EQ(Run_GameHealth, 12.5);
  ASSERT_EQ(SValue_Kind(*Global(0)), VALUE_STRING);
  EXPECT_STREQ(Global(0)->pRefString->m_pString, "saved text");
  CGameInstance* back = Instance_Find(100001);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, first);
  EXPECT_FLOAT_EQ(back->m_x, 11.25f);
  EXPECT_EQ(back->GetAlarm(3), 17);
  EXPECT_DOUBLE_EQ(SValue_ToReal(*Variable_Cell(back, 0)), 42.5);
  EXPECT_EQ(ActiveIds(Run_Room), (std::vector<int32_t>{100001, 100002}));
  ASSERT_NE(Instance_Find(100003), nullptr);
  EXPECT_TRUE(Instance_Find(100003)->m_deactivated);
  EXPECT_EQ(Instance_Find(100004), nullptr);
  // Object lists hold the active instances only.
  EXPECT_EQ(Object_Get(Object_Find("a"))->m_Instances.count, 1);
  EXPECT_EQ(Object_Get(Object_Find("b"))->m_Instances.count, 1);
  EXPECT_FLOAT_EQ(Run_Room->m_views[2].xview, 10.0f);
  EXPECT_EQ(SaveNow(), saved);
}

TEST_F(SavedGameTest, RoomRecordsKeepTileIdsOrderAndPersistentCopies) {
  // A persistent room left earlier keeps a copy; its instances are not found by id.
  SwitchRoom(1);
  SwitchRoom(0);
  ASSERT_NE(Run_RunningRoom(1), nullptr);
  RoomTile tile;
  Run_Room->AddTile(tile);
  const int32_t tileId = Run_Room->Tiles().back().id;
  const int32_t tileCounter = Room_LastTileId;
  // An instance whose depth changed after it was sorted is saved at its old place.
  Instance_Find(100001)->m_depth = 7;
  const Bytes saved = SaveNow();
  Run_Room->AddTile(tile);
  ASSERT_TRUE(LoadBytes(saved));
  EXPECT_EQ(Room_LastTileId, tileCounter);
  ASSERT_EQ(Run_Room->TileCount(), 1);
  EXPECT_EQ(Run_Room->Tiles()[0].id, tileId);
  EXPECT_EQ(ActiveIds(Run_Room), (std::vector<int32_t>{100002, 100003, 100001}));
  ASSERT_NE(Run_RunningRoom(1), nullptr);
  EXPECT_EQ(ActiveIds(Run_RunningRoom(1)), (std::vector<int32_t>{100004}));
  EXPECT_EQ(Instance_Find(100004), nullptr);
  EXPECT_EQ(Run_CurrentRoom, 0);
}

TEST_F(SavedGameTest, DamagedForeignAndOlderSavesAreRefusedWithTheGameUntouched) {
  const Bytes good = SaveNow();
  // Fields 1 to 18 take 67 bytes when the captions are empty; the global count follows.
  constexpr size_t kGlobals = 67;
  ASSERT_EQ(good[32], 0);
  ASSERT_EQ(good[41], 0);
  ASSERT_EQ(good[54], 0);
  const size_t record = FindInstanceRecord(good, 100002);
  ASSERT_NE(record, std::string::npos);
  struct SCase {
    const char* name;
    size_t at;
    int32_t value;
  };
  const SCase cases[] = {
      {"other version", 0, 850},
      {"foreign game", 4, 78},
      {"current room outside the table", 8, 5},
      {"current room not running", 8, 1},
      {"pending room not in the table", 12, 9},
      {"older game: fewer globals", kGlobals, int32_t(Code_Variable_GlobalNames.used) - 1},
      {"negative global count", kGlobals, -1},
      {"global count past the end", kGlobals, 0x7FFFFFFF},
      {"duplicate instance id", record, 100001},
  };
  // Something to change, so an applied load would show.
  SValue_SetString(*Global(1), "running");
  Instance_Find(100001)->m_x = 321;
  const Bytes before = SaveNow();
  CGameInstance* instance = Instance_Find(100001);
  CGameRoom* room = Run_Room;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    PutS32(bad, c.at, c.value);
    EXPECT_FALSE(LoadBytes(bad));
    EXPECT_EQ(Run_Room, room);
    EXPECT_EQ(Instance_Find(100001), instance);
    EXPECT_EQ(SaveNow(), before);
  }
  // Every cut short of the whole save is refused (each length near the ends, a sample between).
  for (size_t length = 0; length < good.size(); length += (length < 160 || length + 160 > good.size()) ? 1 : 7) {
    if (LoadBytes(good, length)) ADD_FAILURE() << "a save cut at " << length << " bytes was applied";
  }
  EXPECT_EQ(Instance_Find(100001), instance);
  EXPECT_EQ(SaveNow(), before);
  // The whole save still loads.
  EXPECT_TRUE(LoadBytes(good));
  // An instance record naming an object the table does not hold is read to
  // its end and left out; the rest loads.
  for (int32_t object : {99, -5}) {
    SCOPED_TRACE(object);
    Bytes other = good;
    PutS32(other, record + 8, object);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadBytes(other));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: game_load left out 1 saved instance"), std::string::npos) << err;
    EXPECT_EQ(Instance_Find(100002), nullptr);
    EXPECT_NE(Instance_Find(100001), nullptr);
    EXPECT_NE(Instance_Find(100003), nullptr);
  }
}

TEST_F(SavedGameTest, TheLoadIsQueuedToTheNextStep) {
  const int32_t first = Buffer_Create(1, BUFFER_GROW, 1);
  EXPECT_EQ(Run_SaveGameToBuffer(first), 1);
  EXPECT_EQ(Run_SaveGameToBuffer(first + 100), 0);
  Buffer_Get(first)->Seek(BUFFER_SEEK_START, 0);
  Run_GameScore = 5;
  const int32_t second = Buffer_Create(1, BUFFER_GROW, 1);
  Run_SaveGameToBuffer(second);
  Buffer_Get(second)->Seek(BUFFER_SEEK_START, 0);
  Run_GameScore = 9;

  // Queued, not applied; the later of two buffer loads wins.
  EXPECT_EQ(Run_QueueLoadGameBuffer(first), 1);
  EXPECT_EQ(Run_QueueLoadGameBuffer(second), 1);
  EXPECT_EQ(Run_GameScore, 9);
  EXPECT_EQ(Run_ProcessQueuedLoad(), 1);
  EXPECT_EQ(Run_GameScore, 5);
  EXPECT_EQ(Run_ProcessQueuedLoad(), 0);
  EXPECT_NE(Buffer_Get(second), nullptr);  // the script's buffer stays

  // A buffer deleted before the step is never read.
  Buffer_Get(first)->Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(Run_QueueLoadGameBuffer(first), 1);
  Buffer_Delete(first);
  Run_GameScore = 9;
  EXPECT_EQ(Run_ProcessQueuedLoad(), 0);
  EXPECT_EQ(Run_GameScore, 9);
  EXPECT_EQ(Run_QueueLoadGameBuffer(first), 0);
  Buffer_Delete(second);
}

TEST_F(SavedGameTest, FilesAreWrittenWholeAndLoadedThroughTheSaveArea) {
  const std::string folder = ProcessTempPath("vantor-saved-game-test");
  std::filesystem::remove_all(folder);
  Platform_SetSaveDirectory(folder);
  Run_GameScore = 3;
  Run_SaveGame("slot.sav");
  const Bytes saved = SaveNow();
  int64_t length = 0;
  uint8_t* file = LoadSave_ReadSaveFile("slot.sav", &length);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Bytes(file, file + length), saved);
  MemoryManager::Free(file);
  // Nothing but the save is left in the area.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 1);

  // A name that leaves the save area writes nothing.
  Run_SaveGame("../outside.sav");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "outside.sav"));

  // Two game_load calls: the first wins; a buffer load then waits too.
  Run_GameScore = 8;
  testing::internal::CaptureStderr();
  Run_LoadGame("slot.sav");
  Run_LoadGame("slot.sav");
  const int32_t other = Buffer_Create(1, BUFFER_GROW, 1);
  EXPECT_EQ(Run_QueueLoadGameBuffer(other), 0);
  Run_LoadGame("missing.sav");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WARNING: Load game being ignored due to load game already queued"), std::string::npos);
  EXPECT_NE(err.find("WARNING: Game load failed,  not found"), std::string::npos) << err;
  EXPECT_EQ(Run_GameScore, 8);
  EXPECT_EQ(Run_ProcessQueuedLoad(), 1);
  EXPECT_EQ(Run_GameScore, 3);
  EXPECT_FALSE(Run_LoadQueued());
  Buffer_Delete(other);
  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(folder);
}

TEST_F(SavedGameTest, InstanceRecords) {
  CGameInstance* source = Instance_Find(100001);
  source->m_deactivated = 1;
  source->Extras().pathXStart = 3.5f;
  source->SetTimelinePrevious(2.25f);
  source->SetAlarm(11, 12);
  source->MarkMoved();
  source->m_x = 40;
  CBuffer b(1, BUFFER_GROW, 1);
  source->Serialise(&b);
  // A dirty box is recomputed before it is written.
  EXPECT_FALSE(source->m_bboxDirty);
  Bytes bytes = Written(b);

  // Deactivated: not linked even with the link flag.
  const int32_t linked = Object_Get(Object_Find("a"))->m_Instances.count;
  {
    SHeld held(bytes);
    CGameInstance copy(0, 0, false, 0, 0);
    ASSERT_TRUE(copy.Deserialise(&held.buffer, true));
    EXPECT_EQ(Object_Get(Object_Find("a"))->m_Instances.count, linked);
    EXPECT_FLOAT_EQ(copy.ExtrasRead().pathXStart, 3.5f);
    EXPECT_FLOAT_EQ(copy.TimelinePrevious(), 2.25f);
    EXPECT_EQ(copy.GetAlarm(11), 12);
    EXPECT_EQ(copy.GetAlarm(0), -1);
    EXPECT_EQ(copy.m_bbox.left, source->m_bbox.left);
    CBuffer again(1, BUFFER_GROW, 1);
    copy.Serialise(&again);
    EXPECT_EQ(Written(again), bytes);
  }

  // A record with one variable more than the game has: a warning, the extra
  // value read and dropped, and the record ends where it should.
  constexpr size_t kCount = 64 * 4;
  ASSERT_GT(bytes.size(), kCount + 4);
  int32_t count;
  std::memcpy(&count, &bytes[kCount], 4);
  PutS32(bytes, kCount, count + 1);
  CBuffer extra(1, BUFFER_GROW, 1);
  SValue real{};
  SValue_SetReal(real, 7);
  SValue_Serialise(real, &extra);
  const Bytes tail = Written(extra);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  SHeld held(bytes);
  CGameInstance copy(0, 0, false, 0, 0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(copy.Deserialise(&held.buffer, false));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("WARNING! game_load variable mismatch - unpredictable results!"),
            std::string::npos);
  EXPECT_EQ(held.buffer.m_Position, int32_t(bytes.size()));

  // A value that claims more than the record holds is refused.
  Bytes truncated(bytes.begin(), bytes.end() - 3);
  SHeld short_(truncated);
  CGameInstance other(0, 0, false, 0, 0);
  EXPECT_FALSE(other.Deserialise(&short_.buffer, false));

  // An instance with no alarm and no path settings reads back without a side record.
  CGameInstance plain(0, 0, false, 5, 6);
  CBuffer plainRecord(1, BUFFER_GROW, 1);
  plain.Serialise(&plainRecord);
  SHeld plainHeld(Written(plainRecord));
  CGameInstance plainCopy(0, 0, false, 0, 0);
  ASSERT_TRUE(plainCopy.Deserialise(&plainHeld.buffer, false));
  EXPECT_EQ(plainCopy.m_pExtras, nullptr);
  EXPECT_EQ(plainCopy.m_x, 5);
  EXPECT_EQ(plainCopy.ExtrasRead().pathScale, 1);
}

// The global set map (10000 words, most of a save) is read straight from the
// buffer's block when its words lie in one run; every other layout (wider
// alignment, a wrap buffer) reads word by word. Both give the same map.
TEST_F(SavedGameTest, TheGlobalSetMapComesBackFromBuffersOfEveryLayout) {
  ASSERT_EQ(Variable_GlobalSetMapLength, 10000);
  auto setMap = [] { return Bytes(Variable_GlobalSetMap, Variable_GlobalSetMap + Variable_GlobalSetMapLength); };
  const Bytes clear = setMap();
  Variable_GlobalSetMap[0] = Variable_GlobalSetMap[7] = Variable_GlobalSetMap[9999] = 1;
  const Bytes marked = setMap();
  struct SLayout {
    const char* name;
    int32_t type, alignment, start;
  };
  const SLayout layouts[] = {{"fixed, alignment 1", BUFFER_FIXED, 1, 0}, {"grow, alignment 2", BUFFER_GROW, 2, 6},
                             {"fixed, alignment 4", BUFFER_FIXED, 4, 12}, {"fixed, alignment 8", BUFFER_FIXED, 8, 16},
                             {"wrap, alignment 4", BUFFER_WRAP, 4, 4}};
  for (const SLayout& l : layouts) {
    SCOPED_TRACE(l.name);
    std::memcpy(Variable_GlobalSetMap, marked.data(), marked.size());
    CBuffer b(200000, l.type, l.alignment);
    b.Seek(BUFFER_SEEK_START, l.start);
    Run_WriteSavedGame(&b);
    std::memcpy(Variable_GlobalSetMap, clear.data(), clear.size());
    b.Seek(BUFFER_SEEK_START, l.start);
    ASSERT_TRUE(Run_ReadSavedGame(&b));
    EXPECT_EQ(setMap(), marked);
  }
  // Any word above 0 marks its slot; the map ends where the save says.
  std::memcpy(Variable_GlobalSetMap, marked.data(), marked.size());
  Bytes bytes = SaveNow();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); ++at) {
    int32_t length, first;
    std::memcpy(&length, &bytes[at], 4);
    std::memcpy(&first, &bytes[at + 4], 4);
    if (length == 10000 && first == 1) break;
  }
  ASSERT_LT(at + 8, bytes.size());
  PutS32(bytes, at + 4, -5);
  PutS32(bytes, at + 4 + 4 * 3, 0x7FFFFFFF);
  PutS32(bytes, at + 4 + 4 * 4, int32_t(0x80000000u));
  ASSERT_TRUE(LoadBytes(bytes));
  Bytes expected = marked;
  expected[0] = 0;
  expected[3] = 1;
  EXPECT_EQ(setMap(), expected);
  // A map cut off by the end of the save is refused and leaves the map as it was.
  Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(at + 4 + 4 * 5000));
  EXPECT_FALSE(LoadBytes(cut));
  EXPECT_EQ(setMap(), expected);
}

TEST_F(SavedGameTest, ARoomWithoutCaptionWritesTheOneByteText) {
  CGameRoom room;
  CBuffer b(1, BUFFER_GROW, 1);
  room.Serialise(&b);
  const Bytes bytes = Written(b);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[1], 0x00);
  SHeld held(bytes);
  auto* copy = new CGameRoom();
  ASSERT_TRUE(copy->Deserialise(&held.buffer, false));
  EXPECT_STREQ(copy->m_pCaption, "\x04");
  Room_DeleteQuietly(copy);
}

// Layers of every saved kind come back with their ids, and instances go
// back onto their layers.
TEST_F(WorldTest, LayersAndInstancesOnLayersComeBack) {
  ASSERT_TRUE(Load("object a\nend\n"
                   "room r0\n"
                   "  layer inst 40 0 instances 100001\n"
                   "  layer back 41 100 background 3 0x80FF0000\n"
                   "  layer ground 9 200 tilemap 1 2 2 1 2 3 4\n"
                   "  layer assets 12 300 assets\n"
                   "  layer_tile 1 2 3 0 0 8 8\n"
                   "  layer_sprite spr 2 5 6\n"
                   "  instance a 10 20\n"
                   "end\n"));
  Run_ClearQueuedLoad();
  Run_StartFirstRoom();
  ASSERT_NE(Run_Room, nullptr);
  const Bytes saved = SaveNow();
  Run_Room->DestroyLayer(41);
  ASSERT_TRUE(LoadBytes(saved));
  std::vector<int32_t> ids;
  for (CRoomLayer* l = Run_Room->m_pFirstLayer; l; l = l->m_pNext) ids.push_back(l->m_id);
  EXPECT_EQ(ids, (std::vector<int32_t>{40, 41, 9, 12}));
  CGameInstance* a = Instance_Find(100001);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->m_onLayer);
  EXPECT_EQ(Run_Room->FindInstanceLayerId(100001), 40);
  auto* map = static_cast<CLayerTilemapElement*>(Run_Room->FindLayer(9)->m_pFirst);
  ASSERT_EQ(map->kind, LAYER_ELEMENT_TILEMAP);
  EXPECT_EQ(map->cells[3], 4u);
  EXPECT_TRUE(map->ready);
  EXPECT_EQ(SaveNow(), saved);
}

}  }  // namespace
