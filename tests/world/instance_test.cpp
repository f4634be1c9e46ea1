#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "world/pending_lists.h"
#include "world/instance_commands.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using InstanceTest = WorldTest;

const char* const kSprites =
    "sprite three size 32 32 frames 3\n"
    "object plain\nend\n"
    "object shown sprite 0 depth 10 solid 1\nend\n"
    "object other depth 20 visible 0 persistent 1 mask 0\nend\n";

TEST_F(InstanceTest, ANewInstanceHasItsDefaults) {
  ASSERT_TRUE(Load(kSprites));
  CGameInstance* i = Make("shown", 12.5f, -3);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(i->GetAlarm(a), -1);
  EXPECT_EQ(i->GetAlarm(12), -1);
  EXPECT_EQ(i->GravityDirection(), 270);
  EXPECT_EQ(i->m_imageSpeed, 1);
  EXPECT_EQ(i->m_imageXScale, 1);
  EXPECT_EQ(i->m_imageYScale, 1);
  EXPECT_EQ(i->m_imageAlpha, 1);
  EXPECT_EQ(i->m_imageBlend, 0xFFFFFFu);
  EXPECT_EQ(i->m_pathIndex, -1);
  EXPECT_EQ(i->ExtrasRead().pathScale, 1);
  EXPECT_EQ(i->TimelineIndex(), -1);
  EXPECT_EQ(i->TimelineSpeed(), 1);
  // Off every layer until a room places it; the running room puts what it
  // creates on a managed layer of its depth.
  CGameInstance bare(1, -1, false, 0, 0);
  EXPECT_EQ(bare.m_layerId, -1);
  EXPECT_EQ(bare.m_onLayer, 0);
  EXPECT_EQ(i->m_onLayer, 1);
  EXPECT_EQ(i->m_xstart, 12.5f);
  EXPECT_EQ(i->m_xprevious, 12.5f);
  EXPECT_EQ(i->m_ystart, -3);
  EXPECT_EQ(i->m_yprevious, -3);
  // From the object type.
  EXPECT_EQ(i->m_spriteIndex, 0);
  EXPECT_EQ(i->m_depth, 10);
  EXPECT_EQ(i->m_solid, 1);
  EXPECT_EQ(i->m_visible, 1);
  EXPECT_EQ(i->m_persistent, 0);
  EXPECT_EQ(i->m_maskIndex, -1);
  EXPECT_EQ(i->m_creationStamp, Event_Pass_Counter);
  // An index naming no object: no object pointer, nothing taken.
  CGameInstance* lost = Room_Running()->CreateInstance(40, 0, 0);
  EXPECT_EQ(lost->m_pObject, nullptr);
  EXPECT_EQ(lost->m_spriteIndex, -1);
}

TEST_F(InstanceTest, CreationAndRemovalKeepIdsAndTheIdHash) {
  ASSERT_TRUE(Load(kSprites));
  Room_LastInstanceId = 100000;
  CGameInstance* a = Make("plain");
  CGameInstance* b = Make("plain");
  CGameInstance* c = Make("plain");
  EXPECT_EQ(a->m_id, 100001);
  EXPECT_EQ(b->m_id, 100002);
  EXPECT_EQ(c->m_id, 100003);
  EXPECT_EQ(Instance_Find(100002), b);
  Instance_MarkRemoved(b);
  PendingDepthList.push_back(b);
  Run_Room->RemoveMarkedInstances();
  EXPECT_EQ(Instance_Find(100002), nullptr);
  EXPECT_TRUE(PendingDepthList.empty());
  EXPECT_EQ(Run_Room->m_pFirstActive, a);
  EXPECT_EQ(a->m_pNext, c);
  EXPECT_EQ(Object_Get(0)->m_Instances.count, 2);
  EXPECT_EQ(Make("plain")->m_id, 100004);
}

// The id table against a plain list of (id, instance) in the order added:
// ids given out one after another, ids added twice (the first added is
// found until it is removed), removals at random, lookups of ids never
// added, across the table's growth; every instance starts on a cache line.
// Whether an id is live is the state of the instance found for it.
TEST_F(InstanceTest, TheIdTableFindsTheFirstAddedOfEachIdThroughGrowthAndRemovals) {
  ASSERT_TRUE(Load(kSprites));
  std::vector<std::pair<int32_t, CGameInstance*>> model;
  std::vector<CGameInstance*> made;
  uint32_t seed = 12345;
  auto random = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto expected = [&](int32_t id) -> CGameInstance* {
    for (const auto& [key, instance] : model)
      if (key == id) return instance;
    return nullptr;
  };
  for (int32_t round = 0; round < 2000; ++round) {
    const uint32_t what = random(10);
    if (what < 7 || model.empty()) {
      // A new id, or one already in the table (both entries stay).
      const int32_t id = what == 0 && !model.empty() ? model[random(uint32_t(model.size()))].first : 200000 + round;
      auto* instance = new CGameInstance(id, -1, false, 0, 0);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % 64, 0u);
      made.push_back(instance);
      Instance_AddId(instance);
      model.emplace_back(id, instance);
    } else {
      const size_t k = random(uint32_t(model.size()));
      Instance_RemoveId(model[k].second);
      model.erase(model.begin() + ptrdiff_t(k));
    }
    if (round % 250 != 249) continue;
    for (int32_t id = 199990; id < 200000 + round + 10; ++id) {
      ASSERT_EQ(Instance_Find(id), expected(id)) << id;
      ASSERT_EQ(Instance_IdLive(id), expected(id) != nullptr) << id;
    }
  }
  // Whether an id is live follows the mark and the deactivation of the
  // instance found for it, and not those of a later one of the same id.
  auto live = [&](int32_t id) {
    const CGameInstance* found = expected(id);
    return found && !found->m_marked && !found->m_deactivated;
  };
  for (size_t k = 0; k < model.size(); k += 3) {
    if (k % 2) model[k].second->Mark();
    else model[k].second->SetDeactivated(true);
  }
  for (const auto& entry : model) ASSERT_EQ(Instance_IdLive(entry.first), live(entry.first)) << entry.first;
  for (size_t k = 0; k < model.size(); k += 6) model[k].second->SetDeactivated(false);
  for (const auto& entry : model) ASSERT_EQ(Instance_IdLive(entry.first), live(entry.first)) << entry.first;
  for (const auto& entry : model) Instance_RemoveId(entry.second);
  for (CGameInstance* instance : made) {
    EXPECT_EQ(Instance_Find(instance->m_id), nullptr);
    delete instance;
  }
}

TEST_F(InstanceTest, CreationCommandsRunTheCreationEvents) {
  ASSERT_TRUE(Load("object maker\n" + NoteEvent("precreate", 1) + NoteEvent("create", 2) + "end\n"));
  CGameInstance* made = Command_InstanceCreateDepth(0, -7, 3, 4);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_depth, -7);
  EXPECT_EQ(made->m_created, 1);
  ASSERT_EQ(WorldNotes.size(), 2u);
  EXPECT_EQ(WorldNotes[0].type, EVENT_PRECREATE);
  EXPECT_EQ(WorldNotes[1].type, EVENT_CREATE);
  EXPECT_EQ(WorldNotes[1].self, made->m_id);
  EXPECT_EQ(Command_InstanceCreate(40, 0, 0), nullptr);
  // A runtime error: the report carries the message.
  EXPECT_NE(std::string(ErrorLast ? ErrorLast->m_pString : "").find("Creating instance for non-existing object: 40\n"),
            std::string::npos);
  EXPECT_NE(Run_PendingRoom, -400);  // not fatal
}

TEST_F(InstanceTest, EqualSettersLeaveTheBoxClean) {
  ASSERT_TRUE(Load(kSprites));
  CGameInstance* i = Make("shown");
  Compute_BoundingBox(i, false);
  ASSERT_EQ(i->m_bboxDirty, 0);
  i->SetImageXScale(1);
  i->SetImageYScale(1);
  i->SetImageAngle(0);
  i->SetMaskIndex(-1);
  i->SetPosition(0, 0);
  EXPECT_EQ(i->m_bboxDirty, 0);
  i->SetImageXScale(2);
  EXPECT_EQ(i->m_bboxDirty, 1);
}

TEST_F(InstanceTest, ChangingTheSpriteResetsAnImageBeyondItsFrames) {
  ASSERT_TRUE(Load(kSprites));
  CGameInstance* i = Make("plain");
  i->m_imageIndex = 4.5f;
  i->SetSpriteIndex(0);
  EXPECT_EQ(i->m_imageIndex, 0);
  i->m_imageIndex = 2.9f;
  i->SetSpriteIndex(0);
  EXPECT_EQ(i->m_imageIndex, 2.9f);
  EXPECT_EQ(i->GetImageNumber(), 3);
  i->SetSpriteIndex(5);
  EXPECT_EQ(i->GetImageNumber(), 0);
}

// The gravity's direction and a pending object change live in the side
// record: storing a default makes none, anything else makes one that reads
// back and, for the gravity, steers it.
TEST_F(InstanceTest, RarelySetFieldsMakeTheSideRecordOnlyWhenNotTheDefault) {
  ASSERT_TRUE(Load(kSprites));
  struct Case {
    const char* name;
    void (*apply)(CGameInstance*);
    bool record;
  };
  const Case cases[] = {
      {"gravity direction at its default", [](CGameInstance* i) { i->SetGravityDirection(270); }, false},
      {"gravity direction up", [](CGameInstance* i) { i->SetGravityDirection(90); }, true},
      {"alarm off", [](CGameInstance* i) { i->SetAlarm(0, -1); }, false},
      {"object change", [](CGameInstance* i) { i->ChangeObject(1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameInstance* i = Make("plain");
    c.apply(i);
    EXPECT_EQ(i->m_pExtras != nullptr, c.record);
  }
  CGameInstance* up = Make("plain");
  up->SetGravityDirection(90);
  up->m_gravity = 2;
  up->ApplyFrictionGravity();
  EXPECT_EQ(up->GravityDirection(), 90);
  EXPECT_NEAR(up->m_hspeed, 0, 1e-6);
  EXPECT_NEAR(up->m_vspeed, -2, 1e-6);
  CGameInstance* down = Make("plain");
  down->m_gravity = 2;
  down->ApplyFrictionGravity();
  EXPECT_EQ(down->m_pExtras, nullptr);
  EXPECT_NEAR(down->m_vspeed, 2, 1e-6);
}

TEST_F(InstanceTest, ObjectChangesRelinkOnceIntoTheLastObject) {
  ASSERT_TRUE(Load(kSprites));
  CGameInstance* i = Make("plain");
  CGameObject* plain = Object_Get(0);
  CGameObject* shown = Object_Get(1);
  CGameObject* other = Object_Get(2);
  i->ChangeObject(1);
  i->ChangeObject(2);
  EXPECT_EQ(PendingObjectChangeList.size(), 1u);
  EXPECT_EQ(i->m_objectIndex, 2);
  EXPECT_EQ(i->ExtrasRead().previousObject, plain);
  EXPECT_EQ(i->m_maskIndex, 0);
  EXPECT_EQ(i->m_persistent, 1);
  EXPECT_EQ(i->m_visible, 0);
  EXPECT_EQ(i->m_depth, 10.0f * 0 + 0) << "version-2 content keeps the depth";
  EXPECT_EQ(plain->m_Instances.count, 1);
  UpdateActiveLists();
  EXPECT_EQ(plain->m_Instances.count, 0);
  EXPECT_EQ(shown->m_Instances.count, 0);
  EXPECT_EQ(other->m_Instances.count, 1);
  EXPECT_EQ(i->ExtrasRead().previousObject, nullptr);
  EXPECT_TRUE(PendingObjectChangeList.empty());
  // Without version-2 content the depth follows and goes on the depth list once.
  Run_Version2 = false;
  i->ChangeObject(1);
  i->ChangeObject(1);
  Run_Version2 = true;
  EXPECT_EQ(i->m_depth, 10);
  EXPECT_EQ(PendingDepthList.size(), 1u);
}

TEST_F(InstanceTest, DepthPlacementGoesAfterEqualDepths) {
  ASSERT_TRUE(Load(kSprites));
  std::vector<CGameInstance*> made;
  for (int32_t depth : {0, 10, 10, 20}) made.push_back(Room_Running()->CreateInstanceDepth(depth, 0, 0, 0));
  CGameInstance* added = Room_Running()->CreateInstanceDepth(10, 0, 0, 0);
  std::vector<CGameInstance*> order;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) order.push_back(i);
  EXPECT_EQ(order, (std::vector<CGameInstance*>{made[0], made[1], made[2], added, made[3]}));
  // A depth change takes effect when the pending lists are processed.
  made[0]->m_depth = 15;
  PendingDepthList.push_back(made[0]);
  UpdateActiveLists();
  order.clear();
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) order.push_back(i);
  EXPECT_EQ(order, (std::vector<CGameInstance*>{made[1], made[2], added, made[0], made[3]}));
}

TEST_F(InstanceTest, CopyTakesTheStateButNotThePathOrigin) {
  ASSERT_TRUE(Load(kSprites));
  CGameInstance* source = Make("shown", 4, 5);
  source->SetDirection(45);
  source->SetAlarm(3, 9);
  source->Extras().pathXStart = 77;
  source->m_layerId = 3;
  CGameInstance* copy = Make("plain");
  const int32_t ownId = copy->m_id;
  copy->CopyFrom(source, true);
  EXPECT_EQ(copy->m_id, source->m_id);
  EXPECT_EQ(copy->m_x, 4);
  EXPECT_EQ(copy->m_direction, 45);
  EXPECT_EQ(copy->GetAlarm(3), 9);
  EXPECT_EQ(copy->ExtrasRead().pathXStart, 0);
  EXPECT_EQ(copy->m_layerId, 3);
  EXPECT_EQ(copy->m_objectIndex, 1);
  EXPECT_EQ(Object_Get(1)->m_Instances.count, 2);
  EXPECT_EQ(Object_Get(0)->m_Instances.count, 0);
  copy->m_id = ownId;  // callers restore the id of a copy that keeps its own

  // Alarms live in a side record made at their first use: a copy of an
  // instance that never had one turns the copy's alarms off, and setting an
  // alarm off makes no record.
  CGameInstance* bare = Make("plain");
  const int32_t bareId = bare->m_id;
  EXPECT_EQ(bare->m_pExtras, nullptr);
  bare->SetAlarm(0, -1);
  EXPECT_EQ(bare->m_pExtras, nullptr);
  copy->CopyFrom(bare, true);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(copy->GetAlarm(a), -1) << a;
  copy->m_id = ownId;
  bare->CopyFrom(source, true);
  EXPECT_EQ(bare->GetAlarm(3), 9);
  EXPECT_EQ(bare->GetAlarm(2), -1);
  EXPECT_NE(bare->m_pExtras, source->m_pExtras);  // a record of its own
  bare->m_id = bareId;
}

}  }  // namespace
