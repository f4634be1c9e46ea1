// Skeleton instances over a small rig: the frame arithmetic of posing, the
// pose-update and animation events, attachments from other skins, bone maps,
// bounds and the collision tests of the bounding polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drawing/graphic_functions.h"
#include "foundation/builtins.h"
#include "drawing/skeleton/skeleton_atlas.h"
#include "drawing/skeleton/skeleton_json.h"
#include "drawing/skeleton_functions.h"
#include "drawing/skeleton_instance.h"
#include "drawing/sprite.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "library/ds_map.h"

namespace { namespace VANTOR_UNITY_ID {

using skeleton::Atlas;

// One 8 x 8 page with a single region, 4 wide and 8 high. Both "body" and "alt" in the rig below
// resolve to it, the second through its "path", and the bounding box needs no region, so this is
// all the reader has to find.
const char* const kAtlas = "rig.png\nsize: 8, 8\nbody\n  xy: 0, 0\n  size: 4, 8\n";
// walk: 1 s, the hip moves 30 along x (one a frame at 30 frames a second),
// an event at 0.5 s. The hand slot's box is 10 x 10 round the root.
const char* const kRig = R"({
 "bones": [{"name": "root"}, {"name": "hip", "parent": "root", "x": 2, "length": 7}],
 "slots": [{"name": "body", "bone": "hip", "attachment": "body"},
           {"name": "hand", "bone": "root", "attachment": "box"}, {"name": "empty", "bone": "root"}],
 "skins": {"default": {"body": {"body": {"width": 4, "height": 8}},
                       "hand": {"box": {"type": "boundingbox", "vertexCount": 4,
                                        "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}},
           "other": {"body": {"alt": {"path": "body", "width": 2, "height": 2}}}},
 "events": {"hit": {}},
 "animations": {
   "walk": {"bones": {"hip": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 30, "y": 0}]}},
            "events": [{"time": 0.5, "name": "hit", "int": 5, "float": 0.5}]},
   "idle": {"bones": {"hip": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 45}]}}}}})";

// What RecordEvent saw since the last reset. The numbers start at -1 because a delivered track is
// 0: a default of 0 would look the same as an event that came.
struct SCalls {
  std::vector<int32_t> events;
  std::string name, text;
  double track = -1, integer = -1, real = -1;
};
// RecordEvent is a free function with no argument to carry a recorder, so it reports through this
// global. SetUp replaces it before each test.
SCalls g_Calls;

// Gives -999 for a missing key, so that a key that is not there cannot pass for a stored 0. The
// kind of the value is not checked: a text under the key would give whatever its val field holds.
// The temporary key is cleared before the value is read, which works because v points at the map's
// value and not into k.
double MapReal(CDsMap* map, const char* key) {
  SValue k;
  SValue_InitString(k, key);
  const SValue* v = map->FindValue(k);
  SValue_Clear(k);
  return v ? v->val : -999;
}
std::string MapText(CDsMap* map, const char* key) {
  SValue k;
  SValue_InitString(k, key);
  const SValue* v = map->FindValue(k);
  SValue_Clear(k);
  if (!v || SValue_Kind(*v) != VALUE_STRING) return "<none>";
  return v->pRefString && v->pRefString->m_pString ? v->pRefString->m_pString : "";
}
// Looks for the key alone, whatever its value, which is what the checks for an absent "parent"
// need.
bool MapHas(CDsMap* map, const char* key) {
  SValue k;
  SValue_InitString(k, key);
  const bool has = map->Find(k) != nullptr;
  SValue_Clear(k);
  return has;
}

// Stands in for the world's event dispatch. The subtype is noted for any event, but the map is
// read for animation events alone. Its values are copied out here because Event_DataMap is back at
// -1 once the pose call returns. A failed ASSERT_NE leaves this function and not the test, whose
// own expectations then fail on the defaults.
void RecordEvent(CGameInstance*, int32_t subtype) {
  g_Calls.events.push_back(subtype);
  if (subtype != kSkeletonAnimationEvent) return;
  CDsMap* map = DsMap_Get(Event_DataMap);
  ASSERT_NE(map, nullptr);
  g_Calls.name = MapText(map, "name");
  g_Calls.text = MapText(map, "string");
  g_Calls.track = MapReal(map, "track");
  g_Calls.integer = MapReal(map, "integer");
  g_Calls.real = MapReal(map, "float");
}

// Owns a chain in which the later parts hold plain pointers to the earlier ones: atlas, skeleton
// data, instance. SetUp builds it in that order and TearDown takes it apart in reverse. The
// globals touched on the way are the frame rate's version flag, the world hooks and the drawn
// instance.
class SkeletonInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Version-1 content (no room: 30 frames a second), whatever a game
    // loaded by an earlier test was.
    m_version2 = Run_Version2;
    Run_Version2 = false;
    g_Calls = SCalls();
    // Kept so that TearDown can put back the hooks that were installed before the test.
    m_saved = Skeleton_WorldHooks();
    SSkeletonWorldHooks hooks;
    hooks.otherEvent = RecordEvent;
    Skeleton_SetWorldHooks(hooks);  // no room: 30 frames a second
    // Atlas::Create calls the page hooks, so they are emptied before it runs and no page image is
    // asked for.
    skeleton::Atlas_SetPageHooks({});
    std::string error;
    m_atlas = Atlas::Create(kAtlas, std::strlen(kAtlas), "", error);
    ASSERT_NE(m_atlas, nullptr) << error;
    // The reader looks up attachment regions in the atlas while it reads, so the atlas has to be
    // complete by now.
    skeleton::SkeletonJson json(m_atlas.get());
    m_data = json.ReadSkeletonData(kRig);
    ASSERT_NE(m_data, nullptr) << json.Error();
    m_skeleton = std::make_unique<CSkeletonInstance>();
    // The instance gets a plain pointer, so m_data must outlive it.
    m_skeleton->Init(m_data.get());
  }
  void TearDown() override {
    // Cleared whatever the test did, since FakeInstance points into this fixture and would dangle
    // after it.
    CurrentSpriteInstance = nullptr;
    // Users go before what they use: the instance points into the data, and the data was read
    // against the atlas.
    m_skeleton.reset();
    m_data.reset();
    m_atlas.reset();
    Skeleton_SetWorldHooks(m_saved);
    Run_Version2 = m_version2;
  }
  bool m_version2 = false;
  // Seconds on track 0, not wrapped by this helper. It does not check for an empty track, so an
  // animation must be playing there; the rig's "walk" does so without any test setting it.
  float TrackTime() const { return m_skeleton->State()->GetCurrent(0)->time; }
  // The address of an int under another type. It serves as a non-null instance to compare and pass
  // on, and must never be read through.
  CGameInstance* FakeInstance() { return reinterpret_cast<CGameInstance*>(&m_fake); }

  SSkeletonWorldHooks m_saved;
  std::unique_ptr<Atlas> m_atlas;
  std::unique_ptr<skeleton::SkeletonData> m_data;
  std::unique_ptr<CSkeletonInstance> m_skeleton;
  int m_fake = 0;
};

TEST_F(SkeletonInstanceTest, FrameArithmeticMovesTheTrack) {
  // One step from a frame already shown to a new one, with the movement expected of the track. The
  // frames wrap at 30: 3 to 60 counts as 3 to 0 and goes back by 3, 30 to 31 counts as 0 to 1.
  // Going from the last frame to the first, 29 to 0, is one frame forward rather than 29 back,
  // while 0 to 29 is still 29 forward.
  struct SCase {
    int32_t from, to;
    float frames;  // how far the track moves, in frames
  };
  const SCase cases[] = {{30, 31, 1}, {29, 0, 1}, {20, 10, -10}, {5, 5, 0}, {0, 29, 29}, {3, 60, -3}};
  // The one second of "walk" at 30 frames a second; the wrapping in the table rests on it.
  ASSERT_EQ(m_skeleton->GetFrames(0), 30);
  for (const SCase& c : cases) {
    // Brings the instance to a known pose first. The start frame is then written straight into
    // m_frame, which leaves the track where it is, so the measured difference comes from the
    // second SetPose alone.
    m_skeleton->SetPose(0, nullptr, 0, 0, 1, 1, 0);
    m_skeleton->m_frame = c.from;
    m_skeleton->m_poseDirty = true;
    const float before = TrackTime();
    m_skeleton->SetPose(c.to, nullptr, 0, 0, 1, 1, 0);
    EXPECT_NEAR(TrackTime() - before, c.frames / 30.0f, 1e-5) << c.from << " -> " << c.to;
    // The frame is kept as given and not wrapped: after 3 to 60 it reads 60.
    EXPECT_EQ(m_skeleton->m_frame, c.to);
  }
  // Setting a frame moves the track time, and the frame reads back.
  m_skeleton->SetFrame(0, 45);
  // 45 wraps to 15 of 30 frames, and 15 / 30 is 0.5 s. GetFrame below accordingly gives 15 and not
  // 45.
  EXPECT_NEAR(TrackTime(), 0.5f, 1e-5);
  EXPECT_NEAR(m_skeleton->GetFrame(0), 15, 1e-3);
  // Asked by name while "walk" is the animation playing: "idle" has its last key at 0.5 s, which
  // makes 15 frames.
  EXPECT_EQ(m_skeleton->GetAnimationFrames("idle"), 15);
  EXPECT_FLOAT_EQ(m_skeleton->GetAnimationDuration("idle"), 0.5f);
  // An unknown name gives 0 frames and a line on standard output. The capture has to be closed by
  // GetCapturedStdout before another one may start.
  testing::internal::CaptureStdout();
  EXPECT_EQ(m_skeleton->GetAnimationFrames("run"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Could not find animation \"run\"\n");
}

TEST_F(SkeletonInstanceTest, PoseEventOnlyWithAnInstanceAndTimeAtHalfTheDuration) {
  // Posing twice without an instance must stay silent, for a repeated pose as well as for a new
  // one.
  m_skeleton->SetPose(3, nullptr, 10, 10, 1, 1, 0);
  m_skeleton->SetPose(3, nullptr, 10, 10, 1, 1, 0);
  EXPECT_TRUE(g_Calls.events.empty());
  // The same pose given twice brings two events: the pose event follows the call and not a change
  // of the pose.
  m_skeleton->SetPose(3, FakeInstance(), 10, 10, 1, 1, 0);
  m_skeleton->SetPose(3, FakeInstance(), 10, 10, 1, 1, 0);
  EXPECT_EQ(g_Calls.events, (std::vector<int32_t>{kSkeletonPoseEvent, kSkeletonPoseEvent}));
  // A fresh instance, so that the frame read below owes nothing to the poses above.
  CSkeletonInstance timed;
  timed.Init(m_data.get());
  // "walk" lasts exactly one second, so 0.5 means the same as seconds and as a share of the
  // animation: 0.5 x 30 is frame 15.
  timed.SetPoseTime(0.5f, 0, 0, 1, 1, 0);
  EXPECT_EQ(timed.m_frame, 15);
  // A negative x scale flips, the root's scale stays positive.
  timed.SetPose(15, nullptr, 0, 0, -2, 1, 0);
  EXPECT_TRUE(timed.GetSkeleton()->flipX);
  EXPECT_FLOAT_EQ(timed.GetSkeleton()->RootBone()->scaleX, 2);
}

TEST_F(SkeletonInstanceTest, AnimationEventReachesTheDrawnInstanceWithItsMap) {
  // Starts the track at 0; the next pose takes it to 10 / 30 = 0.33 s, still short of the event at
  // 0.5 s.
  m_skeleton->SetPose(0, nullptr, 0, 0, 1, 1, 0);
  m_skeleton->SetPose(10, nullptr, 0, 0, 1, 1, 0);  // not drawn for an instance: nothing delivered
  EXPECT_TRUE(g_Calls.events.empty());
  // Animation events go to the instance being drawn, which is this global and not SetPose's own
  // argument. That argument stays null below, so no pose event joins the list and exactly one
  // entry is expected.
  CurrentSpriteInstance = FakeInstance();
  m_skeleton->SetPose(20, nullptr, 0, 0, 1, 1, 0);  // crosses 0.5 s
  // Reset before the assertion, which may leave the test early.
  CurrentSpriteInstance = nullptr;
  ASSERT_EQ(g_Calls.events, (std::vector<int32_t>{kSkeletonAnimationEvent}));
  EXPECT_EQ(g_Calls.name, "hit");
  EXPECT_EQ(g_Calls.text, "");
  EXPECT_EQ(g_Calls.track, 0);
  EXPECT_EQ(g_Calls.integer, 5);
  EXPECT_EQ(g_Calls.real, 0.5);
  // The map lives for the length of the callback; afterwards the global holds no map again.
  EXPECT_EQ(Event_DataMap, -1);
}

TEST_F(SkeletonInstanceTest, AttachmentsFromOtherSkinsAndNames) {
  EXPECT_EQ(m_skeleton->GetSkin(), "default");
  EXPECT_EQ(m_skeleton->GetAttachment("body"), "body");
  EXPECT_TRUE(m_skeleton->SetAttachment("body", "alt", false));  // only the other skin has it
  EXPECT_EQ(m_skeleton->GetAttachment("body"), "alt");
  // A name that no skin has is refused, and the next line shows that the slot keeps what it had.
  EXPECT_FALSE(m_skeleton->SetAttachment("body", "nothing", false));
  EXPECT_EQ(m_skeleton->GetAttachment("body"), "alt");
  // "body" does exist in the default skin. It fails here because the last argument limits the
  // search to attachments made by CreateAttachment.
  EXPECT_FALSE(m_skeleton->SetAttachment("body", "body", true));  // run-time ones only
  // The question is put for one slot: "alt" stands under "body" in the other skin, so "hand" does
  // not have it.
  EXPECT_TRUE(m_skeleton->HasAttachment("body", "alt"));
  EXPECT_FALSE(m_skeleton->HasAttachment("hand", "alt"));
  // Made at run time and tied to no slot, so it can go on "empty", for which no skin has an entry.
  m_skeleton->CreateAttachment("hat", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0);
  EXPECT_TRUE(m_skeleton->SetAttachment("empty", "hat", true));
  EXPECT_EQ(m_skeleton->GetAttachment("empty"), "hat");
  // Null takes the attachment off and counts as success.
  EXPECT_TRUE(m_skeleton->SetAttachment("empty", nullptr, false));
  EXPECT_EQ(m_skeleton->GetAttachment("empty"), "");
  // An unknown slot reads like an empty one, so "" does not tell the two apart.
  EXPECT_EQ(m_skeleton->GetAttachment("missing"), "");
  // A copy carries the run-time attachment and what each slot shows.
  m_skeleton->SetAttachment("empty", "hat", true);
  // Never given to Init: CopyFromInstance alone has to set up the data, the attachments and the
  // animation.
  CSkeletonInstance copy;
  copy.CopyFromInstance(*m_skeleton);
  EXPECT_EQ(copy.GetAttachment("empty"), "hat");
  EXPECT_EQ(copy.GetAttachment("body"), "alt");
  EXPECT_EQ(copy.GetAnimation(0), "walk");
}

TEST_F(SkeletonInstanceTest, BoneMapsReadAndWrite) {
  // The built maps are known by number, as scripts hold them, and have to be destroyed by number
  // at the end.
  const int32_t root = DsMap_Create(), hip = DsMap_Create(), state = DsMap_Create();
  EXPECT_TRUE(m_skeleton->GetBoneData("root", root));
  // The root has no parent, and the key is then left out rather than stored empty.
  EXPECT_FALSE(MapHas(DsMap_Get(root), "parent"));
  EXPECT_TRUE(m_skeleton->GetBoneData("hip", hip));
  EXPECT_EQ(MapText(DsMap_Get(hip), "parent"), "root");
  EXPECT_EQ(MapReal(DsMap_Get(hip), "x"), 2);
  EXPECT_EQ(MapReal(DsMap_Get(hip), "length"), 7);
  // An unknown bone and an unknown map number are both answered with false.
  EXPECT_FALSE(m_skeleton->GetBoneData("tail", hip));
  EXPECT_FALSE(m_skeleton->GetBoneData("hip", 9999));
  // State written, then read back after the next pose; a second reading
  // into the same map keeps the first values.
  DsMap_AddRealById(state, "angle", 30);
  DsMap_AddStringById(state, "x", "12");  // a text is no value for a bone
  // Succeeds although one entry is unusable: "angle" is taken, and the text under "x" is passed
  // over without being parsed, so x stays 0 and does not become 12. The checks that follow read
  // the bone directly, with no pose in between.
  EXPECT_TRUE(m_skeleton->SetBoneState("root", state));
  EXPECT_FLOAT_EQ(m_skeleton->GetSkeleton()->RootBone()->rotation, 30);
  EXPECT_FLOAT_EQ(m_skeleton->GetSkeleton()->RootBone()->x, 0);
  const int32_t read = DsMap_Create();
  EXPECT_TRUE(m_skeleton->GetBoneState("root", read));
  EXPECT_EQ(MapReal(DsMap_Get(read), "angle"), 30);
  EXPECT_FALSE(MapHas(DsMap_Get(read), "parent"));
  // The bone now stands at 60, yet the second reading reports success and leaves 30 in the map,
  // because a key already there is not overwritten. To read fresh values, use an empty map.
  m_skeleton->GetSkeleton()->RootBone()->rotation = 60;
  EXPECT_TRUE(m_skeleton->GetBoneState("root", read));
  EXPECT_EQ(MapReal(DsMap_Get(read), "angle"), 30);
  for (int32_t id : {root, hip, state, read}) DsMap_DestroyById(id);
}

TEST_F(SkeletonInstanceTest, BoundsAndCollisionsOfThePolygons) {
  // Placed at (100, 100), the box of 5 either way round the root covers 95 to 105 on both axes.
  // The expectations below are worked from that square.
  CSkeletonInstance::SPose at;
  at.x = 100;
  at.y = 100;
  int32_t box[4];
  ASSERT_TRUE(m_skeleton->GetBBox(at, box));
  // The minimums come first, then the maximums.
  EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{95, 95, 105, 105}));
  // The count and the polygons are asked for without a pose, after GetBBox has placed the
  // skeleton.
  EXPECT_EQ(m_skeleton->GetNumBounds(), 1);
  std::string name;
  std::vector<float> points;
  ASSERT_TRUE(m_skeleton->GetBounds(0, name, points));
  EXPECT_EQ(name, "box");
  // Four corners, each as an x and a y.
  EXPECT_EQ(points.size(), 8u);
  EXPECT_FALSE(m_skeleton->GetBounds(1, name, points));

  CSkeletonInstance other;
  other.Init(m_data.get());
  // The second skeleton has the same square. At 108 it covers 103 to 113 and overlaps 95 to 105;
  // at 300 it starts at 295, far clear of it.
  CSkeletonInstance::SPose near = at, far = at;
  near.x = 108;
  far.x = 300;
  CSprite solid, hollow;
  // Masks filled by hand, one byte a pixel, 4 x 4 = 16 of them: all set for the solid sprite, none
  // for the hollow one. m_masksBuilt marks them as ready, as there is no image to build them from.
  for (CSprite* s : {&solid, &hollow}) {
    s->m_frameCount = 1;
    s->m_width = s->m_height = 4;
    s->m_masksBuilt = true;
    s->m_masks.assign(1, std::vector<uint8_t>(16, s == &solid ? 1 : 0));
  }
  // The test is a plain function pointer, so the lambdas in the table cannot capture. What they
  // need comes in as arguments or, for the second skeleton's poses, through statics.
  struct SCase {
    const char* what;
    bool hit;
    bool (*test)(CSkeletonInstance& s, CSkeletonInstance& o, const CSkeletonInstance::SPose& p, CSprite& a,
                 CSprite& b);
  };
  const CSkeletonInstance::SPose nearPose = near, farPose = far;
  static CSkeletonInstance::SPose g_Near, g_Far;
  // Assigned and not initialised, so that a repeated run of the test in the same process sets them
  // anew.
  g_Near = nearPose;
  g_Far = farPose;
  // Lines and rectangles meet the polygon by its edges: the rectangle from 98 to 102 lies inside
  // 95 to 105, touches no edge and gives no hit. The line at y 90 passes 5 above the square, and
  // an ellipse of no width hits nothing.
  const SCase cases[] = {
      {"point inside", true, [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionPoint(p, 100, 100); }},
      {"point outside", false, [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionPoint(p, 110, 100); }},
      {"segment across", true,
       [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionLine(p, 90, 100, 110, 100); }},
      {"segment beside", false,
       [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionLine(p, 90, 90, 110, 90); }},
      {"rectangle over an edge", true,
       [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionRectangle(p, 90, 90, 100, 100); }},
      {"rectangle wholly inside", false,
       [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionRectangle(p, 98, 98, 102, 102); }},
      {"ellipse round it", true,
       [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionEllipse(p, 90, 90, 110, 110); }},
      {"ellipse away", false,
       [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionEllipse(p, 0, 0, 20, 20); }},
      {"flat ellipse", false,
       [](auto& s, auto&, auto& p, auto&, auto&) { return s.CollisionEllipse(p, 0, 0, 0, 20); }},
      {"skeleton overlapping", true,
       [](auto& s, auto& o, auto& p, auto&, auto&) { return s.CollisionSkeleton(p, o, g_Near); }},
      {"skeleton away", false,
       [](auto& s, auto& o, auto& p, auto&, auto&) { return s.CollisionSkeleton(p, o, g_Far); }},
      {"solid mask inside", true,
       [](auto& s, auto&, auto& p, auto& a, auto&) {
         // The sprite covers 100 to 103, four pixels each way and wholly inside the square. It
         // still hits, unlike the rectangle inside: set mask pixels in the polygon are enough.
         return s.CollisionSprite(p, &a, 100, 100, 103, 103, 0, 100, 100, 1, 1, 0);
       }},
      {"empty mask inside", false,
       [](auto& s, auto&, auto& p, auto&, auto& b) {
         // The same place with no pixel set: the mask decides, not the sprite's box.
         return s.CollisionSprite(p, &b, 100, 100, 103, 103, 0, 100, 100, 1, 1, 0);
       }},
      {"solid mask away", false,
       [](auto& s, auto&, auto& p, auto& a, auto&) {
         return s.CollisionSprite(p, &a, 200, 200, 203, 203, 0, 200, 200, 1, 1, 0);
       }},
  };
  // Emptied so that the check after the loop speaks for the collision calls alone.
  g_Calls.events.clear();
  for (const SCase& c : cases) EXPECT_EQ(c.test(*m_skeleton, other, at, solid, hollow), c.hit) << c.what;
  EXPECT_TRUE(g_Calls.events.empty());  // posed without an instance
}

// Without a skeleton (no instance, a bitmap sprite) each built-in gives its
// default and does nothing.
TEST(SkeletonBuiltIns, DefaultsWithoutASkeleton) {
  struct SCase {
    const char* name;
    TBuiltinHandler handler;
    double result;
  };
  // The default differs from one built-in to the next, 0 for some and -1 for others, so each is
  // listed with its own.
  const SCase cases[] = {
      {"skeleton_animation_set", F_SKELETON_Animation_Set, 0},
      {"skeleton_animation_set_ext", F_SKELETON_Animation_Set_Ext, -1},
      {"skeleton_animation_mix", F_SKELETON_Animation_Mix, -1},
      {"skeleton_animation_clear", F_SKELETON_Animation_Clear, 0},
      {"skeleton_animation_get_frames", F_SKELETON_Animation_Get_Frames, 0},
      {"skeleton_skin_set", F_SKELETON_Skin_Set, -1},
      {"skeleton_attachment_set", F_SKELETON_Attachment_Set, -1},
      {"skeleton_attachment_create", F_SKELETON_Attachment_Create, -1},
      {"skeleton_bone_state_get", F_SKELETON_Bone_State_Get, -1},
      {"skeleton_get_num_bounds", F_SKELETON_Get_Num_Bounds, 0},
      {"draw_skeleton", F_DRAW_Skeleton, -1},
      {"draw_skeleton_collision", F_DRAW_Skeleton_Collision, -1},
  };
  for (const SCase& c : cases) {
    // A name and a number, two arguments in all. A handler must settle on its default before it
    // reads a third, which would lie past this array.
    SValue args[2];
    SValue_InitString(args[0], "walk");
    args[1] = SValue_MakeUndefined();
    SValue_SetReal(args[1], 0);
    SValue result = SValue_MakeUndefined();
    // 99 is none of the expected results, so a handler that leaves the result alone fails.
    SValue_SetReal(result, 99);
    // The drawing forms take a sprite index first (0: no sprite in this program).
    const bool sprite = c.handler == F_DRAW_Skeleton || c.handler == F_DRAW_Skeleton_Collision;
    c.handler(result, nullptr, nullptr, sprite ? 1 : 2, sprite ? &args[1] : args);
    EXPECT_EQ(SValue_Kind(result), VALUE_REAL) << c.name;
    EXPECT_EQ(result.val, c.result) << c.name;
    // The string holds a reference that has to be given back; the number holds none.
    SValue_Clear(args[0]);
  }
  SValue result = SValue_MakeUndefined();
  F_SKELETON_Animation_Get(result, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(SValue_Kind(result), VALUE_STRING);
  // The result is of the string kind but has no characters, which is why the pointers are tested
  // and not the text.
  EXPECT_TRUE(!result.pRefString || !result.pRefString->m_pString);
  SValue_Clear(result);
  SValue index = SValue_MakeUndefined();
  SValue_SetReal(index, 3);
  // The answer for no bounds is an array of 0 and "". Unlike the animation name above, its text is
  // a real empty string, so it can be compared directly.
  F_SKELETON_Get_Bounds(result, nullptr, nullptr, 1, &index);
  ASSERT_EQ(SValue_Kind(result), VALUE_ARRAY);
  SValue first = SValue_MakeUndefined(), second = SValue_MakeUndefined();
  ASSERT_TRUE(SValue_GetElement(first, result, 0));
  ASSERT_TRUE(SValue_GetElement(second, result, 1));
  EXPECT_EQ(first.val, 0);
  ASSERT_EQ(SValue_Kind(second), VALUE_STRING);
  EXPECT_STREQ(second.pRefString->m_pString, "");
  SValue_Clear(second);
  SValue_Clear(result);
}

}  }  // namespace
