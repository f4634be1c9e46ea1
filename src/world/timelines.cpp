// The timeline table, the TMLN chunk (checked against the file) and the
// moment queries and edits.
#include "world/timelines.h"

#include <cstdio>
#include <cstring>

#include "foundation/game_file.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "foundation/value_helpers.h"
#include "interpreter/scripts.h"
#include "world/events.h"
#include "world/instance.h"

namespace {
// Keeps the table of timelines, loads it from the game file and runs the moments an instance
// passes. A timeline holds two parallel lists, moment times and actions, where an action is an
// owned event object or a script number. TimeLine_Load fills the table and TimeLine_Prepare then
// compiles the events. TimeLine_RunInstance finds the moments crossed in a step and hands each to
// TimeLine_PerformMoment. The range searches rely on the times being in ascending order.
struct STimeLineSlot {
  CTimeLine* timeline = nullptr;
  const char* name = nullptr;
  bool ownsName = false;
};
// Held through a pointer that is never freed, so what it points to stays
// reachable after static destruction.
std::vector<STimeLineSlot>& TimelineTable() {
  static auto* held = new std::vector<STimeLineSlot>();
  return *held;
}

// Only names made by TimeLine_Add are owned; those set by TimeLine_Load are borrowed and must not
// be freed. Resetting the slot makes a second call harmless.
void FreeTimelineSlot(STimeLineSlot& slot) {
  delete slot.timeline;
  if (slot.ownsName) VM_Free(const_cast<char*>(slot.name));
  slot = STimeLineSlot{};
}

void FreeTimelineTable() {
  for (STimeLineSlot& slot : TimelineTable()) FreeTimelineSlot(slot);
  TimelineTable().clear();
}

// Zero means no action, and a script action is a tagged number rather than an address, so only the
// remaining case is deleted.
void DeleteAction(TimeLineAction action) {
  if (action && !TimeLine_IsScript(action)) delete TimeLine_EventOf(action);
}

// Script 7 is stored as 15. The odd value marks it as a script, since an event object's aligned
// address is even.
TimeLineAction ScriptAction(int32_t script) { return static_cast<TimeLineAction>(script) * 2 + 1; }
}  // namespace

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
  // The list holds plain integers, so clearing it alone would leak the event objects.
  for (TimeLineAction action : m_actions) DeleteAction(action);
  m_actions.clear();
  m_times.clear();
}

// A record has its moment count at byte 4 and pairs of time and event offset from byte 8. Moment 1
// thus has its time at byte 16 and its event offset at byte 20.
bool CTimeLine::LoadFromChunk(uint32_t record) {
  Clear();
  SWadView view = Wad_View();
  uint32_t count;
  // The sums are done in 64 bits so they cannot wrap, and the count is checked against the file
  // before it sizes the lists.
  if (!view.Contains(record, 8) || !view.ReadU32(uint64_t(record) + 4, count) ||
      !view.Contains(uint64_t(record) + 8, uint64_t(count) * 8)) {
    GameFile_Damaged("A timeline's moments do not fit the file");
    return false;
  }
  m_times.resize(count);
  m_actions.assign(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    m_times[i] = static_cast<int32_t>(view.U32(record + 8 + 8 * i));
    auto* event = new CObjectEvent();
    // Stored before loading, so Clear frees the event even when Load fails. Entries not yet
    // reached are still 0.
    m_actions[i] = reinterpret_cast<TimeLineAction>(event);
    if (!event->Load(view.U32(record + 12 + 8 * i))) return false;
  }
  return true;
}

bool CTimeLine::Compile(int32_t index) {
  Current_Event_Object = index;
  Current_Event_Type = EVENT_TIMELINE_MOMENT;
  for (size_t i = 0; i < m_times.size(); ++i) {
    // While an event compiles, the globals name its timeline and moment time; they keep the last
    // values afterwards.
    Current_Event_Number = m_times[i];
    TimeLineAction action = m_actions[i];
    if (action && !TimeLine_IsScript(action) && !TimeLine_EventOf(action)->Compile()) return false;
  }
  return true;
}

// An index out of range gives 0, which is also a valid time, so callers that care must check the
// index.
int32_t CTimeLine::GetMomentTime(int32_t i) const {
  return i >= 0 && i < GetMomentCount() ? m_times[size_t(i)] : 0;
}

TimeLineAction CTimeLine::GetMomentEvent(int32_t i) const {
  return i >= 0 && i < GetMomentCount() ? m_actions[size_t(i)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
  for (int32_t i = 0; i < GetMomentCount(); ++i)
    if (m_times[size_t(i)] == time) return i;
  return -1;
}

// With times 10, 20 and 30, x = 20 gives 1 and x = 31 gives 3. Returning the count when nothing
// matches lets the result serve as a loop end.
int32_t CTimeLine::FindMomentAtOrAfter(double x) const {
  for (int32_t i = 0; i < GetMomentCount(); ++i)
    if (m_times[size_t(i)] >= x) return i;
  return GetMomentCount();
}

// Mirror of the search above: with the same times, x = 25 gives 1 and x = 5 gives -1.
int32_t CTimeLine::FindMomentAtOrBefore(double x) const {
  for (int32_t i = GetMomentCount() - 1; i >= 0; --i)
    if (m_times[size_t(i)] <= x) return i;
  return -1;
}

// Leaves an existing moment alone. Otherwise it inserts into both lists at the same place to keep
// the order: 15 goes between 10 and 20.
void CTimeLine::AddMomentScript(int32_t time, int32_t script) {
  if (FindMoment(time) >= 0) return;
  size_t at = 0;
  while (at < m_times.size() && m_times[at] < time) ++at;
  m_times.insert(m_times.begin() + long(at), time);
  m_actions.insert(m_actions.begin() + long(at), ScriptAction(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
  int32_t i = FindMoment(time);
  if (i < 0) return;
  // This entry is the only owner of the old event, so it must be deleted before being overwritten.
  DeleteAction(m_actions[size_t(i)]);
  m_actions[size_t(i)] = ScriptAction(script);
}

void CTimeLine::ClearMoment(int32_t time) {
  int32_t i = FindMoment(time);
  if (i < 0) return;
  DeleteAction(m_actions[size_t(i)]);
  // Both lists lose the same index, or later times would pair with the wrong actions.
  m_actions.erase(m_actions.begin() + i);
  m_times.erase(m_times.begin() + i);
}

void TimeLine_Init() { FreeTimelineTable(); }
void TimeLine_FreeAll() { FreeTimelineTable(); }
void TimeLine_Shutdown() { FreeTimelineTable(); }

int32_t TimeLine_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  // Checked before the old table is freed, so an unreadable list leaves the current timelines in
  // place.
  if (!Wad_ReadPointerList(view, offset, size, "timeline", count)) return 1;
  FreeTimelineTable();
  TimelineTable().resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = view.U32(offset + 4 + 4 * i);
    // A zero entry stays as an empty slot, so later timelines keep their index.
    if (record == 0) continue;
    const char* name = nullptr;
    if (!view.Contains(record, 8) || !view.ReadString(view.U32(record), name)) {
      GameFile_Damaged("Timeline %u lies outside the file", i);
      return 1;
    }
    auto* timeline = new CTimeLine();
    // The table takes ownership before loading, so a failed load does not leak the timeline.
    TimelineTable()[i].timeline = timeline;
    TimelineTable()[i].name = name;
    if (!timeline->LoadFromChunk(record)) return 1;
  }
  return 1;
}

bool TimeLine_Prepare() {
  for (size_t i = 0; i < TimelineTable().size(); ++i)
    if (TimelineTable()[i].timeline && !TimelineTable()[i].timeline->Compile(static_cast<int32_t>(i))) return false;
  return true;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(TimelineTable().size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

// Null covers both an index out of range and an empty slot.
CTimeLine* TimeLine_Get(int32_t index) {
  return index >= 0 && index < TimeLine_Count() ? TimelineTable()[size_t(index)].timeline : nullptr;
}

const char* TimeLine_GetName(int32_t index) {
  if (!TimeLine_Exists(index)) return "<undefined>";
  const char* name = TimelineTable()[size_t(index)].name;
  return name ? name : "<undefined>";
}

int32_t TimeLine_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < TimelineTable().size(); ++i)
    if (TimelineTable()[i].timeline && TimelineTable()[i].name && std::strcmp(TimelineTable()[i].name, name) == 0)
      return static_cast<int32_t>(i);
  return -1;
}

int32_t TimeLine_Add() {
  int32_t index = TimeLine_Count();
  char name[64];
  // The name uses the new index: with three slots already present it is "__newtimeline3".
  std::snprintf(name, sizeof name, "__newtimeline%d", index);
  TimelineTable().push_back(STimeLineSlot{new CTimeLine(), VM_StrDup(name), true});
  return index;
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  FreeTimelineSlot(TimelineTable()[size_t(index)]);
  // Later timelines move down one index, so 3 becomes 2 after deleting 2, and stored indexes may
  // then mean another timeline.
  TimelineTable().erase(TimelineTable().begin() + index);
  return true;
}

void TimeLine_PerformMoment(CGameInstance* self, CGameInstance* other, int32_t timeline, int32_t moment) {
  // Once a room change is pending, no further moments run, including the rest of the current step.
  if (Run_PendingRoom != -1) return;
  CTimeLine* line = TimeLine_Get(timeline);
  if (!line) return;
  TimeLineAction action = line->GetMomentEvent(moment);
  if (!action) return;
  // A moment can run inside another event, so that event's globals are saved and put back
  // afterwards.
  const int32_t savedObject = Current_Event_Object, savedType = Current_Event_Type,
                savedNumber = Current_Event_Number;
  Current_Event_Object = timeline;
  Current_Event_Type = EVENT_TIMELINE_MOMENT;
  Current_Event_Number = line->GetMomentTime(moment);
  if (TimeLine_IsScript(action)) {
    SValue result = SValue_MakeUndefined();
    Script_Perform(TimeLine_ScriptOf(action), self, other, 0, &result, nullptr);
    SValue_Clear(result);
  } else {
    TimeLine_EventOf(action)->Execute(self, other);
  }
  Current_Event_Object = savedObject;
  Current_Event_Type = savedType;
  Current_Event_Number = savedNumber;
}

void TimeLine_RunInstance(CGameInstance* instance) {
  if (!instance->m_timelineRunning) return;
  const int32_t index = instance->TimelineIndex();
  if (index < 0) return;
  CTimeLine* line = TimeLine_Get(index);
  if (!line || line->GetMomentCount() == 0) return;
  // With an index set the instance has its side record, kept until it goes.
  SInstanceExtras& e = instance->Extras();
  const float pos = e.timelinePosition, spd = e.timelineSpeed;
  const float prev = e.timelinePrevious;
  if (spd > 0) {
    // Covers pos up to but not including pos + spd: from 10 at speed 5, times 10 to 14 run and 15
    // waits for the next step.
    const int32_t end = line->FindMomentAtOrAfter(double(pos) + spd);
    for (int32_t m = line->FindMomentAtOrAfter(pos); m < end; ++m) TimeLine_PerformMoment(instance, instance, index, m);
  } else if (spd == 0) {
    // At speed 0 only a position changed from outside crosses moments: moving from 10 to 13 runs
    // 10, 11 and 12.
    const int32_t end = line->FindMomentAtOrAfter(pos);
    for (int32_t m = line->FindMomentAtOrAfter(prev); m < end; ++m) TimeLine_PerformMoment(instance, instance, index, m);
  } else {
    // Backwards, the start is included and the end is not: from 10 at speed -5, times 10 down to 6
    // run.
    const int32_t end = line->FindMomentAtOrBefore(double(pos) + spd);
    for (int32_t m = line->FindMomentAtOrBefore(pos); m > end; --m) TimeLine_PerformMoment(instance, instance, index, m);
  }
  // A moment may have deleted or edited the timeline.
  line = TimeLine_Get(index);
  // Advances only if no moment moved the position itself, so a jump made by a script is kept.
  if (e.timelinePosition == pos) e.timelinePosition = pos + spd;
  e.timelinePrevious = pos;
  if (e.timelineLoop && line && line->GetMomentCount() > 0) {
    const float last = float(line->GetMomentTime(line->GetMomentCount() - 1));
    // Wraps only when strictly past the last moment, so with the last at 30, position 30 stays and
    // its moment still runs, while 31 returns to 0.
    if (spd >= 0 && e.timelinePosition > last) e.timelinePosition = 0;
    else if (spd < 0 && e.timelinePosition < 0) e.timelinePosition = last;
  }
}
