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
class CDsQueue {
 public:
  CDsQueue() = default;
  virtual ~CDsQueue();
  CDsQueue(const CDsQueue&) = delete;
  CDsQueue& operator=(const CDsQueue&) = delete;

  void Enqueue(const SValue& value) {
    int32_t end = m_end;
    // The capacity steps by 16 slots; the storage underneath doubles.
    if (end >= m_capacity && end <= m_slots.Allocated() - 16) m_capacity = end + 16;
    if (end < m_capacity && DsSlot_IsPlain(value)) {
      // Slots from defined on were never written, and while no slot holds
      // more than a plain value there is nothing to release.
      SValue& slot = m_slots[end];
      if (!m_mixed || end == m_defined || !SValue_NeedsRelease(slot)) {
        DsSlot_CopyBytes(slot, value);
        m_end = ++end;
        if (end > m_defined) m_defined = end;
        return;
      }
    }
    EnqueueSlow(value);
  }
  // The oldest value, which leaves the queue; null when empty. The pointer is
  // valid until the next change of the queue.
  const SValue* Dequeue() {
    if (m_end == m_head) return nullptr;
    int32_t h = m_head++;
    // Once at least 16 slots and half the used range lie before the head,
    // the live values move down to slot 0. Every target lies below h, so the
    // value handed out stays intact.
    SValue* value = &m_slots[h];
    if (h >= 16 && uint32_t(h) >= uint32_t(m_end) / 2) Compact();  // end >= 0
    return value;
  }
  const SValue* Head() const { return m_end == m_head ? nullptr : &m_slots[m_head]; }
  const SValue* Tail() const { return m_end == m_head ? nullptr : &m_slots[m_end - 1]; }
  bool Empty() const { return m_end == m_head; }
  int32_t Size() const { return m_end - m_head; }
  void Clear();
  void Assign(const CDsQueue* source);
  std::string WriteToString() const;
  // Header 202 (or 201); a text whose head, end and slot count disagree, or
  // that cannot hold its slots, leaves the queue as it was and answers false.
  bool ReadFromString(const char* text, bool legacy);
  void Mark(uint32_t* bitmap, int32_t bitCount);

  int32_t HeadIndex() const { return m_head; }
  int32_t EndIndex() const { return m_end; }
  int32_t Capacity() const { return m_capacity; }
  // Replaces live slot i (head <= i < end) by a copy of a real or string.
  void ReplaceSlot(int32_t i, const SValue& value);
  // Slot i, below capacity.
  const SValue& Slot(int32_t i) const {
    if (i >= m_defined) Define(i + 1);
    return m_slots[i];
  }

 private:
  SValue& At(int32_t i) { return m_slots[i]; }
  [[gnu::cold]] void EnqueueSlow(const SValue& value);
  void Compact();
  // Raises the capacity to slots (the storage underneath doubles).
  void SetCapacity(int32_t slots);
  // Zeroes the slots from defined up to slots (below the storage's size), so
  // that storage never written reads as real 0.
  void Define(int32_t slots) const;
  void ReleaseSlots(int32_t from, int32_t to);

  int32_t m_end = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  // Slots written or zeroed so far (at least end): those from it up to the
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
