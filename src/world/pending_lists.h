// The pending lists of the running room: instances whose object, depth or
// activation changed during the current event phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/instance.h"

class CObjectBase;

// The bits of an instance's m_pendingLists: the lists it is on.
enum : uint8_t {
  PENDING_OBJECT_CHANGE = 1,
  PENDING_DEPTH = 2,
  PENDING_ACTIVATION = 4,
  PENDING_REMOVAL = 8,
};

// A pending list: instances in the order they were added. An instance on the
// list has the list's bit set: whether it is on the list is one test, never a
// search, so an instance is added once and leaves in constant steps when it
// was never added, however long the list. Every addition goes through
// push_back or AddOnce and every emptying through clear or TakeAll, which
// keep the bits right; an instance deleted while listed leaves the lists
// first (Pending_Forget), so every entry is alive.
class CPendingList {
 public:
  explicit CPendingList(uint8_t bit) : m_bit(bit) {}
  CPendingList(const CPendingList&) = delete;
  CPendingList& operator=(const CPendingList&) = delete;

  // Appends, even when the instance is on the list already.
  void push_back(CGameInstance* instance) {
    instance->m_pendingLists |= m_bit;
    m_items.push_back(instance);
  }
  // Appends unless the instance is on the list.
  void AddOnce(CGameInstance* instance) {
    if (!Holds(instance)) push_back(instance);
  }
  // Whether the instance was added since the list was last emptied (and has
  // not been removed).
  bool Holds(const CGameInstance* instance) const { return (instance->m_pendingLists & m_bit) != 0; }
  // Takes every entry of the instance out, keeping the others' order.
  void Remove(CGameInstance* instance);
  void clear();
  // Moves the entries into out (emptied first), leaving the list empty (and
  // the entries off it).
  void TakeAll(std::vector<CGameInstance*>& out);

  size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  CGameInstance* operator[](size_t k) const { return m_items[k]; }
  std::vector<CGameInstance*>::const_iterator begin() const { return m_items.begin(); }
  std::vector<CGameInstance*>::const_iterator end() const { return m_items.end(); }
  const std::vector<CGameInstance*>& Items() const { return m_items; }

 private:
  std::vector<CGameInstance*> m_items;
  uint8_t m_bit;
};

extern CPendingList PendingObjectChangeList;
extern CPendingList PendingDepthList;
extern CPendingList PendingActivationList;
// Every marked instance not yet deleted, in the order it was marked: the
// removal pass visits these, not the whole active list. An instance's bit
// says whether it is listed.
class CRemovalList {
 public:
  void Add(CGameInstance* instance) {
    if (Listed(instance)) return;
    instance->m_pendingLists |= PENDING_REMOVAL;
    m_items.push_back(instance);
  }
  void Remove(CGameInstance* instance);
  void clear();
  // Before many deletions (a Remove each would search the list each time):
  // the linked run of instances from first leaves the list at once.
  void ForgetRun(CGameInstance* first);
  // The same for the instances of the run that Unflag was given.
  static void Unflag(CGameInstance* instance) { instance->m_pendingLists &= uint8_t(~PENDING_REMOVAL); }
  static bool Listed(const CGameInstance* instance) { return (instance->m_pendingLists & PENDING_REMOVAL) != 0; }
  void DropUnflagged();
  // Moves the entries into out (emptied first). They keep their bits: the
  // taker clears each one's before it deletes or lists it again.
  void TakeAll(std::vector<CGameInstance*>& out) {
    out.clear();
    out.swap(m_items);
  }
  size_t size() const { return m_items.size(); }

 private:
  std::vector<CGameInstance*> m_items;
};
extern CRemovalList PendingRemovalList;

// Marks the instance for removal at the next removal pass.
void Instance_MarkRemoved(CGameInstance* instance);
// Counts and lists an instance that was marked (or made or read marked).
void Instance_NoteMarked(CGameInstance* instance);
// Takes the instance off every pending list (before it is deleted).
void Pending_Forget(CGameInstance* instance);

// After an event phase: moves the pending (de)activations between the running
// room's lists, relinks the pending object changes and places the pending
// depth changes in the active list, then empties the lists.
void UpdateActiveLists();
// Re-sorts the instances of the depth-change list into the active list, each
// after the instances already at its depth; destroyed ones are left alone.
void Run_ProcessDepthChanges();
// Appends the live instances of exactly an object index on the object-change
// list, then on the activation list (the with-statement's pending targets).
void Pending_AppendLiveOfObject(int32_t objectIndex, std::vector<CObjectBase*>& list);
