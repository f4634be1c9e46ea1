#include "world/room.h"

#include <algorithm>

#include "runner/collision_tree.h"
#include "runner/pending_lists.h"
#include "world/instance.h"

CGameRoom* Run_Room = nullptr;
int32_t Room_LastInstanceId = 100000;

CGameRoom* Room_Running() {
  if (!Run_Room) Run_Room = new CGameRoom();
  return Run_Room;
}

namespace {
void Unlink(CGameInstance*& first, CGameInstance*& last, int32_t& count, CGameInstance* instance) {
  (instance->m_pPrev ? instance->m_pPrev->m_pNext : first) = instance->m_pNext;
  (instance->m_pNext ? instance->m_pNext->m_pPrev : last) = instance->m_pPrev;
  instance->m_pNext = instance->m_pPrev = nullptr;
  --count;
}
}  // namespace

void CGameRoom::PlaceActive(CGameInstance* instance) {
  ++m_activeCount;
  CGameInstance* after = m_pLastActive;
  while (after && instance->m_depth < after->m_sortedDepth) after = after->m_pPrev;
  instance->m_pPrev = after;
  instance->m_pNext = after ? after->m_pNext : m_pFirstActive;
  (instance->m_pNext ? instance->m_pNext->m_pPrev : m_pLastActive) = instance;
  (after ? after->m_pNext : m_pFirstActive) = instance;
  instance->m_sortedDepth = instance->m_depth;
}

void CGameRoom::UnlinkActive(CGameInstance* instance) {
  Unlink(m_pFirstActive, m_pLastActive, m_activeCount, instance);
}

bool CGameRoom::HoldsActive(const CGameInstance* instance) const {
  for (CGameInstance* i = m_pFirstActive; i; i = i->m_pNext)
    if (i == instance) return true;
  return false;
}

void CGameRoom::AppendDeactivated(CGameInstance* instance) {
  instance->m_pNext = nullptr;
  instance->m_pPrev = m_pLastDeactivated;
  (m_pLastDeactivated ? m_pLastDeactivated->m_pNext : m_pFirstDeactivated) = instance;
  m_pLastDeactivated = instance;
  ++m_deactivatedCount;
}

void CGameRoom::UnlinkDeactivated(CGameInstance* instance) {
  Unlink(m_pFirstDeactivated, m_pLastDeactivated, m_deactivatedCount, instance);
}

CGameInstance* CGameRoom::CreateInstance(int32_t objectIndex, float x, float y) {
  auto* instance = new CGameInstance(++Room_LastInstanceId, objectIndex, true, x, y);
  PlaceActive(instance);
  Instance_AddId(instance);
  Collision_AddInstance(instance);
  return instance;
}

CGameInstance* CGameRoom::CreateInstanceDepth(int32_t depth, int32_t objectIndex, float x, float y) {
  auto* instance = new CGameInstance(++Room_LastInstanceId, objectIndex, true, x, y);
  instance->m_depth = static_cast<float>(depth);
  PlaceActive(instance);
  Instance_AddId(instance);
  Collision_AddInstance(instance);
  return instance;
}

void CGameRoom::RemoveMarkedInstances() {
  auto removeFrom = [](std::vector<CGameInstance*>& list, CGameInstance* instance) {
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
  };
  for (bool active : {true, false}) {
    for (CGameInstance* i = active ? m_pFirstActive : m_pFirstDeactivated; i;) {
      CGameInstance* next = i->m_pNext;
      if (i->m_marked) {
        if (active) UnlinkActive(i);
        else UnlinkDeactivated(i);
        Instance_RemoveId(i);
        removeFrom(PendingObjectChangeList, i);
        removeFrom(PendingDepthList, i);
        removeFrom(PendingActivationList, i);
        delete i;
      }
      i = next;
    }
  }
}
