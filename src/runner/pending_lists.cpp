/*
 * Holds the three lists and applies them in a fixed order: activation first, then object changes,
 * then depth changes. Without a running room, activation and depth entries are dropped, while
 * object changes are still relinked.
 */
#include "runner/pending_lists.h"

#include "world/instance.h"
#include "world/room.h"

std::vector<CGameInstance*> PendingObjectChangeList;
std::vector<CGameInstance*> PendingDepthList;
std::vector<CGameInstance*> PendingActivationList;

void UpdateActiveLists() {
  if (!PendingActivationList.empty()) {
    if (Run_Room) Run_Room->UpdateActivation();
    PendingActivationList.clear();
  }
  // Swapping into a local empties the shared list first, so entries added during relinking cannot
  // disturb this loop.
  std::vector<CGameInstance*> changes;
  changes.swap(PendingObjectChangeList);
  for (CGameInstance* instance : changes) instance->RelinkObject();
  std::vector<CGameInstance*> depths;
  depths.swap(PendingDepthList);
  if (!Run_Room) return;
  // Every instance is unlinked before the first is placed, so none is placed among entries still
  // at their old positions.
  for (CGameInstance* instance : depths)
    if (!instance->m_deactivated && Run_Room->HoldsActive(instance)) Run_Room->UnlinkActive(instance);
  for (CGameInstance* instance : depths)
    if (!instance->m_deactivated) Run_Room->PlaceActive(instance);
}
