#include "runner/runner_areas.h"

#include "runner/pending_lists.h"

void HighScore_Reset() {}
void HighScore_Load() {}
void HighScore_Save() {}
void CreateScoreForm() {}
void Run_ResetPendingLists() {
  PendingObjectChangeList.clear();
  PendingDepthList.clear();
  PendingActivationList.clear();
}
