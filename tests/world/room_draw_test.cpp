// What one view of a room draws, in order, recorded through the instances'
// draw events and the room draw's item hooks: background slots, instances,
// legacy tiles and particle systems merged by depth, foreground slots; a
// layer's begin and end scripts around its elements and the draw passes; the
// GUI transform; views following their targets; running copies' cameras.
#include <string>
#include <vector>

#include "interpreter/scripts.h"
#include "rendering/cameras.h"
#include "rendering/graphics_device.h"
#include "rendering/window_mapping.h"
#include "world/layers.h"
#include "world/room_draw.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Notes of the hooks: 100 + the tile's source left (the room gives tiles
// their own ids), 200 + particle depth, 300 + the slot's x.
void NoteTile(const RoomTile& t) { WorldNotes.push_back({100 + t.left, 0, 0, 0, 0, -1}); }
void NoteBackground(const RoomBackground& b, const float*) { WorldNotes.push_back({300 + int(b.x), 0, 0, 0, 0, -1}); }
std::vector<float> ParticleDepths;  // deepest first
// Takes the front entry, so a test must list ParticleDepths from deepest to shallowest. With no
// particles it returns -1e9, which is under the -1e8 at which the merge counts depths as none.
float MaxParticles() { return ParticleDepths.empty() ? -1e9f : ParticleDepths.front(); }
// Steps the merge down to the next depth strictly below the given one, so equal depths are visited
// once. For {20, 5, -3}, a depth of 20 gives 5, then -3, then -1e9 to end the walk.
float NextParticles(float depth) {
  for (float d : ParticleDepths)
    if (d < depth) return d;
  return -1e9f;
}
void NoteParticles(float depth) { WorldNotes.push_back({200 + int(depth), 0, 0, 0, 0, -1}); }

// Builds a script that pushes n, converts it to a variable value, passes it to test_note as the
// single argument and discards the result, so that each run leaves one note of n.
std::string NoteScript(const std::string& name, int n) {
  return "script " + name + "\n  push.i " + std::to_string(n) + "\n  conv.i.v\n  call.i test_note 1\n  popz.v\nend\n";
}

// Each source of notes has its own number: 1 for low, 3 for high, 50 and 51 for the layer scripts.
// The 9 of hidden appears in no expected order, so drawing an invisible instance fails a test. The
// single background bg has index 0.
const std::string kGame = "major 1\nbackground bg size 16 16\n"
                          "object low depth 0\n" + NoteEvent("draw", 1) + "end\n"
                          "object high depth 10\n" + NoteEvent("draw", 3) + "end\n"
                          "object hidden depth 5 visible 0\n" + NoteEvent("draw", 9) + "end\n" +
                          NoteScript("layer_begin", 50) + NoteScript("layer_end", 51);

struct RoomDrawTest : WorldTest {
  void SetUp() override {
    // Built-ins a fixture before left registered would hide test_note.
    Code_Function_Free();
    WorldTest::SetUp();
    ParticleDepths.clear();
    SRoomDrawItems items;
    items.tile = NoteTile;
    items.background = NoteBackground;
    items.particleMaxDepth = MaxParticles;
    items.particleNextDepth = NextParticles;
    items.particlesAtDepth = NoteParticles;
    // The hooks stay installed until replaced, which is why TearDown sets an empty set again:
    // later fixtures would otherwise draw into these note functions.
    Room_SetDrawItems(items);
  }
  void TearDown() override {
    Room_SetDrawItems({});
    // Pairs with the Layer_CreateScriptInstance of the layer test. It stands here so that it also
    // runs when a failed ASSERT leaves that test early.
    Layer_DeleteScriptInstance();
    Window_ResetPorts();
    WorldTest::TearDown();
  }
  static std::vector<int> Notes() {
    std::vector<int> n;
    for (const SNote& note : WorldNotes) n.push_back(note.n);
    return n;
  }
  // The id goes into left because NoteTile reads it from there. AddTile replaces a tile's own id,
  // so that one could not be predicted in the expected orders.
  static RoomTile Tile(int id, float depth, float x = 0, bool visible = true) {
    RoomTile t;
    t.left = id, t.depth = depth, t.x = x, t.width = t.height = 16, t.background = 0, t.visible = visible;
    return t;
  }
  const float view[4] = {0, 0, 640, 480};
};

TEST_F(RoomDrawTest, TheLegacyOrderMergesInstancesTilesAndParticlesByDepth) {
  ASSERT_TRUE(Load(kGame));
  struct Case {
    const char* what;
    std::vector<RoomTile> tiles;
    std::vector<float> particles;
    std::vector<int> order;
  };
  // Order at equal depth is instance, particles, tile: high at 10 notes 3, then at depth 0 come
  // low (1), particles (200 + 0) and the tile (100 + 7). In the merge without tiles, depths 20,
  // 10, 5, 0, -3 give 220, 3, 205, 1, 197.
  const Case cases[] = {
      {"at one depth: instance, particles, tile", {Tile(7, 0)}, {0}, {3, 1, 200, 107}},
      {"a tile at 10.5 comes before an instance at 10", {Tile(8, 10.5f), Tile(7, 0)}, {}, {108, 3, 1, 107}},
      {"tiles out of the view or invisible are left out", {Tile(7, 0, 5000), Tile(5, 0, 0, false), Tile(6, 0)}, {}, {3, 1, 106}},
      {"without tiles particles still merge", {}, {20, 5, -3}, {220, 3, 205, 1, 197}},
      {"instances alone", {}, {}, {3, 1}},
      {"particles at -1e8 or below count as none", {}, {4, -1e8f}, {3, 204, 1}},
  };
  for (const Case& c : cases) {
    // All cases share the running room, so the tiles of the case before must go first, and its
    // instances are deleted at the end of the loop. Leftovers of either would add notes to the
    // next order.
    CGameRoom* room = Room_Running();
    while (room->TileCount() > 0) room->DeleteTileAt(0);
    for (const RoomTile& t : c.tiles) room->AddTile(t);
    // Sorting puts deeper tiles first and keeps the order of equal ones, which the merge by depth
    // relies on.
    room->SortTiles();
    ParticleDepths = c.particles;
    Make("low");
    Make("high");
    Make("hidden");
    WorldNotes.clear();
    Room_DrawViewContents(room, view);
    EXPECT_EQ(Notes(), c.order) << c.what;
    room->DeleteActiveInstances();
  }
}

// The foreground flag decides the place, not the slot number: slot 0 is drawn last as 301 and slot
// 2 first as 302. Slot 1 is visible but would note 307 only if its index named a background.
TEST_F(RoomDrawTest, BackgroundSlotsComeFirstAndForegroundSlotsLast) {
  ASSERT_TRUE(Load(kGame));
  CGameRoom* room = Room_Running();
  RoomBackground& back = room->m_backgrounds[2];
  back.visible = 1, back.index = 0, back.x = 2;
  RoomBackground& front = room->m_backgrounds[0];
  front.visible = 1, front.foreground = 1, front.index = 0, front.x = 1;
  RoomBackground& missing = room->m_backgrounds[1];
  missing.visible = 1, missing.index = 5, missing.x = 7;  // names no background
  Make("low");
  Room_DrawViewContents(room, view);
  EXPECT_EQ(Notes(), (std::vector<int>{302, 1, 301}));
}

TEST_F(RoomDrawTest, LayerScriptsRunAroundTheLayerInEveryPassWithTheLayerAsTheEvent) {
  ASSERT_TRUE(Load(kGame));
  ASSERT_TRUE(Script_Prepare());
  CGameRoom* room = Room_Running();
  CGameInstance* low = Make("low");
  CRoomLayer* layer = room->CreateNamedLayer(0, "things");
  // The layer needs an element so that the walk shows the scripts around it: 50, 1, 51. In the two
  // other passes low has no event to run, yet the scripts still run as the pair 50, 51.
  room->AddInstanceToLayerPtr(layer, low);
  layer->m_beginScript = Script_Find("layer_begin");
  layer->m_endScript = Script_Find("layer_end");
  Layer_NoteFields(layer);  // as the built-ins that set them do
  Layer_CreateScriptInstance();
  Room_DrawViewContents(room, view);
  // The draw-begin pass, the layer walk, the draw-end pass.
  EXPECT_EQ(Notes(), (std::vector<int>{50, 51, 50, 1, 51, 50, 51}));
  std::vector<int> numbers;
  for (const SNote& n : WorldNotes) {
    // Skips the note of low's own draw event, which does not run with the layer as its object. The
    // six script notes remain, two for each pass.
    if (n.n == 1) continue;
    EXPECT_EQ(n.object, layer->m_id);
    EXPECT_EQ(n.type, EVENT_DRAW);
    numbers.push_back(n.number);
  }
  // The scripts see the event number of the pass they run in: 72 in draw-begin, 0 in the layer
  // walk, 73 in draw-end.
  EXPECT_EQ(numbers, (std::vector<int>{72, 72, 0, 0, 73, 73}));
}

TEST_F(RoomDrawTest, ViewsFollowTheirTargetsAndStayInTheRoom) {
  ASSERT_TRUE(Load(kGame));
  CGameRoom* room = Room_Running();
  room->m_width = 300, room->m_height = 200;
  room->m_viewsEnabled = 1;
  struct Case {
    const char* what;
    float w, h;
    int32_t border, speed;
    float x, y;  // the target's position
    float xview, yview;
  };
  // A speed of -1 sets no limit. In the first case the view ends at room size less view size, 300
  // - 400 and 200 - 300, both -100. In the second, 150 - 50 = 100 and 120 - 50 = 70. In the third,
  // the target at 250 with border 10 asks for 250 + 10 - 100 = 160, but one update moves the view
  // only 4 from 0.
  const Case cases[] = {
      {"a view larger than the room ends negative", 400, 300, 32, -1, 150, 100, -100, -100},
      {"a border of half the view centres the target", 100, 100, 50, -1, 150, 120, 100, 70},
      {"the speed limits the move", 100, 100, 10, 4, 250, 150, 4, 4},
  };
  for (const Case& c : cases) {
    CGameInstance* target = Make("low", c.x, c.y);
    RoomView& v = room->m_views[0];
    // Each case starts from a fresh view. The speed case depends on it, since its result of 4 is
    // counted from a start at 0.
    v = RoomView{};
    v.visible = 1, v.wview = c.w, v.hview = c.h, v.hborder = v.vborder = c.border;
    v.hspeed = v.vspeed = c.speed, v.object = Object_Find("low");
    Room_UpdateViews(room);
    EXPECT_FLOAT_EQ(v.xview, c.xview) << c.what;
    EXPECT_FLOAT_EQ(v.yview, c.yview) << c.what;
    // The view finds its target by object, so an instance of low left from one case could be
    // followed in the next.
    room->DeleteInstance(target);
  }
}

TEST_F(RoomDrawTest, TheGUITransform) {
  ASSERT_TRUE(Load(kGame));
  // The device is shared by the whole program, so it is copied here and put back at the end. The
  // checks between are EXPECTs, which let the test run on to that line after a failure.
  const SGraphicsDevice saved = GraphicsDevice;
  GraphicsDevice.deviceWidth = 640, GraphicsDevice.deviceHeight = 480;
  GraphicsDevice.displayWidth = 640, GraphicsDevice.displayHeight = 480;
  struct Case {
    const char* what;
    int32_t w, h;
    bool maximise;
    float sx, sy, ox, oy;
    std::vector<float> area;
  };
  // The scale is the window's size over the GUI's: 640 / 320 = 2 and 640 / 1280 = 0.5. A size of
  // -1 takes the window's own, so the height in the third case stays 480 at scale 1. Maximising
  // works the other way, from scale to area: 640 / 2 = 320. The offsets are minus half the window
  // in each case.
  const Case cases[] = {
      {"the window's size: scales 1", -1, -1, false, 1, 1, -320, -240, {0, 0, 640, 480}},
      {"half the window: scales 2", 320, 240, false, 2, 2, -320, -240, {0, 0, 320, 240}},
      {"only a width", 1280, -1, false, 0.5f, 1, -320, -240, {0, 0, 1280, 480}},
      {"maximised at scale 2, no offsets", 0, 0, true, 2, 2, -320, -240, {0, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    if (c.maximise) Room_SetGUIMaximise(2, 2, 2147483648.0f, 2147483648.0f);
    else Room_SetGUISize(c.w, c.h);
    float sx = 0, sy = 0, ox = 0, oy = 0, area[4];
    Room_GetGUITransform(&sx, &sy, &ox, &oy, area);
    // Exact comparison works because these scales and offsets are all exactly representable as
    // floats.
    EXPECT_EQ((std::vector<float>{sx, sy, ox, oy}), (std::vector<float>{c.sx, c.sy, c.ox, c.oy})) << c.what;
    EXPECT_EQ(std::vector<float>(area, area + 4), c.area) << c.what;
  }
  Room_SetGUISize(-1, 100);
  EXPECT_EQ(Room_GetGUIWidth(), 640);
  EXPECT_EQ(Room_GetGUIHeight(), 100);
  Room_ResetDrawState();
  GraphicsDevice = saved;
}

TEST_F(RoomDrawTest, RunningCopiesDrawThroughCamerasOfTheirOwn) {
  ASSERT_TRUE(Load(kGame));
  Run_Version2 = true;
  // Starts from no cameras, so the counts of 2 and 1 below cover just the source and its clone.
  CCameraManager::Get()->Clear();
  CGameRoom templateRoom;
  CCamera* source = CCameraManager::Get()->CreateFromView(10, 20, 300, 200, 4, 5, 6, 7, 3);
  templateRoom.m_views[0].camera = source->m_id;
  templateRoom.m_views[1].camera = 99;  // names no camera
  {
    // The inner scope ends the copy's life before the last count, which shows that its destruction
    // removes the clone.
    CGameRoom copy;
    copy.CopyFrom(&templateRoom, false);
    const int32_t id = copy.m_views[0].camera;
    EXPECT_NE(id, source->m_id);
    const CCamera* clone = CCameraManager::Get()->FindCamera(id);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ((std::vector<float>{clone->m_viewX, clone->m_viewY, clone->m_viewWidth, clone->m_speedY}),
              (std::vector<float>{10, 20, 300, 5}));
    EXPECT_EQ(clone->m_target, 3);
    // A view whose camera id finds nothing gets -1 in the copy instead of keeping the stale 99.
    EXPECT_EQ(copy.m_views[1].camera, -1);
    EXPECT_EQ(CCameraManager::Get()->Count(), 2);
  }
  // The copy's clone goes with it; the template keeps its own.
  EXPECT_EQ(CCameraManager::Get()->Count(), 1);
  EXPECT_NE(CCameraManager::Get()->FindCamera(source->m_id), nullptr);
  // The template outlives the Clear below, so its view first lets go of the camera; its
  // destruction then has no id to look up.
  templateRoom.m_views[0].camera = -1;
  CCameraManager::Get()->Clear();
  Run_Version2 = false;
}

// Which types have a draw-begin event is asked again after the parent links
// change: a type without one of its own runs its parent's once it has the
// parent, for every instance of a run of the same type, and stops when it
// loses the parent.
TEST_F(RoomDrawTest, ADrawEventComesAndGoesWithAParent) {
  ASSERT_TRUE(Load("major 1\nobject plain depth 0\nend\nobject painter depth 0\n" + NoteEvent("8 72", 4) +
                   "end\nobject child depth 0\nend\n"));
  CGameRoom* room = Room_Running();
  CGameObject* plain = Object_Get(Object_Find("plain"));
  const int32_t painter = Object_Find("painter");
  // The parent's index and pointer must change together, and Object_EventsChanged must follow
  // them, or the draw would go on using its earlier answer about which types have the event.
  const auto setParent = [&](int32_t parent) {
    plain->m_parentIndex = parent;
    plain->m_pParent = Object_Get(parent);
    Object_EventsChanged();
  };
  Make("plain");
  Make("plain");
  // Despite its name, child has no parent in any step, so it adds no notes. With no instance of
  // painter either, the two 4s can come only from the two instances of plain.
  Make("child");
  struct Step {
    const char* what;
    int32_t parent;
    std::vector<int> notes;
  };
  const Step steps[] = {
      {"no type draws", -1, {}},
      {"plain draws through its parent", painter, {4, 4}},
      {"and no more without it", -1, {}},
  };
  for (const Step& step : steps) {
    setParent(step.parent);
    WorldNotes.clear();
    Room_DrawViewContents(room, view);
    EXPECT_EQ(Notes(), step.notes) << step.what;
  }
}

}  }  // namespace
