#include "runner/runner_areas.h"

#include "runner/pending_lists.h"

void CreateScoreForm() {}
void Command_Init() {}
void Command_Free() {}
void Gesture_FreeAll() {}
void Run_ResetPendingLists() {
  PendingObjectChangeList.clear();
  PendingDepthList.clear();
  PendingActivationList.clear();
}

void CProfiler::Init(const char* dumpPath, int32_t interval) {}
void CProfiler::Finish() {}
void CProfiler::Free() {}
bool CProfiler::IsOn() { return false; }
void CProfiler::Push(int32_t category, int32_t id) {}
void CProfiler::Pop() {}
void CProfiler::SetSuspended(bool) {}
