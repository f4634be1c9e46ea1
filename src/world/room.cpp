#include "world/room.h"

#include "world/instance.h"

CGameRoom* Run_Room = nullptr;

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
