/*
 * Empties the four pending world lists; the score form step does nothing.
 */
#include "runner/runner_areas.h"

#include "world/pending_lists.h"

void CreateScoreForm() {}
void Run_ResetPendingLists() {
  PendingObjectChangeList.clear();
  PendingDepthList.clear();
  PendingActivationList.clear();
  PendingRemovalList.clear();
}
