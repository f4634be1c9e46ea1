// Layers: records of written version-2 rooms, running copies, depth order,
// elements by id, tilemaps through their built-ins, saved layer records and
// instances on layers.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "drawing/tilesets.h"
#include "library/buffer.h"
#include "runner/game_loop.h"
#include "runner/room_switch.h"
#include "world/layer_handlers.h"
#include "world/layers.h"
#include "world/room_table.h"
#include "world/world_frame.h"
#include "world_fixture.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

struct SArg {
  double number = 0;
  const char* text = nullptr;
  SArg(double n) : number(n) {}  // NOLINT
  SArg(int n) : number(n) {}  // NOLINT
  SArg(const char* t) : text(t) {}  // NOLINT
};

// Calls a handler the way the interpreter does (result preset to real 0).
SValue Call(TBuiltinHandler handler, std::initializer_list<SArg> list) {
  std::vector<SValue> args(list.size());
  size_t n = 0;
  for (const SArg& a : list) {
    std::memset(&args[n], 0, sizeof(SValue));
    if (a.text) SValue_SetString(args[n], a.text);
    else SValue_SetReal(args[n], a.number);
    ++n;
  }
  SValue result{};
  SValue_SetReal(result, 0);
  handler(result, nullptr, nullptr, int(args.size()), args.data());
  for (SValue& v : args) SValue_Clear(v);
  return result;
}

double Real(TBuiltinHandler handler, std::initializer_list<SArg> list) {
  SValue v = Call(handler, list);
  double d = v.val;
  SValue_Clear(v);
  return d;
}

std::vector<int32_t> Ids(const CRoomLayer* l) {
  std::vector<int32_t> ids;
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) ids.push_back(e->id);
  return ids;
}

std::vector<int32_t> Kinds(const CRoomLayer* l) {
  std::vector<int32_t> kinds;
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) kinds.push_back(e->kind);
  return kinds;
}

std::vector<int32_t> LayerIds(const CGameRoom* room) {
  std::vector<int32_t> ids;
  for (CRoomLayer* l = room->m_pFirstLayer; l; l = l->m_pNext) ids.push_back(l->m_id);
  return ids;
}

const char* kLayeredRoom = R"(
object thing depth 5
end
room first
  instance thing 10 20 id 100001
  instance thing 30 40 id 100002
  layer Inst 40 100 instances 100001 100002
  layer Back 12 300 background 3 0x80FF0000
  layer Twin 41 100 assets
  layer_tile 1 2 7 0 0 16 16
  layer_tile 3 4 7 16 0 16 16
  layer_sprite spriteC 2 50 60
  layer_sprite spriteD 2 70 80
  layer Ground 9 200 tilemap 1 3 2 1 2 3 0x20000004 5 6
end
)";

}  // namespace

class LayerTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Layers_InitPools();
    Layer_TargetRoom = -1;
  }
};

TEST_F(LayerTest, WrittenRoomLoadsItsLayersAndTheRunningCopyReversesThem) {
  ASSERT_TRUE(Load(kLayeredRoom));
  CGameRoom* room = Room_Get(0);
  ASSERT_NE(room, nullptr);
  // Equal depths keep file order; ascending depth from the head.
  EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{40, 41, 9, 12}));

  CRoomLayer* assets = room->FindLayer(41);
  ASSERT_NE(assets, nullptr);
  // Tiles A, B then sprites C, D, each pushed at the head: D, C, B, A.
  EXPECT_EQ(Kinds(assets), (std::vector<int32_t>{LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILE,
                                                 LAYER_ELEMENT_TILE}));
  auto* d = static_cast<CLayerSpriteElement*>(assets->m_pFirst);
  EXPECT_STREQ(d->name.c_str(), "spriteD");
  EXPECT_EQ(d->x, 70);
  auto* a = static_cast<CLayerTileElement*>(assets->m_pLast);
  EXPECT_EQ(a->x, 1);
  EXPECT_EQ(a->sprite, 7);
  EXPECT_EQ(a->blend, 0xFFFFFFu);

  CRoomLayer* back = room->FindLayerByName("back");
  ASSERT_NE(back, nullptr);
  auto* bg = static_cast<CLayerBackgroundElement*>(back->m_pFirst);
  ASSERT_EQ(bg->kind, LAYER_ELEMENT_BACKGROUND);
  EXPECT_STREQ(bg->name.c_str(), "Back");
  EXPECT_EQ(bg->background->sprite, 3);
  EXPECT_EQ(bg->background->blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(bg->background->alpha, 128.0f * (1.0f / 255.0f));

  auto* map = static_cast<CLayerTilemapElement*>(room->FindLayer(9)->m_pFirst);
  ASSERT_EQ(map->kind, LAYER_ELEMENT_TILEMAP);
  EXPECT_TRUE(map->cellsShared);
  EXPECT_EQ(map->cells[3], 0x20000004u);

  const std::vector<int32_t> templateIds = Ids(assets);
  Run_StartFirstRoom();
  CGameRoom* run = Run_Room;
  ASSERT_NE(run, room);
  EXPECT_EQ(LayerIds(run), (std::vector<int32_t>{40, 41, 9, 12}));
  std::vector<int32_t> reversed(templateIds.rbegin(), templateIds.rend());
  EXPECT_EQ(Ids(run->FindLayer(41)), reversed);
  auto* copyMap = static_cast<CLayerTilemapElement*>(run->FindLayer(9)->m_pFirst);
  EXPECT_FALSE(copyMap->cellsShared);
  EXPECT_NE(copyMap->cells, map->cells);
  EXPECT_EQ(copyMap->cells[3], 0x20000004u);

  // The room's instances are bound to the file's instance layer.
  CGameInstance* first = Instance_Find(100001);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_layerId, 40);
  EXPECT_TRUE(first->m_onLayer);
  EXPECT_EQ(run->FindInstanceLayerId(100002), 40);
  EXPECT_EQ(Real(F_LayerHasInstance, {"inst", 100002}), 1);
  EXPECT_EQ(Real(F_LayerHasInstance, {"back", 100002}), -1);

  // A new layer's id is above every id of the file.
  const int32_t late = int32_t(Real(F_LayerCreate, {100, "late"}));
  EXPECT_GT(late, 41);
  EXPECT_EQ(LayerIds(run), (std::vector<int32_t>{40, 41, late, 9, 12}));
  EXPECT_EQ(Real(F_LayerBackgroundGetId, {"Back"}), bg->id);
}

TEST_F(LayerTest, ANegativeTilemapSizeFailsTheLoad) {
  EXPECT_FALSE(Load("room first\n  layer Ground 9 200 tilemap 1 -1 2\nend\n"));
}

TEST_F(LayerTest, DepthOrderWithTiesMovesAndMerges) {
  CGameRoom room;
  CRoomLayer* a = room.CreateNamedLayer(10, "a");
  CRoomLayer* b = room.CreateNamedLayer(10, "b");
  CRoomLayer* c = room.CreateNamedLayer(20, "c");
  CRoomLayer* late = room.CreateNamedLayer(10, "late");
  auto names = [&] {
    std::string s;
    for (CRoomLayer* l = room.m_pFirstLayer; l; l = l->m_pNext) s += std::string(l->m_name.c_str()) + " ";
    return s;
  };
  EXPECT_EQ(names(), "a b late c ");
  room.SetLayerDepth(c, 10, false);  // lowered: first of its depth
  EXPECT_EQ(names(), "c a b late ");
  room.SetLayerDepth(a, 15, false);
  room.SetLayerDepth(c, 15, false);  // raised: last of its depth
  EXPECT_EQ(names(), "b late a c ");

  // Raising a managed layer onto a managed one of that depth merges them.
  CRoomLayer* m1 = room.CreateLayer(30);
  CRoomLayer* m2 = room.CreateLayer(40);
  const int32_t m1Id = m1->m_id, m2Id = m2->m_id;
  auto* s1 = ElementPool_GetSprite();
  auto* s2 = ElementPool_GetSprite();
  auto* s3 = ElementPool_GetSprite();
  CRoomLayer::AddElement(&room, m1, s1, false);
  CRoomLayer::AddElement(&room, m2, s2, false);
  CRoomLayer::AddElement(&room, m2, s3, false);
  room.SetLayerDepth(m1, 40, true);
  EXPECT_EQ(room.FindLayer(m1Id), nullptr);
  CRoomLayer* merged = room.FindLayer(m2Id);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->m_count, 3);
  EXPECT_EQ(Ids(merged), (std::vector<int32_t>{s3->id, s2->id, s1->id}));
  EXPECT_EQ(s1->layer, merged);
  // Onto an unmanaged layer's depth it only moves.
  CRoomLayer* m3 = room.CreateLayer(5);
  room.SetLayerDepth(m3, 20, true);
  EXPECT_EQ(m3->m_depth, 20);
  EXPECT_EQ(room.FindLayer(m3->m_id), m3);
  (void)b;
  (void)late;
}

TEST_F(LayerTest, LayerNamesAreOwnCopiesAndManagedLayersHaveNone) {
  ASSERT_TRUE(Load("room first\nend\n"));
  Run_StartFirstRoom();
  char text[] = "Sky";
  CRoomLayer* unnamed = Run_Room->CreateNamedLayer(1, nullptr);
  CRoomLayer* empty = Run_Room->CreateNamedLayer(2, "");
  CRoomLayer* sky = Run_Room->CreateNamedLayer(3, text);
  CRoomLayer* managed = Run_Room->CreateLayer(4);
  text[0] = 'X';
  const struct {
    CRoomLayer* layer;
    const char* name;
  } cases[] = {{unnamed, ""}, {empty, ""}, {sky, "Sky"}, {managed, ""}};
  for (const auto& c : cases) {
    SValue v = Call(F_LayerGetName, {c.layer->m_id});
    ASSERT_EQ(SValue_Kind(v), uint32_t(VALUE_STRING)) << c.layer->m_id;
    EXPECT_STREQ(v.pRefString->m_pString, c.name) << c.layer->m_id;
    SValue_Clear(v);
  }
  EXPECT_EQ(Real(F_LayerGetName, {99999}), -1);
  EXPECT_EQ(Run_Room->FindLayerByName("sKY"), sky);
  // An empty name is a name, found by the empty text; no name is found by none.
  EXPECT_EQ(Run_Room->FindLayerByName(""), empty);
  EXPECT_EQ(Run_Room->FindLayerByName("Xky"), nullptr);
  // A layer going back to its pool loses its name.
  const int32_t skyId = sky->m_id;
  Run_Room->DestroyLayer(skyId);
  EXPECT_EQ(Run_Room->FindLayerByName("Sky"), nullptr);
  EXPECT_FALSE(Run_Room->CreateNamedLayer(3, nullptr)->HasName());
}

TEST_F(LayerTest, ElementsAreMadeChangedAndDestroyedById) {
  ASSERT_TRUE(Load("room first\nend\n"));
  Run_StartFirstRoom();
  const double layer = Real(F_LayerCreate, {0, "things"});
  const double sprite = Real(F_LayerSpriteCreate, {layer, 4, 5, 6});
  const double bg = Real(F_LayerBackgroundCreate, {layer, 2});
  const double tile = Real(F_LayerTileCreate, {layer, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Real(F_LayerGetElementType, {sprite}), LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(Real(F_LayerGetElementLayer, {tile}), layer);
  EXPECT_EQ(Real(F_LayerSpriteGetX, {sprite}), 4);
  Real(F_LayerSpriteX, {sprite, 9});
  EXPECT_EQ(Real(F_LayerSpriteGetX, {sprite}), 9);
  EXPECT_EQ(Real(F_LayerSpriteGetBlend, {sprite}), 4294967295.0);
  EXPECT_EQ(Real(F_LayerBackgroundGetBlend, {bg}), -1);
  // A getter of another family leaves its default.
  EXPECT_EQ(Real(F_LayerSpriteGetXScale, {bg}), 1);
  EXPECT_EQ(Real(F_LayerTileExists, {sprite}), 1);
  EXPECT_EQ(Real(F_LayerTileExists, {layer, sprite}), 0);
  EXPECT_EQ(Real(F_LayerTileExists, {layer, tile}), 1);
  SValue region = Call(F_LayerTileGetRegion, {tile});
  ASSERT_EQ(SValue_Kind(region), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(region.pRefArray->rows[0].items[3].val, 7);
  SValue_Clear(region);
  // Background lookup by the layer's name finds none made at run time.
  EXPECT_EQ(Real(F_LayerBackgroundGetId, {layer}), -1);

  Real(F_LayerSpriteDestroy, {sprite});
  EXPECT_EQ(Real(F_LayerSpriteExists, {layer, sprite}), 0);
  EXPECT_EQ(Real(F_LayerGetElementType, {sprite}), -1);
  // Ids are never reused.
  const double again = Real(F_LayerSpriteCreate, {layer, 0, 0, 1});
  EXPECT_GT(again, tile);
  // Wrong counts report and give the default.
  EXPECT_EQ(Real(F_LayerGetX, {layer, 1}), 0);
  EXPECT_EQ(Real(F_LayerExists, {}), 0);
}

TEST_F(LayerTest, TilemapCellsAndPixelsWithFlagsAndMasks) {
  // Tile sets: 16 x 8 tiles, ten of them; one of zero-sized tiles.
  ASSERT_TRUE(Load("background b0\nbackground tiles tile 16 8 tiles 10\nbackground flat tiles 4\n"
                   "room first\nend\n"));
  Run_StartFirstRoom();
  const double layer = Real(F_LayerCreate, {0});
  const double map = Real(F_LayerTilemapCreate, {layer, 100, 50, 1, 4, 3});
  EXPECT_EQ(Real(F_TilemapGetWidth, {map}), 4);
  const double flippedThree = Real(F_TileSetIndex, {Real(F_TileSetFlip, {0, 1}), 3});
  EXPECT_EQ(flippedThree, double(0x20000003));
  EXPECT_EQ(Real(F_TileGetIndex, {flippedThree}), 3);
  EXPECT_EQ(Real(F_TileGetFlip, {flippedThree}), 1);
  EXPECT_EQ(Real(F_TileSetIndex, {0, 0x80000}), double(0x80000));
  EXPECT_EQ(Real(F_TileGetIndex, {0x80000}), 0);
  EXPECT_EQ(Real(F_TileSetRotate, {0, 1}), double(0x40000000));
  EXPECT_EQ(Real(F_TileSetMirror, {-1, 0}), double(int32_t(0xEFFFFFFF)));

  // Cells: in range, outside, index past the tile set.
  SValue ok = Call(F_TilemapSet, {map, flippedThree, 3, 2});
  EXPECT_EQ(SValue_Kind(ok), uint32_t(VALUE_BOOL));
  EXPECT_EQ(ok.val, 1);
  EXPECT_EQ(Real(F_TilemapSet, {map, 1, 4, 0}), 0);
  EXPECT_EQ(Real(F_TilemapSet, {map, 10, 0, 0}), 0);
  EXPECT_EQ(Real(F_TilemapGet, {map, 3, 2}), double(0x20000003));
  EXPECT_EQ(Real(F_TilemapGet, {map, -1, 0}), -1);
  // Masks: index 12 passes once the global mask drops bit 3.
  EXPECT_EQ(Real(F_TilemapSet, {map, 12, 0, 0}), 0);
  Real(F_TilemapSetGlobalMask, {0x7FFF7});
  EXPECT_EQ(Real(F_TilemapSet, {map, 12, 0, 0}), 1);
  EXPECT_EQ(Real(F_TilemapGet, {map, 0, 0}), 12);
  Tilemap_GlobalMask = TILE_DEFAULT_MASK;
  // A word with bit 31 reads back above 2^31.
  Call(F_TilemapClear, {map, -2147483647.0 - 1});
  EXPECT_EQ(Real(F_TilemapGet, {map, 1, 1}), 2147483648.0);
  Call(F_TilemapClear, {map, 0});

  // Pixels: 4 x 16 wide, 3 x 8 high from (100, 50); just inside the right edge.
  EXPECT_EQ(Real(F_TilemapSetAtPixel, {map, 5, 163.9, 50}), 1);
  EXPECT_EQ(Real(F_TilemapGet, {map, 3, 0}), 5);
  EXPECT_EQ(Real(F_TilemapGet, {map, 0, 1}), 0);
  EXPECT_EQ(Real(F_TilemapGetAtPixel, {map, 164, 50}), -1);
  EXPECT_EQ(Real(F_TilemapGetCellXAtPixel, {map, 120, 70}), 1);
  EXPECT_EQ(Real(F_TilemapGetCellYAtPixel, {map, 120, 70}), 2);
  // Moving the layer moves the cell under a pixel.
  Real(F_LayerX, {layer, 32});
  EXPECT_EQ(Real(F_TilemapGetAtPixel, {map, 195, 50}), 5);
  // Without a tile set any word is stored; pixel access needs one.
  Real(F_TilemapTileset, {map, 9});
  EXPECT_EQ(Real(F_TilemapSet, {map, 500, 0, 0}), 1);
  EXPECT_EQ(Real(F_TilemapGetAtPixel, {map, 140, 50}), -1);
  // A tile set of zero-sized tiles holds no pixel (and divides by nothing).
  Real(F_TilemapTileset, {map, 2});
  EXPECT_EQ(Real(F_TilemapGetAtPixel, {map, 132, 50}), -1);
  // Negative sizes make no tilemap.
  EXPECT_EQ(Real(F_LayerTilemapCreate, {layer, 0, 0, 1, -1, 3}), -1);
}

TEST_F(LayerTest, SavedLayerRecordsRoundTripByteForByte) {
  ASSERT_TRUE(Load(kLayeredRoom));
  Run_StartFirstRoom();
  CGameRoom* run = Run_Room;
  CRoomLayer* assets = run->FindLayer(41);
  const double map = Real(F_LayerTilemapCreate, {41, 1.5, 2.5, 2, 2, 2});
  Real(F_TilemapSet, {map, 7, 1, 1});
  Real(F_TilemapSetMask, {map, 0xFF});
  Real(F_LayerBackgroundCreate, {41, 4});
  Real(F_LayerScriptBegin, {41, 3});

  CBuffer first;
  CRoomLayer::Serialise(assets, &first);
  CRoomLayer::Serialise(run->FindLayer(9), &first);
  CGameRoom other;
  first.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(CRoomLayer::Deserialise(&other, &first));
  ASSERT_TRUE(CRoomLayer::Deserialise(&other, &first));
  CRoomLayer* back = other.FindLayer(41);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_beginScript, 3);
  // Tiles first from the head, then sprites, tilemaps and backgrounds, each
  // group reversed.
  EXPECT_EQ(Kinds(back), (std::vector<int32_t>{LAYER_ELEMENT_TILE, LAYER_ELEMENT_TILE, LAYER_ELEMENT_SPRITE,
                                               LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILEMAP,
                                               LAYER_ELEMENT_BACKGROUND}));
  // Element ids are new.
  for (CLayerElement* e = back->m_pFirst; e; e = e->next) EXPECT_EQ(run->FindElement(e->id), nullptr);

  // Written again in the reverse group order it reads back to the same bytes.
  CBuffer second;
  CGameRoom third;
  CRoomLayer::Serialise(back, &second);
  second.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(CRoomLayer::Deserialise(&third, &second));
  CBuffer last;
  CRoomLayer::Serialise(third.FindLayer(41), &last);
  CBuffer once;
  CRoomLayer::Serialise(assets, &once);
  ASSERT_EQ(last.m_UsedSize, once.m_UsedSize);
  EXPECT_EQ(std::memcmp(last.m_pData, once.m_pData, size_t(once.m_UsedSize)), 0);

  // A record cut short, or a tilemap larger than its bytes, is refused.
  for (int32_t cut : {10, once.m_UsedSize - 3}) {
    CBuffer shortened;
    shortened.WriteBytes(once.m_pData, 1, cut);
    shortened.Seek(BUFFER_SEEK_START, 0);
    CGameRoom damaged;
    EXPECT_FALSE(CRoomLayer::Deserialise(&damaged, &shortened)) << cut;
  }
}

// A saved tilemap whose width times height passes any byte count (here
// past what a 64-bit count of bytes holds) is refused before anything is made.
TEST_F(LayerTest, SavedTilemapOfOverflowingSizeIsRefused) {
  ASSERT_TRUE(Load(kLayeredRoom));
  Run_StartFirstRoom();
  Real(F_LayerTilemapCreate, {41, 0, 0, 2, 3, 5});
  CBuffer saved;
  CRoomLayer::Serialise(Run_Room->FindLayer(41), &saved);
  const int32_t size[2] = {3, 5};
  auto* data = saved.m_pData;
  auto* at = std::search(data, data + saved.m_UsedSize, reinterpret_cast<const uint8_t*>(size),
                         reinterpret_cast<const uint8_t*>(size) + sizeof(size));
  ASSERT_NE(at, data + saved.m_UsedSize);
  const int32_t huge[2] = {INT32_MAX, INT32_MAX};
  std::memcpy(at, huge, sizeof(huge));
  saved.Seek(BUFFER_SEEK_START, 0);
  CGameRoom other;
  EXPECT_FALSE(CRoomLayer::Deserialise(&other, &saved));
}

TEST_F(LayerTest, InstancesMoveBetweenLayersAndFollowTheirDepth) {
  ASSERT_TRUE(Load("object thing depth 7\nend\nroom first\n  layer Seven 3 7 instances\nend\n"));
  Run_StartFirstRoom();
  CGameRoom* run = Run_Room;
  CGameInstance* i = Make("thing");
  // Only an unmanaged layer of depth 7: a new managed one after it.
  ASSERT_TRUE(i->m_onLayer);
  CRoomLayer* managed = run->FindLayer(i->m_layerId);
  ASSERT_NE(managed, nullptr);
  EXPECT_TRUE(managed->m_managed);
  EXPECT_EQ(run->m_pFirstLayer->m_id, 3);
  EXPECT_EQ(run->m_pFirstLayer->m_pNext, managed);

  // Moved onto a layer it takes that layer's depth; the emptied managed layer goes.
  const int32_t managedId = managed->m_id;
  Real(F_LayerCreate, {-20, "top"});
  Real(F_LayerAddInstance, {"top", i->m_id});
  EXPECT_EQ(i->m_depth, -20);
  EXPECT_EQ(run->FindLayer(managedId), nullptr);
  EXPECT_EQ(Real(F_LayerHasInstance, {"top", i->m_id}), 1);
  // Adding it where its element is bound already changes nothing.
  run->AddInstanceToLayerPtr(run->FindLayer(3), i);
  EXPECT_EQ(Real(F_LayerHasInstance, {"top", i->m_id}), 1);

  // A depth change on an unmanaged layer moves it to a managed layer.
  i->m_depth = 4.7f;
  run->UpdateInstanceDepth(i);
  CRoomLayer* four = run->FindLayer(i->m_layerId);
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(four->m_managed);
  EXPECT_EQ(four->m_depth, 4);
  // Alone on a managed layer: the whole layer follows.
  const int32_t fourId = four->m_id;
  i->m_depth = 9;
  run->UpdateInstanceDepth(i);
  EXPECT_EQ(i->m_layerId, fourId);
  EXPECT_EQ(four->m_depth, 9);

  // Deactivated elements go behind the others; activation brings them back.
  CGameInstance* j = Make("thing");
  Real(F_LayerAddInstance, {double(fourId), j->m_id});
  Real(F_LayerSpriteCreate, {double(fourId), 0, 0, 1});
  ASSERT_EQ(four->m_count, 3);
  j->SetDeactivated(true);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(four->m_pLast)->instance, j);
  Real(F_InstanceActivateLayer, {double(fourId)});
  EXPECT_FALSE(j->m_deactivated);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(four->m_pFirst)->instance, j);
  PendingActivationList.clear();

  // layer_add_instance naming the managed layer that holds only that instance.
  CRoomLayer* solo = run->CreateLayer(50);
  const int32_t soloId = solo->m_id;
  CGameInstance* k = Make("thing");
  Real(F_LayerAddInstance, {double(soloId), k->m_id});
  Real(F_LayerAddInstance, {double(soloId), k->m_id});
  ASSERT_TRUE(k->m_onLayer);
  EXPECT_EQ(run->FindLayer(k->m_layerId)->m_depth, 50);

  // Destroying a layer destroys its instances.
  Real(F_LayerDestroy, {double(fourId)});
  EXPECT_TRUE(i->m_marked);
  EXPECT_TRUE(j->m_marked);
  EXPECT_FALSE(k->m_marked);
  run->RemoveMarkedInstances();
  EXPECT_EQ(Instance_Find(k->m_id), k);
}

TEST_F(LayerTest, LayerListsSkipManagedLayersAndInstancesGoWithTheirLayer) {
  ASSERT_TRUE(Load("object thing depth 30\nend\nroom first\n  layer Named 4 30 instances\nend\n"));
  Run_StartFirstRoom();
  CGameInstance* i = Make("thing");  // onto a managed layer of depth 30
  SValue at = Call(F_LayerGetIdAtDepth, {30});
  ASSERT_EQ(SValue_Kind(at), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(at.pRefArray->rows[0].length, 1);
  EXPECT_EQ(at.pRefArray->rows[0].items[0].val, 4);
  SValue_Clear(at);
  SValue none = Call(F_LayerGetIdAtDepth, {31});
  EXPECT_EQ(none.pRefArray->rows[0].items[0].val, -1);
  SValue_Clear(none);
  SValue all = Call(F_LayerGetAll, {});
  EXPECT_EQ(all.pRefArray->rows[0].length, 1);
  SValue_Clear(all);
  // The instance variable hides managed layers.
  EXPECT_NE(i->m_layerId, 4);
  EXPECT_EQ(Real(F_LayerGetElementType, {double(Run_Room->m_instanceElementMap.Find(i->m_id)->id)}),
            LAYER_ELEMENT_INSTANCE);

  Real(F_LayerAddInstance, {"named", i->m_id});
  Real(F_LayerDestroyInstances, {"named"});
  EXPECT_TRUE(i->m_marked);
  EXPECT_EQ(Real(F_LayerExists, {"named"}), 1);
  EXPECT_EQ(Real(F_LayerHasInstance, {"named", i->m_id}), -1);
}

TEST_F(LayerTest, AnimationMovesLayersWrapsImagesAndStepsTilemapFrames) {
  // Tile set 1 shows a tile frame for two game frames at 30 fps; tile set 2
  // has no frame length, so its frame stays where it is.
  ASSERT_TRUE(Load("sprite three frames 3\nbackground b0\n"
                   "background animated tile 16 16 tiles 4 frames 4 frame_time 66666\n"
                   "background still tile 16 16 tiles 4 frames 4\nroom first\nend\n"));
  Run_StartFirstRoom();
  const CFrameTimer savedTimer = Run_FrameTimer;
  Run_FrameTimer.Init(30.0);

  const double layer = Real(F_LayerCreate, {0, "moving"});
  Real(F_LayerHSpeed, {layer, 2});
  Real(F_LayerVSpeed, {layer, -1});
  const double sprite = Real(F_LayerSpriteCreate, {layer, 0, 0, 0});
  const double tiles = Real(F_LayerTilemapCreate, {layer, 0, 0, 1, 2, 2});
  const double frozen = Real(F_LayerTilemapCreate, {layer, 0, 0, 2, 2, 2});
  auto* spriteElement = static_cast<CLayerSpriteElement*>(Run_Room->FindElement(int32_t(sprite)));
  ASSERT_NE(spriteElement, nullptr);
  spriteElement->speedType = 1;  // frames per game frame
  spriteElement->imageSpeed = 2;

  const float images[] = {2, 1, 0};
  const float frames[] = {0.5f, 1.0f, 1.5f};
  for (int step = 0; step < 3; ++step) {
    Room_UpdateLayerAnimation(Run_Room);
    EXPECT_FLOAT_EQ(spriteElement->imageIndex, images[step]) << step;
    EXPECT_NEAR(Real(F_TilemapGetFrame, {tiles}), frames[step], 1e-4) << step;
    EXPECT_EQ(Real(F_TilemapGetFrame, {frozen}), 0) << step;
  }
  EXPECT_EQ(Real(F_LayerGetX, {layer}), 6);
  EXPECT_EQ(Real(F_LayerGetY, {layer}), -3);
  for (int step = 3; step < 9; ++step) Room_UpdateLayerAnimation(Run_Room);
  EXPECT_NEAR(Real(F_TilemapGetFrame, {tiles}), 0.5, 1e-4);  // 4.5 wraps against four frames
  Run_FrameTimer = savedTimer;
}

namespace {
int32_t InstanceElements(const CRoomLayer* layer) {
  int32_t n = 0;
  for (CLayerElement* e = layer->m_pFirst; e; e = e->next) n += e->kind == LAYER_ELEMENT_INSTANCE;
  return n;
}
}  // namespace

TEST_F(LayerTest, InstanceElementCountsFollowTheElementsAndLayersOfInstancesStillMove) {
  ASSERT_TRUE(Load("sprite three frames 3\nobject thing depth 7\nend\nobject other depth 9\nend\nroom first\nend\n"));
  Run_StartFirstRoom();
  CGameRoom* run = Run_Room;
  const double mixed = Real(F_LayerCreate, {0, "mixed"});
  CRoomLayer* layer = run->FindLayer(int32_t(mixed));
  ASSERT_NE(layer, nullptr);
  CGameInstance* a = Make("thing");
  CGameInstance* b = Make("thing");
  Real(F_LayerAddInstance, {mixed, a->m_id});
  Real(F_LayerAddInstance, {mixed, b->m_id});
  const double sprite = Real(F_LayerSpriteCreate, {mixed, 0, 0, 0});
  auto* spriteElement = static_cast<CLayerSpriteElement*>(run->FindElement(int32_t(sprite)));
  ASSERT_NE(spriteElement, nullptr);
  spriteElement->speedType = 1;
  spriteElement->imageSpeed = 1;
  Real(F_LayerHSpeed, {mixed, 3});
  EXPECT_EQ(layer->m_count, 3);
  EXPECT_EQ(layer->m_instanceCount, 2);
  Room_UpdateLayerAnimation(run);
  EXPECT_FLOAT_EQ(spriteElement->imageIndex, 1);

  // Instances alone: the layer still moves by its speed.
  Real(F_LayerSpriteDestroy, {sprite});
  EXPECT_EQ(layer->m_count, 2);
  EXPECT_EQ(layer->m_instanceCount, 2);
  Room_UpdateLayerAnimation(run);
  EXPECT_EQ(Real(F_LayerGetX, {mixed}), 6);

  // Moves between layers, deactivation and a managed layer merging into
  // another keep every count equal to the instance elements it holds.
  CGameInstance* c = Make("other");
  a->m_depth = 9;
  run->UpdateInstanceDepth(a);
  b->SetDeactivated(true);
  CGameInstance* d = Make("thing");
  d->m_depth = 9;
  run->UpdateInstanceDepth(d);
  for (CRoomLayer* l = run->m_pFirstLayer; l; l = l->m_pNext)
    EXPECT_EQ(l->m_instanceCount, InstanceElements(l)) << l->m_id;
  EXPECT_EQ(run->FindLayer(c->m_layerId), run->FindLayer(d->m_layerId));
  EXPECT_EQ(layer->m_instanceCount, 1);
}

}  }  // namespace
