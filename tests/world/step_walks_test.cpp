// The step's walks over many instances: the cached event lookup follows every
// change of the object types, the active-list walk meets instances exactly as
// its links say while visits change the list, the object-list walk of a pass
// stops looking ahead once a visit changes the list, and the newest creation
// stamp bounds every instance's stamp.
#include <functional>
#include <map>
#include <memory>

#include "runner/event_passes.h"
#include "runner/input_events.h"
#include "runner/resource_functions.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

struct StepWalks : WorldTest {};

// Calls a built-in with real arguments.
void CallBuiltin(TBuiltinHandler handler, std::initializer_list<double> values) {
  std::vector<SValue> args;
  for (double v : values) {
    SValue a{};
    SValue_SetReal(a, v);
    args.push_back(a);
  }
  SValue result{};
  result.kind = VALUE_UNDEFINED;
  handler(result, nullptr, nullptr, int(args.size()), args.data());
  SValue_Clear(result);
}

// Every place that changes what the inherited lookup answers, each followed
// by the cached answer against the walk up the chain made afresh.
TEST_F(StepWalks, EventLookupsFollowEveryChangeOfTypesAndParents) {
  ASSERT_TRUE(Load("object base\n" + NoteEvent("step", 1) + "end\nobject other\n" + NoteEvent("step", 2) +
                   "end\nobject kid parent base\nend\nobject lone\nend\n"));
  const int32_t base = Object_Find("base"), other = Object_Find("other"), kid = Object_Find("kid");
  auto agrees = [&](int32_t index, const char* change) {
    int32_t owner = -7;
    CObjectEvent* cached = Object_FindEvent(index, EVENT_STEP, 0, &owner);
    CGameObject* object = Object_Get(index);
    CObjectEvent* fresh = object ? object->FindEvent(EVENT_STEP, 0) : nullptr;
    EXPECT_EQ(cached, fresh) << change;
    // A second lookup answers from the cache the same.
    EXPECT_EQ(Object_FindEvent(index, EVENT_STEP, 0, nullptr), fresh) << change;
    return owner;
  };
  EXPECT_EQ(agrees(kid, "loaded"), base);
  Object_Get(kid)->m_parentIndex = other;
  Object_LinkParents();
  EXPECT_EQ(agrees(kid, "linked to other"), other);
  CallBuiltin(F_OBJECT_Set_Parent, {double(kid), -1.0});
  EXPECT_EQ(agrees(kid, "parent cleared"), -7);
  CallBuiltin(F_OBJECT_Set_Parent, {double(kid), double(base)});
  EXPECT_EQ(agrees(kid, "parent set"), base);
  // An event of its own.
  auto* own = new CObjectEvent();
  own->m_pName = "";
  Object_Get(kid)->EventSlot(EVENT_STEP, 0) = own;
  EXPECT_EQ(agrees(kid, "own event"), kid);
  EXPECT_EQ(Object_FindEvent(kid, EVENT_STEP, 0, nullptr), own);
  Object_Get(kid)->Clear();
  EXPECT_EQ(agrees(kid, "cleared"), -7);
  CallBuiltin(F_OBJECT_Set_Parent, {double(kid), double(base)});
  EXPECT_EQ(agrees(kid, "parent set again"), base);
  CallBuiltin(F_OBJECT_Delete, {double(base)});
  EXPECT_EQ(agrees(kid, "parent deleted"), -7);
  EXPECT_EQ(agrees(base, "deleted object"), -7);
  // An object entered under a looked-up index that held none.
  const int32_t added = Object_Count + 3;
  EXPECT_EQ(agrees(added, "no object"), -7);
  auto* entered = new CGameObject(added);
  entered->m_parentIndex = other;
  Object_Enter(added, entered);
  Object_LinkParents();
  EXPECT_EQ(agrees(added, "entered"), other);
  Object_Delete(added);
  EXPECT_EQ(agrees(added, "deleted again"), -7);
  const int32_t made = int32_t(Object_Add());
  EXPECT_EQ(agrees(made, "added"), -7);
}

// object_set_parent from the step event of the first instance: the later
// instances of the same pass run the new parent's event.
TEST_F(StepWalks, AStepPassFollowsAParentChangeMadeByAVisit) {
  Code_Function_Register("object_set_parent", F_OBJECT_Set_Parent, 2, 0);
  ASSERT_TRUE(Load("object first\n  event step\n    push.i 1\n    conv.i.v\n    call.i test_note 1\n    popz.v\n"
                   "    push.i 1\n    conv.i.v\n    push.i 2\n    conv.i.v\n    call.i object_set_parent 2\n"
                   "    popz.v\n  end\nend\n"
                   "object second\n" +
                   NoteEvent("step", 2) + "end\nobject kid parent first\nend\n"));
  ASSERT_EQ(Object_Find("second"), 1);
  ASSERT_EQ(Object_Find("kid"), 2);
  for (int n = 0; n < 12; ++n) Make("kid");
  HandleStep(EVENT_STEP_NORMAL);
  ASSERT_EQ(WorldNotes.size(), 12u);
  EXPECT_EQ(WorldNotes[0].n, 1);
  EXPECT_EQ(WorldNotes[0].object, 0);
  for (size_t k = 1; k < WorldNotes.size(); ++k) {
    EXPECT_EQ(WorldNotes[k].n, 2) << k;
    EXPECT_EQ(WorldNotes[k].object, 1) << k;
  }
}

CGameInstance* g_unlistTarget = nullptr;

// Takes the target instance out of its object's lists, once.
void F_TestUnlist(SValue&, CGameInstance*, CGameInstance*, int, SValue*) {
  if (!g_unlistTarget) return;
  g_unlistTarget->m_pObject->RemoveInstance(g_unlistTarget);
  g_unlistTarget = nullptr;
}

// The first visit of a pass takes an instance further on out of the list
// (the very next one too): the pass, which looks ahead of its visits, does
// not meet it, and meets every other instance once, in list order.
TEST_F(StepWalks, AnObjectListWalkMeetsWhatTheLinksSayAfterAVisitChangesTheList) {
  Code_Function_Register("test_unlist", F_TestUnlist, 0, 0);
  ASSERT_TRUE(Load("object many\n  event step\n    call.i test_unlist 0\n    popz.v\n"
                   "    push.v self.id\n    call.i test_note 1\n    popz.v\n  end\nend\n"));
  std::vector<CGameInstance*> made;
  for (int n = 0; n < 24; ++n) made.push_back(Make("many"));
  for (size_t gone : {size_t(1), size_t(5), size_t(20)}) {
    WorldNotes.clear();
    g_unlistTarget = made[gone];
    HandleStep(EVENT_STEP_NORMAL);
    std::vector<int32_t> expected;
    for (CGameInstance* i : made)
      if (i != made[gone]) expected.push_back(i->m_id);
    std::vector<int32_t> seen;
    for (const SNote& note : WorldNotes) seen.push_back(note.n);
    EXPECT_EQ(seen, expected) << gone;
    // Back at the list's end for the next case.
    made[gone]->m_pObject->AddInstance(made[gone]);
    CGameInstance* back = made[gone];
    made.erase(made.begin() + std::ptrdiff_t(gone));
    made.push_back(back);
  }
}

// What a visit of the active-list walk does: per visited id, a change of the list.
struct SListChange {
  int32_t visited;
  int32_t unlink;  // id to take out of the list, or -1
  int32_t place;   // id of a new instance placed by depth, or -1
  float depth;
};

// Runs the changes over a fresh room of ids 1..count, once through
// WalkActive (after a first walk that notes the order) and once by the links
// alone; answers both visit orders.
std::pair<std::vector<int32_t>, std::vector<int32_t>> BothWalks(int32_t count, const std::vector<SListChange>& changes) {
  std::pair<std::vector<int32_t>, std::vector<int32_t>> seen;
  for (int pass = 0; pass < 2; ++pass) {
    CGameRoom room;
    std::map<int32_t, std::unique_ptr<CGameInstance>> owned;
    auto make = [&](int32_t id, float depth) {
      auto i = std::make_unique<CGameInstance>(id, -1, false, 0.0f, 0.0f);
      i->m_depth = depth;
      room.PlaceActive(i.get());
      owned[id] = std::move(i);
    };
    for (int32_t id = 1; id <= count; ++id) make(id, float(id % 3));
    std::vector<int32_t>& order = pass == 0 ? seen.first : seen.second;
    auto visit = [&](CGameInstance* i) {
      order.push_back(i->m_id);
      for (const SListChange& c : changes) {
        if (c.visited != i->m_id) continue;
        if (c.unlink >= 0) room.UnlinkActive(owned[c.unlink].get());
        if (c.place >= 0) make(c.place, c.depth);
      }
    };
    if (pass == 0) {
      room.WalkActive([](CGameInstance*) {});
      room.WalkActive(visit);
    } else {
      for (CGameInstance* i = room.m_pFirstActive; i;) {
        CGameInstance* next = i->m_pNext;
        visit(i);
        i = next;
      }
    }
    while (room.m_pFirstActive) room.UnlinkActive(room.m_pFirstActive);
  }
  return seen;
}

TEST_F(StepWalks, TheActiveWalkMeetsWhatTheLinksSayWhileVisitsChangeTheList) {
  ASSERT_TRUE(Load("object thing\nend\n"));
  const std::vector<std::vector<SListChange>> cases = {
      {},
      {{2, 3, -1, 0}},                    // the next one leaves
      {{1, 14, -1, 0}},                   // the last one leaves
      {{5, -1, 100, 9}},                  // a new one at the end
      {{5, -1, 100, -1}},                 // a new one at the head, not met
      {{3, -1, 100, 1}},                  // a new one among equal depths ahead
      {{1, 2, 101, 0}, {4, 9, -1, 0}},    // several changes
      {{14, -1, 100, 9}},                 // placed by the last visit
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    auto [walked, linked] = BothWalks(14, cases[k]);
    EXPECT_EQ(walked, linked) << "case " << k;
    EXPECT_GE(walked.size(), 13u) << "case " << k;
  }
  // A long list with the prefetching walk and no change: every instance once.
  auto [walked, linked] = BothWalks(100, {});
  EXPECT_EQ(walked, linked);
  EXPECT_EQ(walked.size(), 100u);
}

// The newest stamp is at least every instance's creation stamp after each
// place that stores one: construction, the mouse enter/leave bookkeeping.
TEST_F(StepWalks, TheNewestCreationStampBoundsEveryInstance) {
  ASSERT_TRUE(Load("object hover\n" + NoteEvent("mouse 10", 1) + NoteEvent("mouse 11", 2) + "end\n"));
  auto bounded = [](const char* where) {
    for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext)
      EXPECT_LE(i->m_creationStamp, Instance_NewestStamp) << where;
  };
  CGameInstance* before = Make("hover");
  const int64_t stamp = Event_Pass_Counter++;
  CGameInstance* after = Make("hover");
  bounded("made");
  EXPECT_TRUE(Instance_Eligible(before, stamp));
  EXPECT_FALSE(Instance_Eligible(after, stamp));
  Event_Pass_Counter += 5;
  Run_MouseEnterLeave();
  bounded("mouse enter and leave");
  EXPECT_GT(after->m_creationStamp, stamp + 1);
  EXPECT_FALSE(Instance_Eligible(after, stamp));
  EXPECT_TRUE(Instance_Eligible(after, Event_Pass_Counter));
  after->m_marked = 1;
  EXPECT_FALSE(Instance_Eligible(after, Event_Pass_Counter));
}

// The counts that let the draw check, the motion pass and the room end's
// walk for persistent instances skip the instances stay true to
// them through every route that changes the fields, and the motion pass
// moves again once an instance has a speed.
TEST_F(StepWalks, TheSpriteAndMotionCountsFollowEveryChange) {
  ASSERT_TRUE(Load("sprite square size 32 32 origin 16 16 bbox 0 0 31 31\n"
                   "object shown sprite 0 persistent 1\nend\nobject bare\nend\n"));
  const int64_t sprites = Instance_WithSpriteCount, motion = Instance_MotionCount;
  const int64_t persistent = Instance_PersistentCount;
  std::vector<CGameInstance*> outside;  // instances in no room
  auto agrees = [&](const char* where) {
    int64_t s = 0, m = 0, p = 0;
    auto add = [&](const CGameInstance* i) {
      s += i->m_spriteIndex >= 0;
      p += i->m_persistent != 0;
      m += (i->m_hspeed != 0) + (i->m_vspeed != 0) + (i->m_friction != 0) + (i->m_gravity != 0) + (i->m_pathIndex >= 0);
    };
    for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) add(i);
    for (const CGameInstance* i : outside) add(i);
    EXPECT_EQ(Instance_WithSpriteCount - sprites, s) << where;
    EXPECT_EQ(Instance_MotionCount - motion, m) << where;
    EXPECT_EQ(Instance_PersistentCount - persistent, p) << where;
  };
  CGameInstance* shown = Make("shown");
  CGameInstance* bare = Make("bare", 10, 20);
  agrees("made");
  EXPECT_EQ(Instance_WithSpriteCount - sprites, 1);
  bare->SetSpeed(2);
  agrees("speed");
  bare->SetDirection(45);
  agrees("direction");
  bare->m_friction = 1;
  for (int n = 0; n < 3; ++n) bare->ApplyFrictionGravity();
  EXPECT_EQ(bare->m_speed, 0);
  agrees("stopped by friction");
  bare->m_friction = 0;
  bare->m_gravity = 0.5f;
  bare->ApplyFrictionGravity();
  agrees("gravity");
  bare->m_gravity -= 0.5f;
  bare->SetHSpeed(0);
  bare->SetVSpeed(0);
  bare->m_pathIndex = 0;
  agrees("path");
  bare->m_pathIndex = -1;
  shown->SetSpriteIndex(-1);
  agrees("no sprite");
  EXPECT_EQ(Instance_WithSpriteCount, sprites);
  EXPECT_EQ(Instance_MotionCount, motion);
  shown->SetSpriteIndex(0);
  shown->SetHSpeed(-1);
  shown->Mark();
  bare->m_persistent = 1;
  agrees("marked, persistent");
  bare->ChangeObject(Object_Find("bare"));
  agrees("object changed");
  auto* copy = new CGameInstance(0, Object_Find("bare"), false, 0, 0);
  outside.push_back(copy);
  copy->CopyFrom(shown, false);
  agrees("copied");
  outside.clear();
  delete copy;
  agrees("copy deleted");
  Run_Room->DeleteInstance(shown);
  agrees("deleted");

  // Nothing moves, and the pass moves nothing; a speed moves again.
  HandleInstanceMovement(false);
  EXPECT_EQ(bare->m_x, 10);
  bare->SetVSpeed(4);
  HandleInstanceMovement(false);
  EXPECT_EQ(bare->m_y, 24);
  agrees("moved");
}

}  }  // namespace
