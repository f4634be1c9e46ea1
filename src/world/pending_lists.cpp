/*
 * Keeps the instances waiting for a change of object, depth or activation, or for removal, and
 * applies the first three kinds to the running room. Each list has its own bit in an instance's
 * m_pendingLists, so being listed is a bit test and only taking out has to search.
 * UpdateActiveLists works in a fixed order: activation, then object changes, then depths. An
 * instance has to pass through Pending_Forget before it is deleted, since the lists hold plain
 * pointers.
 */
#include "world/pending_lists.h"

#include "foundation/test_settings.h"
#include "world/instance.h"
#include "world/object_types_check.h"
#include "world/room.h"

#include <algorithm>

CPendingList PendingObjectChangeList(PENDING_OBJECT_CHANGE);
CPendingList PendingDepthList(PENDING_DEPTH);
CPendingList PendingActivationList(PENDING_ACTIVATION);
CRemovalList PendingRemovalList;

void Instance_MarkRemoved(CGameInstance* instance) {
  instance->Mark();
  Instance_NoteMarked(instance);
}

// The counter grows on every call, while Add ignores an instance already listed, so this is to be
// called once per marking.
void Instance_NoteMarked(CGameInstance* instance) {
  ++Instance_RemovedCount;
  PendingRemovalList.Add(instance);
}

void Pending_Forget(CGameInstance* instance) {
  if (!instance->m_pendingLists) return;
  PendingObjectChangeList.Remove(instance);
  PendingDepthList.Remove(instance);
  PendingActivationList.Remove(instance);
  PendingRemovalList.Remove(instance);
}

void CPendingList::Remove(CGameInstance* instance) {
  if (!Holds(instance)) return;
  // Takes out every entry, as push_back may have listed the instance twice; the one bit stands for
  // all of them.
  m_items.erase(std::remove(m_items.begin(), m_items.end(), instance), m_items.end());
  instance->m_pendingLists &= uint8_t(~m_bit);
}

void CRemovalList::Remove(CGameInstance* instance) {
  if (!Listed(instance)) return;
  m_items.erase(std::remove(m_items.begin(), m_items.end(), instance), m_items.end());
  Unflag(instance);
}

// Clears the bits of the run first and then sweeps the list once: 1000 deletions cost one pass
// instead of 1000. The run must still be linked by m_pNext.
void CRemovalList::ForgetRun(CGameInstance* first) {
  if (m_items.empty()) return;
  bool any = false;
  for (CGameInstance* i = first; i; i = i->m_pNext)
    if (Listed(i)) {
      Unflag(i);
      any = true;
    }
  if (any) DropUnflagged();
}

// Reads the bit of each entry, so it has to run before the unflagged instances are freed.
void CRemovalList::DropUnflagged() {
  m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [](const CGameInstance* i) { return !Listed(i); }),
                m_items.end());
}

void CRemovalList::clear() {
  for (CGameInstance* i : m_items) Unflag(i);
  m_items.clear();
}

void CPendingList::clear() {
  for (CGameInstance* i : m_items) i->m_pendingLists &= uint8_t(~m_bit);
  m_items.clear();
}

void CPendingList::TakeAll(std::vector<CGameInstance*>& out) {
  out.clear();
  out.swap(m_items);
  // The bits go at once, so an instance listed again while out is being worked through enters the
  // emptied list as a new entry.
  for (CGameInstance* i : out) i->m_pendingLists &= uint8_t(~m_bit);
}

namespace {
// On the running room's active list: linked after another instance, or its head.
bool IsLinkedActive(const CGameInstance* instance) {
  // Reads Run_Room when there is no previous instance, so a room must be running.
  return instance->m_pPrev ? instance->m_pPrev->m_pNext == instance : Run_Room->m_pFirstActive == instance;
}
}  // namespace

void Run_ProcessDepthChanges() {
  std::vector<CGameInstance*> depths;
  // Taken before the room test, so the list is emptied even when no room runs.
  PendingDepthList.TakeAll(depths);
  if (!Run_Room) return;
  // Destroyed instances stay where they are; deactivated ones are on the other list.
  for (CGameInstance*& instance : depths)
    if (!instance->m_marked && !instance->m_deactivated && IsLinkedActive(instance))
      Run_Room->UnlinkActive(instance);
    else
      instance = nullptr;
  // Placing starts only when all movers are unlinked, so none is sorted against another mover
  // still at its old place. Movers of equal depth keep the order in which they were listed.
  for (CGameInstance* instance : depths)
    if (instance) Run_Room->PlaceActive(instance);
}

void UpdateActiveLists() {
  // Only activation and object changes move instances between type lists.
  [[maybe_unused]] const bool relists = !PendingActivationList.empty() || !PendingObjectChangeList.empty();
  if (!PendingActivationList.empty()) {
    if (Run_Room) Run_Room->UpdateActivation();
    PendingActivationList.clear();
  }
  // An object change may list further ones: the count is read again after each.
  for (size_t k = 0; k < PendingObjectChangeList.size(); ++k) PendingObjectChangeList[k]->RelinkObject();
  PendingObjectChangeList.clear();
  if (!PendingDepthList.empty()) Run_ProcessDepthChanges();
  if constexpr (kTestSettings)
    if (relists) Object_TypesCheckSettled("the pending lists were applied");
}

// Adds one element per entry, so an instance on both lists is appended twice.
void Pending_AppendLiveOfObject(int32_t objectIndex, std::vector<CObjectBase*>& list) {
  for (const CPendingList* pending : {&PendingObjectChangeList, &PendingActivationList}) {
    for (CGameInstance* i : *pending)
      if (i && !i->m_marked && !i->m_deactivated && i->m_objectIndex == objectIndex) list.push_back(i);
  }
}
