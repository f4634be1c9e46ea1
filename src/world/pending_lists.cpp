#include "world/pending_lists.h"

#include "world/instance.h"
#include "world/room.h"

std::vector<CGameInstance*> PendingObjectChangeList;
std::vector<CGameInstance*> PendingDepthList;
std::vector<CGameInstance*> PendingActivationList;

namespace {
// On the running room's active list: linked after another instance, or its head.
bool IsLinkedActive(const CGameInstance* instance) {
  return instance->m_pPrev ? instance->m_pPrev->m_pNext == instance : Run_Room->m_pFirstActive == instance;
}
}  // namespace

void Run_ProcessDepthChanges() {
  std::vector<CGameInstance*> depths;
  depths.swap(PendingDepthList);
  if (!Run_Room) return;
  // Destroyed instances stay where they are; deactivated ones are on the other list.
  for (CGameInstance*& instance : depths)
    if (!instance->m_marked && !instance->m_deactivated && IsLinkedActive(instance))
      Run_Room->UnlinkActive(instance);
    else
      instance = nullptr;
  for (CGameInstance* instance : depths)
    if (instance) Run_Room->PlaceActive(instance);
}

void UpdateActiveLists() {
  if (!PendingActivationList.empty()) {
    if (Run_Room) Run_Room->UpdateActivation();
    PendingActivationList.clear();
  }
  // An object change may list further ones: the count is read again after each.
  for (size_t k = 0; k < PendingObjectChangeList.size(); ++k) PendingObjectChangeList[k]->RelinkObject();
  PendingObjectChangeList.clear();
  if (!PendingDepthList.empty()) Run_ProcessDepthChanges();
}

void Pending_AppendLiveOfObject(int32_t objectIndex, std::vector<CObjectBase*>& list) {
  for (std::vector<CGameInstance*>* pending : {&PendingObjectChangeList, &PendingActivationList}) {
    for (CGameInstance* i : *pending)
      if (i && !i->m_marked && !i->m_deactivated && i->m_objectIndex == objectIndex) list.push_back(i);
  }
}
