// Timelines: the TMLN chunk, moment queries and edits, the table, and the
// moments an instance's timeline position passes at each speed.
#include "interpreter/scripts.h"
#include "world/timelines.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

class TimelineTest : public WorldTest {
 protected:
  void TearDown() override {
    TimeLine_FreeAll();
    WorldTest::TearDown();
  }
  std::vector<int> Notes() {
    std::vector<int> n;
    for (const SNote& note : WorldNotes) n.push_back(note.n);
    return n;
  }
};

std::string NoteScript(const std::string& name, int n) {
  return "script " + name + "\n  push.i " + std::to_string(n) + "\n  conv.i.v\n  call.i test_note 1\n  popz.v\nend\n";
}

// A timeline with moments at the given times, each running the script
// "m<time>".
int32_t MakeTimeline(std::initializer_list<int32_t> times) {
  int32_t index = TimeLine_Add();
  for (int32_t t : times) TimeLine_Get(index)->AddMomentScript(t, Script_Find(("m" + std::to_string(t)).c_str()));
  return index;
}

TEST_F(TimelineTest, MomentQueriesAndEdits) {
  CTimeLine line;
  for (int32_t t : {20, 0, 10}) line.AddMomentScript(t, t);
  ASSERT_EQ(line.GetMomentCount(), 3);
  EXPECT_EQ(line.GetMomentTime(0), 0);
  EXPECT_EQ(line.GetMomentTime(2), 20);
  EXPECT_EQ(line.GetMomentTime(3), 0);
  EXPECT_EQ(line.GetMomentEvent(-1), 0);
  EXPECT_EQ(line.FindMomentAtOrAfter(5), 1);
  EXPECT_EQ(line.FindMomentAtOrAfter(20), 2);
  EXPECT_EQ(line.FindMomentAtOrAfter(21), 3);
  EXPECT_EQ(line.FindMomentAtOrBefore(5), 0);
  EXPECT_EQ(line.FindMomentAtOrBefore(-1), -1);
  EXPECT_EQ(line.FindMomentAtOrBefore(25), 2);
  EXPECT_EQ(line.FindMoment(10), 1);
  EXPECT_EQ(line.FindMoment(11), -1);

  line.AddMomentScript(15, 99);
  ASSERT_EQ(line.GetMomentCount(), 4);
  EXPECT_EQ(line.GetMomentTime(2), 15);
  EXPECT_EQ(TimeLine_ScriptOf(line.GetMomentEvent(2)), 99);
  line.AddMomentScript(15, 98);
  EXPECT_EQ(TimeLine_ScriptOf(line.GetMomentEvent(2)), 99) << "times stay unique";
  line.SetMomentScript(15, 98);
  EXPECT_EQ(TimeLine_ScriptOf(line.GetMomentEvent(2)), 98);

  line.ClearMoment(15);
  line.ClearMoment(10);
  line.ClearMoment(11);
  ASSERT_EQ(line.GetMomentCount(), 2);
  EXPECT_EQ(line.GetMomentTime(1), 20);
  EXPECT_EQ(TimeLine_ScriptOf(line.GetMomentEvent(1)), 20);

  CTimeLine empty;
  EXPECT_EQ(empty.FindMomentAtOrAfter(0), 0);
  EXPECT_EQ(empty.FindMomentAtOrBefore(0), -1);
}

TEST_F(TimelineTest, TableAddDeleteAndNames) {
  for (int i = 0; i < 4; ++i) TimeLine_Add();
  EXPECT_EQ(TimeLine_Add(), 4);
  EXPECT_STREQ(TimeLine_GetName(4), "__newtimeline4");
  EXPECT_EQ(TimeLine_Find("__newtimeline4"), 4);
  TimeLine_Get(2)->AddMomentScript(7, 1);
  // Deleting closes the gap: the later timelines move down with their names.
  EXPECT_TRUE(TimeLine_Delete(1));
  EXPECT_EQ(TimeLine_Count(), 4);
  EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline2");
  EXPECT_EQ(TimeLine_Get(1)->GetMomentTime(0), 7);
  EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
  EXPECT_FALSE(TimeLine_Delete(4));
  EXPECT_FALSE(TimeLine_Delete(-1));
  EXPECT_STREQ(TimeLine_GetName(9), "<undefined>");
  EXPECT_FALSE(TimeLine_Exists(9));
}

TEST_F(TimelineTest, MomentsAtEachSpeedWithLooping) {
  ASSERT_TRUE(Load("object a\nend\n" + NoteScript("m0", 0) + NoteScript("m10", 10) + NoteScript("m20", 20)));
  ASSERT_TRUE(Script_Prepare());
  const int32_t line = MakeTimeline({0, 10, 20});
  CGameInstance* i = Make("a");
  i->SetTimelineIndex(line);
  i->m_timelineRunning = 1;
  i->SetTimelineLoop(1);

  // Forward by 6: [0, 6), [6, 12), [12, 18), [18, 24) -> past 20 wraps to 0.
  i->SetTimelineSpeed(6);
  for (int step = 0; step < 4; ++step) TimeLine_RunInstance(i);
  EXPECT_EQ(Notes(), (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(i->TimelinePosition(), 0);
  EXPECT_EQ(i->TimelinePrevious(), 18);

  // Backward by 7 from 20: (13, 20], (6, 13], (-1, 6] -> below 0 wraps to 20.
  WorldNotes.clear();
  i->SetTimelinePosition(20);
  i->SetTimelineSpeed(-7);
  for (int step = 0; step < 3; ++step) TimeLine_RunInstance(i);
  EXPECT_EQ(Notes(), (std::vector<int>{20, 10, 0}));
  EXPECT_EQ(i->TimelinePosition(), 20);

  // Speed 0 performs what a jump of the position passed: [previous, position).
  WorldNotes.clear();
  i->SetTimelineSpeed(0);
  i->SetTimelinePrevious(5);
  i->SetTimelinePosition(15);
  TimeLine_RunInstance(i);
  EXPECT_EQ(Notes(), (std::vector<int>{10}));
  EXPECT_EQ(i->TimelinePosition(), 15);

  // The moment's context: the timeline index, type 100000 and the time.
  ASSERT_FALSE(WorldNotes.empty());
  EXPECT_EQ(WorldNotes[0].object, line);
  EXPECT_EQ(WorldNotes[0].type, EVENT_TIMELINE_MOMENT);
  EXPECT_EQ(WorldNotes[0].number, 10);

  // Without looping the position runs on; nothing runs while a room change is pending.
  WorldNotes.clear();
  i->SetTimelineLoop(0);
  i->SetTimelineSpeed(30);
  i->SetTimelinePosition(0);
  Run_PendingRoom = 2;
  TimeLine_RunInstance(i);
  Run_PendingRoom = -1;
  EXPECT_TRUE(WorldNotes.empty());
  EXPECT_EQ(i->TimelinePosition(), 30);
  i->m_timelineRunning = 0;
  TimeLine_RunInstance(i);
  EXPECT_EQ(i->TimelinePosition(), 30);
}

// Appends a TMLN chunk (after the writer's empty one, so it is the one kept)
// with timelines [named, empty slot]; the moments' actions run code entry 0.
std::vector<uint8_t> WithTimelines(std::vector<uint8_t> bytes, uint32_t momentCount, uint32_t firstTime) {
  const uint32_t chunk = uint32_t(bytes.size()), body = chunk + 8;
  std::vector<uint32_t> words;
  auto at = [&](size_t word) { return body + 4 * uint32_t(word); };
  words = {2, 0, 0};                  // count, two offsets
  words[1] = at(words.size());        // the record
  const size_t record = words.size();
  words.push_back(0);                 // name, set below
  words.push_back(momentCount);
  for (uint32_t m = 0; m < 2; ++m) {  // two moments' room even when the count lies
    words.push_back(firstTime + 10 * m);
    words.push_back(0);               // action list, set below
  }
  for (uint32_t m = 0; m < 2; ++m) {
    words[record + 3 + 2 * m] = at(words.size());
    words.push_back(1);               // one action
    words.push_back(at(words.size() + 1));
    for (int k = 0; k < 9; ++k) words.push_back(0);  // action: code entry 0 at +32
  }
  words[record] = at(words.size());
  words.push_back(0x6D69745F);        // "_tim"
  words.push_back(0x0000656C);        // "le"
  bytes.resize(body);
  std::memcpy(&bytes[chunk], "TMLN", 4);
  SetU32(bytes, chunk + 4, uint32_t(words.size() * 4));
  for (uint32_t w : words) {
    bytes.resize(bytes.size() + 4);
    SetU32(bytes, bytes.size() - 4, w);
  }
  SetU32(bytes, 4, uint32_t(bytes.size() - 8));
  return bytes;
}

TEST_F(TimelineTest, LoadedTimelinesRunTheirEventCode) {
  const std::vector<uint8_t> game = WriteGame("code first\n  push.i 5\n  conv.i.v\n  call.i test_note 1\n  popz.v\nend\n"
                                              "object a\nend\n");
  UseGameFile(WithTimelines(game, 2, 3));
  ASSERT_TRUE(LoadBothPasses());
  ASSERT_TRUE(TimeLine_Prepare());
  ASSERT_EQ(TimeLine_Count(), 2);
  EXPECT_STREQ(TimeLine_GetName(0), "_timle");
  EXPECT_EQ(TimeLine_Find("_timle"), 0);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_EQ(TimeLine_Get(0)->GetMomentTime(1), 13);
  Object_BuildEventLists();
  CGameInstance* i = Room_Running()->CreateInstance(Object_Find("a"), 0, 0);
  TimeLine_PerformMoment(i, i, 0, 1);
  ASSERT_EQ(WorldNotes.size(), 1u);
  EXPECT_EQ(WorldNotes[0].n, 5);
  EXPECT_EQ(WorldNotes[0].number, 13);

  // Moment counts and offsets are checked against the file.
  for (uint32_t count : {100000u, 0x20000000u}) {
    TearDown();
    SetUp();
    UseGameFile(WithTimelines(game, count, 3));
    EXPECT_FALSE(LoadBothPasses()) << count;
  }
}

}  }  // namespace
