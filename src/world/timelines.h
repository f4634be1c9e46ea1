// Timelines: moments (a time and an action, event code or a script) run on
// the instances that follow the timeline; the TMLN chunk and the timeline
// table with its editing operations.
#pragma once

#include <cstdint>
#include <vector>

#include "world/world_services.h"  // TimeLine_Init, TimeLine_Load, TimeLine_Prepare, TimeLine_FreeAll, TimeLine_Shutdown

class CGameInstance;
class CObjectEvent;

// A moment's action: a CObjectEvent pointer (even) or a script index tagged
// as index * 2 + 1.
using TimeLineAction = intptr_t;
inline bool TimeLine_IsScript(TimeLineAction action) { return (action & 1) != 0; }
inline int32_t TimeLine_ScriptOf(TimeLineAction action) { return static_cast<int32_t>(action >> 1); }
inline CObjectEvent* TimeLine_EventOf(TimeLineAction action) { return reinterpret_cast<CObjectEvent*>(action); }

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Reads a timeline record at a file offset (checked against the file);
  // false after reporting a damaged file.
  bool LoadFromChunk(uint32_t recordOffset);
  // Deletes every moment.
  void Clear();
  // Prepares every moment's code with the moment's event context; false on
  // code that does not prepare (reported as a load error).
  bool Compile(int32_t index);

  int32_t GetMomentCount() const { return static_cast<int32_t>(m_times.size()); }
  // 0 outside the moments.
  int32_t GetMomentTime(int32_t i) const;
  // 0 (no action) outside the moments.
  TimeLineAction GetMomentEvent(int32_t i) const;
  // The moment with exactly that time, or -1.
  int32_t FindMoment(int32_t time) const;
  // The first moment at or after x; the moment count past the last.
  int32_t FindMomentAtOrAfter(double x) const;
  // The last moment at or before x; -1 before the first.
  int32_t FindMomentAtOrBefore(double x) const;
  // A new moment running the script, in time order; nothing when the time is taken.
  void AddMomentScript(int32_t time, int32_t script);
  // The moment at that time runs the script instead (its event is deleted).
  void SetMomentScript(int32_t time, int32_t script);
  // Removes the moment with exactly that time; later moments move down.
  void ClearMoment(int32_t time);

 private:
  std::vector<TimeLineAction> m_actions;
  std::vector<int32_t> m_times;
};

int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
// "<undefined>" for an empty or invalid slot.
const char* TimeLine_GetName(int32_t index);
// The first timeline whose name equals name exactly, or -1.
int32_t TimeLine_Find(const char* name);
// Appends an empty timeline named "__newtimeline<index>"; answers its index.
int32_t TimeLine_Add();
// Deletes a timeline; every later timeline moves down one index (the table
// shrinks by one). False for an empty or invalid slot.
bool TimeLine_Delete(int32_t index);
// Runs one moment on an instance with the moment's event context; nothing
// while a room change is pending.
void TimeLine_PerformMoment(CGameInstance* self, CGameInstance* other, int32_t timeline, int32_t moment);
// One instance's turn of the timeline pass: performs the moments its
// timeline position passes at its timeline speed, then advances the position
// (unless a moment moved it) and wraps it when the timeline loops. Forward
// the moments in [position, position + speed) run in ascending order; at
// speed 0 those in [previous, position); backward those in
// (position + speed, position] in descending order.
void TimeLine_RunInstance(CGameInstance* instance);
