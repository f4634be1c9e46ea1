/*
 * Checks the built-ins with which event code starts further events. A test loads a small program
 * written as text, makes an instance and fires one event through PerformEvent; the running code
 * leaves numbers in the shared WorldNotes, and the test compares them in order. That order shows
 * which events ran and how they nested. Notes pile up across calls, so a test that fires twice
 * clears them in between or compares the joined list. The last test instead calls the built-in
 * handlers directly, with no instance.
 */
#include "interpreter/scripts.h"
#include "library/library_services.h"
#include "world/world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

struct EventBuiltinsTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    InitMiscFunctions();
  }
  std::vector<int32_t> Notes() const {
    std::vector<int32_t> n;
    for (const SNote& note : WorldNotes) n.push_back(note.n);
    return n;
  }
};

// An event whose code records n and then calls a built-in with numbers.
std::string NoteThen(const std::string& event, int n, const std::string& call, std::vector<int> numbers = {}) {
  // The note is taken before the call, so in the list a caller's number stands ahead of those from
  // the events it starts.
  std::string code = "  event " + event + "\n    push.i " + std::to_string(n) +
                     "\n    conv.i.v\n    call.i test_note 1\n    popz.v\n";
  // Arguments are pushed last first: {3, 0} pushes 0, then 3, and the call line carries the count
  // 2.
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
    code += "    push.i " + std::to_string(*it) + "\n    conv.i.v\n";
  code += "    call.i " + call + " " + std::to_string(numbers.size()) + "\n    popz.v\n  end\n";
  return code;
}

TEST_F(EventBuiltinsTest, InheritedSkipsAParentWithoutTheEvent) {
  ASSERT_TRUE(Load("object grand\n" + NoteEvent("create", 1) + "end\n" +
                   "object mid parent grand\nend\n"
                   "object low parent mid\n" + NoteThen("create", 2, "event_inherited") + "end\n"));
  CGameInstance* i = Make("low");
  // low notes 2, mid has no create code and is passed over, and grand notes 1.
  PerformEvent(i, i, i->m_objectIndex, EVENT_CREATE, 0);
  ASSERT_EQ(Notes(), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(WorldNotes[1].object, Object_Find("grand"));  // the context names the ancestor that owns it
  EXPECT_EQ(WorldNotes[1].depth, 2);
}

TEST_F(EventBuiltinsTest, OverridingChainRunsEveryLevelOnceBottomUp) {
  ASSERT_TRUE(Load("object a\n" + NoteThen("step", 1, "event_inherited") + "end\n" + "object b parent a\n" +
                   NoteThen("step", 2, "event_inherited") + "end\n" + "object c parent b\n" +
                   NoteThen("step", 3, "event_inherited") + "end\n" + "object lone\n" +
                   NoteThen("step", 4, "event_inherited") + "end\n"));
  CGameInstance* c = Make("c");
  // a also calls event_inherited but has no parent, so the chain ends there without a fourth note.
  PerformEvent(c, c, c->m_objectIndex, EVENT_STEP, 0);
  EXPECT_EQ(Notes(), (std::vector<int32_t>{3, 2, 1}));
  WorldNotes.clear();
  CGameInstance* lone = Make("lone");
  PerformEvent(lone, lone, lone->m_objectIndex, EVENT_STEP, 0);  // no parent: nothing more
  EXPECT_EQ(Notes(), (std::vector<int32_t>{4}));
  EXPECT_EQ(Event_Recursion_Depth, 0);
}

TEST_F(EventBuiltinsTest, InheritedFromAScriptUsesTheCallingEvent) {
  ASSERT_TRUE(Load("script helper\n  call.i event_inherited 0\n  exit.i\nend\n"
                   "object a\n" + NoteEvent("other 12", 1) + "end\n" +
                   "object b parent a\n" + NoteThen("other 12", 2, "helper") + "end\n"));
  ASSERT_TRUE(Script_Prepare());
  CGameInstance* b = Make("b");
  // helper is a script with no event of its own; the parent's code is found from other 12, the
  // event running on b.
  PerformEvent(b, b, b->m_objectIndex, EVENT_OTHER, 12);
  EXPECT_EQ(Notes(), (std::vector<int32_t>{2, 1}));
}

TEST_F(EventBuiltinsTest, PerformUserAndObjectEvents) {
  ASSERT_TRUE(Load("object them\n" + NoteEvent("alarm 4", 9) + "end\n" + "object me\n" + NoteEvent("other 13", 3) +
                   NoteEvent("step", 5) + NoteThen("create", 1, "event_user", {3}) +
                   NoteThen("alarm 0", 6, "event_perform_object", {0, 2, 4}) +
                   NoteThen("alarm 1", 7, "event_perform", {3, 0}) + "end\n"));
  CGameInstance* me = Make("me");
  // User events start at other 10, so event_user with 3 runs other 13.
  PerformEvent(me, me, me->m_objectIndex, EVENT_CREATE, 0);
  EXPECT_EQ(Notes(), (std::vector<int32_t>{1, 3}));
  WorldNotes.clear();
  // The numbers 0, 2, 4 are the object (them, loaded first), the alarm event and alarm 4.
  PerformEvent(me, me, me->m_objectIndex, EVENT_ALARM, 0);  // object them's alarm 4, run on me
  ASSERT_EQ(Notes(), (std::vector<int32_t>{6, 9}));
  EXPECT_EQ(WorldNotes[1].self, me->m_id);
  WorldNotes.clear();
  PerformEvent(me, me, me->m_objectIndex, EVENT_ALARM, 1);
  EXPECT_EQ(Notes(), (std::vector<int32_t>{7, 5}));
}

TEST_F(EventBuiltinsTest, PendingRoomChangeFiltersPerformedEvents) {
  ASSERT_TRUE(Load("object me\n" + NoteEvent("other 10", 3) + NoteEvent("step", 5) +
                   NoteThen("alarm 1", 7, "event_perform", {3, 0}) + NoteThen("alarm 2", 8, "event_perform", {7, 10}) +
                   "end\n"));
  CGameInstance* me = Make("me");
  me->m_persistent = true;
  Run_PendingRoom = 2;
  PerformEvent(me, me, me->m_objectIndex, EVENT_ALARM, 1);  // step does not run now
  PerformEvent(me, me, me->m_objectIndex, EVENT_ALARM, 2);  // other does, for a persistent instance
  // Both alarms note themselves, but the missing 5 shows that the performed step was held back.
  EXPECT_EQ(Notes(), (std::vector<int32_t>{7, 8, 3}));
}

TEST_F(EventBuiltinsTest, SelfRecursionStopsAtTheNestingLimit) {
  ASSERT_TRUE(Load("object me\n" + NoteThen("other 10", 1, "event_user", {0}) + "end\n"));
  CGameInstance* me = Make("me");
  PerformEvent(me, me, me->m_objectIndex, EVENT_OTHER, 10);
  // The event starts itself again through event_user 0; 32 nested runs leave a note and the next
  // is refused with an error.
  EXPECT_EQ(WorldNotes.size(), 32u);
  ASSERT_NE(ErrorLast, nullptr);
  EXPECT_NE(std::string(ErrorLast->m_pString).find("PerformEvent recursion depth failure"), std::string::npos);
  EXPECT_EQ(Run_PendingRoom, -400);
  // The depth must unwind to zero even after the error, or later events would start with part of
  // the limit used up.
  EXPECT_EQ(Event_Recursion_Depth, 0);
}

TEST_F(EventBuiltinsTest, NoInstanceNoEvent) {
  ASSERT_TRUE(Load("object me\n" + NoteEvent("other 10", 1) + "end\n"));
  SValue result{};
  SValue args[2] = {};
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("event_user", index));
  // User event 0 is other 10, which the loaded object does have, so only the null instance can
  // explain the absent note.
  args[0].val = 0;
  Code_Function_Table[index]->handler(result, nullptr, nullptr, 1, args);
  Current_Event_Object = -1;
  ASSERT_TRUE(Code_Function_Find("event_inherited", index));
  Code_Function_Table[index]->handler(result, nullptr, nullptr, 0, args);
  EXPECT_TRUE(WorldNotes.empty());
}

}  }  // namespace
