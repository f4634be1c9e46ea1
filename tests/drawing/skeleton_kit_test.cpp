// The skeleton kit on a small rig of our own: atlas pages and regions, the
// reader and what it refuses, bone world transforms under flips and the y
// switch, animation tracks with mixes and events, and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drawing/skeleton/skeleton_animation_state.h"
#include "drawing/skeleton/skeleton_atlas.h"
#include "drawing/skeleton/skeleton_json.h"
#include "drawing/skeleton/skeleton_pose.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace skeleton;

// Opens with a blank line, which the reader has to skip before the page name. The page is 8 x 8:
// "body" fills its left half, and "head", given as 4 x 2 but rotated, takes 2 x 4 from (4, 0).
const char* const kAtlas =
    "\n"
    "rig.png\n"
    "size: 8, 8\n"
    "format: RGBA8888\n"
    "filter: Nearest,Nearest\n"
    "repeat: none\n"
    "body\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 4, 8\n"
    "  orig: 4, 8\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "head\n"
    "  rotate: true\n"
    "  xy: 4, 0\n"
    "  size: 4, 2\n"
    "  orig: 4, 2\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

// hip at (10, 0) under the root; arm at (5, 0) under hip, turned 90 degrees.
// The hand slot shows a 4 x 4 box on the arm.
const char* const kRig = R"({
 "skeleton": {"hash": "ours", "spine": "ours"},
 "bones": [{"name": "root"}, {"name": "hip", "parent": "root", "x": 10},
           {"name": "arm", "parent": "hip", "x": 5, "rotation": 90, "length": 4}],
 "slots": [{"name": "body", "bone": "hip", "attachment": "body"},
           {"name": "hand", "bone": "arm", "attachment": "box", "color": "ff000080"}],
 "skins": {
   "default": {"body": {"body": {"width": 4, "height": 8}},
               "hand": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, 0, 4, 0, 4, 4, 0, 4]},
                        "grip": {"type": "mesh", "path": "head", "uvs": [0, 0, 1, 0, 1, 1],
                                 "triangles": [0, 1, 2], "vertices": [0, 0, 1, 0, 1, 1], "hull": 3},
                        "line": {"type": "path", "vertices": [1, 2]}}},
   "red": {"body": {"body": {"width": 4, "height": 8, "color": "ff0000ff"}}}},
 "events": {"step": {"int": 3, "float": 0.5, "string": "left"}},
 "ik": [{"name": "reach", "bones": ["arm"], "target": "hip"}],
 "animations": {
   "turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]},
                      "hip": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 0, "y": 10}]}},
            "events": [{"time": 0.9, "name": "step", "string": "right"}, {"time": 0.5, "name": "step"}],
            "deform": {"default": {}}},
   "still": {"bones": {"arm": {"rotate": [{"time": 0, "angle": -90}]}}, "drawOrder": []}
 }})";

// What the page hooks were called with; SetUp empties it before the atlas is made.
struct SPageCalls {
  std::vector<std::string> made;
  int disposed = 0;
};
SPageCalls g_Pages;

// Numbers the pages from 41, so a renderer object of 41 proves that the hook's value was kept. The
// path is the directory given to Create put before the page's name.
void MakePage(AtlasPage* page, const char* path) {
  g_Pages.made.push_back(path);
  page->rendererObject = 40 + int32_t(g_Pages.made.size());
}
void DisposePage(AtlasPage*) { ++g_Pages.disposed; }

// Keeps an atlas and the data read against it. The page hooks and the y switch are global, so
// TearDown puts both back to their plain state for the tests that follow.
class SkeletonKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Create, which calls MakePage: the number it gives out depends on how many
    // paths are already recorded.
    g_Pages = SPageCalls();
    Atlas_SetPageHooks({MakePage, DisposePage});
    std::string error;
    m_atlas = Atlas::Create(kAtlas, std::strlen(kAtlas), "art/", error);
    ASSERT_NE(m_atlas, nullptr) << error;
    SkeletonJson json(m_atlas.get());
    m_data = json.ReadSkeletonData(kRig);
    ASSERT_NE(m_data, nullptr) << json.Error();
    // A process-wide switch. The expected coordinates in this file are for y up, apart from the
    // cases that set it themselves.
    Skeleton_SetYDown(false);
  }
  void TearDown() override {
    // The data goes before the atlas it was read against, and the hooks are cleared last because
    // the end of the atlas calls DisposePage.
    m_data.reset();
    m_atlas.reset();
    Atlas_SetPageHooks({});
    Skeleton_SetYDown(false);
  }
  std::unique_ptr<Atlas> m_atlas;
  std::unique_ptr<SkeletonData> m_data;
};

TEST_F(SkeletonKitTest, AtlasPagesRegionsAndHooks) {
  ASSERT_EQ(m_atlas->Pages().size(), 1u);
  const AtlasPage& page = *m_atlas->Pages()[0];
  EXPECT_EQ(page.name, "rig.png");
  EXPECT_EQ(page.width, 8);
  EXPECT_EQ(page.rendererObject, 41);
  EXPECT_EQ(g_Pages.made, std::vector<std::string>{"art/rig.png"});
  const AtlasRegion* body = m_atlas->FindRegion("body");
  ASSERT_NE(body, nullptr);
  // Compares addresses: a region points at the atlas's own page and not at a copy.
  EXPECT_EQ(body->page, &page);
  // The right edge of "body" is (0 + 4) / 8, its lower edge (0 + 8) / 8.
  EXPECT_FLOAT_EQ(body->u2, 0.5f);
  EXPECT_FLOAT_EQ(body->v2, 1.0f);
  const AtlasRegion* head = m_atlas->FindRegion("head");
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(head->rotate);
  EXPECT_EQ(head->x, 4);
  // Width and height stay as the file gives them, although the region is rotated; the swap shows
  // in the texture coordinates alone, where u2 is (4 + 2) / 8.
  EXPECT_EQ(head->width, 4);
  EXPECT_EQ(head->height, 2);
  // Rotated: the region lies 2 wide and 4 high on the page.
  EXPECT_FLOAT_EQ(head->u2, 6.0f / 8.0f);
  // The 4 that the file calls the width runs down the page: (0 + 4) / 8.
  EXPECT_FLOAT_EQ(head->v2, 4.0f / 8.0f);
  EXPECT_EQ(m_atlas->FindRegion("tail"), nullptr);
  // From here on page, body and head dangle. The one page has to be disposed exactly once.
  m_data.reset();
  m_atlas.reset();
  EXPECT_EQ(g_Pages.disposed, 1);

  // A one-region atlas made by hand calls no hook when made.
  auto single = Atlas::CreateSingle("hat", 7, 16, 16, 8, 0, 8, 4);
  EXPECT_EQ(g_Pages.made.size(), 1u);
  ASSERT_NE(single->FindRegion("hat"), nullptr);
  // The renderer object is the 7 passed in, as no hook supplies one.
  EXPECT_EQ(single->Pages()[0]->rendererObject, 7);
  // The region lies at (8, 0) on a 16 x 16 page and is 8 x 4, so u is 8 / 16 and v2 is 4 / 16.
  EXPECT_FLOAT_EQ(single->FindRegion("hat")->u, 0.5f);
  EXPECT_FLOAT_EQ(single->FindRegion("hat")->v2, 0.25f);
}

TEST_F(SkeletonKitTest, AtlasTextsRefused) {
  // The error is a fragment looked for inside the message, so the rest of the wording may change.
  // The region at 6 with size 4 would end at 10 on a page of 8. A number too large for 32 bits is
  // refused with the same message as a letter.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"size: 8, 8\n", "outside any page"},
      {"p.png\nsize: 8\n", "page size"},
      {"p.png\nsize: 8, 8\nr\n  xy: 6, 6\n  size: 4, 4\n", "lies outside its page"},
      {"p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 4, x\n", "two integers"},
      {"p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 99999999999, 1\n", "two integers"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A refusal is a null atlas together with a filled error text.
    EXPECT_EQ(Atlas::Create(c.text, std::strlen(c.text), "", error), nullptr) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave " << error;
  }
  // The text ends at its length: what follows it is not read.
  const std::string text = std::string("p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 2, 2\n") + "garbage";
  std::string error;
  // The 7 is the length of "garbage". Had the reader gone on to the end of the string, that line
  // would have opened a second region and the count below would be 2.
  auto atlas = Atlas::Create(text.data(), text.size() - 7, "", error);
  ASSERT_NE(atlas, nullptr) << error;
  EXPECT_EQ(atlas->Regions().size(), 1u);
}

TEST_F(SkeletonKitTest, DataHoldsWhatTheFileGives) {
  ASSERT_EQ(m_data->bones.size(), 3u);
  // Parents are held as indices into the bone list: 1 is "hip".
  EXPECT_EQ(m_data->bones[2]->parent, 1);
  EXPECT_FLOAT_EQ(m_data->bones[2]->length, 4);
  EXPECT_EQ(m_data->FindSlotIndex("hand"), 1);
  // The last two digits of "ff000080" are the alpha: hexadecimal 80 is 128 of 255.
  EXPECT_NEAR(m_data->FindSlot("hand")->a, 128.0f / 255.0f, 1e-6);
  ASSERT_NE(m_data->defaultSkin, nullptr);
  EXPECT_EQ(m_data->defaultSkin->Name(), "default");
  EXPECT_NE(m_data->FindSkin("red"), nullptr);
  // The path attachment is read past; the mesh takes its region's page place.
  EXPECT_EQ(m_data->defaultSkin->GetAttachment(1, "line"), nullptr);
  // The lookup gives the base type, and the cast does not check it. The type field is what tells a
  // mesh from other attachments, and it is compared first below.
  auto* grip = static_cast<MeshAttachment*>(m_data->defaultSkin->GetAttachment(1, "grip"));
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->type, AttachmentType::kMesh);
  EXPECT_EQ(grip->triangles, (std::vector<uint16_t>{0, 1, 2}));
  // Counts numbers and not vertices: three corners of two coordinates.
  EXPECT_EQ(grip->worldVerticesLength, 6);
  const EventData* step = m_data->FindEvent("step");
  ASSERT_NE(step, nullptr);
  // The values set on the event itself; a key that leaves one out takes it from here, as the event
  // test further down shows.
  EXPECT_EQ(step->intValue, 3);
  EXPECT_FLOAT_EQ(step->floatValue, 0.5f);
  EXPECT_EQ(step->stringValue, "left");
  ASSERT_NE(m_data->FindAnimation("turn"), nullptr);
  // The time of the last key of all: the bone keys end at 1, the events at 0.9. A lone key at 0
  // gives a duration of 0.
  EXPECT_FLOAT_EQ(m_data->FindAnimation("turn")->Duration(), 1.0f);
  EXPECT_FLOAT_EQ(m_data->FindAnimation("still")->Duration(), 0.0f);
}

// World transforms of the arm bone and of its local point (4, 0), by hand:
// hip at (10, 0), arm at (15, 0) turned 90 degrees (local x along world y).
TEST_F(SkeletonKitTest, WorldTransformsWithFlipsAndYDown) {
  // Positions are offsets from the skeleton's own place. The y-down switch acts as one more
  // vertical flip, so together with flipY it cancels out and the row reads like the one with no
  // flips.
  const struct {
    bool flipX, flipY, yDown;
    float armX, armY, tipX, tipY, signX, signY;
  } cases[] = {
      {false, false, false, 15, 0, 15, 4, 1, 1},     {true, false, false, -15, 0, -15, 4, -1, 1},
      {false, true, false, 15, 0, 15, -4, 1, -1},    {false, false, true, 15, 0, 15, -4, 1, -1},
      {false, true, true, 15, 0, 15, 4, 1, 1},       {true, false, true, -15, 0, -15, -4, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flipX) + std::to_string(c.flipY) + std::to_string(c.yDown));
    // Set before the transforms are worked out, since they depend on it.
    Skeleton_SetYDown(c.yDown);
    Skeleton s(*m_data);
    s.flipX = c.flipX;
    s.flipY = c.flipY;
    // Kept away from the origin to show that a flip mirrors about the skeleton's place: with flipX
    // the arm lands at 100 - 15 = 85, not at -115.
    s.x = 100;
    s.y = 50;
    s.UpdateWorldTransform();
    const Bone& arm = *s.FindBone("arm");
    EXPECT_NEAR(arm.worldX, 100 + c.armX, 1e-4);
    EXPECT_NEAR(arm.worldY, 50 + c.armY, 1e-4);
    float x, y;
    arm.LocalToWorld(4, 0, x, y);
    EXPECT_NEAR(x, 100 + c.tipX, 1e-4);
    EXPECT_NEAR(y, 50 + c.tipY, 1e-4);
    EXPECT_EQ(arm.worldSignX, c.signX);
    EXPECT_EQ(arm.worldSignY, c.signY);
    // The bone's own rotation stays 90 in all rows. The mirroring is carried by the signs, and the
    // world scale stays positive.
    EXPECT_FLOAT_EQ(arm.appliedRotation, 90);
    EXPECT_NEAR(arm.WorldScaleX(), 1, 1e-5);
  }
  Skeleton_SetYDown(false);
  Skeleton s(*m_data);
  // The hip's (10, 0) is first doubled to (20, 0) by the root's scale and then turned by 90
  // degrees to (0, 20). It also inherits both the rotation and the scale, as the last two checks
  // show.
  s.FindBone("root")->scaleX = 2;
  s.FindBone("root")->rotation = 90;
  s.UpdateWorldTransform();
  const Bone& hip = *s.FindBone("hip");
  EXPECT_NEAR(hip.worldX, 0, 1e-4);
  EXPECT_NEAR(hip.worldY, 20, 1e-4);
  EXPECT_NEAR(hip.WorldRotationX(), 90, 1e-3);
  EXPECT_NEAR(hip.WorldScaleX(), 2, 1e-5);
}

TEST_F(SkeletonKitTest, SkinsSlotsAndSetupPose) {
  Skeleton s(*m_data);
  // A new skeleton has no skin of its own, and its slots nevertheless show attachments, found in
  // the default skin.
  EXPECT_EQ(s.GetSkin(), nullptr);
  ASSERT_NE(s.FindSlot("body")->attachment, nullptr);
  EXPECT_EQ(s.FindSlot("body")->attachment, m_data->defaultSkin->GetAttachment(0, "body"));
  EXPECT_FALSE(s.SetSkin("blue"));
  ASSERT_TRUE(s.SetSkin("red"));
  // SetSkin alone has exchanged the attachment, with no call for the slot. The green part of
  // "ff0000ff" is 0, which marks the red skin's body.
  auto* body = static_cast<RegionAttachment*>(s.FindSlot("body")->attachment);
  EXPECT_FLOAT_EQ(body->g, 0.0f);
  // The red skin has no box: the default skin's is found.
  EXPECT_TRUE(s.SetAttachment("hand", "grip"));
  EXPECT_EQ(s.FindSlot("hand")->attachment->name, "grip");
  // An unknown attachment and an unknown slot are refused.
  EXPECT_FALSE(s.SetAttachment("hand", "nothing"));
  EXPECT_FALSE(s.SetAttachment("foot", "box"));
  // An empty name takes the attachment off and succeeds, unlike an unknown one.
  EXPECT_TRUE(s.SetAttachment("hand", ""));
  EXPECT_EQ(s.FindSlot("hand")->attachment, nullptr);
  s.FindSlot("hand")->a = 1;
  // Brings back both the attachment and the colour. The red skin is still set, so "box" is again
  // found through the default skin.
  s.SetSlotsToSetupPose();
  EXPECT_EQ(s.FindSlot("hand")->attachment->name, "box");
  EXPECT_NEAR(s.FindSlot("hand")->a, 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(s.FindSlotIndex("hand"), 1);
  EXPECT_EQ(s.FindSlotIndex("foot"), -1);
  EXPECT_EQ(s.FindBone("leg"), nullptr);
  s.FindBone("arm")->rotation = 10;
  s.SetBonesToSetupPose();
  EXPECT_FLOAT_EQ(s.FindBone("arm")->rotation, 90);
}

// What Listen heard. Events from the animation's keys leave their values here; the state's own
// notices are merely counted.
struct SHeard {
  std::vector<std::string> strings;
  std::vector<int32_t> ints;
  int others = 0;
};
SHeard g_Heard;
// Leaves before touching the event unless it comes from a key, so the listener relies on the
// pointer for key events alone.
void Listen(AnimationState*, int32_t, EventType type, const Event* event, int32_t) {
  if (type != kEventUser) {
    ++g_Heard.others;
    return;
  }
  g_Heard.strings.push_back(event->stringValue);
  g_Heard.ints.push_back(event->intValue);
}

TEST_F(SkeletonKitTest, AnimationPosesBonesAtTimes) {
  Skeleton s(*m_data);
  AnimationStateData stateData(*m_data);
  AnimationState state(stateData);
  ASSERT_NE(state.SetAnimationByName(0, "turn", true), nullptr);
  // An unknown name gives null and leaves the track as it was: the steps below still play "turn".
  EXPECT_EQ(state.SetAnimationByName(0, "jump", true), nullptr);
  // Keyed angles are added to the setup pose, where the arm stands at 90. At 0.5 s that is 90 + 45
  // = 135, at 0.75 s 90 + 67.5 = 157.5. The third step reaches 1.25 s, which is 0.25 s into the
  // second round: 90 + 22.5 = 112.5.
  const struct {
    float step, armRotation, hipY;
  } steps[] = {{0.5f, 135, 5}, {0.25f, 157.5f, 7.5f}, {0.5f, 112.5f, 2.5f}};  // the last wraps the loop
  for (const auto& st : steps) {
    state.Update(st.step);
    state.Apply(s);
    EXPECT_NEAR(s.FindBone("arm")->rotation, st.armRotation, 1e-3);
    EXPECT_NEAR(s.FindBone("hip")->y, st.hipY, 1e-3);
  }
  // Apply changes the bones' local values; world positions follow after this call. The arm then
  // stands at (15, 2.5), the hip having risen by 2.5, and its tip is 4 further on at 112.5
  // degrees.
  s.UpdateWorldTransform();
  float x, y;
  s.FindBone("arm")->LocalToWorld(4, 0, x, y);
  EXPECT_NEAR(x, 15 + 4 * std::cos(112.5 * M_PI / 180), 1e-3);
  EXPECT_NEAR(y, 2.5 + 4 * std::sin(112.5 * M_PI / 180), 1e-3);
  // The track's time keeps running past the duration; the wrap is made when the pose is worked
  // out.
  EXPECT_FLOAT_EQ(state.GetCurrent(0)->time, 1.25f);
  state.ClearTrack(0);
  EXPECT_EQ(state.GetCurrent(0), nullptr);
  // Clearing a track that was never used has to do nothing.
  state.ClearTrack(9);
}

// Halfway through a one-second mix from "still" (arm at 0) to "turn" (arm at
// 135 after half a second), the arm stands between them.
TEST_F(SkeletonKitTest, MixHalfwayWeighsBothAnimations) {
  Skeleton s(*m_data);
  AnimationStateData stateData(*m_data);
  // A mix is set for one direction between two named animations, before the change that uses it.
  // An unknown name is refused.
  EXPECT_TRUE(stateData.SetMix("still", "turn", 1.0f));
  EXPECT_FALSE(stateData.SetMix("still", "fly", 1.0f));
  AnimationState state(stateData);
  state.SetAnimationByName(0, "still", true);
  state.SetAnimationByName(0, "turn", true);
  // The animation being left is kept on the track entry for as long as the mix lasts.
  ASSERT_NE(state.GetCurrent(0)->previous, nullptr);
  state.Update(0.5f);
  state.Apply(s);
  // Half of 0 and half of 135. "still" has no key for the hip, which counts as its setup value 0,
  // so its y is half of 5.
  EXPECT_NEAR(s.FindBone("arm")->rotation, 67.5f, 1e-3);
  EXPECT_NEAR(s.FindBone("hip")->y, 2.5f, 1e-3);
  state.Update(0.5f);
  state.Apply(s);  // the mix is over: only "turn", wrapped to its start
  // At 1 s the looping "turn" is back at its first key, 90 + 0; without the wrap it would stand at
  // 180.
  EXPECT_NEAR(s.FindBone("arm")->rotation, 90.0f, 1e-3);
  EXPECT_NEAR(s.FindBone("hip")->y, 0.0f, 1e-3);
  EXPECT_EQ(state.GetCurrent(0)->previous, nullptr);
}

// Events keyed at 0.5 ("left") and 0.9 ("right") of a looping one-second
// animation reach the listener once per crossing, across the loop too.
TEST_F(SkeletonKitTest, EventsOncePerCrossingAcrossLoops) {
  // All three step lengths reach 2.1 s, two whole rounds and a little more, in 7, 21 and 3 steps.
  // With 0.7 the second step runs from 0.7 to 1.4 and has to find the event at 0.9 before the
  // wrap; the third, from 1.4 to 2.1, crosses two events at once.
  for (float step : {0.3f, 0.1f, 0.7f}) {
    SCOPED_TRACE(step);
    g_Heard = SHeard();
    Skeleton s(*m_data);
    AnimationStateData stateData(*m_data);
    AnimationState state(stateData);
    // Set before the animation, so that its start is heard as well.
    state.listener = Listen;
    state.SetAnimationByName(0, "turn", true);
    int steps = int(std::lround(2.1f / step));
    for (int i = 0; i < steps; ++i) {
      state.Update(step);
      state.Apply(s);
    }
    // The rig lists the 0.9 event before the 0.5 one, yet they arrive in order of time. "left"
    // comes from the event itself, as its key has no string, while "right" is the key's own.
    EXPECT_EQ(g_Heard.strings, (std::vector<std::string>{"left", "right", "left", "right"}));
    // Neither key sets a number, so both carry the event's 3.
    EXPECT_EQ(g_Heard.ints, (std::vector<int32_t>{3, 3, 3, 3}));
    EXPECT_GT(g_Heard.others, 0);  // start and completes are told apart
  }
}

// The hand's box at the setup pose covers x 11..15, y 0..4.
TEST_F(SkeletonKitTest, BoundsBoxesPointsAndSegments) {
  Skeleton s(*m_data);
  // The polygons are built from the bones' world transforms, so these have to be up to date before
  // bounds.Update.
  s.UpdateWorldTransform();
  SkeletonBounds bounds;
  bounds.Update(s, true);
  ASSERT_EQ(bounds.Count(), 1);
  EXPECT_EQ(bounds.Name(0), "box");
  // The arm stands at (15, 0) turned by 90 degrees, so a local (x, y) lands at (15 - y, x): the
  // corner (4, 4) goes to (11, 4).
  EXPECT_NEAR(bounds.minX, 11, 1e-4);
  EXPECT_NEAR(bounds.maxX, 15, 1e-4);
  EXPECT_NEAR(bounds.minY, 0, 1e-4);
  EXPECT_NEAR(bounds.maxY, 4, 1e-4);
  // ContainsPoint gives the index of the polygon hit, so 0 is a hit on the only one and -1 a miss.
  // The point at 10.9 lies just outside the left edge at 11.
  const struct {
    float x, y;
    bool inside;
  } points[] = {{13, 2, true}, {11.5f, 3.5f, true}, {16, 2, false}, {13, 4.5f, false}, {10.9f, 2, false}};
  for (const auto& p : points) EXPECT_EQ(bounds.ContainsPoint(p.x, p.y) == 0, p.inside) << p.x << "," << p.y;
  // As with points, 0 is a hit. The test is for crossed edges, not for overlap. The last segment
  // follows x + y = 15, through the corners (11, 4) and (15, 0).
  const struct {
    float x1, y1, x2, y2;
    bool crosses;
  } segments[] = {
      {10, 2, 12, 2, true},   {13, -1, 13, 5, true}, {12, 1, 14, 3, false},  // wholly inside: no edge crossed
      {0, 10, 20, 10, false}, {16, 0, 16, 4, false}, {10, 5, 16, -1, true},
  };
  for (const auto& g : segments)
    EXPECT_EQ(bounds.IntersectsSegment(g.x1, g.y1, g.x2, g.y2) == 0, g.crosses) << g.x1 << "," << g.y1;
  // Without a box shown there are no polygons and the box is empty.
  s.SetAttachment("hand", "");
  // The same object is used again, so this also shows that the earlier polygon and limits are
  // dropped.
  bounds.Update(s, true);
  EXPECT_EQ(bounds.Count(), 0);
  EXPECT_EQ(bounds.maxX, 0);
  EXPECT_EQ(bounds.ContainsPoint(13, 2), -1);
}

// Files that do not hold a skeleton, or whose names, indices or counts do not
// resolve, are refused with the reason; what the kit never uses is read past.
TEST_F(SkeletonKitTest, HostileFilesRefused) {
  // The brackets balance, so this text is refused for its depth of 200 and not for a missing end.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  // The reason is again a fragment of the message. A parent has to stand before its child, so a
  // later bone and the bone itself are both "not found". Triangle index 3 is out of range for
  // three vertices. A list shorter than twice the vertex count is refused, as 4 numbers are for 3
  // vertices; a longer one is read as weighted. In the case that ends early, the first vertex
  // takes 5 of the 7 numbers and leaves 2 for the second.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {R"({"bones": [{"name": "root"})", "Invalid JSON"},
      {"", "Invalid JSON"},
      {deep, "Invalid JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})", "Parent bone not found: b"},
      {R"({"bones": [{"name": "a", "parent": "a"}]})", "Parent bone not found: a"},
      {R"({"bones": [{"x": 1}]})", "Bone without a name"},
      {R"({"bones": [{"name": "a", "x": "far"}]})", "Not a number: x"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "Slot bone not found: b"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "ff"}]})", "Bad colour"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"t": {"x": {}}}}})", "Skin slot not found: t"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"x": {"path": "nothing"}}}}})", "Region not found: nothing"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"m": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1],
           "vertices": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}}}}})", "Mesh triangle index out of range: m"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"m": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1],
           "vertices": [0, 0, 1, 0, 1, 1], "triangles": [0, 1]}}}}})", "not triples"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 1000000000,
           "vertices": [0, 0, 1, 0]}}}}})", "Vertex count out of range"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 3,
           "vertices": [0, 0, 1, 0]}}}}})", "Fewer vertices than the vertex count"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 1,
           "vertices": [1, 5, 0, 0, 1]}}}}})", "Weighted vertex bone out of range"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 1,
           "vertices": [4000000000, 0, 0, 0, 1]}}}}})", "Weighted vertex bone count out of range"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 2,
           "vertices": [1, 0, 0, 0, 1, 1, 0]}}}}})", "Weighted vertices end early"},
      {R"({"animations": {"a": {"bones": {"leg": {"rotate": [{"time": 0, "angle": 1}]}}}}})", "Bone not found: leg"},
      {R"({"animations": {"a": {"slots": {"hand": {"color": []}}}}})", "Slot not found: hand"},
      {R"({"animations": {"a": {"events": [{"time": 0, "name": "boom"}]}}})", "Event not found: boom"},
      {R"({"bones": [{"name": "a"}], "animations": {"a": {"bones": {"a": {"rotate": [{"time": -1}]}}}}})",
       "Negative key time"},
  };
  for (const auto& c : cases) {
    // A reader of its own for each text, so no message is left over from the case before.
    SkeletonJson json(m_atlas.get());
    EXPECT_EQ(json.ReadSkeletonData(c.text.c_str()), nullptr) << c.text;
    EXPECT_NE(json.Error().find(c.error), std::string::npos) << c.text << "\ngave: " << json.Error();
  }
}

// A weighted box: one vertex held half by each of two bones.
TEST_F(SkeletonKitTest, WeightedVerticesBlendTheirBones) {
  // A weighted vertex is a bone count followed by a bone index, x, y and weight for each bone. The
  // list has 19 numbers where three plain vertices would take 6, which marks it as weighted.
  const char* text = R"({"bones": [{"name": "a"}, {"name": "b", "parent": "a", "x": 10}],
      "slots": [{"name": "s", "bone": "a", "attachment": "box"}],
      "skins": {"default": {"s": {"box": {"type": "boundingbox", "vertexCount": 3,
          "vertices": [1, 0, 0, 0, 1,  2, 0, 0, 2, 0.5, 1, 0, 2, 0.5,  1, 1, 0, 4, 1]}}}}})";
  SkeletonJson json(m_atlas.get());
  auto data = json.ReadSkeletonData(text);
  ASSERT_NE(data, nullptr) << json.Error();
  Skeleton s(*data);
  // The weighting works on world positions, so both bones need theirs first.
  s.UpdateWorldTransform();
  SkeletonBounds bounds;
  bounds.Update(s, true);
  ASSERT_EQ(bounds.Count(), 1);
  // The middle vertex is (0, 2) on both bones, at (0, 2) in the world for "a" and (10, 2) for "b";
  // half of each gives (5, 2). The outer two hang on one bone apiece. The sums are exact in
  // binary, so the floats can be compared for equality.
  EXPECT_EQ(bounds.Polygon(0), (std::vector<float>{0, 0, 5, 2, 10, 4}));
}

}  }  // namespace
