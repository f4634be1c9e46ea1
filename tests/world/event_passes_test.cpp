// The alarm and asynchronous passes of the step over a loaded game.
#include "library/async_events.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "library/library_services.h"
#include "foundation/async_requests.h"
#include "runner/event_passes.h"
#include "world_fixture.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

struct EventPasses : WorldTest {};

TEST_F(EventPasses, AlarmsCountDownOnlyWhereTheTypeHasTheEvent) {
  ASSERT_TRUE(Load("object clock\n" + NoteEvent("alarm 0", 1) + NoteEvent("alarm 1", 2) + "end\n"));
  CGameInstance* i = Make("clock");
  i->SetAlarm(0, 1);  // fires on the next pass
  i->SetAlarm(1, 0);  // never fires: it becomes -1
  i->SetAlarm(3, 5);  // no alarm 3 event: kept for ever
  HandleAlarm();
  ASSERT_EQ(WorldNotes.size(), 1u);
  EXPECT_EQ(WorldNotes[0].n, 1);
  EXPECT_EQ(WorldNotes[0].type, EVENT_ALARM);
  EXPECT_EQ(i->GetAlarm(0), 0);
  EXPECT_EQ(i->GetAlarm(1), -1);
  HandleAlarm();
  EXPECT_EQ(WorldNotes.size(), 1u);
  EXPECT_EQ(i->GetAlarm(0), -1);
  EXPECT_EQ(i->GetAlarm(3), 5);
}

TEST_F(EventPasses, APostedEventRunsWithItsMapAsAsyncLoadAndTheMapGoes) {
  ASSERT_TRUE(Load("object listener\n  event other 62\n    push.v self.async_load\n    call.i test_note 1\n"
                   "    popz.v\n  end\n  event other 65\n    push.i 9\n    conv.i.v\n    call.i test_note 1\n"
                   "    popz.v\n  end\nend\n"));
  Make("listener");
  const int32_t map = DsMap_CreateFromPairsV(1, "status", 200.0, static_cast<const char*>(nullptr));
  LoadSave_PostAsyncEvent(map, 62);
  // Subtype 65 is not an asynchronous event kind that is served: nothing runs.
  const int32_t other = DsMap_CreateFromPairsV(1, "status", 1.0, static_cast<const char*>(nullptr));
  LoadSave_PostAsyncEvent(other, 65);
  HandleAsync();
  ASSERT_EQ(WorldNotes.size(), 1u);
  EXPECT_EQ(WorldNotes[0].n, map);
  EXPECT_EQ(WorldNotes[0].number, 62);
  EXPECT_EQ(Async_LoadMap, -1);
  EXPECT_EQ(DsMap_GetById(map), nullptr);
  EXPECT_EQ(DsMap_GetById(other), nullptr);
  EXPECT_EQ(HttpRequest_List, nullptr);
}

}  // namespace

namespace {

// Depth changes of one phase: re-inserted in the order they were listed, each
// after the instances already at its depth; a destroyed one stays put.
TEST_F(EventPasses, DepthChangesKeepTheirListedOrder) {
  ASSERT_TRUE(Load("object thing\nend\n"));
  CGameInstance* a = Make("thing");
  CGameInstance* b = Make("thing");
  CGameInstance* c = Make("thing");
  CGameInstance* d = Make("thing");
  ASSERT_EQ(Run_Room, Room_Running());
  for (CGameInstance* i : {c, b}) {
    i->m_depth = 5;
    PendingDepthList.push_back(i);
  }
  d->m_depth = -5;
  d->m_marked = 1;
  PendingDepthList.push_back(d);
  UpdateActiveLists();
  EXPECT_TRUE(PendingDepthList.empty());
  std::vector<CGameInstance*> order;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) order.push_back(i);
  EXPECT_EQ(order, (std::vector<CGameInstance*>{a, d, c, b}));
  EXPECT_EQ(Run_Room->m_activeCount, 4);
}

}  // namespace

}  }  // namespace
