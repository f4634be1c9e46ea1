// ds_stack and ds_queue: the last-in-first-out and first-in-first-out
// containers of script values, and their hex text forms.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"
#include "library/ds_slot_blocks.h"
#include "library/ds_slots.h"

class CDsStack {
 public:
  CDsStack() = default;
  virtual ~CDsStack();
  CDsStack(const CDsStack&) = delete;
  CDsStack& operator=(const CDsStack&) = delete;

  void Push(const SValue& value) {
    if (m_count >= m_values.Allocated()) m_values.Reserve(m_count + 16, false);
    // Slots above the top are never read: the value is written over them.
    SValue& slot = m_values[m_count];
    uint32_t kind = SValue_Kind(value);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
      slot = value;
    } else {
      slot = SValue{};
      SValue_Copy(slot, value);
    }
    ++m_count;
  }
  // Moves the top value into out (releasing what out held); false when empty.
  bool Pop(SValue& out) {
    if (m_count == 0) return false;
    SValue& top = m_values[--m_count];
    DsSlot_Store(out, top);
    if (SValue_NeedsRelease(top)) SValue_Free(top);
    return true;
  }
  // The top value, or null when empty.
  SValue* Top();
  bool Empty() const { return m_count == 0; }
  int32_t Size() const { return m_count; }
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

 private:
  int32_t m_count = 0;
  CDsSlotBlocks m_values;  // its Allocated() is the capacity; slots above count are never read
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
    if (m_end >= m_capacity) {
      m_slots.Reserve(m_end + 16);
      m_capacity = m_end + 16;
    }
    DsSlot_Store(m_slots[m_end], value);
    ++m_end;
  }
  // The oldest value, which leaves the queue; null when empty. The pointer is
  // valid until the next change of the queue.
  const SValue* Dequeue() {
    if (m_end == m_head) return nullptr;
    int32_t h = m_head++;
    // Once at least 16 slots and half the used range lie before the head,
    // the live values move down to slot 0. Every target lies below h, so the
    // value handed out stays intact.
    if (h >= 16 && h >= m_end / 2) Compact();
    return &m_slots[h];
  }
  const SValue* Head() const { return m_end == m_head ? nullptr : &Slot(m_head); }
  const SValue* Tail() const { return m_end == m_head ? nullptr : &Slot(m_end - 1); }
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
  // Slot i, below the storage's size (at least capacity).
  const SValue& Slot(int32_t i) const { return m_slots[i]; }

 private:
  SValue& At(int32_t i) { return m_slots[i]; }
  void Compact();
  void ReleaseSlots(int32_t from, int32_t to);

  int32_t m_end = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  CDsSlotBlocks m_slots;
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
