/*
 * Runs events on instances of small objects loaded from text and checks which handlers ran, for
 * whom and in what context. The handlers in kFamily carry numbers that end up in WorldNotes with
 * the self, the owning object, the event type and the recursion depth, so a test reads the outcome
 * from that list. The tests load a family, make instances, then call the PerformEvent functions or
 * look a handler up directly. Run_PendingRoom, VMErrorRaised and Event_Recursion_Depth are globals
 * that steer the dispatch, so they must be set before the call under test.
 */
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using DispatchTest = WorldTest;

// parent <- child <- grandchild; other objects for collisions.
const std::string kFamily = "object parent\n" + NoteEvent("create", 1) + NoteEvent("other 10", 2) +
                            "end\n"
                            "object child parent parent\n" +
                            NoteEvent("step", 3) +
                            "end\n"
                            "object grandchild parent child\n"
                            "end\n"
                            "object a\n" +
                            NoteEvent("collision parent", 4) +
                            "end\n"
                            "object b parent parent\n"
                            "end\n"
                            "object loner\n" +
                            NoteEvent("collision loner", 5) + NoteEvent("cleanup", 6) + NoteEvent("draw", 7) +
                            NoteEvent("alarm 3", 8) +
                            "end\n";

TEST_F(DispatchTest, InheritedEventsRunWithTheOwnersContext) {
  ASSERT_TRUE(Load(kFamily));
  CGameInstance* g = Make("grandchild");
  // Values unlike those in force while a create or step event runs, so the checks at the end can
  // tell a restored context from a leftover one.
  Current_Event_Object = 77;
  Current_Event_Type = 5;
  Current_Event_Number = 6;
  PerformEvent(g, g, g->m_objectIndex, EVENT_CREATE, 0);
  PerformEvent(g, g, g->m_objectIndex, EVENT_STEP, EVENT_STEP_NORMAL);
  PerformEvent(g, g, g->m_objectIndex, EVENT_STEP, EVENT_STEP_END);  // none anywhere: nothing runs
  ASSERT_EQ(WorldNotes.size(), 2u);
  EXPECT_EQ(WorldNotes[0].n, 1);
  // grandchild defines no events itself. Create is found two levels up, so the noted object is
  // parent while self stays the grandchild instance.
  EXPECT_EQ(WorldNotes[0].object, Object_Find("parent"));
  EXPECT_EQ(WorldNotes[0].type, EVENT_CREATE);
  EXPECT_EQ(WorldNotes[0].depth, 1);
  EXPECT_EQ(WorldNotes[0].self, g->m_id);
  EXPECT_EQ(WorldNotes[1].n, 3);
  // The search ends at the nearest owner: child has a step handler, so parent is not reached.
  EXPECT_EQ(WorldNotes[1].object, Object_Find("child"));
  // The caller's context comes back after each run.
  EXPECT_EQ(Current_Event_Object, 77);
  EXPECT_EQ(Current_Event_Type, 5);
  EXPECT_EQ(Current_Event_Number, 6);
  EXPECT_EQ(Event_Recursion_Depth, 0);
}

TEST_F(DispatchTest, CollisionEventsApplyToTheOtherObjectsDescendants) {
  ASSERT_TRUE(Load(kFamily));
  const int32_t a = Object_Find("a"), b = Object_Find("b"), g = Object_Find("grandchild");
  // Starts at a value no object has, so the check on owner proves that the lookup wrote it.
  int32_t owner = -1;
  EXPECT_NE(Object_FindEvent(a, EVENT_COLLISION, b, &owner), nullptr);
  EXPECT_EQ(owner, a);
  EXPECT_NE(Object_FindEvent(a, EVENT_COLLISION, g, &owner), nullptr);  // through child, then parent
  // HasEvent answers for the exact subtype, while Object_FindEvent also climbs the other object's
  // parents. The same pair a and b therefore gives false here and a handler above.
  EXPECT_FALSE(Object_Get(a)->HasEvent(EVENT_COLLISION, b));
  EXPECT_TRUE(Object_Get(a)->HasEvent(EVENT_COLLISION, Object_Find("parent")));
  EXPECT_EQ(Object_FindEvent(a, EVENT_COLLISION, Object_Find("loner"), &owner), nullptr);
  EXPECT_EQ(Object_FindEvent(Object_Find("loner"), EVENT_COLLISION, a, &owner), nullptr);
}

TEST_F(DispatchTest, PendingRoomChangeLetsOnlySomeTypesRun) {
  ASSERT_TRUE(Load(kFamily));
  CGameInstance* i = Make("loner");
  const int32_t object = i->m_objectIndex;
  struct SCase {
    int32_t type, subtype;
    bool instancePersistent, roomPersistent, runs;
  };
  const int32_t loner = Object_Find("loner");
  // Clean-up runs with neither flag set. Alarm 3 needs a persistent instance or a persistent room.
  // Draw stays off even for a persistent instance, and collision even with both flags.
  const SCase cases[] = {
      {EVENT_DRAW, 0, false, false, false},      {EVENT_ALARM, 3, false, false, false},
      {EVENT_CLEANUP, 0, false, false, true},    {EVENT_ALARM, 3, true, false, true},
      {EVENT_ALARM, 3, false, true, true},       {EVENT_DRAW, 0, true, false, false},
      {EVENT_COLLISION, loner, true, true, false},
  };
  Run_PendingRoom = 3;
  for (const SCase& c : cases) {
    WorldNotes.clear();
    i->m_persistent = c.instancePersistent;
    Run_Room->m_persistent = c.roomPersistent;
    PerformEvent(i, i, object, c.type, c.subtype);
    EXPECT_EQ(WorldNotes.size(), c.runs ? 1u : 0u) << c.type << " " << c.instancePersistent << c.roomPersistent;
  }
  // Without a pending change everything runs; PerformEventAlways never filters.
  Run_PendingRoom = -1;
  WorldNotes.clear();
  PerformEvent(i, i, object, EVENT_DRAW, 0);
  Run_PendingRoom = 3;
  i->m_persistent = false;
  Run_Room->m_persistent = false;
  PerformEventAlways(i, i, object, EVENT_DRAW, 0);
  // One draw comes from the call without a pending room, the other from PerformEventAlways, under
  // the same conditions in which the first table row gets nothing.
  EXPECT_EQ(WorldNotes.size(), 2u);
}

TEST_F(DispatchTest, CleanUpIsSkippedRightAfterARuntimeError) {
  ASSERT_TRUE(Load(kFamily));
  CGameInstance* i = Make("loner");
  VMErrorRaised = true;
  PerformEvent(i, i, i->m_objectIndex, EVENT_CLEANUP, 0);
  EXPECT_TRUE(WorldNotes.empty());
  PerformEvent(i, i, i->m_objectIndex, EVENT_DRAW, 0);  // a unit starts: the flag clears
  PerformEvent(i, i, i->m_objectIndex, EVENT_CLEANUP, 0);
  // The list holds draw (7) and then clean-up (6); the first clean-up call left nothing.
  ASSERT_EQ(WorldNotes.size(), 2u);
  EXPECT_EQ(WorldNotes[1].n, 6);
}

TEST_F(DispatchTest, RecursionStopsAtTheThirtyThirdLevel) {
  ASSERT_TRUE(Load("object looper\n"
                   "  event other 10\n"
                   "    push.i 1\n    conv.i.v\n    call.i test_note 1\n    popz.v\n"
                   "    call.i test_again 0\n    popz.v\n"
                   "  end\n"
                   "end\n"));
  CGameInstance* i = Make("looper");
  Event_Recursion_Depth = 0;
  Instance_PerformEvent(i, i, EVENT_OTHER, 10);
  // A handler notes before it recurses, so levels 1 to 32 leave one note apiece and level 33 is
  // refused before its handler starts.
  ASSERT_EQ(WorldNotes.size(), 32u);
  EXPECT_EQ(WorldNotes.back().depth, 32);
  EXPECT_EQ(Event_Recursion_Depth, 0);
  EXPECT_NE(std::string(ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "")
                .find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
            std::string::npos);
}

TEST_F(DispatchTest, BadEventArgumentsAreFatalAndFindNothing) {
  ASSERT_TRUE(Load(kFamily));
  EXPECT_EQ(Object_Get(0)->GetEvent(15, 0), nullptr);
  EXPECT_NE(std::string(ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "").find("Invalid event argument"),
            std::string::npos);
  // A fatal report leaves -400 in Run_PendingRoom, which sets it apart from a non-fatal one.
  EXPECT_EQ(Run_PendingRoom, -400);
}

TEST_F(DispatchTest, PerformEventAllVisitsLiveInstancesInListOrder) {
  ASSERT_TRUE(Load(kFamily));
  CGameInstance* first = Make("loner");
  CGameInstance* marked = Make("loner");
  CGameInstance* last = Make("loner");
  marked->m_marked = 1;
  PerformEventAll(EVENT_DRAW, 0);
  ASSERT_EQ(WorldNotes.size(), 2u);
  EXPECT_EQ(WorldNotes[0].self, first->m_id);
  EXPECT_EQ(WorldNotes[1].self, last->m_id);
  Run_PendingRoom = 2;
  WorldNotes.clear();
  // loner has an alarm 3 handler, so an empty list comes from the pending-room filter and not from
  // a missing event.
  PerformEventAll(EVENT_ALARM, 3);
  EXPECT_TRUE(WorldNotes.empty());
}

}  }  // namespace
