// ds_stack and ds_queue: the last-in-first-out and first-in-first-out
// containers of script values, and their hex text forms.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"
#include "library/ds_slot_blocks.h"
#include "library/ds_slots.h"

// Values whose copy is their bytes and that hold nothing to release (the
// store rule of DsSlot_Store copies them whole).
inline bool DsSlot_IsPlain(const SValue& value) {
  uint32_t kind = SValue_Kind(value);
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
         kind == VALUE_UNDEFINED;
}

// The numbers: what a push stores as its bytes.
inline bool DsSlot_IsNumber(const SValue& value) {
  uint32_t kind = SValue_Kind(value);
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Field by field: a value is often built by separate stores just before, and
// one 16-byte load of it would wait for those stores to retire.
inline void DsSlot_CopyBytes(SValue& slot, const SValue& value) {
  slot.v64 = value.v64;
  slot.flags = value.flags;
  slot.kind = value.kind;
}

class CDsStack {
 public:
  CDsStack() = default;
  virtual ~CDsStack();
  CDsStack(const CDsStack&) = delete;
  CDsStack& operator=(const CDsStack&) = delete;

  void Push(const SValue& value) {
    SValue* top = m_top;
    if (top != m_limit && DsSlot_IsNumber(value)) {
      // Slots above the top are never read: the value is written over them.
      m_top = top + 1;
      DsSlot_CopyBytes(*top, value);
      return;
    }
    PushSlow(value);
  }
  // Moves the top value into out (releasing what out held); false when empty.
  bool Pop(SValue& out) {
    SValue* top = m_top;
    if (top == m_values) return false;
    if (DsSlot_IsPlain(top[-1]) && !SValue_NeedsRelease(out)) {
      m_top = top - 1;
      DsSlot_CopyBytes(out, top[-1]);
      return true;
    }
    return PopSlow(out);
  }
  // The top value, or null when empty.
  SValue* Top();
  bool Empty() const { return m_top == m_values; }
  int32_t Size() const { return int32_t(m_top - m_values); }
  void Clear();
  // Copies of the source's values replace this stack's; null clears; itself changes nothing.
  void Assign(const CDsStack* source);
  std::string WriteToString() const;
  // Header 102 (or 101, older records); an unknown header or a count the text
  // cannot hold leaves the stack as it was and answers false.
  bool ReadFromString(const char* text, bool legacy);
  void Mark(uint32_t* bitmap, int32_t bitCount);

  // Value i from the bottom (count - 1 is the top).
  const SValue& Value(int32_t i) const { return m_values[i]; }
  // Replaces value i from the bottom (below Size()) by a copy of a real or string.
  void ReplaceValue(int32_t i, const SValue& value);

 private:
  [[gnu::cold]] void PushSlow(const SValue& value);
  [[gnu::cold]] bool PopSlow(SValue& out);
  // Makes room for at least slots values (doubling), moving the live ones.
  void Grow(int32_t slots);

  // The bottom, one past the top and the end of the storage: pointers, which
  // the stores of values cannot alias, so that a run of pushes or pops keeps
  // them in registers. Slots above the top are never read.
  SValue* m_values = nullptr;
  SValue* m_top = nullptr;
  SValue* m_limit = nullptr;
  // Whether an array was ever stored (a slot may own it: moving the slots tells it).
  bool m_arrays = false;
};

// The live values are slots[head] .. slots[end - 1], oldest first. Slots below
// head keep the values already dequeued and slots from end to capacity keep
// what they held (real 0 in fresh storage, undefined after a clear): the text
// form writes every slot below capacity. The storage behind the slots may be
// larger than capacity; capacity is what scripts see through the text form.
//
// Enqueue and dequeue run on cursors: pointers to slot end and slot head,
// each with a stop inside the slot's block, up to which the plain step (no
// growth, no release, no compaction) is known to be the whole operation.
// Pointers, which the stores of values cannot alias, stay in registers
// through a run of calls. The indices are those of the last synchronisation
// plus how far the cursors moved since; every other operation folds them in
// first (Sync) and places the cursors again after (Place).
class CDsQueue {
 public:
  CDsQueue() = default;
  virtual ~CDsQueue();
  CDsQueue(const CDsQueue&) = delete;
  CDsQueue& operator=(const CDsQueue&) = delete;

  void Enqueue(const SValue& value) {
    SValue* tail = m_tail;
    // Up to the stop the slot is in storage, below the capacity or with room
    // for its 16-slot step, and no slot holds anything to release.
    if (tail != m_tailStop && DsSlot_IsPlain(value)) {
      DsSlot_CopyBytes(*tail, value);
      m_tail = tail + 1;
      return;
    }
    EnqueueSlow(value);
  }
  // The oldest value, which leaves the queue; null when empty. The pointer is
  // valid until the next change of the queue.
  const SValue* Dequeue() {
    SValue* read = m_read;
    // Up to the stop the queue is not empty and the step compacts nothing.
    if (read != m_readStop) {
      m_read = read + 1;
      return read;
    }
    return DequeueSlow();
  }
  const SValue* Head() const { return Empty() ? nullptr : &m_slots[HeadAt()]; }
  const SValue* Tail() const { return Empty() ? nullptr : &m_slots[EndAt() - 1]; }
  bool Empty() const { return EndAt() == HeadAt(); }
  int32_t Size() const { return EndAt() - HeadAt(); }
  void Clear();
  void Assign(const CDsQueue* source);
  std::string WriteToString() const;
  // Header 202 (or 201); a text whose head, end and slot count disagree, or
  // that cannot hold its slots, leaves the queue as it was and answers false.
  bool ReadFromString(const char* text, bool legacy);
  void Mark(uint32_t* bitmap, int32_t bitCount);

  int32_t HeadIndex() const { return HeadAt(); }
  int32_t EndIndex() const { return EndAt(); }
  int32_t Capacity() const { return CapacityAt(); }
  // Replaces live slot i (head <= i < end) by a copy of a real or string.
  void ReplaceSlot(int32_t i, const SValue& value);
  // Slot i, below capacity.
  const SValue& Slot(int32_t i) const {
    if (i >= DefinedAt()) Define(i + 1);
    return m_slots[i];
  }

 private:
  // The indices with the cursors' moves folded in.
  int32_t EndAt() const { return m_end + int32_t(m_tail - m_tailFrom); }
  int32_t HeadAt() const { return m_head + int32_t(m_read - m_readFrom); }
  // The capacity steps by 16 whenever an enqueue finds end at it.
  int32_t CapacityAt() const {
    int32_t end = EndAt();
    return end <= m_capacity ? m_capacity : m_capacity + ((end - m_capacity + 15) & ~15);
  }
  int32_t DefinedAt() const { return m_defined > EndAt() ? m_defined : EndAt(); }
  // Folds the cursors' moves into the indices (the cursors stay where they are).
  void Sync();
  // Places the cursors and their stops for the indices as they stand.
  void Place();

  SValue& At(int32_t i) { return m_slots[i]; }
  [[gnu::cold]] void EnqueueSlow(const SValue& value);
  [[gnu::cold]] const SValue* DequeueSlow();
  void Compact();
  // Raises the capacity to slots (the storage underneath doubles).
  void SetCapacity(int32_t slots);
  // Zeroes the slots from defined up to slots (below the storage's size), so
  // that storage never written reads as real 0.
  void Define(int32_t slots) const;
  void ReleaseSlots(int32_t from, int32_t to);

  SValue* m_tail = nullptr;      // slot end
  SValue* m_tailStop = nullptr;  // the plain enqueue's limit
  SValue* m_tailFrom = nullptr;  // where the tail was at the last Sync or Place
  SValue* m_read = nullptr;      // slot head
  SValue* m_readStop = nullptr;  // the plain dequeue's limit
  SValue* m_readFrom = nullptr;
  int32_t m_end = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  // Slots written or zeroed so far (with end): those from it up to the
  // capacity are real 0 by rule but raw memory until Define zeroes them.
  mutable int32_t m_defined = 0;
  // Whether a slot may hold a value other than a plain one (DsSlot_IsPlain):
  // while it is false, slots move as bytes.
  bool m_mixed = false;
  // Blocks of slots that never move once whole (see ds_slot_blocks.h); the
  // lazy zeroing writes to it from const readers.
  mutable CDsSlotBlocks m_slots;
};

// The stack and queue tables (ids per kind; see library/ds_core.h).
// Installs the tables' release and mark handlers; runs before the first store.
void DsStack_InstallTable();
void DsQueue_InstallTable();
// A new empty container in the first free id; answers the id.
int32_t DsStack_Create();
int32_t DsQueue_Create();
// The live container with that id, or null.
CDsStack* DsStack_Get(int32_t id);
CDsQueue* DsQueue_Get(int32_t id);
