// Least bodies of the frame loop: the run opens with the first room started,
// and each frame runs the part of the step that exists so far (the step
// events and instance motion over the running room).
#include "runner/game_loop.h"

#include "foundation/console.h"
#include "runner/pending_lists.h"
#include "runner/room_switch.h"
#include "runner/run_state.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

bool Run_FrameLimiting = true;

void StartGame() {
  Object_BuildEventLists();
  Run_StartFirstRoom();
}
void EndGame() {
  EndRoom(true);
  Run_DeleteRunningRooms();
}

void Run_Start() {
  if (!Run_Active) {
    Run_Active = true;
    if (!Run_DebuggerStarted) StartGame();
  }
  Run_Active = true;
  ReleaseConsole->Output("**********************************.\n");
  ReleaseConsole->Output("Entering main loop.\n");
  ReleaseConsole->Output("**********************************.\n");
}

namespace {

// One dispatch pass: the event on every live instance of each object that
// has it, leaving out instances made during the pass.
void DispatchPass(int32_t type, int32_t subtype) {
  const int64_t pass = Event_Pass_Counter++;
  const int32_t count = Object_EventCounts[type][subtype];
  for (int32_t k = 0; k < count; ++k) {
    const int32_t objectIndex = Object_EventLists[type][subtype].items[k];
    CGameObject* object = Object_Get(objectIndex);
    if (!object) continue;
    for (auto* node = object->m_Instances.head; node;) {
      auto* next = node->next;
      CGameInstance* i = node->item;
      if (!i->m_marked && !i->m_deactivated && i->m_creationStamp <= pass)
        PerformEvent(i, i, objectIndex, type, subtype);
      node = next;
    }
  }
  UpdateActiveLists();
}

void HandleInstanceMovement() {
  const int64_t pass = Event_Pass_Counter++;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i;) {
    CGameInstance* next = i->m_pNext;
    if (!i->m_marked && !i->m_deactivated) {
      i->ApplyFrictionGravity();
      if (i->StepPath() && i->m_creationStamp <= pass)
        PerformEvent(i, i, i->m_objectIndex, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
      i->SetPosition(i->m_x + i->m_hspeed, i->m_y + i->m_vspeed);
    }
    i = next;
  }
}

void DoAStep() {
  if (!Run_Room) return;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) {
    i->m_xprevious = i->m_x;
    i->m_yprevious = i->m_y;
  }
  DispatchPass(EVENT_STEP, EVENT_STEP_BEGIN);
  DispatchPass(EVENT_STEP, EVENT_STEP_NORMAL);
  HandleInstanceMovement();
  DispatchPass(EVENT_STEP, EVENT_STEP_END);
  Run_Room->RemoveMarkedInstances();
}

}  // namespace

int32_t RunnerProcessFrame() {
  DoAStep();
  return 60;
}

CFrameTimer Run_FrameTimer;

void Game_SetSpeed(double framesPerSecond) { Run_FrameTimer.Init(framesPerSecond); }
